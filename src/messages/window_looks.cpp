/*
 * Keeps the position, colours, title and options of the program's windows in one constant table,
 * and makes, shows and removes windows from it. OpenWindow looks up the row, builds the window and
 * displays it, and the caller owns the result. CloseWindow takes it off the screen and frees it,
 * so windows that overlap in time must be closed in the reverse order of their opening.
 */
#include "messages/window_looks.h"

#include <cstddef>

#include "screen/windows.h"

namespace {

// Messages in red, information in blue, as the program has always shown them.
constexpr std::uint8_t kRed = 0x4E, kRedBright = 0x4F, kBlue = 0x1F, kBlueTitle = 0x2F;

// Every window of the program casts a shadow; most open with the effect.
constexpr WindowOptions kOpening{.Explodes = true, .Shadowed = true};
constexpr WindowOptions kAtOnce{.Shadowed = true};

// The rows must stand in the order of WindowLook, because LookOf uses the enumerator's value as
// the index. The edges are inclusive: 11, 9, 69, 15 is 59 columns by 7 rows, frame included.
constexpr WindowLookRow kLooks[] = {
    /* SystemMessage     */ {11, 9, 69, 15, kRed, kRed, kRedBright, 0, " System Message ", kOpening},
    /* ErrorMessage      */ {11, 9, 69, 15, kRed, kRed, kRedBright, 0, " Error! ", kOpening},
    /* DiskSpaceWarning  */ {17, 8, 63, 15, kRed, kRed, kRedBright, 0, " Error! ", kAtOnce},
    /* ConfigurationInfo */ {12, 9, 68, 15, kBlue, kBlue, kBlueTitle, 0, " Configuration Info ", kOpening},
    /* AsciiFileInfo     */ {12, 9, 68, 15, kBlue, kBlue, kBlueTitle, 0, " ASCII File Info ", kOpening},
    /* UplinkInfo        */ {22, 9, 58, 15, kBlue, kBlue, kBlueTitle, 0, " UPLINK Info ", kOpening},
    /* ReadingData       */ {22, 10, 58, 14, kBlue, kBlue, kBlueTitle, 0, " Reading Data ", kOpening},
    /* ExitRequest       */ {22, 9, 58, 15, kBlue, kBlue, kBlueTitle, 0, " Exit Request ", kOpening},
    /* BackupInfo        */ {22, 9, 58, 15, kBlue, kBlue, kBlueTitle, 0, " Backup Info ", kOpening},
    /* UpdatingMakewild  */ {22, 9, 58, 15, kBlue, kBlue, kBlueTitle, 0, " Updating MAKEWILD.DAT ", kOpening},
    /* UpdatingNodeInfo  */ {22, 9, 58, 15, kBlue, kBlue, kBlueTitle, 0, " Updating NODEINFO.DAT ", kOpening},
    /* UpdatingSecLevel  */ {22, 9, 58, 15, kBlue, kBlue, kBlueTitle, 0, " Updating SECLEVEL.DAT ", kOpening},
    /* UpdatingUserInfo  */ {22, 9, 58, 15, kBlue, kBlue, kBlueTitle, 0, " Updating USERINFO.DAT ", kOpening},
    /* UpdatingAreas     */ {22, 9, 58, 15, kBlue, kBlue, kBlueTitle, 0, " Updating AREAS.BBS ", kOpening},
    /* RestoreInfo       */ {22, 9, 58, 15, kBlue, kBlue, kBlueTitle, 0, " Restore Info ", kOpening},
    /* PickList          */ {4, 3, 76, 22, kBlue, 0x1C, 0x1C, 0x70, "", kAtOnce},
};
// PickList has to stay the last enumerator: its value 15 plus 1 is the expected 16 rows. Only the
// number of rows is checked, not their order.
static_assert(sizeof kLooks / sizeof kLooks[0] == static_cast<std::size_t>(WindowLook::PickList) + 1,
              "one row for every look");

}  // namespace

const WindowLookRow& LookOf(WindowLook Look) { return kLooks[static_cast<std::size_t>(Look)]; }

std::unique_ptr<Window> OpenWindow(WindowLook Look) {
  const WindowLookRow& Row = LookOf(Look);
  std::unique_ptr<Window> Made = MakeWindow(Row.Left, Row.Top, Row.Right, Row.Bottom, Row.WindowAttr, Row.FrameAttr,
                                            Row.TitleAttr, Row.Title, Row.Options);
  // When displaying fails, Made goes out of scope here and frees the window.
  if (Made == nullptr || !DisplayWindow(Made.get())) return nullptr;
  return Made;
}

void CloseWindow(std::unique_ptr<Window>& Shown) {
  if (Shown == nullptr) return;
  // Takes no window argument, so Shown has to be the top one, or another would be erased.
  EraseTopWindow();
  Shown.reset();
}
