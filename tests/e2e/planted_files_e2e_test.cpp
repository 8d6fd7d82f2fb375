// The real program in a directory that other users, a mailer and the network write to: what they
// plant under the names the program makes or locks, the tags file they hand it, and the control
// bytes in the names and lines it is given. Each run is a plain run (no terminal), as cron starts it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "dos/dos.h"
#include "e2e/plain_run.h"
#include "e2e/program_fixture.h"
#include "messages/program_end.h"

namespace fs = std::filesystem;

namespace {

constexpr const char kEchoList[] = "NEW.NA";

void MakeSite(ProgramSite& Site) {
  MakeConfiguredSite(Site, SmallBbsOptions(Site.Dir.Path));
  WriteFileBytes(Site.Dir.File(kEchoList), "ALPHA_NEW The alpha echo\r\nBETA_NEW The beta echo\r\n");
  MakeDirectories(Site.Dir.File("elsewhere"));
  WriteFileBytes(Site.Dir.File("elsewhere/file"), "someone's file");
}

const std::vector<std::string> kTagRun = {"--echo-list", kEchoList, "--tag", "ALPHA_NEW", "--uplink", "1:234/1"};

bool Exists(const std::string& Path) {
  struct stat Status;
  return lstat(Path.c_str(), &Status) == 0;
}

std::string ErrorFile(const ProgramSite& Site) {
  return Exists(Site.Dir.File("QUORVEL.ERR")) ? ReadFileBytes(Site.Dir.File("QUORVEL.ERR")) : std::string();
}

// A symbolic link or a special file that another user leaves under a name the program makes or
// locks: the run is refused before it changes anything, naming the file, and nothing is made
// where a link points.
TEST(PlantedFiles, AnythingButAPlainFileWhereTheRunMakesOrLocksAFileRefusesIt) {
  enum class Plant { DanglingLink, LinkToFile, LinkToItself, Fifo, Directory };
  struct Case {
    const char* What;
    std::string Planted;
    Plant How;
    const char* Told;  // in QUORVEL.ERR, or on standard output when the error file is the one
  };
  ProgramSite Site;
  MakeSite(Site);
  const std::string Lock = Site.Paths.WildcatDir + "quorvel.lck";
  const std::string ErrorFileName = Site.Dir.File("QUORVEL.ERR");
  const Case kCases[] = {
      {"areafix.req leading nowhere", Site.Dir.File("areafix.req"), Plant::DanglingLink,
       "Error: areafix.req is a symbolic link that leads nowhere"},
      {"QUORVEL.ERR leading nowhere", ErrorFileName, Plant::DanglingLink,
       "Error: QUORVEL.ERR is a symbolic link that leads nowhere"},
      {"QUORVEL.ERR a directory", ErrorFileName, Plant::Directory, "Error: QUORVEL.ERR is a directory"},
      {"the lock file leading nowhere", Lock, Plant::DanglingLink, "Error: the lock file is a symbolic link: "},
      {"the lock file a link to a file", Lock, Plant::LinkToFile, "Error: the lock file is a symbolic link: "},
      {"the lock file a link to itself", Lock, Plant::LinkToItself, "Error: the lock file cannot be taken: "},
      {"areafix.req a link to itself", Site.Dir.File("areafix.req"), Plant::LinkToItself, "Error opening: areafix.req"},
      {"the lock file a FIFO", Lock, Plant::Fifo, "Error: the lock file is a FIFO: "},
      {"the lock file a directory", Lock, Plant::Directory, "Error: the lock file is a directory: "},
  };
  const FileSnapshot Before = SnapshotFiles(Site.Dir.Path);
  for (const Case& Each : kCases) {
    SCOPED_TRACE(Each.What);
    const std::string& Planted = Each.Planted;
    const std::string Target = Site.Dir.File("elsewhere/made");
    switch (Each.How) {
      case Plant::DanglingLink: ASSERT_EQ(symlink(Target.c_str(), Planted.c_str()), 0); break;
      case Plant::LinkToFile: ASSERT_EQ(symlink(Site.Dir.File("elsewhere/file").c_str(), Planted.c_str()), 0); break;
      case Plant::LinkToItself: ASSERT_EQ(symlink(Planted.c_str(), Planted.c_str()), 0); break;
      case Plant::Fifo: ASSERT_EQ(mkfifo(Planted.c_str(), 0666), 0); break;
      case Plant::Directory: MakeDirectories(Planted); break;
    }
    const PlainResult Result = RunPlain(Site, kTagRun);
    EXPECT_EQ(Result.ExitCode, kExitFilesRefused) << Result.Output << Result.Errors;
    const bool ErrorFileItself = Planted == ErrorFileName;
    const std::string Told = ErrorFileItself ? Result.Output : ErrorFile(Site);
    EXPECT_NE(Told.find(Each.Told), std::string::npos) << Told;
    EXPECT_FALSE(Exists(Target)) << "made where the link points";
    EXPECT_EQ(ReadFileBytes(Site.Dir.File("elsewhere/file")), "someone's file");
    fs::remove_all(Planted);
    fs::remove(Site.Dir.File("QUORVEL.ERR"));
    ExpectSameFiles(Before, SnapshotFiles(Site.Dir.Path));
  }
}

// A link to a file that is there is written through, as to a system file the sysop linked.
TEST(PlantedFiles, ALinkToAnExistingErrorFileIsAppendedThrough) {
  ProgramSite Site;
  MakeSite(Site);
  WriteFileBytes(Site.Dir.File("elsewhere/quorvel.log"), "older line\r\n");
  ASSERT_EQ(symlink("elsewhere/quorvel.log", Site.Dir.File("QUORVEL.ERR").c_str()), 0);
  const PlainResult Result = RunPlain(Site, {"--echo-list", "MISSING.NA", "--all-new", "--uplink", "1:234/1"});
  EXPECT_EQ(Result.ExitCode, kExitErrorWindow) << Result.Output << Result.Errors;
  const std::string Log = ReadFileBytes(Site.Dir.File("elsewhere/quorvel.log"));
  EXPECT_TRUE(Log.starts_with("older line\r\n")) << Log;
  EXPECT_NE(Log.find("  Error opening: MISSING.NA\r\n"), std::string::npos) << Log;
  EXPECT_TRUE(fs::is_symlink(Site.Dir.File("QUORVEL.ERR")));
}

// The link planted after the checks, while the run stands right before it makes areafix.req:
// the create refuses it, and nothing is made where it points.
TEST(PlantedFiles, ALinkPlantedRightBeforeTheRequestIsMadeIsNotFollowed) {
  ProgramSite Site;
  MakeSite(Site);
  const PlainProcess Started =
      StartPlain(Site, kTagRun,
                 {std::string("LD_PRELOAD=") + QUORVEL_FAULT_SHIM, "ASAN_OPTIONS=verify_asan_link_order=0",
                  "QUORVEL_FAULT_DIR=" + Site.Dir.Path, "QUORVEL_FAULT_STOP=areafix.req"});
  ASSERT_TRUE(WaitUntilStopped(Started.Pid));
  const std::string Target = Site.Dir.File("elsewhere/made");
  ASSERT_EQ(symlink(Target.c_str(), Site.Dir.File("areafix.req").c_str()), 0);
  kill(Started.Pid, SIGCONT);
  const PlainResult Result = FinishPlain(Started);
  EXPECT_EQ(Result.ExitCode, kDosAccessDenied) << Result.Output << Result.Errors;
  EXPECT_NE(Result.Output.find("Runtime error 5 at "), std::string::npos) << Result.Output;
  EXPECT_FALSE(Exists(Target)) << "made where the link points";
}

// A tags file that is no file: refused at once, naming what it is, never waited on or read until
// memory runs out.
TEST(PlantedFiles, ATagsFileThatIsNoFileIsRefusedAtOnce) {
  ProgramSite Site;
  MakeSite(Site);
  ASSERT_EQ(mkfifo(Site.Dir.File("tags.fifo").c_str(), 0666), 0);
  ASSERT_EQ(symlink("/dev/zero", Site.Dir.File("tags.zero").c_str()), 0);
  MakeDirectories(Site.Dir.File("tags.dir"));
  const FileSnapshot Before = SnapshotFiles(Site.Dir.Path);
  const struct {
    const char* Name;
    const char* Told;
  } kCases[] = {
      {"tags.fifo", " is a FIFO, not a file; nothing was changed"},
      {"tags.zero", " is a device, not a file; nothing was changed"},
      {"tags.dir", " is a directory, not a file; nothing was changed"},
  };
  for (const auto& Each : kCases) {
    SCOPED_TRACE(Each.Name);
    const PlainResult Result =
        RunPlain(Site, {"--echo-list", kEchoList, "--tags-from", Site.Dir.File(Each.Name), "--uplink", "1:234/1"});
    EXPECT_EQ(Result.ExitCode, 2);
    EXPECT_NE(Result.Errors.find("quorvel: the tags file " + Site.Dir.File(Each.Name) + Each.Told), std::string::npos)
        << Result.Errors;
    ExpectSameFiles(Before, SnapshotFiles(Site.Dir.Path));
  }
}

// Every way out of text from outside: standard error and QUORVEL.ERR get escapes, the plain lines
// and the dry run's report the code page's glyphs; none gets a raw control byte.
TEST(PlantedFiles, ControlBytesFromOutsideReachNoTerminalRaw) {
  ProgramSite Site;
  MakeSite(Site);
  // Retitles the terminal, clears it and rings its bell.
  const std::string Hostile = "x\x1B]0;owned\x07\x1B[2J.NA";
  const std::string Escaped = "x\\x1B]0;owned\\x07\\x1B[2J.NA";
  const std::string Glyphs = "x\u2190]0;owned\u2022\u2190[2J.NA";
  const auto ExpectNoControlBytes = [](const std::string& Text, const char* Where) {
    for (const char C : Text)
      if ((static_cast<unsigned char>(C) < 0x20 && C != '\n' && C != '\r') || C == 0x7F)
        ADD_FAILURE() << Where << " holds the control byte " << static_cast<int>(C) << ":\n" << Text;
  };

  // The command line's complaint, on standard error.
  const PlainResult Refused = RunPlain(Site, {"--" + Hostile});
  EXPECT_EQ(Refused.ExitCode, 2);
  EXPECT_NE(Refused.Errors.find(Escaped), std::string::npos) << Refused.Errors;
  ExpectNoControlBytes(Refused.Errors, "standard error");

  // The echo list's name in the error file and in the plain lines.
  const PlainResult Logged = RunPlain(Site, {"--echo-list", Hostile, "--all-new", "--uplink", "1:234/1"});
  EXPECT_EQ(Logged.ExitCode, kExitErrorWindow);
  const std::string Log = ErrorFile(Site);
  EXPECT_NE(Log.find("  Error opening: " + Escaped + "\r\n"), std::string::npos) << Log;
  ExpectNoControlBytes(Log, "QUORVEL.ERR");
  EXPECT_NE(Logged.Output.find("Error opening: " + Glyphs), std::string::npos) << Logged.Output;
  ExpectNoControlBytes(Logged.Output, "the plain lines");
  fs::remove(Site.Dir.File("QUORVEL.ERR"));

  // The dry run's refusal report.
  const PlainResult Dry = RunPlain(Site, {"--dry-run", "--echo-list", Hostile, "--all-new", "--uplink", "1:234/1"});
  EXPECT_EQ(Dry.ExitCode, kExitErrorWindow);
  EXPECT_NE(Dry.Output.find("Dry run: the update would be refused:\n  Error opening: " + Glyphs + "\n"),
            std::string::npos)
      << Dry.Output;
  ExpectNoControlBytes(Dry.Output + Dry.Errors, "the dry run's output");
  EXPECT_FALSE(Exists(Site.Dir.File("QUORVEL.ERR")));

  // A journal that another program planted in the WildCat directory, naming a path of its own.
  WriteFileBytes(Site.Paths.WildcatDir + "quorvel.upd",
                 "Quorvel update in progress\r\nareafix /tmp/" + Hostile + "\t-1\r\n");
  const PlainResult Journal =
      RunPlain(Site, {"--echo-list", kEchoList, "--all-new", "--uplink", "1:234/1", "--restore"});
  EXPECT_EQ(Journal.ExitCode, kExitFilesRefused) << Journal.Output << Journal.Errors;
  const std::string JournalLog = ErrorFile(Site);
  EXPECT_NE(JournalLog.find("  Error: quorvel.upd names a file not of this system: /tmp/" + Escaped + "\r\n"),
            std::string::npos)
      << JournalLog;
  ExpectNoControlBytes(JournalLog, "QUORVEL.ERR");
  ExpectNoControlBytes(Journal.Output + Journal.Errors, "the plain lines");
}

// The settings put first: the password never reaches the screen, the output or the error file.
TEST(PlantedFiles, ASettingWhereADirectoryBelongsIsRefusedWithoutItsValue) {
  ProgramSite Site;
  MakeSite(Site);
  const std::string Directories = ConfigurationFor(Site.Paths);
  const std::string Wildcat = Directories.substr(0, Directories.find("\r\n") + 2);
  const std::string Rest = Directories.substr(Wildcat.size());
  const struct {
    int Line;
    std::string Configuration;
  } kCases[] = {
      {1, "AreaFixPassword = Sw0rdf1sh\r\n" + Directories},
      {2, Wildcat + "areafixpassword=Sw0rdf1sh\r\n" + Rest},
  };
  for (const auto& Each : kCases) {
    SCOPED_TRACE(Each.Line);
    WriteConfiguration(Site, Each.Configuration);
    const PlainResult Result = RunPlain(Site, kTagRun);
    EXPECT_EQ(Result.ExitCode, kExitErrorWindow) << Result.Output << Result.Errors;
    const std::string Log = ErrorFile(Site);
    EXPECT_NE(Log.find("line " + std::to_string(Each.Line) + ": "), std::string::npos) << Log;
    EXPECT_NE(Log.find("assword is a setting; line " + std::to_string(Each.Line) + " is the "), std::string::npos)
        << Log;
    for (const std::string& Out : {Log, Result.Output, Result.Errors})
      EXPECT_EQ(Out.find("Sw0rdf1sh"), std::string::npos) << Out;
    fs::remove(Site.Dir.File("QUORVEL.ERR"));
  }
}

}  // namespace
