// Whole runs on broken WildCat systems: records cut short, impossible counts, a part-record in the
// user file, directories and read-only files where the program's files should be. Every run ends
// in one of the program's own ways, and leaves the files as they were, or the update done with
// every backup equal to its original.
#include <dirent.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <map>

#include "app/main_flow.h"
#include "support/shown_screens.h"
#include "wildcat/backups.h"
#include "wildcat_test.h"

namespace {

using FileSet = std::map<std::string, Bytes>;

// Every file under Directory (host path, ending in "/"), by host path.
void CollectFiles(const std::string& Directory, FileSet& Files) {
  DIR* Listing = opendir(Directory.c_str());
  if (Listing == nullptr) return;
  while (const dirent* Entry = readdir(Listing)) {
    const std::string Name = Entry->d_name;
    if (Name == "." || Name == "..") continue;
    struct stat Status;
    const std::string Path = Directory + Name;
    if (lstat(Path.c_str(), &Status) != 0) continue;
    if (S_ISDIR(Status.st_mode))
      CollectFiles(Path + "/", Files);
    else
      Files[Path] = ReadWholeFile(Path);
  }
  closedir(Listing);
}

void ChangeModes(const std::string& Directory, mode_t DirectoryMode, mode_t FileMode) {
  chmod(Directory.c_str(), DirectoryMode);
  DIR* Listing = opendir(Directory.c_str());
  if (Listing == nullptr) return;
  while (const dirent* Entry = readdir(Listing)) {
    const std::string Name = Entry->d_name;
    if (Name == "." || Name == "..") continue;
    const std::string Path = Directory + "/" + Name;
    struct stat Status;
    if (lstat(Path.c_str(), &Status) != 0) continue;
    if (S_ISDIR(Status.st_mode))
      ChangeModes(Path, DirectoryMode, FileMode);
    else
      chmod(Path.c_str(), FileMode);
  }
  closedir(Listing);
}

struct RunEnd {
  bool Ended = false;  // through ProgramExit (false: returned, or waited for a key not scripted)
  int ExitCode = -1;
  std::string ConsoleText;
};

// The file descriptors this process has open.
std::size_t OpenDescriptorCount() {
  std::size_t Count = 0;
  for ([[maybe_unused]] const auto& Entry : std::filesystem::directory_iterator("/proc/self/fd")) ++Count;
  return Count;
}

struct HostileSystem : WildcatTest {
  FileSet Before;

  // Writes the system and the configuration file beside the program, and remembers every file.
  void Install() {
    Write();
    WriteWholeText(Dir.File("quorvel.cfg"), Paths.WildcatDir + "\r\n" + Paths.MailerDir + "\r\n");
    ProgramPathOverride = Dir.File("quorvel");
    Before = Files();
  }
  void TearDown() override {
    ProgramPathOverride.clear();
    WildcatTest::TearDown();
  }
  FileSet Files() {
    FileSet All;
    CollectFiles(Paths.Root, All);
    return All;
  }
  // The sysop's keys for a run that tags the first offered echo and processes it.
  void ScriptTagFirstAndProcess() {
    ScriptText("bbs/" + Options.EchoListName);
    ScriptKeys({kKeyEnter, kKeySpace, kKeyF10});
    ScriptText("1:234/1");
    ScriptKeys({kKeyEnter});
  }
  RunEnd Run() {
    RunEnd End;
    try {
      RunProgram();
    } catch (const ProgramExit& Exit) {
      End = {true, Exit.ExitCode, Exit.ConsoleText};
    } catch (const ScriptExhausted&) {
    }
    return End;
  }
  // The same run as an unprivileged user, so that file permissions count: in a child process
  // that gives up root (who may write any file), or here when the tests already run as an
  // ordinary user.
  RunEnd RunUnprivileged() {
    if (geteuid() != 0) return Run();
    int Pipe[2];
    EXPECT_EQ(pipe(Pipe), 0);
    const pid_t Child = fork();
    if (Child == 0) {
      close(Pipe[0]);
      RunEnd End;
      if (setgroups(0, nullptr) == 0 && setgid(65534) == 0 && setuid(65534) == 0) End = Run();
      const std::string Report = std::to_string(End.Ended) + " " + std::to_string(End.ExitCode) + " " + End.ConsoleText;
      (void)!write(Pipe[1], Report.data(), Report.size());
      _exit(0);
    }
    close(Pipe[1]);
    std::string Report;
    char Buffer[256];
    for (ssize_t Got; (Got = read(Pipe[0], Buffer, sizeof Buffer)) > 0;) Report.append(Buffer, static_cast<std::size_t>(Got));
    close(Pipe[0]);
    waitpid(Child, nullptr, 0);
    RunEnd End;
    const std::size_t First = Report.find(' '), Second = Report.find(' ', First + 1);
    if (First == std::string::npos || Second == std::string::npos) return End;
    End.Ended = Report.substr(0, First) == "1";
    End.ExitCode = std::stoi(Report.substr(First + 1, Second - First - 1));
    End.ConsoleText = Report.substr(Second + 1);
    return End;
  }
  void ExpectNothingChanged() {
    const FileSet After = Files();
    EXPECT_EQ(After.size(), Before.size()) << "files were added or removed";
    for (const auto& [Path, Content] : Before) {
      auto Found = After.find(Path);
      ASSERT_NE(Found, After.end()) << Path << " is gone";
      EXPECT_TRUE(Found->second == Content) << Path << " changed";
    }
  }
  void ExpectFatal(const RunEnd& End, int Error) {
    EXPECT_TRUE(End.Ended);
    EXPECT_EQ(End.ExitCode, Error);
    EXPECT_EQ(End.ConsoleText.rfind("Runtime error " + std::to_string(Error) + " at ", 0), 0u) << End.ConsoleText;
  }
  void ExpectErrorLog(const RunEnd& End, const std::string& Message) {
    EXPECT_TRUE(End.Ended);
    EXPECT_EQ(End.ExitCode, 0);
    EXPECT_NE(ErrorLog().find("  " + Message + "\r\n"), std::string::npos) << ErrorLog();
  }
  // Every backup there is holds its original as it was before the run.
  void ExpectBackupsEqualOriginals() {
    const struct {
      std::string Original, Backup;
    } kPairs[] = {
        {Paths.Makewild, Paths.WildcatDir + "makewild.acf"}, {Paths.NodeInfo, Paths.NodeDir + "NODEINFO.acf"},
        {Paths.ConfDesc, Paths.WildcatDir + "confdesc.acf"}, {Paths.SecLevel, Paths.WildcatDir + "seclevel.acf"},
        {Paths.Users, Paths.UserDir + "allusers.acf"},       {Paths.Areas, Paths.MailerDir + "areas.acf"},
    };
    for (const auto& Pair : kPairs) {
      if (HostFileExists(Pair.Backup)) {
        EXPECT_TRUE(Read(Pair.Backup) == Before[Pair.Original]) << Pair.Backup;
      }
    }
  }
};

TEST_F(HostileSystem, SystemRecordsShorterThanOneRecordAreARunTimeError) {
  const struct {
    const char* Name;
    std::size_t Size;
    bool NodeInfo;
  } kCases[] = {
      {"empty MAKEWILD.DAT", 0, false},   {"one byte of MAKEWILD.DAT", 1, false},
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
  ExpectErrorLog(End, "Error: MAKEWILD.DAT counts 65535 conferences, more than the limit of 1000");
  ExpectNothingChanged();
}

TEST_F(HostileSystem, AConfDescShorterThanTheCountIsRefusedBeforeAnyChange) {
  Build();
  System.ConfDesc.resize(39 * kFixtureConfDescSize + 300);
  Install();
  ScriptTagFirstAndProcess();
  ScriptKeys({kKeyEnter});
  ExpectErrorLog(Run(), "Error: CONFDESC.DAT holds no record for conference 39");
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
    bool Fatal;      // a run-time error rather than the error log
    int Error;       // the run-time error
    std::string (*Message)(const FixturePaths&);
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
    unlink(Dir.File("QUORVEL.err").c_str());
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
      ExpectErrorLog(End, Each.Message(Paths));
    ExpectNothingChanged();
    rmdir(Path.c_str());
  }
}

// areafix.req is written while the conferences are appended: a directory in its place stops the
// update after the backups, before the first record is written.
TEST_F(HostileSystem, ADirectoryInPlaceOfTheAreaFixRequest) {
  // The first echo offered is then a new one, which is requested from the uplink.
  Options.PassthroughEchosListed = false;
  Build();
  Install();
  MakeDirectories(Dir.File("areafix.req"));
  ScriptTagFirstAndProcess();
  ExpectFatal(Run(), kDosAccessDenied);
  ExpectBackupsEqualOriginals();
  for (const std::string& Path : {Paths.Makewild, Paths.NodeInfo, Paths.ConfDesc, Paths.SecLevel, Paths.Users, Paths.Areas})
    EXPECT_TRUE(Read(Path) == Before[Path]) << Path;
}

// The new AREAS.BBS is written last: a directory in place of its temporary file stops the run
// with the WildCat files updated, AREAS.BBS as it was, and every backup equal to its original.
TEST_F(HostileSystem, ADirectoryInPlaceOfTheNewAreasFile) {
  Build();
  Install();
  MakeDirectories(Paths.MailerDir + "areas.$$$");
  ScriptTagFirstAndProcess();
  ExpectFatal(Run(), kDosAccessDenied);
  EXPECT_TRUE(Read(Paths.Areas) == Before[Paths.Areas]);
  ExpectBackupsEqualOriginals();
  const ExpectedFiles Wanted = ExpectedUpdate(System, 40, {System.OfferedEchos[0].Description});
  EXPECT_SAME_BYTES(Read(Paths.ConfDesc), Wanted.ConfDesc);
  EXPECT_SAME_BYTES(Read(Paths.Users), Wanted.Users);
}

// Read-only files and directories, for a sysop who is not root.
TEST_F(HostileSystem, ReadOnlyFilesAndDirectories) {
  struct Case {
    const char* Name;
    std::string (*Path)(const FixturePaths&);
    bool Directory;
    bool Fatal;
    std::string (*Message)(const FixturePaths&);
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
      // No backup can be made in it.
      {"the WildCat directory", [](const FixturePaths& P) { return P.WildcatDir; }, true, true, nullptr},
  };
  for (const Case& Each : kCases) {
    SCOPED_TRACE(Each.Name);
    FreshState();
    unlink(Dir.File("QUORVEL.err").c_str());
    Build();
    Install();
    ChangeModes(Dir.Path, 0777, 0666);
    const std::string Path = Each.Path(Paths);
    chmod(Path.c_str(), Each.Directory ? 0555 : 0444);
    ScriptTagFirstAndProcess();
    ScriptKeys({kKeyEnter});
    const RunEnd End = RunUnprivileged();
    if (Each.Fatal)
      ExpectFatal(End, kDosAccessDenied);
    else
      ExpectErrorLog(End, Each.Message(Paths));
    ExpectNothingChanged();
    ChangeModes(Dir.Path, 0777, 0666);
  }
}

// A read-only mailer directory: the WildCat files are updated, then the new AREAS.BBS cannot be
// written; AREAS.BBS stays as it was and the backups hold the WildCat files of before.
TEST_F(HostileSystem, AReadOnlyMailerDirectory) {
  Build();
  Install();
  ChangeModes(Dir.Path, 0777, 0666);
  chmod(Paths.MailerDir.c_str(), 0555);
  ScriptTagFirstAndProcess();
  ExpectFatal(RunUnprivileged(), kDosAccessDenied);
  chmod(Paths.MailerDir.c_str(), 0777);
  EXPECT_TRUE(Read(Paths.Areas) == Before[Paths.Areas]);
  ExpectBackupsEqualOriginals();
  EXPECT_TRUE(HostFileExists(Paths.WildcatDir + "makewild.acf"));
}

}  // namespace
