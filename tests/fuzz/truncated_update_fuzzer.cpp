// A whole run on a synthetic system whose files the input cuts short. The input's first bytes say,
// for each of the seven files, whether and where it is cut, and whether MAKEWILD.DAT gets another
// conference count; the rest are the sysop's keys after the echo list's name (then SPACE, F10, an
// uplink, Enter and Y's). A run may end in any planned way, a run-time error included; what must
// not happen is a crash, a sanitizer report, a backup that differs from its original, or a changed
// file after a run that ended before the first backup.
#include <sys/types.h>
#include <unistd.h>

#include <dirent.h>
#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "app/configuration.h"
#include "app/main_flow.h"
#include "fixture/fixture.h"
#include "fuzz_support.h"
#include "screen/keys.h"

namespace {

const KeyCode kKeys[] = {kKeySpace, kKeyDown, kKeyUp,  kKeyF10,  kKeyEsc,  0x1559 /* Y */, 0x316E /* N */,
                         kKeyEnter, kKeyPgDn, kKeyEnd, kKeyHome, kKeyPgUp, kKeyRight,      kKeyLeft};

struct Input {
  const std::uint8_t* Data;
  std::size_t Size;
  std::size_t Pos = 0;
  bool Next(std::uint8_t& Byte) {
    if (Pos >= Size) return false;
    Byte = Data[Pos++];
    return true;
  }
  std::uint16_t Word() {
    std::uint8_t Low = 0, High = 0;
    Next(Low);
    Next(High);
    return static_cast<std::uint16_t>(Low | (High << 8));
  }
};

std::string Lower(std::string Text) {
  for (char& C : Text) C = static_cast<char>(std::tolower(static_cast<unsigned char>(C)));
  return Text;
}

// The host path of Name in Directory whatever its letter case; empty when there is none.
std::string FindCaseless(const std::string& Directory, const std::string& Name) {
  std::string Found;
  if (DIR* Listing = opendir(Directory.c_str())) {
    while (const dirent* Entry = readdir(Listing)) {
      if (Lower(Entry->d_name) == Lower(Name)) Found = Directory + Entry->d_name;
    }
    closedir(Listing);
  }
  return Found;
}

const FixtureSystem& Template(const FixtureOptions& Options) {
  static const FixtureSystem System = BuildFixture(Options);
  return System;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  ResetForInput();
  const std::string Dir = FreshScratchDirectory();
  if (chdir(Dir.c_str()) != 0) PropertyFailed("cannot enter " + Dir);

  FixtureOptions Options;
  Options.Root = Dir;
  Options.Users = 3;
  Options.SecurityLevels = 3;
  Options.NewEchos = 6;
  Options.Seed = 5;
  FixtureSystem System = Template(Options);

  Input In{Data, Size};
  std::uint8_t Flags = 0;
  const bool CountGiven = In.Next(Flags) && (Flags & 1) != 0;
  const std::uint16_t Count = In.Word();
  if (CountGiven) FixturePutWord(System.Makewild, kFixtureMakewildConferenceCount, Count);
  const FixturePaths Paths = WriteFixture(Options, System);
  WriteBytes(Dir + "/quorvel.cfg", Paths.WildcatDir + "\r\n" + Paths.MailerDir + "\r\n");

  struct Original {
    std::string Path, Backup, Bytes;
  };
  std::vector<Original> Files = {
      {Paths.Makewild, "makewild.acf", ""},
      {Paths.NodeInfo, "NODEINFO.acf", ""},
      {Paths.ConfDesc, "confdesc.acf", ""},
      {Paths.SecLevel, "seclevel.acf", ""},
      {Paths.Users, "allusers.acf", ""},
      {Paths.Areas, "areas.acf", ""},
      {Paths.EchoList, "", ""},
  };
  for (Original& File : Files) {
    std::uint8_t Cut = 0;
    const bool CutGiven = In.Next(Cut) && (Cut & 1) != 0;
    const std::uint16_t At = In.Word();
    File.Bytes = ReadBytes(File.Path);
    if (CutGiven) {
      File.Bytes.resize(At % (File.Bytes.size() + 1));
      WriteBytes(File.Path, File.Bytes);
    }
  }

  FuzzScriptText("ECHOS.NA");
  FuzzScriptKey(kKeyEnter);
  for (std::uint8_t Byte = 0; In.Next(Byte);) FuzzScriptKey(kKeys[Byte % std::size(kKeys)]);
  FuzzScriptKey(kKeySpace);
  FuzzScriptKey(kKeyF10);
  FuzzScriptText("1:2/3");
  FuzzScriptKey(kKeyEnter);
  for (int I = 0; I < 4; ++I) FuzzScriptKey(0x1559);

  RunGuarded([&] { RunProgram(FindConfigurationFile(Dir + "/quorvel")); });

  bool AnyBackup = false;
  for (const Original& File : Files) {
    if (File.Backup.empty()) continue;
    const std::string Directory = File.Path.substr(0, File.Path.rfind('/') + 1);
    const std::string Backup = FindCaseless(Directory, File.Backup);
    if (Backup.empty()) continue;
    AnyBackup = true;
    Check(ReadBytes(Backup) == File.Bytes, "the backup " + Backup + " is its original, byte for byte");
  }
  if (!AnyBackup) {
    for (const Original& File : Files)
      Check(ReadBytes(File.Path) == File.Bytes, File.Path + " is unchanged by a run that made no backup");
  }

  ResetForInput();
  if (chdir("/") != 0) PropertyFailed("cannot leave " + Dir);
  return 0;
}
