#include "messages/error_log.h"

#include "dos/dos.h"
#include "messages/messages.h"
#include "messages/program_end.h"
#include "screen/screen.h"

namespace {
// Made as a DOS disk stores the name; an existing one is found in any spelling.
const char kErrorFileName[] = "QUORVEL.ERR";
}

std::string ErrorLogLine(int Year, int Month, int Day, const std::string& Message) {
  return std::to_string(Month) + "-" + std::to_string(Day) + "-" + std::to_string(Year) + "  " + Message;
}

ErrorKind KindOfOpenFailure(int DosError) {
  if (DosError == kDosSharingViolation || DosError == kDosLockViolation) return ErrorKind::OtherProgram;
  return ErrorKind::ErrorWindow;
}

void LogError(const std::string& Message, ErrorKind Kind) {
  DosDate Today = SystemDate();
  TextWriter Log;
  // The file is in the current directory: its name has no drive letter to map.
  const DriveMap NoDrives;
  // A file that cannot be appended to, for whatever reason, is started anew.
  if (AppendTextFile(NoDrives, kErrorFileName, Log) != kDosOk) FatalIfFailed(CreateTextFile(NoDrives, kErrorFileName, Log));
  FatalIfFailed(WriteTextLine(Log, ErrorLogLine(Today.Year, Today.Month, Today.Day, Message)));
  FatalIfFailed(CloseTextWriter(Log));

  ShowMessage(WindowLook::ErrorMessage, {{Message, 2, 0x4F}}, 4, WithoutWindow::GoOn);

  // The whole screen is cleared, also when the failure came while another window was shown (the
  // restore's): its interior would otherwise be the area cleared, its frame left standing.
  WholeScreenArea();
  Screen.TextAttr = kSavedTextAttr;
  ClearArea();
  WriteLine();
  WriteLine("See QUORVEL.ERR for error message!");
  WriteLine();
  SetCursorShape(CursorShape::Normal);
  EndProgram(ExitCodeOf(Kind));
}

void RefuseUnmappedDrive(char Drive, const std::string& DosName, const std::string& ConfigurationFile) {
  const std::string Letter(1, Drive);
  LogError("Error: drive " + Letter + ": of " + DosName + " has no drive map line: add \"" + Letter + ": /srv/dosbox/" +
           static_cast<char>(Drive | 0x20) + "\" (the directory DOSBox mounts as " + Letter + ":) to " + ConfigurationFile);
}
