// Whole runs on broken WildCat systems: records cut short, impossible counts, a part-record in the
// user file, directories and read-only files where the program's files should be. Every run ends
// in one of the program's own ways, and leaves the files as they were, or the update done with
// every backup equal to its original.
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "backups/backups.h"
#include "hostile_system.h"

namespace {

// The file descriptors this process has open.
std::size_t OpenDescriptorCount() {
  std::size_t Count = 0;
  for ([[maybe_unused]] const auto& Entry : std::filesystem::directory_iterator("/proc/self/fd")) ++Count;
  return Count;
}

TEST_F(HostileSystem, SystemRecordsShorterThanOneRecordAreARunTimeError) {
  const struct {
    const char* Name;
    std::size_t Size;
    bool NodeInfo;
  } kCases[] = {
      {"empty MAKEWILD.DAT", 0, false},           {"one byte of MAKEWILD.DAT", 1, false},
      {"MAKEWILD.DAT a byte short", 5378, false}, {"empty NODEINFO.DAT", 0, true},
      {"NODEINFO.DAT a byte short", 237, true},
  };
  for (const auto& Case : kCases) {
    SCOPED_TRACE(Case.Name);
    FreshState();
    Build();
    (Case.NodeInfo ? System.NodeInfo : System.Makewild).resize(Case.Size);
    Install();
    ScriptTagFirstAndProcess();
    const std::size_t OpenBefore = OpenDescriptorCount();
    ExpectFatal(Run(), kDosDiskReadError);
    // The file that was being read is closed on the way out, as DOS closes a program's files.
    EXPECT_EQ(OpenDescriptorCount(), OpenBefore);
    ExpectNothingChanged();
  }
}

// 65535 conferences: no echo can be tagged past the limit of 1000, and the update, asked for all
// the same, refuses such a count before any backup.
TEST_F(HostileSystem, AConferenceCountOf65535) {
  Build();
  FixturePutWord(System.Makewild, kFixtureMakewildConferenceCount, 65535);
  Install();
  ScriptText("bbs/" + Options.EchoListName);
  ScriptKeys({kKeyEnter, kKeySpace, kKeyEnter, kKeyF10});
  ScriptText("1:234/1");
  ScriptKeys({kKeyEnter, kKeyEnter});
  const RunEnd End = Run();
  ShownWith(11, "Sorry...that would exceed the 1000 conference maximum!");
  ExpectErrorLog(End, "Error: MAKEWILD.DAT counts 65535 conferences, more than the limit of 1000", kExitErrorWindow);
  ExpectNothingChanged();
}

TEST_F(HostileSystem, AConfDescShorterThanTheCountIsRefusedBeforeAnyChange) {
  Build();
  System.ConfDesc.resize(39 * kFixtureConfDescSize + 300);
  Install();
  ScriptTagFirstAndProcess();
  ScriptKeys({kKeyEnter});
  ExpectErrorLog(Run(), "Error: CONFDESC.DAT holds no record for conference 39", kExitErrorWindow);
  ExpectNothingChanged();
}

// The part-record is not carried into the new user file; the backup keeps it.
TEST_F(HostileSystem, AUserFileWithAPartRecord) {
  Options.UserPartRecordBytes = 500;
  Build();
  Install();
  ScriptTagFirstAndProcess();
  const RunEnd End = Run();
  EXPECT_TRUE(End.Ended);
  EXPECT_EQ(End.ExitCode, 0);
  const ExpectedFiles Wanted = ExpectedUpdate(System, 40, {System.OfferedEchos[0].Description});
  EXPECT_SAME_BYTES(Read(Paths.Users), Wanted.Users);
  EXPECT_EQ(Read(Paths.Users).size(), 3 * FixtureUserRecordSize(41));
  EXPECT_SAME_BYTES(Read(Paths.UserDir + "allusers.acf"), System.Users);
  ExpectBackupsEqualOriginals();
}

TEST_F(HostileSystem, ADirectoryWhereAFileShouldBe) {
  struct Case {
    const char* Name;
    std::string (*Path)(const FixturePaths&);
    bool Fatal;  // a run-time error rather than the error log
    int Error;   // the run-time error
    std::string (*Message)(const FixturePaths&);
    int ExitCode = kExitErrorWindow;  // with the message
  };
  const Case kCases[] = {
      {"MAKEWILD.DAT", [](const FixturePaths& P) { return P.Makewild; }, false, 0,
       [](const FixturePaths& P) { return "Error opening: " + P.WildcatDir + "MAKEWILD.DAT"; }},
      {"NODEINFO.DAT", [](const FixturePaths& P) { return P.NodeInfo; }, false, 0,
       [](const FixturePaths& P) { return "Error opening: " + P.NodeDir + "NODEINFO.DAT"; }},
      {"ALLUSERS.DAT", [](const FixturePaths& P) { return P.Users; }, true, kDosAccessDenied, nullptr},
      {"CONFDESC.DAT", [](const FixturePaths& P) { return P.ConfDesc; }, false, 0,
       [](const FixturePaths& P) { return "Error opening: " + P.WildcatDir + "CONFDESC.DAT"; }},
      {"SECLEVEL.DAT", [](const FixturePaths& P) { return P.SecLevel; }, false, 0,
       [](const FixturePaths& P) { return "Error opening: " + P.WildcatDir + "SECLEVEL.DAT"; }},
      {"AREAS.BBS", [](const FixturePaths& P) { return P.Areas; }, false, 0,
       [](const FixturePaths& P) { return "Error opening: " + P.MailerDir + "AREAS,BBS"; }},
      {"the echo list", [](const FixturePaths& P) { return P.EchoList; }, false, 0,
       [](const FixturePaths&) { return std::string("Error opening: bbs/ECHOS.NA"); }},
  };
  for (const Case& Each : kCases) {
    SCOPED_TRACE(Each.Name);
    FreshState();
    unlink(Dir.File("QUORVEL.ERR").c_str());
    Build();
    Install();
    const std::string Path = Each.Path(Paths);
    unlink(Path.c_str());
    MakeDirectories(Path);
    Before = Files();
    ScriptTagFirstAndProcess();
    ScriptKeys({kKeyEnter});
    const RunEnd End = Run();
    if (Each.Fatal)
      ExpectFatal(End, Each.Error);
    else
      ExpectErrorLog(End, Each.Message(Paths), Each.ExitCode);
    ExpectNothingChanged();
    rmdir(Path.c_str());
  }
}

// A directory where areafix.req or the new AREAS.BBS (areas.$$$) would be written: the update
// would stop half done (the request is written while the conferences are appended, the new area
// file last of all); it is refused before its first change.
TEST_F(HostileSystem, ADirectoryWhereTheUpdateWouldWriteIsRefusedBeforeAnyChange) {
  // The first echo offered is then a new one, which is requested from the uplink.
  Options.PassthroughEchosListed = false;
  const struct {
    const char* Name;
    std::string (*Path)(const FixturePaths&, const std::string& Here);
    std::string (*Message)(const FixturePaths&);
  } kCases[] = {
      {"areafix.req", [](const FixturePaths&, const std::string& Here) { return Here + "/areafix.req"; },
       [](const FixturePaths&) { return std::string("Error opening: areafix.req"); }},
      {"areas.$$$", [](const FixturePaths& P, const std::string&) { return P.MailerDir + "areas.$$$"; },
       [](const FixturePaths& P) { return "Error opening: " + P.MailerDir + "areas.$$$"; }},
      {"allusers.$$$", [](const FixturePaths& P, const std::string&) { return P.UserDir + "allusers.$$$"; },
       [](const FixturePaths& P) { return "Error opening: " + P.UserDir + "allusers.$$$"; }},
      {"quorvel.$$$", [](const FixturePaths& P, const std::string&) { return P.NodeDir + "quorvel.$$$"; },
       [](const FixturePaths& P) { return "Error opening: " + P.NodeDir + "quorvel.$$$"; }},
      {"areas.acf", [](const FixturePaths& P, const std::string&) { return P.MailerDir + "areas.acf"; },
       [](const FixturePaths& P) { return "Error opening: " + P.MailerDir + "areas.acf"; }},
  };
  for (const auto& Each : kCases) {
    SCOPED_TRACE(Each.Name);
    FreshState();
    unlink(Dir.File("QUORVEL.ERR").c_str());
    Build();
    Install();
    const std::string Path = Each.Path(Paths, Dir.Path);
    MakeDirectories(Path);
    Before = Files();
    ScriptTagFirstAndProcess();
    ScriptKeys({kKeyEnter});
    ExpectErrorLog(Run(), Each.Message(Paths), kExitFilesRefused);
    ExpectNothingChanged();
    rmdir(Path.c_str());
  }
}

// Read-only files and directories, for a sysop who is not root: each refused before any change
// (the files opened at the start, at the start).
TEST_F(HostileSystem, ReadOnlyFilesAndDirectories) {
  struct Case {
    const char* Name;
    std::string (*Path)(const FixturePaths&);
    bool Directory;
    bool Fatal;
    std::string (*Message)(const FixturePaths&);
    int ExitCode = kExitErrorWindow;  // with the message
  };
  const Case kCases[] = {
      // Opened for reading and writing at the start.
      {"MAKEWILD.DAT", [](const FixturePaths& P) { return P.Makewild; }, false, false,
       [](const FixturePaths& P) { return "Error opening: " + P.WildcatDir + "MAKEWILD.DAT"; }},
      {"NODEINFO.DAT", [](const FixturePaths& P) { return P.NodeInfo; }, false, false,
       [](const FixturePaths& P) { return "Error opening: " + P.NodeDir + "NODEINFO.DAT"; }},
      {"ALLUSERS.DAT", [](const FixturePaths& P) { return P.Users; }, false, true, nullptr},
      // Checked before the update changes anything.
      {"CONFDESC.DAT", [](const FixturePaths& P) { return P.ConfDesc; }, false, false,
       [](const FixturePaths& P) { return "Error opening: " + P.WildcatDir + "CONFDESC.DAT"; }},
      {"SECLEVEL.DAT", [](const FixturePaths& P) { return P.SecLevel; }, false, false,
       [](const FixturePaths& P) { return "Error opening: " + P.WildcatDir + "SECLEVEL.DAT"; }},
      {"AREAS.BBS", [](const FixturePaths& P) { return P.Areas; }, false, false,
       [](const FixturePaths& P) { return "Error opening: " + P.MailerDir + "AREAS.BBS"; }},
      // No file can be made in them: no backup, no journal, no new user file or AREAS.BBS.
      {"the WildCat directory", [](const FixturePaths& P) { return P.WildcatDir; }, true, false,
       [](const FixturePaths& P) { return "Error: cannot create files in " + P.WildcatDir; }, kExitFilesRefused},
      {"the node directory", [](const FixturePaths& P) { return P.NodeDir; }, true, false,
       [](const FixturePaths& P) { return "Error: cannot create files in " + P.NodeDir; }, kExitFilesRefused},
      {"the user directory", [](const FixturePaths& P) { return P.UserDir; }, true, false,
       [](const FixturePaths& P) { return "Error: cannot create files in " + P.UserDir; }, kExitFilesRefused},
      {"the mailer directory", [](const FixturePaths& P) { return P.MailerDir; }, true, false,
       [](const FixturePaths& P) { return "Error: cannot create files in " + P.MailerDir; }, kExitFilesRefused},
  };
  for (const Case& Each : kCases) {
    SCOPED_TRACE(Each.Name);
    FreshState();
    unlink(Dir.File("QUORVEL.ERR").c_str());
    Build();
    Install();
    HandOverToUnprivilegedUser();
    const std::string Path = Each.Path(Paths);
    chmod(Path.c_str(), Each.Directory ? 0555 : 0444);
    ScriptTagFirstAndProcess();
    ScriptKeys({kKeyEnter});
    const RunEnd End = RunUnprivileged();
    if (Each.Fatal)
      ExpectFatal(End, kDosAccessDenied);
    else
      ExpectErrorLog(End, Each.Message(Paths), Each.ExitCode);
    ExpectNothingChanged();
    ChangeModes(Dir.Path, 0777, 0666);
  }
}

}  // namespace
