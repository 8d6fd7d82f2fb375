#include "app/configuration.h"

#include <cctype>

#include "dos/dos.h"
#include "messages/error_log.h"
#include "messages/program_end.h"
#include "messages/window_looks.h"
#include "screen/prompts.h"
#include "screen/windows.h"

namespace {

// The configuration file and the program's own directory are host paths: no drive letter to map.
const DriveMap kHostNames;

// A DOS directory is held in 67 characters, as the WildCat records hold their paths.
constexpr std::size_t kPathLimit = 67;

bool IsPathSeparator(char C) { return C == '\\' || C == '/'; }

// A host path is written with slashes (and no backslash).
bool IsHostPath(const std::string& Path) {
  return Path.find('/') != std::string::npos && Path.find('\\') == std::string::npos;
}

// A host path gets a slash where a DOS path gets a backslash.
char SeparatorFor(const std::string& Path) { return IsHostPath(Path) ? '/' : '\\'; }

// A DOS directory longer than its 67 characters would be cut into another directory, or lose the
// backslash between it and the file names built on it; the run is refused instead. A host path
// is taken whole.
void RefuseLongDosPath(const std::string& Path, const char* What) {
  if (!IsHostPath(Path) && Path.size() > kPathLimit) LogError(std::string("Error: the ") + What + " is over 67 characters");
}

void SetPromptOptions() {
  PromptCursorToStart = true;
  PromptTrimBlanks = true;
}

void Prompt(const char* Text, int Row, int MaxLength, bool& Escaped, std::string& Value) {
  ReadString(Text, Row, 5, MaxLength, 0x1F, 0x70, 0x70, Escaped, Value);
}

// A failure names the file, so that the sysop knows which one could not be made.
void FailOnConfigurationFile(int Error, const std::string& FileName,
                             std::source_location Where = std::source_location::current()) {
  if (Error != kDosOk) FatalFailureAbout(Error, "Configuration file: " + FileName, Where);
}

void WriteConfigurationFile(const ConfigurationLocation& Where, const SystemPaths& Paths) {
  if (Where.MakeDirectory) {
    const std::size_t Slash = Where.File.rfind('/');
    FailOnConfigurationFile(MakeDirectoryPath(Where.File.substr(0, Slash), 0700), Where.File);
  }
  TextWriter Writer;
  FailOnConfigurationFile(CreateTextFile(kHostNames, Where.File, Writer), Where.File);
  FailOnConfigurationFile(WriteTextLine(Writer, Paths.WildcatPath), Where.File);
  FailOnConfigurationFile(WriteTextLine(Writer, Paths.MailerPath), Where.File);
  FailOnConfigurationFile(CloseTextWriter(Writer), Where.File);
}

}  // namespace

std::string DirectoryPart(const std::string& Path) {
  std::size_t Last = Path.find_last_of("\\/:");
  if (Last == std::string::npos) return {};
  if (Last == 0) return Path.substr(0, 1);
  if (IsPathSeparator(Path[Last]) && Path[Last - 1] == ':') return Path.substr(0, Last + 1);
  if (IsPathSeparator(Path[Last])) return Path.substr(0, Last);
  return Path.substr(0, Last + 1);
}

std::string NormalisePath(const std::string& Path) {
  std::string Result = Path;
  if (!Result.empty() && !IsPathSeparator(Result.back()) && Result.back() != ':')
    Result += SeparatorFor(Result);
  return Result;
}

std::string ConfigurationFileBesideProgram(const std::string& ProgramPath) {
  std::string Directory = DirectoryPart(ProgramPath);
  // A directory part that already ends in a separator (a root) gets no second one.
  if (!Directory.empty() && IsPathSeparator(Directory.back())) return Directory + "quorvel.cfg";
  return Directory + SeparatorFor(Directory.empty() ? std::string("\\") : Directory) + "quorvel.cfg";
}

bool IsSystemDirectory(const std::string& HostPath) {
  return HostPath == "/usr" || HostPath.starts_with("/usr/");
}

ConfigurationLocation FindConfigurationFile(const std::string& ProgramPath) {
  // The sysop's own copy of the program keeps its file beside it, as it always has.
  const std::string Beside = ConfigurationFileBesideProgram(ProgramPath);
  if (FileExists(kHostNames, Beside)) return {Beside};
  const std::string Directory = DirectoryPart(ProgramPath);
  if (!Directory.empty() && !IsSystemDirectory(Directory) && DirectoryWritable(kHostNames, Directory)) return {Beside};
  // An installed program (also when root runs it: nothing is ever written into /usr/bin).
  const std::string Own = UserConfigDirectory();
  if (Own.empty()) return {Beside};
  return {Own + "/quorvel/quorvel.cfg", true};
}

ConfigurationLocation NamedConfigurationFile(const std::string& File) { return {File}; }

void ParseDriveMapLine(const std::string& Line, DriveMap& Drives) {
  std::size_t Start = 0;
  while (Start < Line.size() && (Line[Start] == ' ' || Line[Start] == '\t')) ++Start;
  if (Line.size() < Start + 3 || !std::isalpha(static_cast<unsigned char>(Line[Start])) ||
      Line[Start + 1] != ':' || (Line[Start + 2] != ' ' && Line[Start + 2] != '\t'))
    return;
  std::size_t DirStart = Start + 2;
  while (DirStart < Line.size() && (Line[DirStart] == ' ' || Line[DirStart] == '\t')) ++DirStart;
  std::size_t DirEnd = Line.size();
  while (DirEnd > DirStart && static_cast<unsigned char>(Line[DirEnd - 1]) <= ' ') --DirEnd;
  if (DirEnd == DirStart) return;
  char Drive = static_cast<char>(std::toupper(static_cast<unsigned char>(Line[Start])));
  Drives[Drive] = Line.substr(DirStart, DirEnd - DirStart);
}

void LoadConfiguration(const ConfigurationLocation& Where, SystemPaths& Paths) {
  const std::string& FileName = Where.File;
  std::string& WildcatPath = Paths.WildcatPath;
  std::string& MailerPath = Paths.MailerPath;
  if (FileExists(kHostNames, FileName)) {
    TextReader Reader;
    FailOnConfigurationFile(OpenTextForReading(kHostNames, FileName, Reader), FileName);
    WildcatPath.clear();  // a missing line gives an empty text
    MailerPath.clear();
    std::string Line;
    // Lines are read whole: a host directory of any length is taken as it stands.
    for (int LineNumber = 1; !TextAtEnd(Reader); ++LineNumber) {
      FailOnConfigurationFile(ReadTextLine(Reader, Line, kNoLineLimit), FileName);
      if (LineNumber == 1)
        WildcatPath = Line;
      else if (LineNumber == 2)
        MailerPath = Line;
      else
        ParseDriveMapLine(Line, Paths.Drives);
    }
    FailOnConfigurationFile(CloseTextReader(Reader), FileName);
  } else {
    Window* ConfigWindow = OpenWindow(WindowLook::ConfigurationInfo);
    if (ConfigWindow == nullptr) return;
    SetPromptOptions();
    MailerPath.clear();
    WildcatPath.clear();
    // Both prompts report into one flag: only the escape of the second one counts.
    bool Escaped = false;
    Prompt("WildCat Path: ", 3, 30, Escaped, WildcatPath);
    Prompt("Mailer Path : ", 4, 30, Escaped, MailerPath);
    CloseWindow(ConfigWindow);
    OpeningEffect = false;
    WindowRelative = false;
    if (Escaped) EndProgram(0);
    WriteConfigurationFile(Where, Paths);
  }
  WildcatPath = NormalisePath(WildcatPath);
  MailerPath = NormalisePath(MailerPath);
  RefuseLongDosPath(WildcatPath, "WildCat directory");
  RefuseLongDosPath(MailerPath, "mailer directory");
}

void AskEchoListFile(std::string& EchoListFile) {
  Window* FileWindow = OpenWindow(WindowLook::AsciiFileInfo);
  if (FileWindow == nullptr) return;
  SetPromptOptions();
  EchoListFile.clear();
  bool Escaped = false;
  Prompt("Filename    : ", 3, 30, Escaped, EchoListFile);
  CloseWindow(FileWindow);
  OpeningEffect = false;
  if (Escaped) EndProgram(0);
}

bool AskUplink(std::string& UplinkAddress) {
  Window* UplinkWindow = OpenWindow(WindowLook::UplinkInfo);
  if (UplinkWindow == nullptr) return true;
  SetPromptOptions();
  bool Escaped = false;
  Prompt("Uplink: ", 3, 13, Escaped, UplinkAddress);
  CloseWindow(UplinkWindow);
  OpeningEffect = false;
  WindowRelative = false;
  return !Escaped;
}
