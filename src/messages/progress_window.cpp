/*
 * Wraps OpenWindow and CloseWindow for work that reports its progress; a null window is accepted
 * when drawing and closing, so callers need no check of their own.
 */
#include "messages/progress_window.h"

#include "screen/screen.h"
#include "screen/windows.h"

std::unique_ptr<Window> OpenProgressWindow(WindowLook Look) {
  std::unique_ptr<Window> Progress = OpenWindow(Look);
  if (Progress != nullptr) FlushNextFrame();
  return Progress;
}

void ShowProgressLine(const std::unique_ptr<Window>& Progress, std::string_view Line, int Row, bool ClearFirst) {
  if (Progress == nullptr) return;
  BeginFrame();
  if (ClearFirst) ClearWindow();
  WriteCentred(Line, Row, Progress->WindowAttr);
  EndFrame();
}

void CloseProgressWindow(std::unique_ptr<Window>& Progress) { CloseWindow(Progress); }
