#include "app/configuration.h"

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string_view>

#include "dos/dos.h"
#include "mailer/netmail.h"
#include "messages/error_log.h"
#include "messages/messages.h"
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
  if (!IsHostPath(Path) && Path.size() > kPathLimit)
    LogError(std::string("Error: the ") + What + " is over 67 characters");
}

// The configuration prompts start on the first character of the old value and take what is typed
// without its outer blanks.
void Prompt(const char* Text, int Row, int MaxLength, bool& Escaped, std::string& Value) {
  ReadString(Text, Row, 5, MaxLength, 0x1F, 0x70, 0x70, Escaped, Value, {.CursorToStart = true, .TrimBlanks = true});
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
  for (const auto& [Drive, Directory] : Paths.Drives)
    FailOnConfigurationFile(WriteTextLine(Writer, std::string(1, Drive) + ": " + Directory), Where.File);
  FailOnConfigurationFile(CloseTextWriter(Writer), Where.File);
}

std::string Blankless(std::string_view Text) {
  while (!Text.empty() && (Text.front() == ' ' || Text.front() == '\t')) Text.remove_prefix(1);
  while (!Text.empty() && (Text.back() == ' ' || Text.back() == '\t')) Text.remove_suffix(1);
  return std::string(Text);
}

std::string Lowered(std::string Text) {
  for (char& C : Text) C = static_cast<char>(std::tolower(static_cast<unsigned char>(C)));
  return Text;
}

std::string HexByte(unsigned char Byte) {
  const char Digits[] = "0123456789ABCDEF";
  return std::string("0x") + Digits[Byte >> 4] + Digits[Byte & 15];
}

// How a line of the configuration file is named in a refusal.
std::string LineName(const std::string& FileName, int LineNumber) {
  return FileName + " line " + std::to_string(LineNumber);
}

// A line longer than any directory or setting is refused, not cut into another directory: the
// reader keeps one character past the limit to tell.
void RefuseLongLine(const std::string& FileName, int LineNumber, const std::string& Line) {
  if (Line.size() > kConfigurationLineLimit)
    LogError("Error: " + LineName(FileName, LineNumber) + " is over " + std::to_string(kConfigurationLineLimit) +
             " characters");
}

// A line as a hand edit may leave it is taken as it stands, but a control byte (a NUL above all,
// which would cut a host path short) has no place in a directory or a setting: the run is refused.
void RefuseControlBytes(const std::string& FileName, int LineNumber, const std::string& Line) {
  for (unsigned char Byte : Line)
    if ((Byte < 0x20 && Byte != '\t') || Byte == 0x7F)
      LogError("Error: " + LineName(FileName, LineNumber) + " holds the control byte " + HexByte(Byte));
}

// The key of a "Key = value" line: a word of letters before its first '=', blanks aside; empty
// for any other line. No directory is written so (DOS names take no '=', and a host directory
// has a separator).
std::string SettingKeyOf(const std::string& Line) {
  const std::size_t Equals = Line.find('=');
  if (Equals == std::string::npos) return {};
  std::string Key = Blankless(std::string_view(Line).substr(0, Equals));
  if (Key.empty()) return {};
  for (const char C : Key)
    if (!std::isalpha(static_cast<unsigned char>(C))) return {};
  return Key;
}

// A setting written where a directory belongs (line 1 or 2, the settings put first): taken as the
// directory, its value would be shown and logged in the refusal that names the directory, and
// the value may be the AreaFix password. It is refused here, naming the key and never the value.
void RefuseSettingAsDirectory(const std::string& FileName, int LineNumber, const std::string& Line) {
  if (const std::string Key = SettingKeyOf(Line); !Key.empty())
    LogError("Error: " + LineName(FileName, LineNumber) + ": " + Key + " is a setting; line " +
             std::to_string(LineNumber) + " is the " + (LineNumber == 1 ? "WildCat" : "mailer") +
             " directory, settings go on line 3 and after");
}

// The home directory, for a host directory written with "~".
std::string HomeDirectory() {
  for (const char* Name : {"HOME", "USERPROFILE"})
    if (const char* Value = std::getenv(Name); Value != nullptr && *Value != '\0') return Value;
  const std::string Config = UserConfigDirectory();  // the password database's, without HOME
  if (Config.ends_with("/.config")) return Config.substr(0, Config.size() - 8);
  return {};
}

// A host directory as a sysop writes it in the file: "~" and "~/..." are the home directory's, a
// relative directory is the configuration file's own directory's.
std::string HostDirectoryOf(const std::string& Written, const std::string& FileName, int LineNumber) {
  std::string Directory = Written;
  if (Directory == "~" || Directory.starts_with("~/")) {
    const std::string Home = HomeDirectory();
    if (Home.empty()) LogError("Error: " + LineName(FileName, LineNumber) + ": no home directory is known for ~");
    Directory = Home + Directory.substr(1);
  }
  const bool Absolute = Directory.starts_with('/') || Directory.starts_with('\\') ||
                        (Directory.size() >= 2 && Directory[1] == ':');
  if (!Absolute) {
    const std::string Own = DirectoryPart(FileName);
    if (!Own.empty()) Directory = (IsPathSeparator(Own.back()) ? Own : Own + "/") + Directory;
  }
  return Directory;
}

// "X: /host/dir": the drive letter and the directory as written; false for any other line.
bool SplitDriveMapLine(const std::string& Line, char& Drive, std::string& Directory) {
  std::size_t Start = 0;
  while (Start < Line.size() && (Line[Start] == ' ' || Line[Start] == '\t')) ++Start;
  if (Line.size() < Start + 3 || !std::isalpha(static_cast<unsigned char>(Line[Start])) || Line[Start + 1] != ':' ||
      (Line[Start + 2] != ' ' && Line[Start + 2] != '\t'))
    return false;
  std::size_t DirStart = Start + 2;
  while (DirStart < Line.size() && (Line[DirStart] == ' ' || Line[DirStart] == '\t')) ++DirStart;
  std::size_t DirEnd = Line.size();
  while (DirEnd > DirStart && static_cast<unsigned char>(Line[DirEnd - 1]) <= ' ') --DirEnd;
  if (DirEnd == DirStart) return false;
  Drive = static_cast<char>(std::toupper(static_cast<unsigned char>(Line[Start])));
  Directory = Line.substr(DirStart, DirEnd - DirStart);
  return true;
}

// The settings that lines 3 and on may hold, as "Key = value".
struct SettingsRead {
  std::map<std::string, int> Lines;  // key (lower case) -> its line
  std::string NetmailWritten;        // the netmail directory as written
};

}  // namespace

// A setting's line as read, for its row's Take.
struct SettingContext {
  const ConfigurationSetting& Row;
  const std::string& Key;    // as written
  const std::string& Value;  // not empty
  const std::string& Where;  // "quorvel.cfg line 4"
  int LineNumber;
  SettingsRead& Read;
  NetmailSettings& Netmail;
};

namespace {

void TakeAddress(SettingContext& Line) {
  if (!ParseFidoAddress(Line.Value, Line.Netmail.Own))
    LogError("Error: " + Line.Where + ": Address is not a FidoNet address (zone:net/node)");
  Line.Netmail.AddressSet = true;
  Line.Netmail.AddressLine = Line.LineNumber;
}

void TakeNetmail(SettingContext& Line) {
  Line.Read.NetmailWritten = Line.Value;
  Line.Netmail.NetmailLine = Line.LineNumber;
}

// The password's value is never part of a message.
void TakePassword(SettingContext& Line) {
  if (Line.Value.size() > Line.Row.Limit)
    LogError("Error: " + Line.Where + ": " + std::string(Line.Row.Key) + " is over " + std::to_string(Line.Row.Limit) +
             " characters");
  Line.Netmail.Password = Line.Value;
  Line.Netmail.PasswordLine = Line.LineNumber;
}

// A name of the message's header, which holds at most the row's limit.
void TakeName(SettingContext& Line, std::string& Name) {
  if (Line.Value.size() > Line.Row.Limit)
    LogError("Error: " + Line.Where + ": " + Line.Key + " is over " + std::to_string(Line.Row.Limit) + " characters");
  Name = Line.Value;
}
void TakeAreafixName(SettingContext& Line) { TakeName(Line, Line.Netmail.AreafixName); }
void TakeSysopName(SettingContext& Line) { TakeName(Line, Line.Netmail.SysopName); }

// Every setting, one row each: a key is known by its row alone, and its row says where it goes.
constexpr ConfigurationSetting kSettings[] = {
    {"Address", 0, TakeAddress, "this system's own FidoNet address, `zone:net/node` or `zone:net/node.point`", "none"},
    {"Netmail", 0, TakeNetmail,
     "the netmail directory: a DOS name (through the drive map) or a host path (`~` and relative as for map lines)",
     "none"},
    {"AreaFixPassword", 71, TakePassword,
     "the password the uplink's AreaFix knows this system by (at most 71 characters)", "none"},
    {"AreaFixName", 35, TakeAreafixName, "to whom the message goes at the uplink (at most 35 characters)", "`AreaFix`"},
    {"SysopName", 35, TakeSysopName, "from whom (at most 35 characters)", "`Sysop`"},
};

void ReadSetting(const std::string& FileName, int LineNumber, const std::string& Key, const std::string& Value,
                 SettingsRead& Read, NetmailSettings& Netmail) {
  const std::string Where = LineName(FileName, LineNumber);
  const std::string Name = Lowered(Key);
  const ConfigurationSetting* Row = nullptr;
  for (const ConfigurationSetting& Each : kSettings)
    if (Name == Lowered(std::string(Each.Key))) Row = &Each;
  if (Row == nullptr) LogError("Error: " + Where + ": " + Key + " is not a setting");
  if (const auto Earlier = Read.Lines.find(Name); Earlier != Read.Lines.end())
    LogError("Error: " + Where + ": " + Key + " is set again (first on line " + std::to_string(Earlier->second) + ")");
  Read.Lines[Name] = LineNumber;
  if (Value.empty()) LogError("Error: " + Where + ": " + Key + " is empty");
  SettingContext Line{*Row, Key, Value, Where, LineNumber, Read, Netmail};
  Row->Take(Line);
}

}  // namespace

std::span<const ConfigurationSetting> ConfigurationSettings() { return kSettings; }

namespace {

// A line after the two directories: blank, a comment (";"), a drive map line or a setting.
void ReadLaterLine(const std::string& FileName, int LineNumber, const std::string& Line, SystemPaths& Paths,
                   SettingsRead& Read, NetmailSettings& Netmail) {
  const std::string Text = Blankless(Line);
  if (Text.empty() || Text.front() == ';') return;
  char Drive = 0;
  std::string Directory;
  if (SplitDriveMapLine(Line, Drive, Directory)) {
    const std::string Host = HostDirectoryOf(Directory, FileName, LineNumber);
    FileFacts Facts;
    if (LookAtFile(kHostNames, Host, Facts) != kDosOk || !Facts.Directory)
      LogError("Error: " + LineName(FileName, LineNumber) + ": the directory of drive " + Drive +
               ": does not exist: " + Host);
    Paths.Drives[Drive] = Host;
    return;
  }
  const std::size_t Equals = Text.find('=');
  if (Equals == std::string::npos || Equals == 0)
    LogError("Error: " + LineName(FileName, LineNumber) +
             " is neither a drive map line (C: /srv/dosbox/c) nor a setting");
  ReadSetting(FileName, LineNumber, Blankless(std::string_view(Text).substr(0, Equals)),
              Blankless(std::string_view(Text).substr(Equals + 1)), Read, Netmail);
}

// The netmail request needs its three settings together, and its directory and address as the
// tosser will need them: refused at start, naming the setting and its line.
void CheckNetmailSettings(const std::string& FileName, SettingsRead& Read, SystemPaths& Paths,
                          NetmailSettings& Netmail) {
  const bool Any = Netmail.AddressSet || Netmail.NetmailLine != 0 || Netmail.PasswordLine != 0;
  if (!Any) return;
  std::string Missing;
  if (!Netmail.AddressSet) Missing += " Address";
  if (Netmail.NetmailLine == 0) Missing += " Netmail";
  if (Netmail.PasswordLine == 0) Missing += " AreaFixPassword";
  if (!Missing.empty()) LogError("Error: " + FileName + ": the netmail request also needs" + Missing);
  std::string Directory = Read.NetmailWritten;
  if (IsHostPath(Directory) || Directory.starts_with('~'))
    Directory = HostDirectoryOf(Directory, FileName, Netmail.NetmailLine);
  Paths.NetmailPath = NormalisePath(Directory);
  if (const char Drive = UnmappedDrive(Paths, Paths.NetmailPath))
    RefuseUnmappedDrive(Drive, Paths.NetmailPath, FileName,
                        FoundDriveDirectory(Paths.Drives, {Paths.WildcatPath, Paths.MailerPath}, Drive,
                                            Paths.NetmailPath));
  if (!DirectoryWritable(Paths.Drives, Paths.NetmailPath))
    LogError("Error: " + LineName(FileName, Netmail.NetmailLine) +
             ": the Netmail directory does not exist or cannot be written: " + Paths.NetmailPath);
}

// On a host whose names are not DOS names, a DOS directory typed at the first run whose drive has
// no map line: one more question in the same window, for the host directory that DOSBox mounts as
// that drive. Asked again while the directory typed does not exist; ESC ends the program with no
// file written.
void AskDriveDirectory(const ConfigurationLocation& Where, char Drive, DriveMap& Drives) {
  const std::string Letter(1, Drive);
  const std::string Lower(1, static_cast<char>(Drive | 0x20));
  std::string Typed;
  while (true) {
    std::unique_ptr<Window> DriveWindow = OpenWindow(WindowLook::ConfigurationInfo);
    if (DriveWindow == nullptr) EndProgram(0);
    WriteCentred("Drive " + Letter + ": is DOSBox's  mount " + Lower + " <host directory>", 1, 0x1E);
    bool Escaped = false;
    Prompt(("Host dir " + Letter + ":  ").c_str(), 3, 36, Escaped, Typed);
    CloseWindow(DriveWindow);
    if (Escaped) EndProgram(0);
    const std::string Host = HostDirectoryOf(Typed, Where.File, 0);
    FileFacts Facts;
    if (!Typed.empty() && LookAtFile(kHostNames, Host, Facts) == kDosOk && Facts.Directory) {
      Drives[Drive] = Host.starts_with('/') ? Host : std::filesystem::absolute(Host).string();
      return;
    }
    ShowMessage(WindowLook::SystemMessage, {{"No such directory: " + Host.substr(0, 38), 2, 0x4F}}, 4,
                WithoutWindow::EndProgram);
  }
}

// The drive of a DOS directory typed at the first run, when it has no map line yet.
char DriveToAskFor(const SystemPaths& Paths, const std::string& Typed) {
  if (Typed.size() < 2 || Typed[1] != ':' || !std::isalpha(static_cast<unsigned char>(Typed[0]))) return 0;
  return UnmappedDrive(Paths, Typed);
}

// A directory typed at the first run, with "~" and "~/..." taken as a map line takes them.
std::string WithHomeExpanded(const std::string& Typed) {
  if (Typed != "~" && !Typed.starts_with("~/")) return Typed;
  const std::string Home = HomeDirectory();
  return Home.empty() ? Typed : Home + Typed.substr(1);
}

// Up to Length characters of a directory named in a message window.
std::string ShownPath(const std::string& Directory, std::size_t Length) {
  return Directory.size() <= Length ? Directory : Directory.substr(0, Length - 3) + "...";
}

// Why a first-run answer cannot be stored ("" when it can): the directory must exist, and the
// WildCat one must hold MAKEWILD.DAT, or the run would fail on it after the next question.
std::string FirstRunAnswerProblem(const SystemPaths& Paths, const std::string& Typed, bool Wildcat) {
  const std::string Directory = NormalisePath(Typed);
  if (Wildcat && FileExists(Paths.Drives, Directory + "makewild.dat")) return {};
  FileFacts Facts;
  std::string Itself = Directory;  // without its last separator, but for a root
  if (Itself.size() > 1 && IsPathSeparator(Itself.back()) && Itself[Itself.size() - 2] != ':') Itself.pop_back();
  const bool There = Itself.empty() || (LookAtFile(Paths.Drives, Itself, Facts) == kDosOk && Facts.Directory);
  if (!There) return "No such directory: " + ShownPath(Typed, 38);
  if (Wildcat) return "MAKEWILD.DAT is not in " + ShownPath(Typed.empty() ? "this directory" : Typed, 34);
  return {};
}

// The two directories of the first run, asked in the Configuration Info window until both can be
// used: after a message giving the reason, the window comes back with the answers as typed. ESC
// ends the program with no file written. False: no window can be shown.
bool AskFirstRunDirectories(const ConfigurationLocation& Where, SystemPaths& Paths) {
  std::string& WildcatPath = Paths.WildcatPath;
  std::string& MailerPath = Paths.MailerPath;
  // As typed, for the prompts that come back: "~" is expanded only in the directories kept.
  std::string TypedWildcat, TypedMailer;
  for (;;) {
    std::unique_ptr<Window> ConfigWindow = OpenWindow(WindowLook::ConfigurationInfo);
    if (ConfigWindow == nullptr) return false;
    // Both prompts report into one flag: only the escape of the second one counts.
    bool Escaped = false;
    Prompt("WildCat Path: ", 3, 30, Escaped, TypedWildcat);
    Prompt("Mailer Path : ", 4, 30, Escaped, TypedMailer);
    CloseWindow(ConfigWindow);
    if (Escaped) EndProgram(0);
    WildcatPath = WithHomeExpanded(TypedWildcat);
    MailerPath = WithHomeExpanded(TypedMailer);
    for (const std::string* Typed : {&WildcatPath, &MailerPath})
      if (const char Drive = DriveToAskFor(Paths, *Typed)) AskDriveDirectory(Where, Drive, Paths.Drives);
    std::string Problem = FirstRunAnswerProblem(Paths, WildcatPath, true);
    if (Problem.empty()) Problem = FirstRunAnswerProblem(Paths, MailerPath, false);
    if (Problem.empty()) return true;
    ShowMessage(WindowLook::SystemMessage, {{Problem, 2, 0x4F}}, 4, WithoutWindow::EndProgram);
  }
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
  if (!Result.empty() && !IsPathSeparator(Result.back()) && Result.back() != ':') Result += SeparatorFor(Result);
  return Result;
}

std::string ConfigurationFileBesideProgram(const std::string& ProgramPath) {
  std::string Directory = DirectoryPart(ProgramPath);
  // A directory part that already ends in a separator (a root) gets no second one.
  if (!Directory.empty() && IsPathSeparator(Directory.back())) return Directory + "quorvel.cfg";
  return Directory + SeparatorFor(Directory.empty() ? std::string("\\") : Directory) + "quorvel.cfg";
}

bool IsSystemDirectory(const std::string& HostPath) { return HostPath == "/usr" || HostPath.starts_with("/usr/"); }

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
  char Drive = 0;
  std::string Directory;
  if (SplitDriveMapLine(Line, Drive, Directory)) Drives[Drive] = Directory;
}

void LoadConfiguration(const ConfigurationLocation& Where, SystemPaths& Paths) {
  NetmailSettings Unused;
  LoadConfiguration(Where, Paths, Unused);
}

void LoadConfiguration(const ConfigurationLocation& Where, SystemPaths& Paths, NetmailSettings& Netmail) {
  const std::string& FileName = Where.File;
  SettingsRead Read;
  std::string& WildcatPath = Paths.WildcatPath;
  std::string& MailerPath = Paths.MailerPath;
  if (FileExists(kHostNames, FileName)) {
    TextReader Reader;
    FailOnConfigurationFile(OpenTextForReading(kHostNames, FileName, Reader, kConfigurationLineLimit + 1), FileName);
    WildcatPath.clear();  // a missing line gives an empty text
    MailerPath.clear();
    std::string Line;
    // Lines are read whole, up to the limit: a host directory of any length a host takes is taken
    // as it stands.
    for (int LineNumber = 1; !TextAtEnd(Reader); ++LineNumber) {
      FailOnConfigurationFile(ReadTextLine(Reader, Line), FileName);
      RefuseLongLine(FileName, LineNumber, Line);
      // An editor's byte-order mark is not part of the WildCat directory.
      if (LineNumber == 1 && Line.starts_with("\xEF\xBB\xBF")) Line.erase(0, 3);
      RefuseControlBytes(FileName, LineNumber, Line);
      if (LineNumber <= 2) RefuseSettingAsDirectory(FileName, LineNumber, Line);
      if (LineNumber == 1)
        WildcatPath = Line;
      else if (LineNumber == 2)
        MailerPath = Line;
      else
        ReadLaterLine(FileName, LineNumber, Line, Paths, Read, Netmail);
    }
    FailOnConfigurationFile(CloseTextReader(Reader), FileName);
    CheckNetmailSettings(FileName, Read, Paths, Netmail);
  } else {
    if (!AskFirstRunDirectories(Where, Paths)) return;
    WriteConfigurationFile(Where, Paths);
  }
  WildcatPath = NormalisePath(WildcatPath);
  MailerPath = NormalisePath(MailerPath);
  RefuseLongDosPath(WildcatPath, "WildCat directory");
  RefuseLongDosPath(MailerPath, "mailer directory");
  Paths.ConfigurationFile = FileName;
  for (const std::string* Named : {&WildcatPath, &MailerPath})
    if (const char Drive = UnmappedDrive(Paths, *Named))
      RefuseUnmappedDrive(Drive, *Named, FileName,
                          FoundDriveDirectory(Paths.Drives, {WildcatPath, MailerPath}, Drive, *Named));
}

void AskEchoListFile(std::string& EchoListFile) {
  std::unique_ptr<Window> FileWindow = OpenWindow(WindowLook::AsciiFileInfo);
  if (FileWindow == nullptr) return;
  EchoListFile.clear();
  bool Escaped = false;
  Prompt("Filename    : ", 3, 30, Escaped, EchoListFile);
  CloseWindow(FileWindow);
  if (Escaped) EndProgram(0);
}

bool AskUplink(std::string& UplinkAddress) {
  std::unique_ptr<Window> UplinkWindow = OpenWindow(WindowLook::UplinkInfo);
  if (UplinkWindow == nullptr) return true;
  bool Escaped = false;
  Prompt("Uplink: ", 3, 13, Escaped, UplinkAddress);
  CloseWindow(UplinkWindow);
  return !Escaped;
}

bool AskUplinkAddress(std::string& UplinkAddress, const NetmailSettings* Netmail, FidoAddress& Uplink) {
  while (true) {
    if (!AskUplink(UplinkAddress)) return false;
    if (Netmail == nullptr || ParseFidoAddress(UplinkAddress, Uplink, Netmail->Own.Zone)) return true;
    // Told before anything is changed: a request to an address nobody can route goes nowhere.
    ShowMessage(WindowLook::SystemMessage,
                {{"The netmail request needs the uplink's FidoNet address,", 2, 0x4F},
                 {"such as 2:280/464 (zone:net/node).", 3, 0x4F}},
                5, WithoutWindow::EndProgram);
  }
}

void RefuseUnwritableNetmail(const SystemPaths& Paths, const NetmailSettings& Netmail) {
  if (!DirectoryWritable(Paths.Drives, Paths.NetmailPath))
    LogError("Error: the Netmail directory (line " + std::to_string(Netmail.NetmailLine) +
             ") does not exist or cannot be written: " + Paths.NetmailPath);
}
