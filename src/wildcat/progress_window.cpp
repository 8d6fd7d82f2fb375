/*
 * Shows the progress of a long step in a window that is optional: the opener switches on
 * OpeningEffect and WindowRelative and returns null on failure, and the other two calls accept
 * that null.
 */
#include "wildcat/progress_window.h"

#include "screen/screen.h"
#include "screen/windows.h"

namespace {
constexpr std::uint8_t kInfoAttr = 0x1F;
constexpr std::uint8_t kInfoTitleAttr = 0x2F;
}  // namespace

Window* OpenProgressWindow(int Left, int Top, int Right, int Bottom, std::string_view Title) {
  OpeningEffect = true;
  WindowRelative = true;
  Window* Progress = nullptr;
  if (!MakeWindow(Progress, Left, Top, Right, Bottom, true, true, false, kInfoAttr, kInfoAttr,
                  kInfoTitleAttr, Title)) {
    return nullptr;
  }
  if (!DisplayWindow(Progress)) {
    DisposeWindow(Progress);
    return nullptr;
  }
  FlushNextFrame();
  return Progress;
}

void ShowProgressLine(Window* Progress, std::string_view Line, int Row, bool ClearFirst) {
  if (Progress == nullptr) return;
  BeginFrame();
  if (ClearFirst) ClearWindow();
  WriteCentred(Line, Row, kInfoAttr);
  EndFrame();
}

void CloseProgressWindow(Window*& Progress) {
  if (Progress != nullptr) {
    EraseTopWindow();
    DisposeWindow(Progress);
  }
  // Done for a null window too, since the opener sets OpeningEffect before either of its failures.
  OpeningEffect = false;
}
