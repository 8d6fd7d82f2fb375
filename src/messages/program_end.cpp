/*
 * Ends the program by throwing ProgramExit, so destructors run on the way up to main.
 */
#include "messages/program_end.h"

#include "dos/dos.h"
#include "screen/screen.h"

#include <utility>

void EndProgram(int ExitCode) { throw ProgramExit{ExitCode, {}}; }

int ExitCodeOf(ErrorKind Kind) {
  switch (Kind) {
    case ErrorKind::OtherProgram: return kExitOtherProgram;
    case ErrorKind::TheFiles: return kExitFilesRefused;
    case ErrorKind::ErrorWindow: break;
  }
  return kExitErrorWindow;
}

void EndOfRun(int ExitCode) { EndOfRunWithReport(ExitCode, {}); }

void EndOfRunWithReport(int ExitCode, std::string Report) {
  SetCursorShape(CursorShape::Normal);
  // Clears the current area only; LogError selects the whole screen before it calls this.
  ClearArea(kSavedTextAttr);
  throw ProgramExit{ExitCode, {}, std::move(Report)};
}
