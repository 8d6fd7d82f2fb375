// A run whose terminal goes while it updates the files: the connection drops (the pseudo-terminal
// is closed), a hangup or a shutdown's SIGTERM comes, or the sysop started it under nohup. The
// run is held at a chosen file of its update by the fault shim's stop, the terminal or the signal
// goes, and the run is let go on. A held signal lets the update finish with nothing drawn and the
// run then ends with that signal; SIGINT or a second SIGTERM end it at once, and the next start
// puts every file back.
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <iterator>
#include <string>
#include <vector>

#include "e2e/program_fixture.h"

namespace {

using Clock = std::chrono::steady_clock;

// A system with DOS names in its records, so that two built alike hold the same bytes, and a user
// file of some thousand users, so that its rebuild has progress to draw.
void MakeSite(ProgramSite& Site) {
  FixtureOptions Options;
  Options.Root = Site.Dir.Path;
  Options.DosPaths = true;
  Options.Conferences = 5;
  Options.Users = 4000;
  Options.SecurityLevels = 3;
  Options.CarriedAreas = 3;
  Options.PassthroughAreas = 1;
  Options.CarriedEchos = 1;
  Options.NewEchos = 3;
  Options.Seed = 21;
  MakeConfiguredSite(Site, Options);
}

// The run as the sysop starts it; with IgnoreHangup, as nohup starts it (SIGHUP ignored).
SessionOptions RunOptions(const ProgramSite& Site, const std::string& StopAt = {}, bool IgnoreHangup = false) {
  SessionOptions Options;
  if (IgnoreHangup) {
    Options.Program = "/bin/sh";
    Options.Arguments = {"-c", "trap '' HUP; exec \"$0\"", Site.Program};
  } else {
    Options.Program = Site.Program;
  }
  Options.WorkingDirectory = Site.Dir.Path;
  Options.Environment = {"TERM=xterm-256color", "LANG=C.UTF-8"};
  if (!StopAt.empty()) {
    Options.Environment.insert(Options.Environment.end(),
                               {std::string("LD_PRELOAD=") + QUORVEL_FAULT_SHIM,
                                "ASAN_OPTIONS=verify_asan_link_order=0", "QUORVEL_FAULT_DIR=" + Site.Dir.Path,
                                "QUORVEL_FAULT_STOP=" + StopAt});
  }
  return Options;
}

// The echo list, the passthrough echo and a new one tagged, F10, the uplink and Enter.
void TypeTheUpdate(TerminalSession& Session) {
  ASSERT_NO_FATAL_FAILURE(TypeToUplinkPrompt(Session, "ECHOS.NA", 2));
  TypeKeys(Session, "1:234/1");
  TypeKeys(Session, kEnter);
}

// Files of the system, the program's configuration (it names the site's own directory) left out.
FileSnapshot SystemFiles(const ProgramSite& Site) {
  FileSnapshot Files = SnapshotFiles(Site.Dir.Path);
  Files.erase("bin/quorvel.cfg");
  return Files;
}

// What a run left alone makes of a twin of the site.
FileSnapshot ReferenceUpdate() {
  ProgramSite Twin;
  MakeSite(Twin);
  TerminalSession Session;
  std::string Error;
  EXPECT_TRUE(StartSession(Session, RunOptions(Twin), Error)) << Error;
  TypeTheUpdate(Session);
  ExpectReportAndExitZero(Session, kUpdateReportEnd);
  return SystemFiles(Twin);
}

// The pseudo-terminal's controlling side closed, as a dropped connection or a closed terminal
// window leaves it: the program's terminal hangs up.
void CloseTerminal(TerminalSession& Session) {
  close(Session.Master);
  Session.Master = -1;
  Session.OutputClosed = true;
}

bool ModesAreTheStartingOnes(const TerminalSession& Session) {
  termios Modes{};
  return TerminalModes(Session, Modes) && (Modes.c_lflag & ICANON) && (Modes.c_lflag & ECHO) &&
         (Modes.c_lflag & ISIG) && (Modes.c_oflag & OPOST);
}

enum class Gone { Hangup, Term, ClosedTerminal, TwoTerms, Interrupt, HangupUnderNohup, ClosedUnderNohup };

struct Case {
  const char* Name;
  Gone What;
  bool Finished;  // the update runs to its end (else it ends at once and the next start puts it back)
  int ExitCode;
  bool Drawn;  // the run goes on drawing
};

TEST(TerminalGone, DuringTheUpdateTheFilesEndFinishedOrPutBack) {
  const FileSnapshot Reference = ReferenceUpdate();
  ASSERT_FALSE(Reference.empty());
  const Case Cases[] = {
      {"hangup", Gone::Hangup, true, 128 + SIGHUP, false},
      {"SIGTERM", Gone::Term, true, 128 + SIGTERM, false},
      {"terminal closed", Gone::ClosedTerminal, true, 128 + SIGHUP, false},
      {"second SIGTERM", Gone::TwoTerms, false, 128 + SIGTERM, false},
      {"SIGINT", Gone::Interrupt, false, 128 + SIGINT, false},
      {"hangup under nohup", Gone::HangupUnderNohup, true, 0, true},
      {"terminal closed under nohup", Gone::ClosedUnderNohup, true, 0, false},
  };
  for (const Case& Each : Cases) {
    SCOPED_TRACE(Each.Name);
    ProgramSite Site;
    MakeSite(Site);
    const FileSnapshot Before = SystemFiles(Site);
    const bool Nohup = Each.What == Gone::HangupUnderNohup || Each.What == Gone::ClosedUnderNohup;
    const bool TerminalStays = Each.What != Gone::ClosedTerminal && Each.What != Gone::ClosedUnderNohup;

    // The first SIGTERM as the update's journal is begun, the second as the user file is rebuilt;
    // every other case at the user file.
    const std::string StopAt = Each.What == Gone::TwoTerms ? "quorvel.upd,allusers.$$$" : "allusers.$$$";
    TerminalSession Session;
    Session.KeepOutput = true;
    std::string Error;
    ASSERT_TRUE(StartSession(Session, RunOptions(Site, StopAt, Nohup), Error)) << Error;
    ASSERT_NO_FATAL_FAILURE(TypeTheUpdate(Session));
    ASSERT_TRUE(WaitUntilStopped(Session)) << ScreenText(Session);
    WaitForQuiet(Session, 50, 500);
    const std::size_t Mark = Session.Output.size();

    switch (Each.What) {
      case Gone::Hangup:
      case Gone::HangupUnderNohup: kill(Session.Pid, SIGHUP); break;
      case Gone::Term: kill(Session.Pid, SIGTERM); break;
      case Gone::Interrupt: kill(Session.Pid, SIGINT); break;
      case Gone::ClosedTerminal:
      case Gone::ClosedUnderNohup: CloseTerminal(Session); break;
      case Gone::TwoTerms:
        kill(Session.Pid, SIGTERM);
        kill(Session.Pid, SIGCONT);
        ASSERT_TRUE(WaitUntilStopped(Session)) << "not held at the user file";
        kill(Session.Pid, SIGTERM);
        break;
    }
    kill(Session.Pid, SIGCONT);
    ASSERT_TRUE(WaitForExit(Session, kScreenTimeoutMs * 2)) << ScreenText(Session);
    EXPECT_EQ(Session.ExitCode, Each.ExitCode);
    EXPECT_EQ(kill(Session.Pid, 0), -1) << "the program is still there";

    if (TerminalStays) {
      EXPECT_TRUE(ModesAreTheStartingOnes(Session));
      EXPECT_TRUE(Session.CursorVisible);
      const std::string After = Session.Output.substr(Mark);
      if (Each.Drawn) {
        EXPECT_NE(After.find(" Updating AREAS.BBS "), std::string::npos) << "the run stopped drawing";
        EXPECT_TRUE(RowIsCleared(Session, 12)) << ScreenText(Session);
      } else {
        // The modes given back, then only the report of an update that finished: no window.
        EXPECT_EQ(After.find("Updating"), std::string::npos);
        const std::size_t Report = After.find("Done. The run made these changes:");
        EXPECT_EQ(Report != std::string::npos, Each.Finished) << After;
        EXPECT_LT(After.substr(0, Report).size(), 128u) << After;
      }
    }

    if (Each.Finished) {
      ExpectSameFiles(Reference, SystemFiles(Site));
      continue;
    }
    // Ended in the middle: the next start offers to put every file back, and then they are as
    // they were, with no temporary file and no journal left.
    ASSERT_NE(SystemFiles(Site).count("c/wc/quorvel.upd"), 0u) << "no journal of the update left";
    TerminalSession Next;
    ASSERT_TRUE(StartSession(Next, RunOptions(Site), Error)) << Error;
    ASSERT_TRUE(WaitForText(Next, "The last update did not finish!", 11, 0, kScreenTimeoutMs)) << ScreenText(Next);
    WaitForQuiet(Next);
    TypeKeys(Next, "Y");
    ASSERT_TRUE(WaitForFileNamePrompt(Next)) << ScreenText(Next);
    PressEscape(Next);
    ASSERT_TRUE(WaitForExit(Next, kScreenTimeoutMs));
    EXPECT_EQ(Next.ExitCode, 0);
    // The backups stay, for the next run's question; nothing else is left.
    FileSnapshot After = SystemFiles(Site);
    for (auto Entry = After.begin(); Entry != After.end();) {
      const bool Backup = Before.count(Entry->first) == 0 && Entry->first.size() > 4 &&
                          Entry->first.compare(Entry->first.size() - 4, 4, ".acf") == 0;
      Entry = Backup ? After.erase(Entry) : std::next(Entry);
    }
    ExpectSameFiles(Before, After);
  }
}

// A signal the run handles ends it as an ordinary end does, without its lock file: the next run
// (or another program looking) finds no quorvel.lck left behind. Here the run is ended while it
// puts back an update cut short, and while it stands at a prompt.
TEST(TerminalGone, ASignalThatEndsTheRunLeavesNoLockFile) {
  const struct {
    const char* Name;
    int Signal;
    bool DuringRestore;
  } kCases[] = {
      {"hangup during the restore", SIGHUP, true},
      {"SIGTERM during the restore", SIGTERM, true},
      {"hangup at the file name prompt", SIGHUP, false},
      {"SIGINT at the file name prompt", SIGINT, false},
  };
  for (const auto& Each : kCases) {
    SCOPED_TRACE(Each.Name);
    ProgramSite Site;
    MakeSite(Site);
    const std::string Lock = Site.Paths.WildcatDir + "quorvel.lck";
    std::string Error;
    if (Each.DuringRestore) {
      // An update ended in the middle leaves its journal for the next start to put back.
      TerminalSession Cut;
      ASSERT_TRUE(StartSession(Cut, RunOptions(Site, "allusers.$$$"), Error)) << Error;
      ASSERT_NO_FATAL_FAILURE(TypeTheUpdate(Cut));
      ASSERT_TRUE(WaitUntilStopped(Cut)) << ScreenText(Cut);
      kill(Cut.Pid, SIGINT);
      kill(Cut.Pid, SIGCONT);
      ASSERT_TRUE(WaitForExit(Cut, kScreenTimeoutMs * 2)) << ScreenText(Cut);
      ASSERT_NE(SystemFiles(Site).count("c/wc/quorvel.upd"), 0u) << "no journal of the update left";
    }
    // The restore is held as it removes the journal, its last step.
    TerminalSession Session;
    ASSERT_TRUE(StartSession(Session, RunOptions(Site, Each.DuringRestore ? "quorvel.upd" : ""), Error)) << Error;
    if (Each.DuringRestore) {
      ASSERT_TRUE(WaitForText(Session, "The last update did not finish!", 11, 0, kScreenTimeoutMs))
          << ScreenText(Session);
      WaitForQuiet(Session);
      TypeKeys(Session, "Y");
      ASSERT_TRUE(WaitUntilStopped(Session)) << ScreenText(Session);
    } else {
      ASSERT_TRUE(WaitForFileNamePrompt(Session)) << ScreenText(Session);
    }
    struct stat Status;
    ASSERT_EQ(lstat(Lock.c_str(), &Status), 0) << "the run holds no lock file";
    kill(Session.Pid, Each.Signal);
    if (Each.DuringRestore) kill(Session.Pid, SIGCONT);
    ASSERT_TRUE(WaitForExit(Session, kScreenTimeoutMs * 2)) << ScreenText(Session);
    EXPECT_EQ(Session.ExitCode, 128 + Each.Signal);
    EXPECT_NE(lstat(Lock.c_str(), &Status), 0) << "the lock file was left";
  }
}

}  // namespace
