// The program: takes the terminal, runs the flow, hands the terminal back as the run left it.
#include <new>

#include "app/globals.h"
#include "app/main_flow.h"
#include "dos/dos.h"
#include "screen/backend.h"
#include "screen/screen.h"

int main() {
  BackendStart();
  ProgramExit Exit;
  try {
    RunProgram();
  } catch (const ProgramExit& Ended) {
    Exit = Ended;
  } catch (const std::bad_alloc&) {
    // The run-time library's "heap overflow".
    Exit = ProgramExit{203, "Runtime error 203 at 0000:0000."};
  }
  BackendStop(Screen, SavedTextAttr, Exit.ConsoleText);
  return Exit.ExitCode;
}
