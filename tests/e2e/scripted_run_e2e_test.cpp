// A run without the pick list (--echo-list, --tag/--all-new, --uplink) against the interactive
// run of the same choices: the same files, byte for byte, on a finished update, on a refusal and
// on a failed write, and the plain lines a run without a terminal writes.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "e2e/plain_run.h"
#include "e2e/program_fixture.h"
#include "messages/program_end.h"
#include "support/exec_fds.h"
#include "support/holder_process.h"

namespace fs = std::filesystem;

namespace {

// The echo list of these tests: three echos the system does not carry.
constexpr const char kEchoList[] = "NEW.NA";
const std::vector<std::string> kNewTags = {"ALPHA_NEW", "BETA_NEW", "GAMMA_NEW"};

// The interactive run: keys up to the end, every "Press any key" window answered. The exit code.
int RunInteractive(const ProgramSite& Site, const std::function<void(TerminalSession&)>& Sysop,
                   const std::vector<std::string>& Environment = {}, const std::vector<std::string>& Arguments = {}) {
  TerminalSession Session;
  SessionOptions Options;
  Options.Program = Site.Program;
  Options.Arguments = Arguments;
  Options.WorkingDirectory = Site.Dir.Path;
  Options.Environment = {"TERM=xterm-256color", "LANG=C.UTF-8"};
  Options.Environment.insert(Options.Environment.end(), Environment.begin(), Environment.end());
  std::string Error;
  if (!StartSession(Session, Options, Error)) {
    ADD_FAILURE() << Error;
    return -1;
  }
  Sysop(Session);
  for (int Round = 0; Round < 20 && !WaitForExit(Session, 200); ++Round)
    if (WaitForText(Session, "Press any key to continue..", 0, 0, 1000)) {
      WaitForQuiet(Session);
      TypeKeys(Session, "x");
    }
  EXPECT_TRUE(WaitForExit(Session, 30000)) << ScreenText(Session);
  return Session.ExitCode;
}

// The sysop's keys for the first Tags echos and the uplink 1:234/1.
std::function<void(TerminalSession&)> TagAndProcess(int Tags) {
  return [Tags](TerminalSession& Session) {
    TypeToUplinkPrompt(Session, kEchoList, Tags);
    TypeKeys(Session, "1:234/1");
    TypeKeys(Session, kEnter);
  };
}

// The same, with the backups question of an earlier run answered Y on the way.
std::function<void(TerminalSession&)> DeleteBackupsTagAndProcess(int Tags) {
  return [Tags](TerminalSession& Session) {
    ASSERT_TRUE(WaitForFileNamePrompt(Session)) << ScreenText(Session);
    TypeKeys(Session, kEchoList);
    TypeKeys(Session, kEnter);
    ASSERT_TRUE(WaitForBackupsQuestion(Session)) << ScreenText(Session);
    TypeKeys(Session, "Y");
    ASSERT_TRUE(WaitForPickList(Session)) << ScreenText(Session);
    for (int Tagged = 1; Tagged <= Tags; ++Tagged) {
      TypeKeys(Session, kSpace);
      ASSERT_TRUE(WaitUntil(
          Session, [&](const TerminalSession& Shown) { return TagMarks(Shown) == Tagged; }, kScreenTimeoutMs));
    }
    WaitForQuiet(Session);
    TypeKeys(Session, kF10);
    ASSERT_TRUE(WaitForUplinkPrompt(Session)) << ScreenText(Session);
    TypeKeys(Session, "1:234/1");
    TypeKeys(Session, kEnter);
  };
}

// The update journal's "changed" lines end in the state the file was left in (device, inode,
// times): two runs never match there, whatever the mode. The rest of each line is compared.
FileSnapshot WithoutFileStates(FileSnapshot Files) {
  for (auto& [Name, Bytes] : Files) {
    if (!Name.ends_with("quorvel.upd")) continue;
    std::string Masked;
    std::size_t At = 0;
    while (At < Bytes.size()) {
      std::size_t End = Bytes.find('\n', At);
      End = End == std::string::npos ? Bytes.size() : End + 1;
      std::string Line = Bytes.substr(At, End - At);
      if (Line.starts_with("changed ")) Line = Line.substr(0, Line.find('\t')) + "\t(state)\r\n";
      Masked += Line;
      At = End;
    }
    Bytes = Masked;
  }
  return Files;
}

// A netmail message holds the time it was written: its date field and its MSGID's serial.
FileSnapshot WithoutMessageTimes(FileSnapshot Files) {
  for (auto& [Name, Bytes] : Files) {
    if (!Name.ends_with(".msg") || Bytes.size() < 190) continue;
    Bytes.replace(144, 20, 20, '#');
    const std::size_t Id = Bytes.find("\x01MSGID: ");
    const std::size_t Serial = Id == std::string::npos ? Id : Bytes.find(' ', Id + 8);
    if (Serial != std::string::npos && Serial + 9 <= Bytes.size()) Bytes.replace(Serial + 1, 8, 8, '#');
  }
  return Files;
}

std::vector<std::string> TagArguments(int Tags) {
  std::vector<std::string> Arguments = {"--echo-list", kEchoList, "--uplink", "1:234/1"};
  for (int At = 0; At < Tags; ++At) {
    Arguments.push_back("--tag");
    Arguments.push_back(kNewTags[static_cast<std::size_t>(At)]);
  }
  return Arguments;
}

void MakeSite(ProgramSite& Site) {
  MakeConfiguredSite(Site, SmallBbsOptions(Site.Dir.Path));
  std::string List;
  for (const std::string& Tag : kNewTags) List += Tag + " The " + Tag + " echo\r\n";
  WriteFileBytes(Site.Dir.File(kEchoList), List);
}

TEST(ScriptedRun, WritesTheFilesOfTheInteractiveRun) {
  struct Case {
    const char* What;
    std::function<void(ProgramSite&)> Prepare;  // after the site is made
    std::function<void(TerminalSession&)> Sysop;
    std::vector<std::string> Arguments;
    int ExitCode;
    const char* Made = nullptr;  // a file the run must make
  };
  std::vector<std::string> AllNew = {"--echo-list", kEchoList, "--all-new", "--uplink", "1:234/1"};
  std::vector<std::string> TwoAndYes = TagArguments(2);
  TwoAndYes.push_back("--yes");
  const auto WithNetmail = [](ProgramSite& Site) {
    MakeDirectories(Site.Dir.File("netmail"));
    WriteConfiguration(Site, ConfigurationFor(Site.Paths) +
                                 "Address = 2:280/464\r\nNetmail = " + Site.Dir.File("netmail") +
                                 "\r\nAreaFixPassword = Sekr3t\r\nSysopName = Jane Sysop\r\n");
  };
  // The first two echos of the list, the second in other letters; a comment, a blank line and
  // words after a tag are passed over.
  const auto WithTagsFile = [](ProgramSite& Site) {
    WriteFileBytes(Site.Dir.File("wanted.txt"), "; wanted here\r\n\r\nALPHA_NEW  the first\r\n  beta_new\r\n");
  };
  const Case kCases[] = {
      {"two echos named", nullptr, TagAndProcess(2), TagArguments(2), 0},
      {"every new echo", nullptr, TagAndProcess(3), AllNew, 0},
      {"the backups of an earlier run deleted",
       [](ProgramSite& Site) { WriteFileBytes(Site.Paths.WildcatDir + "makewild.acf", "old backup"); },
       DeleteBackupsTagAndProcess(2), TwoAndYes, 0},
      {"the echos of a --tags-from file",
       WithTagsFile,
       TagAndProcess(2),
       {"--echo-list", kEchoList, "--tags-from", "wanted.txt", "--uplink", "1:234/1"},
       0},
      {"the netmail request", WithNetmail, TagAndProcess(2), TagArguments(2), 0, "netmail/2.msg"},
      {"refused: CONFDESC.DAT with a second name",
       [](ProgramSite& Site) { ASSERT_EQ(link(Site.Paths.ConfDesc.c_str(), Site.Dir.File("second-name").c_str()), 0); },
       TagAndProcess(2), TagArguments(2), kExitFilesRefused},
      {"refused: a directory where areafix.req would be made",
       [](ProgramSite& Site) { fs::create_directory(Site.Dir.File("areafix.req")); }, TagAndProcess(1), TagArguments(1),
       kExitFilesRefused},
  };
  for (const Case& Each : kCases) {
    SCOPED_TRACE(Each.What);
    ProgramSite Site;
    MakeSite(Site);
    // Prepared after each putting back: a copy would not keep a second name.
    TempDir Saved;
    SaveSystem(Site, Saved.Path);
    if (Each.Prepare) Each.Prepare(Site);
    if (::testing::Test::HasFatalFailure()) return;
    const FileSnapshot Before = SnapshotFiles(Site.Dir.Path);

    EXPECT_EQ(RunInteractive(Site, Each.Sysop), Each.ExitCode);
    const FileSnapshot Interactive = SnapshotFiles(Site.Dir.Path);
    if (Each.ExitCode == 0) {
      EXPECT_NE(Interactive, Before);
    }
    if (Each.Made != nullptr) {
      EXPECT_EQ(Interactive.count(Each.Made), 1u) << Each.Made;
    }

    PutBackSystem(Site, Saved.Path);
    if (Each.Prepare) Each.Prepare(Site);
    ASSERT_EQ(SnapshotFiles(Site.Dir.Path), Before);
    const PlainResult Plain = RunPlain(Site, Each.Arguments);
    EXPECT_EQ(Plain.ExitCode, Each.ExitCode) << Plain.Output << Plain.Errors;
    ExpectSameFiles(WithoutMessageTimes(Interactive), WithoutMessageTimes(SnapshotFiles(Site.Dir.Path)));
  }
}

// A write that fails in the middle of the update, and the restore at the next start, in both
// modes: the same files after the failure and after the restore.
TEST(ScriptedRun, FailsAndRestoresAsTheInteractiveRun) {
  ProgramSite Site;
  MakeSite(Site);
  TempDir Saved, Counts;
  SaveSystem(Site, Saved.Path);
  const std::string CountFile = Counts.File("count");
  const auto Shim = [&](long At) {
    return std::vector<std::string>{std::string("LD_PRELOAD=") + QUORVEL_FAULT_SHIM,
                                    "ASAN_OPTIONS=verify_asan_link_order=0", "QUORVEL_FAULT_DIR=" + Site.Dir.Path,
                                    "QUORVEL_FAULT_AT=" + std::to_string(At), "QUORVEL_FAULT_COUNT=" + CountFile};
  };
  // A clean plain run counts the file operations of the whole update.
  ASSERT_EQ(RunPlain(Site, TagArguments(2), Shim(0)).ExitCode, 0);
  const long Operations = std::stol(ReadFileBytes(CountFile));
  ASSERT_GT(Operations, 10);
  const long FailAt = Operations * 2 / 3;  // inside the update, past the backups

  PutBackSystem(Site, Saved.Path);
  const int InteractiveCode = RunInteractive(Site, TagAndProcess(2), Shim(FailAt));
  EXPECT_NE(InteractiveCode, 0);
  const FileSnapshot InteractiveFailed = SnapshotFiles(Site.Dir.Path);
  EXPECT_EQ(
      RunInteractive(Site,
                     [](TerminalSession& Session) {
                       ASSERT_TRUE(WaitForText(Session, "Put every file back from its backup?", 0, 0, kScreenTimeoutMs))
                           << ScreenText(Session);
                       WaitForQuiet(Session);
                       TypeKeys(Session, "Y");
                       DeleteBackupsTagAndProcess(2)(Session);
                     }),
      0);
  const FileSnapshot InteractiveRestored = SnapshotFiles(Site.Dir.Path);

  PutBackSystem(Site, Saved.Path);
  const PlainResult Failed = RunPlain(Site, TagArguments(2), Shim(FailAt));
  EXPECT_EQ(Failed.ExitCode, InteractiveCode) << Failed.Output << Failed.Errors;
  ExpectSameFiles(WithoutFileStates(InteractiveFailed), WithoutFileStates(SnapshotFiles(Site.Dir.Path)));
  // Without --restore the run ends at the question, naming the option, and changes nothing.
  const PlainResult Unanswered = RunPlain(Site, TagArguments(2));
  EXPECT_EQ(Unanswered.ExitCode, 64);
  EXPECT_NE(Unanswered.Errors.find("--restore"), std::string::npos) << Unanswered.Errors;
  ExpectSameFiles(WithoutFileStates(InteractiveFailed), WithoutFileStates(SnapshotFiles(Site.Dir.Path)));
  std::vector<std::string> WithRestore = TagArguments(2);
  WithRestore.insert(WithRestore.end(), {"--restore", "--yes"});
  const PlainResult Restored = RunPlain(Site, WithRestore);
  EXPECT_EQ(Restored.ExitCode, 0) << Restored.Output << Restored.Errors;
  ExpectSameFiles(InteractiveRestored, SnapshotFiles(Site.Dir.Path));
}

// What only a run without the pick list meets: its lines, and the choices it refuses before any
// change.
TEST(ScriptedRun, TellsWhatItDoesAndRefusesBeforeAnyChange) {
  ProgramSite Site;
  MakeSite(Site);
  const FileSnapshot Before = SnapshotFiles(Site.Dir.Path);

  struct Refusal {
    const char* What;
    std::vector<std::string> Arguments;
    int ExitCode;
    const char* Told;  // on standard output or standard error
  };
  std::vector<std::string> Unknown = TagArguments(1);
  Unknown.insert(Unknown.end(), {"--tag", "NO_SUCH_ECHO"});
  std::vector<std::string> NoConfiguration = TagArguments(1);
  NoConfiguration.insert(NoConfiguration.end(), {"-c", Site.Dir.File("missing.cfg")});
  const Refusal kRefusals[] = {
      {"a tag the list does not offer", Unknown, kExitErrorWindow, "NO_SUCH_ECHO"},
      {"no configuration file", NoConfiguration, 78, "missing.cfg does not exist"},
      {"no uplink", {"--echo-list", kEchoList, "--all-new"}, 2, "--uplink ADDRESS"},
      {"no echos", {"--echo-list", kEchoList, "--uplink", "1:234/1"}, 2, "--tag TAG"},
      {"--all-new with --tag",
       {"--echo-list", kEchoList, "--all-new", "--tag", "X", "--uplink", "1:1/1"},
       2,
       "--all-new"},
      {"an uplink longer than the prompt takes",
       {"--echo-list", kEchoList, "--all-new", "--uplink", "12345:12345/123"},
       2,
       "13 characters"},
      {"--yes alone", {"--yes"}, 2, "need --echo-list"},
      // No terminal for the pick list: the run without it is named.
      {"the pick list without a terminal", {"--dry-run"}, 1, "--echo-list FILE (--tag TAG ... | --all-new) --uplink"},
  };
  for (const Refusal& Each : kRefusals) {
    SCOPED_TRACE(Each.What);
    const PlainResult Result = RunPlain(Site, Each.Arguments);
    EXPECT_EQ(Result.ExitCode, Each.ExitCode) << Result.Output << Result.Errors;
    EXPECT_NE((Result.Output + Result.Errors).find(Each.Told), std::string::npos) << Result.Output << Result.Errors;
    // No key is awaited, so none is asked for.
    EXPECT_EQ(Result.Output.find("Press any key"), std::string::npos) << Result.Output;
    ExpectSameFiles(Before, SnapshotFiles(Site.Dir.Path));
  }

  // Backups left by an earlier run: without --yes the run ends there, naming the option.
  WriteFileBytes(Site.Paths.WildcatDir + "makewild.acf", "old backup");
  const FileSnapshot WithBackup = SnapshotFiles(Site.Dir.Path);
  const PlainResult Asked = RunPlain(Site, TagArguments(1));
  EXPECT_EQ(Asked.ExitCode, 64);
  EXPECT_NE(Asked.Output.find("Backup files (*.ACF) need to be moved/deleted!"), std::string::npos) << Asked.Output;
  EXPECT_NE(Asked.Errors.find("--yes"), std::string::npos) << Asked.Errors;
  ExpectSameFiles(WithBackup, SnapshotFiles(Site.Dir.Path));
  // With --yes and a tag the list does not offer, the refusal keeps the backups: they are the way
  // back from the earlier run.
  std::vector<std::string> YesButUnknown = Unknown;
  YesButUnknown.push_back("--yes");
  const PlainResult Refused = RunPlain(Site, YesButUnknown);
  EXPECT_EQ(Refused.ExitCode, kExitErrorWindow) << Refused.Output << Refused.Errors;
  ExpectSameFiles(WithBackup, SnapshotFiles(Site.Dir.Path));
  fs::remove(Site.Paths.WildcatDir + "makewild.acf");

  // A finished run: the windows' titles and lines in their order, nothing awaited.
  const PlainResult Done = RunPlain(Site, {"--echo-list=" + std::string(kEchoList), "--tag", "beta_new",
                                           "--tag=GAMMA_NEW", "--uplink=1:234/1"});
  ASSERT_EQ(Done.ExitCode, 0) << Done.Output << Done.Errors;
  const std::vector<std::string> InOrder = {"== Reading Data ==", "Accessing AREAS.BBS file.", "Accessing ASCII file.",
                                            "Appending conference data.", "== Updating AREAS.BBS =="};
  std::size_t At = 0;
  for (const std::string& Line : InOrder) {
    const std::size_t Found = Done.Output.find(Line + "\n", At);
    EXPECT_NE(Found, std::string::npos) << Line << " after offset " << At << " in:\n" << Done.Output;
    if (Found != std::string::npos) At = Found;
  }
  EXPECT_EQ(Done.Output.find('\x1b'), std::string::npos) << "no terminal codes on a plain run";
  // A line a window writes again over itself is not repeated: once in each of the two windows
  // that set the conferences active, however many conferences there are.
  std::size_t Active = 0;
  for (std::size_t From = Done.Output.find("Setting ACTIVE Conferences!\n"); From != std::string::npos;
       From = Done.Output.find("Setting ACTIVE Conferences!\n", From + 1))
    ++Active;
  EXPECT_EQ(Active, 2u) << Done.Output;
  // A ticker's run of lines (a line for each area or user, thousands on a real system) comes out
  // as its first line and its last with the count.
  std::vector<std::string> AreaTags;
  std::istringstream Areas(ReadFileBytes(Site.Paths.Areas));
  for (std::string Line; std::getline(Areas, Line);) {
    std::istringstream Words(Line);
    std::string Number, Tag;
    if (Words >> Number >> Tag && (Number == "P" || Number.find_first_not_of("0123456789") == std::string::npos))
      AreaTags.push_back(Tag);
  }
  ASSERT_GT(AreaTags.size(), 2u);
  const struct {
    std::string Prefix, First, Last;
  } kTickers[] = {
      {"Area TAG: ", "Area TAG: " + AreaTags.front() + "\n",
       "Area TAG: " + AreaTags.back() + " (last of " + std::to_string(AreaTags.size()) + ")\n"},
      {"User: ", "User: ", " (last of 3)\n"},
  };
  for (const auto& Ticker : kTickers) {
    SCOPED_TRACE(Ticker.Prefix);
    std::vector<std::string> Lines;
    std::istringstream Out(Done.Output);
    for (std::string Line; std::getline(Out, Line);)
      if (Line.starts_with(Ticker.Prefix)) Lines.push_back(Line + "\n");
    ASSERT_EQ(Lines.size(), 2u) << Done.Output;
    EXPECT_TRUE(Lines[0].starts_with(Ticker.First)) << Lines[0];
    EXPECT_EQ(Lines[0].find("(last of"), std::string::npos) << Lines[0];
    EXPECT_TRUE(Lines[1].ends_with(Ticker.Last)) << Lines[1];
  }
  EXPECT_NE(ReadFileBytes(Site.Paths.Areas).find("BETA_NEW"), std::string::npos);
  EXPECT_EQ(ReadFileBytes(Site.Paths.Areas).find("ALPHA_NEW"), std::string::npos);
}

// SIGTERM or SIGINT from a shutdown or a Ctrl-C at the shell: once the files have begun to change
// the update runs to its end and the run then ends with the signal; before that the run ends at
// once with nothing changed; a second signal ends it at once, and the next start (--restore) puts
// the files back. The run is held at a file by the fault shim's stop while the signal is sent.
TEST(ScriptedRun, AnEndingSignalLetsTheUpdateFinish) {
  ProgramSite Site;
  MakeSite(Site);
  TempDir Saved;
  SaveSystem(Site, Saved.Path);
  const FileSnapshot Before = SnapshotFiles(Site.Dir.Path);
  ASSERT_EQ(RunPlain(Site, TagArguments(2)).ExitCode, 0);
  const FileSnapshot Updated = SnapshotFiles(Site.Dir.Path);

  enum class Left { TheUpdate, Nothing, TheJournal };
  struct Case {
    const char* What;
    const char* StopAt;        // a stop at each of these files, comma-separated
    std::vector<int> Signals;  // one at each stop
    Left Files;
  };
  const Case kCases[] = {
      {"SIGTERM as the user file is rebuilt", "allusers.$$$", {SIGTERM}, Left::TheUpdate},
      {"SIGINT as the user file is rebuilt", "allusers.$$$", {SIGINT}, Left::TheUpdate},
      {"SIGTERM as the journal is begun", "quorvel.upd", {SIGTERM}, Left::TheUpdate},
      {"SIGTERM as AREAS.BBS is read", "areas.bbs", {SIGTERM}, Left::Nothing},
      {"SIGINT as MAKEWILD.DAT is read", "makewild.dat", {SIGINT}, Left::Nothing},
      {"a second signal", "allusers.$$$,areas.$$$", {SIGTERM, SIGINT}, Left::TheJournal},
  };
  for (const Case& Each : kCases) {
    SCOPED_TRACE(Each.What);
    PutBackSystem(Site, Saved.Path);
    const PlainProcess Started =
        StartPlain(Site, TagArguments(2),
                   {std::string("LD_PRELOAD=") + QUORVEL_FAULT_SHIM, "ASAN_OPTIONS=verify_asan_link_order=0",
                    "QUORVEL_FAULT_DIR=" + Site.Dir.Path, std::string("QUORVEL_FAULT_STOP=") + Each.StopAt});
    ASSERT_GT(Started.Pid, 0);
    for (const int Signal : Each.Signals) {
      if (!WaitUntilStopped(Started.Pid)) {
        kill(Started.Pid, SIGKILL);
        FinishPlain(Started);
        FAIL() << "not held at " << Each.StopAt;
      }
      kill(Started.Pid, Signal);
      kill(Started.Pid, SIGCONT);
    }
    const PlainResult Ended = FinishPlain(Started);
    EXPECT_EQ(Ended.ExitCode, 128 + Each.Signals.back()) << Ended.Output << Ended.Errors;
    switch (Each.Files) {
      case Left::TheUpdate:
        ExpectSameFiles(Updated, SnapshotFiles(Site.Dir.Path));
        // Its lines are all out, the last of the user lines among them.
        EXPECT_NE(Ended.Output.find("== Updating AREAS.BBS =="), std::string::npos) << Ended.Output;
        EXPECT_NE(Ended.Output.find(" (last of 3)"), std::string::npos) << Ended.Output;
        break;
      case Left::Nothing: {
        // The lock file stays, as after any run that is killed; the kernel's lock went with it.
        FileSnapshot After = SnapshotFiles(Site.Dir.Path);
        After.erase("wc/quorvel.lck");
        ExpectSameFiles(Before, After);
        break;
      }
      case Left::TheJournal: {
        ASSERT_NE(ReadFileBytes(Site.Paths.WildcatDir + "quorvel.upd"), "") << "no journal left";
        std::vector<std::string> Again = TagArguments(2);
        Again.insert(Again.end(), {"--restore", "--yes"});
        const PlainResult Restored = RunPlain(Site, Again);
        EXPECT_EQ(Restored.ExitCode, 0) << Restored.Output << Restored.Errors;
        ExpectSameFiles(Updated, SnapshotFiles(Site.Dir.Path));
        break;
      }
    }
  }
}

// A node that holds a file: the run without a terminal cannot stop the nodes and check again, so
// it ends as ESC at that window would, saying which file and who holds it, nothing changed.
TEST(ScriptedRun, AFileHeldByANodeRefusesTheRunNamingIt) {
  ProgramSite Site;
  MakeSite(Site);
  const struct {
    const char* Name;
    std::string Path;
    HolderLock Lock;
  } kHeld[] = {
      {"ALLUSERS.DAT", Site.Paths.Users, HolderLock::Fcntl},
      {"AREAS.BBS", Site.Paths.Areas, HolderLock::None},
  };
  for (const auto& Each : kHeld) {
    SCOPED_TRACE(Each.Name);
    HolderProcess Node;
    std::string Error;
    ASSERT_TRUE(StartHolder(Node, Each.Path, O_RDWR, Each.Lock, Error)) << Error;
    const FileSnapshot Before = SnapshotFiles(Site.Dir.Path);
    const PlainResult Refused = RunPlain(Site, TagArguments(2));
    EXPECT_EQ(Refused.ExitCode, kExitOtherProgram) << Refused.Output << Refused.Errors;
    for (const std::string& Line :
         {std::string(Each.Name) + " is in use by another program:", "sleep, process " + std::to_string(Node.Pid)})
      EXPECT_NE(Refused.Output.find(Line + "\n"), std::string::npos) << Line << " in:\n" << Refused.Output;
    EXPECT_EQ(Refused.Output.find("Press R"), std::string::npos) << Refused.Output;
    ExpectSameFiles(Before, SnapshotFiles(Site.Dir.Path));
  }
}

// --undo with no terminal (cron, a script, ssh with a command) runs plain: the files of the
// interactive undo, its message as lines, no key awaited; its refusals end it with their codes.
TEST(ScriptedRun, UndoesWithoutATerminal) {
  ProgramSite Site;
  MakeSite(Site);
  const FileSnapshot Before = SnapshotFiles(Site.Dir.Path);
  ASSERT_EQ(RunPlain(Site, TagArguments(2)).ExitCode, 0);
  TempDir Updated;
  SaveSystem(Site, Updated.Path);

  // On a terminal the undo asks first, naming the conferences; N, the default, changes nothing.
  const FileSnapshot Updated2 = SnapshotFiles(Site.Dir.Path);
  const auto AnswerUndo = [](std::string_view Answer) {
    return [Answer](TerminalSession& Session) {
      ASSERT_TRUE(WaitForText(Session, "Take conferences 40 to 41 away again? [N]", 0, 0, kScreenTimeoutMs))
          << ScreenText(Session);
      TypeKeys(Session, Answer);
    };
  };
  EXPECT_EQ(RunInteractive(Site, AnswerUndo(kEnter), {}, {"--undo"}), 0);
  ExpectSameFiles(Updated2, SnapshotFiles(Site.Dir.Path));
  EXPECT_EQ(RunInteractive(Site, AnswerUndo("y"), {}, {"--undo"}), 0);
  const FileSnapshot Undone = SnapshotFiles(Site.Dir.Path);
  ExpectSameFiles(Before, WithoutRequestRecord(Undone));

  // Without a terminal the question needs --yes: without it the undo ends, saying so.
  PutBackSystem(Site, Updated.Path);
  const PlainResult Unanswered = RunPlain(Site, {"--undo"});
  EXPECT_EQ(Unanswered.ExitCode, 64) << Unanswered.Output << Unanswered.Errors;
  EXPECT_NE(Unanswered.Errors.find("to take the last run away again, run again with --yes; nothing was changed"),
            std::string::npos)
      << Unanswered.Errors;
  ExpectSameFiles(Updated2, SnapshotFiles(Site.Dir.Path));
  const PlainResult Plain = RunPlain(Site, {"--undo", "--yes"});
  EXPECT_EQ(Plain.ExitCode, 0) << Plain.Output << Plain.Errors;
  EXPECT_NE(Plain.Output.find("== System Message ==\nConferences 40 to 41 taken away.\n"), std::string::npos)
      << Plain.Output;
  EXPECT_EQ(Plain.Output.find("Press any key"), std::string::npos) << Plain.Output;
  ExpectSameFiles(Undone, SnapshotFiles(Site.Dir.Path));
  // Its report, the last lines, says what went, as the files now are.
  const std::string Report = Plain.Output.substr(Plain.Output.find("Done. The undo took the last run away again:"));
  EXPECT_NE(Report.find("Conferences 40 to 41 taken away"), std::string::npos) << Report;
  EXPECT_TRUE(Report.ends_with("The run's backups (*.ACF) are deleted: put back, they would bring the run back.\n"))
      << Report;
  const std::string AreasNow = ReadFileBytes(Site.Paths.Areas);
  for (std::size_t At = 0; At < 2; ++At) {
    const std::string Tag = kNewTags[At];
    EXPECT_NE(Report.find("Area lines taken out of AREAS.BBS:\n"), std::string::npos) << Report;
    EXPECT_NE(Report.find("  " + Tag + "\n"), std::string::npos) << Report;
    EXPECT_EQ(AreasNow.find(Tag), std::string::npos) << Tag;
  }

  // Nothing left to undo: the error window's lines, and its exit code.
  const PlainResult Again = RunPlain(Site, {"--undo"});
  EXPECT_EQ(Again.ExitCode, kExitFilesRefused) << Again.Output << Again.Errors;
  EXPECT_NE(Again.Output.find("Error: no backups (*.ACF) of a finished run to undo\n"), std::string::npos)
      << Again.Output;
  const PlainResult NoConfiguration = RunPlain(Site, {"--undo", "-c", Site.Dir.File("missing.cfg")});
  EXPECT_EQ(NoConfiguration.ExitCode, 78);
  EXPECT_NE(NoConfiguration.Errors.find("missing.cfg does not exist"), std::string::npos) << NoConfiguration.Errors;
}

// A word of the files outside printable ASCII reaches the output spelled out, never as raw bytes:
// a first word in code page 437 is no echo tag, so the line is passed over, and --tag naming it
// is refused before anything is changed, naming it.
TEST(ScriptedRun, WritesAWordOutsideAsciiSpelledOutAndRefusesItAsATag) {
  ProgramSite Site;
  MakeSite(Site);
  WriteFileBytes(Site.Dir.File("CP437.NA"), "CAF\x90_ECHO Caf\x82 talk\r\nCAFE_ECHO Cafe talk\r\n");
  const FileSnapshot Before = SnapshotFiles(Site.Dir.Path);
  const PlainResult Done = RunPlain(Site, {"--echo-list", "CP437.NA", "--tag", "CAF\x90_ECHO", "--uplink", "1:234/1"});
  EXPECT_EQ(Done.ExitCode, 65) << Done.Output << Done.Errors;
  EXPECT_NE(Done.Output.find("1 line of CP437.NA is no echo tag\nand is not offered:\nline 1 CAF\\x90_ECHO\n"),
            std::string::npos)
      << Done.Output;
  EXPECT_NE(Done.Output.find("No echo tag, never requested:\nCAF\\x90_ECHO\n"), std::string::npos) << Done.Output;
  EXPECT_EQ(Done.Output.find('\x90'), std::string::npos) << "a raw byte of the file";
  ExpectSameFiles(Before, SnapshotFiles(Site.Dir.Path));
}

}  // namespace
