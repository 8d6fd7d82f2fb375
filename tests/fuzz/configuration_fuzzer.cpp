// The configuration file beside the program: line 1 the WildCat directory, line 2 the mailer
// directory, drive map lines after them. Whatever it holds, both directories come out as their
// whole lines normalised, or the run ends at a DOS directory over 67 characters; every drive map
// entry is an upper-case letter with a directory free of blanks at its ends, and names built on
// them resolve without harm.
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  ResetForInput();
  const std::string Dir = FreshScratchDirectory();
  const std::string Bytes(reinterpret_cast<const char*>(Data), Size);
  WriteBytes(Dir + "/quorvel.cfg", Bytes);
  Run State;
  const bool Read = RunGuarded([&] { LoadConfiguration(FindConfigurationFile(Dir + "/quorvel"), State.Paths); });
  // An empty file has no first line to read.
  const std::vector<std::string> Lines = Bytes.empty() || Bytes[0] == '\x1A'
                                             ? std::vector<std::string>{}
                                             : ModelTextLines(Bytes);
  const bool Refuse = Refused(ModelPath(Lines, 0)) || Refused(ModelPath(Lines, 1));
  Check(Read != Refuse, "the file is read, unless a DOS directory is over 67 characters");
  if (Refuse) {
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
    Check(Error == kDosOk || Error == kDosPathNotFound || Error == kDosFileNotFound,
          "a name resolves or is not found");
  }
  for (const auto& [Drive, HostDirectory] : Paths.Drives) {
    const int Error = ResolveDosName(Paths.Drives, std::string(1, Drive) + ":\\QUORVEL.FUZ\\X", HostPath);
    Check(Error == kDosOk || Error == kDosPathNotFound, "a mapped drive resolves or is not found");
  }
  ResetForInput();
  return 0;
}
