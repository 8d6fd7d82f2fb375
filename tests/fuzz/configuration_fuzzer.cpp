// The configuration file beside the program: line 1 the WildCat directory, line 2 the mailer
// directory, drive map lines and settings after them. Whatever it holds, both directories come
// out as their whole lines normalised (a byte-order mark before line 1 passed over), or the run
// ends through the error log for a reason the file gives: a DOS directory over 67 characters, a
// control byte in a line, a line over the configuration's line limit, a later line that is not
// blank or a comment (a map line or a setting that may be refused), a DOS directory on a drive
// without a map line. Every drive map entry is an upper-case letter with a directory free of
// blanks at its ends, and names built on them resolve without harm.
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "app/configuration.h"
#include "app/run.h"
#include "dos/dos.h"
#include "fuzz_support.h"

namespace {

constexpr std::size_t kPathLimit = 67;

std::string ModelPath(const std::vector<std::string>& Lines, std::size_t Index) {
  if (Index >= Lines.size()) return {};
  return NormalisePath(Lines[Index]);
}

bool HostPath(const std::string& Path) {
  return Path.find('/') != std::string::npos && Path.find('\\') == std::string::npos;
}

bool Refused(const std::string& Path) { return !HostPath(Path) && Path.size() > kPathLimit; }

bool HoldsControlByte(const std::string& Line) {
  for (unsigned char Byte : Line)
    if ((Byte < 0x20 && Byte != '\t') || Byte == 0x7F) return true;
  return false;
}

// A later line the run may refuse: anything but blanks or a comment.
bool MayBeRefused(const std::string& Line) {
  const std::size_t First = Line.find_first_not_of(" \t");
  return First != std::string::npos && Line[First] != ';';
}

// A "Key = value" line: letters, blanks aside, before its first '=' (a setting where a directory
// belongs is refused, never taken as the directory).
bool IsSettingLine(const std::string& Line) {
  const std::size_t Equals = Line.find('=');
  if (Equals == std::string::npos) return false;
  const std::size_t First = Line.find_first_not_of(" \t");
  const std::size_t Last = Line.find_last_not_of(" \t", Equals == 0 ? 0 : Equals - 1);
  if (First >= Equals || Last == std::string::npos || Last < First) return false;
  for (std::size_t At = First; At <= Last; ++At)
    if (!std::isalpha(static_cast<unsigned char>(Line[At]))) return false;
  return true;
}

// A DOS directory whose drive may have no map line.
bool OnADrive(const std::string& Path) {
  return Path.size() >= 2 && Path[1] == ':' && std::isalpha(static_cast<unsigned char>(Path[0])) &&
         Path.find('/') == std::string::npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  ResetForInput();
  const std::string Dir = FreshScratchDirectory();
  const std::string Bytes(reinterpret_cast<const char*>(Data), Size);
  WriteBytes(Dir + "/quorvel.cfg", Bytes);
  Run State;
  const bool Read = RunGuarded([&] { LoadConfiguration(FindConfigurationFile(Dir + "/quorvel"), State.Paths); });
  // An empty file has no first line to read.
  std::vector<std::string> Lines = Bytes.empty() || Bytes[0] == '\x1A' ? std::vector<std::string>{}
                                                                       : ModelTextLines(Bytes);
  // A line too long to be a directory or a setting, its byte-order mark counted.
  bool Overlong = false;
  for (const std::string& Line : Lines) Overlong = Overlong || Line.size() > kConfigurationLineLimit;
  if (!Lines.empty() && Lines[0].starts_with("\xEF\xBB\xBF")) Lines[0].erase(0, 3);
  const bool Refuse = Refused(ModelPath(Lines, 0)) || Refused(ModelPath(Lines, 1)) ||
                      (Lines.size() > 0 && IsSettingLine(Lines[0])) || (Lines.size() > 1 && IsSettingLine(Lines[1]));
  bool MayRefuse = Refuse || Overlong;
  for (std::size_t I = 0; I < Lines.size(); ++I)
    MayRefuse = MayRefuse || HoldsControlByte(Lines[I]) || (I >= 2 && MayBeRefused(Lines[I])) ||
                (I < 2 && OnADrive(ModelPath(Lines, I)));
  bool Controls = false;
  for (const std::string& Line : Lines) Controls = Controls || HoldsControlByte(Line);
  Check(!(Read && (Refuse || Controls || Overlong)),
        "a DOS directory over 67 characters, a setting as line 1 or 2, a control byte or an overlong line is "
        "refused");
  Check(Read || MayRefuse, "the file is read, unless it gives a reason to refuse it");
  if (!Read) {
    ResetForInput();
    return 0;
  }
  const SystemPaths& Paths = State.Paths;
  Check(Paths.WildcatPath == ModelPath(Lines, 0), "WildcatPath is line 1, whole and normalised");
  Check(Paths.MailerPath == ModelPath(Lines, 1), "MailerPath is line 2, whole and normalised");
  for (const auto& [Drive, HostDirectory] : Paths.Drives) {
    Check(Drive >= 'A' && Drive <= 'Z', "a drive is an upper-case letter");
    Check(!HostDirectory.empty(), "a mapped drive has a directory");
    Check(HostDirectory.front() != ' ' && HostDirectory.front() != '\t', "no blank before the directory");
    Check(static_cast<unsigned char>(HostDirectory.back()) > ' ', "no blank or control byte after it");
  }

  // Names the program builds on these directories; only the answers' shape is checked, since a
  // directory may name any place on the host.
  std::string HostPath;
  for (const std::string& Name : {Paths.WildcatPath + "makewild.dat", Paths.MailerPath + "AREAS.BBS"}) {
    const int Error = ResolveDosName(Paths.Drives, Name, HostPath);
    Check(Error == kDosOk || Error == kDosPathNotFound || Error == kDosFileNotFound, "a name resolves or is not found");
  }
  for (const auto& [Drive, HostDirectory] : Paths.Drives) {
    const int Error = ResolveDosName(Paths.Drives, std::string(1, Drive) + ":\\QUORVEL.FUZ\\X", HostPath);
    Check(Error == kDosOk || Error == kDosPathNotFound, "a mapped drive resolves or is not found");
  }
  ResetForInput();
  return 0;
}
