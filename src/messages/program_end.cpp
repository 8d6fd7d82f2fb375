#include "messages/program_end.h"

#include "dos/dos.h"
#include "screen/screen.h"

void EndProgram(int ExitCode) { throw ProgramExit{ExitCode, {}}; }

int ExitCodeOf(ErrorKind Kind) {
  switch (Kind) {
    case ErrorKind::OtherProgram: return kExitOtherProgram;
    case ErrorKind::TheFiles: return kExitFilesRefused;
    case ErrorKind::ErrorWindow: break;
  }
  return kExitErrorWindow;
}

void EndOfRun(int ExitCode) {
  SetCursorShape(CursorShape::Normal);
  Screen.TextAttr = kSavedTextAttr;
  ClearArea();
  EndProgram(ExitCode);
}
