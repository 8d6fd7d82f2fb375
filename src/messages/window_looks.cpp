#include "messages/window_looks.h"

#include <cstddef>

#include "screen/windows.h"

namespace {

// Messages in red, information in blue, as the program has always shown them.
constexpr std::uint8_t kRed = 0x4E, kRedBright = 0x4F, kBlue = 0x1F, kBlueTitle = 0x2F;

constexpr WindowLookRow kLooks[] = {
    /* SystemMessage     */ {11, 9, 69, 15, kRed, kRed, kRedBright, 0, " System Message ", EffectSwitch::On},
    /* ErrorMessage      */ {11, 9, 69, 15, kRed, kRed, kRedBright, 0, " Error! ", EffectSwitch::On},
    /* DiskSpaceWarning  */ {17, 8, 63, 15, kRed, kRed, kRedBright, 0, " Error! ", EffectSwitch::AsItStands},
    /* ConfigurationInfo */ {12, 9, 68, 15, kBlue, kBlue, kBlueTitle, 0, " Configuration Info ", EffectSwitch::On},
    /* AsciiFileInfo     */ {12, 9, 68, 15, kBlue, kBlue, kBlueTitle, 0, " ASCII File Info ", EffectSwitch::On},
    /* UplinkInfo        */ {22, 9, 58, 15, kBlue, kBlue, kBlueTitle, 0, " UPLINK Info ", EffectSwitch::On},
    /* ReadingData       */ {22, 10, 58, 14, kBlue, kBlue, kBlueTitle, 0, " Reading Data ", EffectSwitch::On},
    /* ExitRequest       */ {22, 9, 58, 15, kBlue, kBlue, kBlueTitle, 0, " Exit Request ", EffectSwitch::On},
    /* BackupInfo        */ {22, 9, 58, 15, kBlue, kBlue, kBlueTitle, 0, " Backup Info ", EffectSwitch::On},
    /* UpdatingMakewild  */ {22, 9, 58, 15, kBlue, kBlue, kBlueTitle, 0, " Updating MAKEWILD.DAT ", EffectSwitch::On},
    /* UpdatingNodeInfo  */ {22, 9, 58, 15, kBlue, kBlue, kBlueTitle, 0, " Updating NODEINFO.DAT ", EffectSwitch::On},
    /* UpdatingSecLevel  */ {22, 9, 58, 15, kBlue, kBlue, kBlueTitle, 0, " Updating SECLEVEL.DAT ", EffectSwitch::On},
    /* UpdatingUserInfo  */ {22, 9, 58, 15, kBlue, kBlue, kBlueTitle, 0, " Updating USERINFO.DAT ", EffectSwitch::On},
    /* UpdatingAreas     */ {22, 9, 58, 15, kBlue, kBlue, kBlueTitle, 0, " Updating AREAS.BBS ", EffectSwitch::On},
    /* RestoreInfo       */ {22, 9, 58, 15, kBlue, kBlue, kBlueTitle, 0, " Restore Info ", EffectSwitch::On},
    /* PickList          */ {4, 3, 76, 22, kBlue, 0x1C, 0x1C, 0x70, "", EffectSwitch::Off},
};
static_assert(sizeof kLooks / sizeof kLooks[0] == static_cast<std::size_t>(WindowLook::PickList) + 1,
              "one row for every look");

}  // namespace

const WindowLookRow& LookOf(WindowLook Look) { return kLooks[static_cast<std::size_t>(Look)]; }

Window* OpenWindow(WindowLook Look) {
  const WindowLookRow& Row = LookOf(Look);
  if (Row.Effect != EffectSwitch::AsItStands) OpeningEffect = Row.Effect == EffectSwitch::On;
  WindowRelative = true;
  Window* Made = nullptr;
  if (!MakeWindow(Made, Row.Left, Row.Top, Row.Right, Row.Bottom, true, true, false, Row.WindowAttr, Row.FrameAttr,
                  Row.TitleAttr, Row.Title))
    return nullptr;
  if (!DisplayWindow(Made)) {
    DisposeWindow(Made);
    return nullptr;
  }
  return Made;
}

void CloseWindow(Window*& Shown) {
  if (Shown == nullptr) return;
  EraseTopWindow();
  DisposeWindow(Shown);
}
