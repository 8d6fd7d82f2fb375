#include "messages/program_end.h"

#include "dos/dos.h"
#include "screen/screen.h"

void EndProgram(int ExitCode) { throw ProgramExit{ExitCode, {}}; }

void EndOfRun() {
  SetCursorShape(CursorShape::Normal);
  Screen.TextAttr = kSavedTextAttr;
  ClearArea();
  EndProgram(0);
}
