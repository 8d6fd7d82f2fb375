#include "messages/error_log.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "dos/dos.h"
#include "messages/messages.h"
#include "messages/program_end.h"
#include "screen/cp437.h"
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

// The report is printed as the plan is, its text from outside in the code page's glyphs.
std::string DryRunRefusalReport(const std::string& Message) {
  std::string Shown;
  // The lines of a report of several lines stay lines.
  for (std::size_t Start = 0; Start <= Message.size();) {
    const std::size_t End = std::min(Message.find('\n', Start), Message.size());
    if (Start > 0) Shown += '\n';
    Shown += Cp437TextAsUtf8(std::string_view(Message).substr(Start, End - Start));
    Start = End + 1;
  }
  return "Dry run: the update would be refused:\n  " + Shown + "\nNothing was changed.\n";
}

std::string ErrorLogLine(int Year, int Month, int Day, const std::string& Message) {
  return std::to_string(Month) + "-" + std::to_string(Day) + "-" + std::to_string(Year) + "  " +
         ControlBytesEscaped(Message);
}

void RefuseOddErrorFile() {
  if (Mode == RunMode::DryRun) return;
  FileFacts Facts;
  const int Error = LookAtFile(DriveMap{}, kErrorFileName, Facts);
  std::string Why;
  if (Error == kDosLinkInTheWay || (Error == kDosOk && Facts.Link && !Facts.Exists))
    Why = "is a symbolic link that leads nowhere";
  else if (Error == kDosOk && Facts.Exists && !Facts.Regular)
    Why = std::string("is ") + Facts.KindName;
  if (Why.empty()) return;
  const std::string Message = std::string("Error: ") + kErrorFileName + " " + Why + ": nothing was written to it";
  ShowMessage(WindowLook::ErrorMessage, ErrorWindowLines(Message), 4, WithoutWindow::GoOn);
  WholeScreenArea();
  ClearArea(kSavedTextAttr);
  WriteLine({}, kSavedTextAttr);
  WriteLine(Message, kSavedTextAttr);
  WriteLine({}, kSavedTextAttr);
  SetCursorShape(CursorShape::Normal);
  EndProgram(kExitFilesRefused);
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

void LogError(const std::string& Message, ErrorKind Kind, const std::string& Afterword) {
  if (Mode == RunMode::DryRun) {
    ShowMessage(WindowLook::ErrorMessage, ErrorWindowLines(Message), 4, WithoutWindow::GoOn);
    WholeScreenArea();
    EndOfRunWithReport(ExitCodeOf(Kind),
                       DryRunRefusalReport(Message) + (Afterword.empty() ? std::string() : Afterword + "\n"));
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
  throw ProgramExit{ExitCodeOf(Kind), Afterword};
}

namespace {

namespace fs = std::filesystem;

// Whether Directory holds an entry named Name in any case, as DOSBox finds it.
bool HoldsInAnyCase(const fs::path& Directory, const std::string& Name) {
  std::error_code Error;
  for (fs::directory_iterator At(Directory, Error), End; !Error && At != End; At.increment(Error))
    if (SameNameIgnoringCase(At->path().filename().string(), Name)) return true;
  return false;
}

// A host path without a last separator.
fs::path Trimmed(const std::string& Host) {
  fs::path Path = fs::path(Host).lexically_normal();
  return Path.has_filename() ? Path : Path.parent_path();
}

// Whether a directory's name is the drive letter alone, as DOSBox's drive directories are named.
bool NamedAsDrive(const fs::path& Directory, char Drive) {
  const std::string Name = Directory.filename().string();
  return Name.size() == 1 && AsciiUpper(Name[0]) == Drive;
}

}  // namespace

std::string FoundDriveDirectory(const DriveMap& Drives, const std::vector<std::string>& HostPaths, char Drive,
                                const std::string& DosName) {
  std::vector<fs::path> Candidates;
  // Another drive's directory named by its letter ("/srv/dosbox/d"): this drive's beside it.
  for (const auto& [Letter, Directory] : Drives) {
    const fs::path Path = Trimmed(Directory);
    if (!NamedAsDrive(Path, Letter)) continue;
    const bool Lower = Path.filename().string()[0] != Letter;
    Candidates.push_back(Path.parent_path() / std::string(1, Lower ? static_cast<char>(Drive | 0x20) : Drive));
  }
  // A host directory given that lies under a directory named by this drive's letter.
  for (const std::string& Host : HostPaths) {
    if (!Host.starts_with('/')) continue;
    for (fs::path Path = Trimmed(Host); Path.has_relative_path(); Path = Path.parent_path())
      if (NamedAsDrive(Path, Drive)) Candidates.push_back(Path);
  }
  // The candidate must be there, and hold the name's first directory.
  std::string First = DosName.substr(2);
  First.erase(0, First.find_first_not_of('\\'));
  First = First.substr(0, First.find('\\'));
  for (const fs::path& Candidate : Candidates) {
    std::error_code Error;
    if (fs::is_directory(Candidate, Error) && (First.empty() || HoldsInAnyCase(Candidate, First)))
      return Candidate.string();
  }
  return {};
}

void RefuseUnmappedDrive(char Drive, const std::string& DosName, const std::string& ConfigurationFile,
                         const std::string& Found) {
  const std::string Letter(1, Drive);
  const std::string Line =
      Letter + ": " + (Found.empty() ? "/srv/dosbox/" + std::string(1, static_cast<char>(Drive | 0x20)) : Found);
  LogError("Error: drive " + Letter + ": of " + DosName + " has no drive map line: add \"" + Line +
           "\" (the directory DOSBox mounts as " + Letter + ":) to " + ConfigurationFile);
}
