#include "messages/error_log.h"

#include <algorithm>

#include "dos/dos.h"
#include "messages/messages.h"
#include "messages/program_end.h"
#include "screen/screen.h"

namespace {
// Made as a DOS disk stores the name; an existing one is found in any spelling.
const char kErrorFileName[] = "QUORVEL.ERR";
// Given once by main, before the run: every layer ends through LogError, and none of them should
// carry the mode only to hand it on.
// NOLINTNEXTLINE(cppcoreguidelines-avoid-non-const-global-variables): the run's mode, set once
RunMode Mode = RunMode::Update;
}  // namespace

void SetErrorLogMode(RunMode NewMode) { Mode = NewMode; }

std::string DryRunRefusalReport(const std::string& Message) {
  return "Dry run: the update would be refused:\n  " + Message + "\nNothing was changed.\n";
}

std::string ErrorLogLine(int Year, int Month, int Day, const std::string& Message) {
  return std::to_string(Month) + "-" + std::to_string(Day) + "-" + std::to_string(Year) + "  " + Message;
}

std::vector<MessageLine> ErrorWindowLines(const std::string& Message) {
  constexpr std::size_t kRowWidth = 80, kLineWidth = 78, kMostLines = 3;
  if (Message.size() <= kRowWidth) return {{Message, 2, 0x4F}};
  std::vector<std::string> Pieces;
  std::size_t Start = 0;
  while (Start < Message.size()) {
    std::size_t End = std::min(Message.size(), Start + kLineWidth);
    if (End < Message.size()) {
      // Broken at the last blank that fits; a word longer than a line is broken inside it.
      const std::size_t Blank = Message.rfind(' ', End);
      if (Blank != std::string::npos && Blank > Start) End = Blank;
    }
    Pieces.push_back(Message.substr(Start, End - Start));
    Start = End;
    while (Start < Message.size() && Message[Start] == ' ') ++Start;
  }
  if (Pieces.size() > kMostLines) {
    Pieces.resize(kMostLines);
    std::string& Last = Pieces.back();
    Last = Last.substr(0, std::min(Last.size(), kLineWidth - 3)) + "...";
  }
  std::vector<MessageLine> Lines;
  const int FirstRow = Pieces.size() == kMostLines ? 1 : 2;
  for (std::size_t At = 0; At < Pieces.size(); ++At)
    Lines.push_back({Pieces[At], FirstRow + static_cast<int>(At), 0x4F});
  return Lines;
}

ErrorKind KindOfOpenFailure(int DosError) {
  if (DosError == kDosSharingViolation || DosError == kDosLockViolation) return ErrorKind::OtherProgram;
  return ErrorKind::ErrorWindow;
}

void LogError(const std::string& Message, ErrorKind Kind) {
  if (Mode == RunMode::DryRun) {
    ShowMessage(WindowLook::ErrorMessage, ErrorWindowLines(Message), 4, WithoutWindow::GoOn);
    WholeScreenArea();
    EndOfRunWithReport(ExitCodeOf(Kind), DryRunRefusalReport(Message));
  }
  DosDate Today = SystemDate();
  TextWriter Log;
  // The file is in the current directory: its name has no drive letter to map.
  const DriveMap NoDrives;
  // A file that cannot be appended to, for whatever reason, is started anew.
  if (AppendTextFile(NoDrives, kErrorFileName, Log) != kDosOk)
    FatalIfFailed(CreateTextFile(NoDrives, kErrorFileName, Log));
  FatalIfFailed(WriteTextLine(Log, ErrorLogLine(Today.Year, Today.Month, Today.Day, Message)));
  FatalIfFailed(CloseTextWriter(Log));

  ShowMessage(WindowLook::ErrorMessage, ErrorWindowLines(Message), 4, WithoutWindow::GoOn);

  // The whole screen is cleared, also when the failure came while another window was shown (the
  // restore's): its interior would otherwise be the area cleared, its frame left standing.
  WholeScreenArea();
  ClearArea(kSavedTextAttr);
  WriteLine({}, kSavedTextAttr);
  WriteLine("See QUORVEL.ERR for error message!", kSavedTextAttr);
  WriteLine({}, kSavedTextAttr);
  SetCursorShape(CursorShape::Normal);
  EndProgram(ExitCodeOf(Kind));
}

void RefuseUnmappedDrive(char Drive, const std::string& DosName, const std::string& ConfigurationFile) {
  const std::string Letter(1, Drive);
  LogError("Error: drive " + Letter + ": of " + DosName + " has no drive map line: add \"" + Letter + ": /srv/dosbox/" +
           static_cast<char>(Drive | 0x20) + "\" (the directory DOSBox mounts as " + Letter + ":) to " +
           ConfigurationFile);
}
