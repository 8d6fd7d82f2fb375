#include "messages/progress_window.h"

#include "screen/screen.h"
#include "screen/windows.h"

Window* OpenProgressWindow(WindowLook Look) {
  Window* Progress = OpenWindow(Look);
  if (Progress != nullptr) FlushNextFrame();
  return Progress;
}

void ShowProgressLine(Window* Progress, std::string_view Line, int Row, bool ClearFirst) {
  if (Progress == nullptr) return;
  BeginFrame();
  if (ClearFirst) ClearWindow();
  WriteCentred(Line, Row, Progress->WindowAttr);
  EndFrame();
}

void CloseProgressWindow(Window*& Progress) {
  CloseWindow(Progress);
  OpeningEffect = false;
}
