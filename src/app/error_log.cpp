#include "app/error_log.h"

#include "app/globals.h"
#include "dos/dos.h"
#include "screen/screen.h"
#include "screen/windows.h"

namespace {
const char kErrorFileName[] = "QUORVEL.err";
}

std::string ErrorLogLine(int Year, int Month, int Day, const std::string& Message) {
  return std::to_string(Month) + "-" + std::to_string(Day) + "-" + std::to_string(Year) + "  " + Message;
}

void EndProgram(int ExitCode) { throw ProgramExit{ExitCode, {}}; }

void EndOfRun() {
  SetCursorShape(CursorShape::Normal);
  Screen.TextAttr = SavedTextAttr;
  ClearArea();
  EndProgram(0);
}

void LogError(const std::string& Message) {
  DosDate Today = SystemDate();
  TextWriter Log;
  // A file that cannot be appended to, for whatever reason, is started anew.
  if (AppendTextFile(kErrorFileName, Log) != kDosOk) FatalIfFailed(CreateTextFile(kErrorFileName, Log));
  FatalIfFailed(WriteTextLine(Log, ErrorLogLine(Today.Year, Today.Month, Today.Day, Message)));
  FatalIfFailed(CloseTextWriter(Log));

  OpeningEffect = true;
  WindowRelative = true;
  Window* ErrorWindow = nullptr;
  if (MakeWindow(ErrorWindow, 11, 9, 69, 15, true, true, false, 0x4E, 0x4E, 0x4F, " Error! ") &&
      DisplayWindow(ErrorWindow)) {
    WriteCentred(Message, 2, 0x4F);
    WriteCentred("Press any key to continue..", 4, 0x4F);
    ReadKey();
    EraseTopWindow();
  }
  if (ErrorWindow != nullptr) DisposeWindow(ErrorWindow);

  // The whole screen is cleared, also when the failure came while another window was shown (the
  // restore's): its interior would otherwise be the area cleared, its frame left standing.
  WholeScreenArea();
  Screen.TextAttr = SavedTextAttr;
  ClearArea();
  WriteLine();
  WriteLine("See QUORVEL.ERR for error message!");
  WriteLine();
  SetCursorShape(CursorShape::Normal);
  EndProgram(0);
}
