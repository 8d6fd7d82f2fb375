#include "lists/reading_window.h"

#include "screen/windows.h"

Window* OpenReadingWindow(std::string_view Line) {
  OpeningEffect = true;
  WindowRelative = true;
  Window* Progress = nullptr;
  if (!MakeWindow(Progress, 22, 10, 58, 14, true, true, false, 0x1F, 0x1F, 0x2F, " Reading Data "))
    return nullptr;
  if (!DisplayWindow(Progress)) {
    DisposeWindow(Progress);
    return nullptr;
  }
  // On the terminal before the read begins: a slow disk or share shows what is being read.
  FlushNextFrame();
  WriteCentred(Line, 2, 0x1F);
  return Progress;
}

void CloseReadingWindow(Window* Progress) {
  if (Progress != nullptr) {
    EraseTopWindow();
    DisposeWindow(Progress);
  }
  OpeningEffect = false;
}
