// The real program beside other real processes: a second run, a run held in its update phase, a
// node of the BBS holding a file (a helper process, and DOSBox running a DOS program), another
// program's lock, and files changed by another program between the reading and the update or
// during it. The program refuses where it must, changes nothing when it refuses, and an update
// it does make is byte for byte the one a run alone makes.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "e2e/program_fixture.h"
#include "messages/program_end.h"
#include "support/exec_fds.h"
#include "support/holder_process.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr const char* kUplink = "1:234/1";
constexpr const char* kEarlierRequest = "OLD_ECHO\r\n";

// A small system with DOS names in its records (so that two systems built alike hold the same
// bytes wherever they stand): five conferences, three users, an AREAS.BBS with a passthrough
// area, ECHOS.NA offering the passthrough echo and three new ones, and an earlier areafix.req.
void MakeSharingSite(ProgramSite& Site) {
  FixtureOptions Options;
  Options.Root = Site.Dir.Path;
  Options.DosPaths = true;
  Options.Conferences = 5;
  Options.Users = 3;
  Options.SecurityLevels = 3;
  Options.CarriedAreas = 3;
  Options.PassthroughAreas = 1;
  Options.CarriedEchos = 1;
  Options.NewEchos = 3;
  Options.Seed = 12;
  MakeConfiguredSite(Site, Options);
  WriteFileBytes(Site.Dir.File("areafix.req"), kEarlierRequest);
}

SessionOptions RunOptions(const ProgramSite& Site, const std::vector<std::string>& Extra = {}) {
  SessionOptions Options;
  Options.Program = Site.Program;
  Options.WorkingDirectory = Site.Dir.Path;
  Options.Environment = {"TERM=xterm-256color", "LANG=C.UTF-8"};
  Options.Environment.insert(Options.Environment.end(), Extra.begin(), Extra.end());
  return Options;
}

// The run stops itself (SIGSTOP) right before it first touches a file of this name: with
// "allusers.$$$", in its update phase with CONFDESC.DAT, MAKEWILD.DAT, NODEINFO.DAT and
// SECLEVEL.DAT changed and the user file about to be rebuilt.
std::vector<std::string> StopAt(const ProgramSite& Site, const std::string& Name) {
  return {std::string("LD_PRELOAD=") + QUORVEL_FAULT_SHIM, "ASAN_OPTIONS=verify_asan_link_order=0",
          "QUORVEL_FAULT_DIR=" + Site.Dir.Path, "QUORVEL_FAULT_STOP=" + Name};
}

bool Start(TerminalSession& Session, const SessionOptions& Options) {
  std::string Error;
  const bool Started = StartSession(Session, Options, Error);
  EXPECT_TRUE(Started) << Error;
  return Started;
}

// The sysop's keys as far as the uplink prompt: the echo list, the passthrough echo and the next
// (a new one) tagged, F10.
void GoToUplinkPrompt(TerminalSession& Session) { TypeToUplinkPrompt(Session, "ECHOS.NA", 2); }

void EnterUplink(TerminalSession& Session) {
  TypeKeys(Session, kUplink);
  TypeKeys(Session, kEnter);
}

// The column where Text starts on Row, or 0.
int ColumnOf(const TerminalSession& Session, int Row, const std::string& Text) {
  int Length = 0;
  for (char Byte : Text) Length += (static_cast<unsigned char>(Byte) & 0xC0) != 0x80 ? 1 : 0;
  for (int Column = 1; Column + Length - 1 <= Session.Columns; ++Column)
    if (CellsText(Session, Column, Row, Length) == Text) return Column;
  return 0;
}

constexpr const char* kAnyKey = "Press any key to continue..";
constexpr const char* kCheckAgain = "Press R to check again, ESC to quit";
constexpr const char* kReadAgain = "Press R to read again, ESC to quit";

// A " System Message " window (yellow on red, lines in white) with Lines from its first row and
// KeyLine on its last; waits for it to be drawn whole.
void ExpectMessage(TerminalSession& Session, const std::vector<std::string>& Lines, const char* KeyLine = kAnyKey) {
  ASSERT_TRUE(WaitForText(Session, KeyLine, 14, 0, kScreenTimeoutMs)) << ScreenText(Session);
  WaitForQuiet(Session);
  ExpectCells(Session, 32, 9, " System Message ", kAnsiBrightWhite, kAnsiRed);
  for (std::size_t Index = 0; Index < Lines.size(); ++Index) {
    const int Row = 10 + static_cast<int>(Index);
    const int Column = ColumnOf(Session, Row, Lines[Index]);
    ASSERT_GT(Column, 11) << "row " << Row << " lacks \"" << Lines[Index] << "\":\n" << ScreenText(Session);
    // Centred in the 57 columns inside the frame.
    EXPECT_LE(std::abs((Column - 12) - (68 - (Column + static_cast<int>(Lines[Index].size()) - 1))), 1) << Lines[Index];
    ExpectCells(Session, Column, Row, Lines[Index], kAnsiBrightWhite, kAnsiRed);
  }
}

// A refusal shown, any key, the cleared screen and the exit code of a refusal because of another
// program.
void AnswerMessage(TerminalSession& Session, const std::vector<std::string>& Lines) {
  ExpectMessage(Session, Lines);
  TypeKeys(Session, "x");
  ExpectClearedScreenAndExit(Session, kExitOtherProgram);
}

// A refusal of the update that offers R: other keys are not taken, ESC ends the run as a refusal.
void QuitAtRefusal(TerminalSession& Session, const std::vector<std::string>& Lines, const char* KeyLine) {
  ExpectMessage(Session, Lines, KeyLine);
  TypeKeys(Session, "x");
  WaitForQuiet(Session);
  ASSERT_FALSE(Session.Exited) << "a key other than R or ESC ended the run";
  ASSERT_TRUE(WaitForText(Session, KeyLine, 14, 0, kScreenTimeoutMs)) << ScreenText(Session);
  PressEscape(Session);
  ExpectClearedScreenAndExit(Session, kExitOtherProgram);
}

// A run taken to its update and held there, stopped (the fault shim's stop) as it is about to
// write the new user file: the backups made, CONFDESC.DAT and the bitmaps changed.
void StopInTheUpdate(TerminalSession& Session, const ProgramSite& Site) {
  ASSERT_TRUE(Start(Session, RunOptions(Site, StopAt(Site, "allusers.$$$"))));
  GoToUplinkPrompt(Session);
  EnterUplink(Session);
  ASSERT_TRUE(WaitUntilStopped(Session)) << ScreenText(Session);
}

// Such a run killed where it stands, as a power cut would end it.
void KillStoppedRun(TerminalSession& Session) {
  ASSERT_EQ(kill(Session.Pid, SIGKILL), 0);
  ASSERT_TRUE(WaitForExit(Session, kScreenTimeoutMs));
}

// The next run, started after a killed one, asked whether to put the last update back: yes.
void StartAndPutBack(TerminalSession& Session, const ProgramSite& Site) {
  ASSERT_TRUE(Start(Session, RunOptions(Site)));
  ASSERT_TRUE(WaitForText(Session, "The last update did not finish!", 11, 0, kScreenTimeoutMs)) << ScreenText(Session);
  WaitForQuiet(Session);
  TypeKeys(Session, "Y");
}

// Every file of Before is still there with its bytes, but the one named Changed, which holds Now.
void ExpectAsBeforeBut(const FileSnapshot& Before, const FileSnapshot& After, const std::string& Changed,
                       const std::string& Now) {
  for (const auto& [Name, Bytes] : Before) {
    SCOPED_TRACE(Name);
    ASSERT_EQ(After.count(Name), 1u);
    EXPECT_TRUE(After.at(Name) == (Name == Changed ? Now : Bytes));
  }
}

// Files of the system, the program's configuration (it names the site's own directory) left out.
FileSnapshot SystemFiles(const ProgramSite& Site) {
  FileSnapshot Files = SnapshotFiles(Site.Dir.Path);
  Files.erase("bin/quorvel.cfg");
  return Files;
}

// What one run alone makes of a twin of the site, with the same keys; Change, when given, is made
// to the twin's files first.
FileSnapshot ReferenceUpdate(void (*Change)(const ProgramSite&) = nullptr) {
  ProgramSite Twin;
  MakeSharingSite(Twin);
  if (Change != nullptr) Change(Twin);
  TerminalSession Session;
  if (!Start(Session, RunOptions(Twin))) return {};
  GoToUplinkPrompt(Session);
  EnterUplink(Session);
  ExpectReportAndExitZero(Session, kUpdateReportEnd);
  const FileSnapshot Made = SystemFiles(Twin);
  EXPECT_EQ(Made.at("areafix.req"), std::string(kEarlierRequest) + FixtureEchoName(4).Tag + "\r\n")
      << "the reference run did not request the new echo";
  return Made;
}

std::vector<std::string> AnotherRun(pid_t Pid) {
  return {"Another run of Quorvel is using this system!",
          "It is process " + std::to_string(Pid) + ". Nothing was changed.",
          "Start Quorvel again when that run has ended."};
}

std::vector<std::string> InUse(const std::string& Name, const std::string& Who) {
  return {Name + " is in use by another program:", Who, "Nothing was changed. Stop the BBS's nodes first."};
}

std::vector<std::string> ChangedSinceRead(const std::string& Name) {
  return {Name + " has changed since Quorvel read it!", "Nothing was changed. When read again, the list",
          "comes back with the same echos tagged."};
}

TEST(SecondRun, IsRefusedWhileTheFirstIsInItsUpdateAndTheFirstFinishesAlone) {
  const FileSnapshot Reference = ReferenceUpdate();
  ProgramSite Site;
  MakeSharingSite(Site);
  TerminalSession First;
  ASSERT_NO_FATAL_FAILURE(StopInTheUpdate(First, Site));
  const FileSnapshot During = SnapshotFiles(Site.Dir.Path);
  ASSERT_EQ(During.count("c/wc/quorvel.upd"), 1u) << "the first run is not in its update";
  ASSERT_EQ(During.count("c/wc/quorvel.lck"), 1u);

  // No offer to put the files back under the running update, no backups question.
  TerminalSession Second;
  ASSERT_TRUE(Start(Second, RunOptions(Site)));
  AnswerMessage(Second, AnotherRun(First.Pid));
  ExpectSameFiles(During, SnapshotFiles(Site.Dir.Path));

  ASSERT_EQ(kill(First.Pid, SIGCONT), 0);
  ExpectReportAndExitZero(First, kUpdateReportEnd);
  ExpectSameFiles(Reference, SystemFiles(Site));
}

TEST(SecondRun, IsRefusedWhileTheFirstSitsAtThePickList) {
  const FileSnapshot Reference = ReferenceUpdate();
  ProgramSite Site;
  MakeSharingSite(Site);
  TerminalSession First;
  ASSERT_TRUE(Start(First, RunOptions(Site)));
  ASSERT_TRUE(WaitForFileNamePrompt(First)) << ScreenText(First);
  TypeKeys(First, "ECHOS.NA");
  TypeKeys(First, kEnter);
  ASSERT_TRUE(WaitForPickList(First)) << ScreenText(First);
  const FileSnapshot Before = SnapshotFiles(Site.Dir.Path);

  TerminalSession Second;
  ASSERT_TRUE(Start(Second, RunOptions(Site)));
  AnswerMessage(Second, AnotherRun(First.Pid));
  ExpectSameFiles(Before, SnapshotFiles(Site.Dir.Path));

  // The first run goes on from its pick list (the one it shows still) to its update.
  TypeKeys(First, kSpace);
  ASSERT_TRUE(WaitUntil(
      First, [](const TerminalSession& Shown) { return TagMarks(Shown) == 1; }, kScreenTimeoutMs));
  TypeKeys(First, kSpace);
  ASSERT_TRUE(WaitUntil(
      First, [](const TerminalSession& Shown) { return TagMarks(Shown) == 2; }, kScreenTimeoutMs));
  WaitForQuiet(First);
  TypeKeys(First, kF10);
  ASSERT_TRUE(WaitForUplinkPrompt(First)) << ScreenText(First);
  EnterUplink(First);
  ExpectReportAndExitZero(First, kUpdateReportEnd);
  ExpectSameFiles(Reference, SystemFiles(Site));
}

// A WildCat directory on a full disk: the process id cannot be written into the lock file, but the
// kernel lock is taken all the same; the run goes on, and a second run is still kept out.
TEST(SecondRun, ALockFileWithoutRoomForTheProcessIdStillKeepsOtherRunsOut) {
  ProgramSite Site;
  MakeSharingSite(Site);
  std::string Watched = Site.Paths.WildcatDir;
  while (Watched.size() > 1 && Watched.back() == '/') Watched.pop_back();
  const std::string Count = Site.Dir.File("fault-count");
  // The lock file's open, its truncation, then the write of the id: that write finds the disk full.
  TerminalSession First;
  ASSERT_TRUE(Start(First, RunOptions(Site, {std::string("LD_PRELOAD=") + QUORVEL_FAULT_SHIM,
                                             "ASAN_OPTIONS=verify_asan_link_order=0", "QUORVEL_FAULT_DIR=" + Watched,
                                             "QUORVEL_FAULT_AT=3", "QUORVEL_FAULT_ERRNO=ENOSPC",
                                             "QUORVEL_FAULT_COUNT=" + Count})));
  ASSERT_TRUE(WaitForFileNamePrompt(First)) << ScreenText(First);
  const std::string Hit = ReadWholeText(Count);
  ASSERT_NE(Hit.find("at 3 "), std::string::npos) << Hit;
  ASSERT_NE(Hit.find("quorvel.lck"), std::string::npos) << "the third operation was not on the lock file: " << Hit;
  EXPECT_EQ(ReadFileBytes(Site.Paths.WildcatDir + "quorvel.lck"), "") << "the id was written after all";

  TerminalSession Second;
  ASSERT_TRUE(Start(Second, RunOptions(Site)));
  AnswerMessage(Second, AnotherRun(First.Pid));
  PressEscape(First);
  ASSERT_TRUE(WaitForExit(First, kScreenTimeoutMs)) << ScreenText(First);
  EXPECT_EQ(First.ExitCode, 0);
}

TEST(SecondRun, AKilledRunLeavesTheNextOneFreeToPutEverythingBack) {
  ProgramSite Site;
  MakeSharingSite(Site);
  const FileSnapshot Before = SnapshotFiles(Site.Dir.Path);
  TerminalSession First;
  ASSERT_NO_FATAL_FAILURE(StopInTheUpdate(First, Site));
  ASSERT_NO_FATAL_FAILURE(KillStoppedRun(First));
  EXPECT_EQ(First.ExitCode, 128 + SIGKILL);
  ASSERT_TRUE(HostFileExists(Site.Paths.WildcatDir + "quorvel.lck")) << "the killed run left no lock file";

  TerminalSession Next;
  ASSERT_NO_FATAL_FAILURE(StartAndPutBack(Next, Site));
  ASSERT_TRUE(WaitForFileNamePrompt(Next)) << ScreenText(Next);
  PressEscape(Next);
  ASSERT_TRUE(WaitForExit(Next, kScreenTimeoutMs));
  EXPECT_EQ(Next.ExitCode, 0);

  // Every file as before; the backups stay (for the next run's question), nothing else is left.
  const FileSnapshot After = SnapshotFiles(Site.Dir.Path);
  for (const auto& [Name, Bytes] : Before) {
    ASSERT_EQ(After.count(Name), 1u) << Name;
    EXPECT_TRUE(After.at(Name) == Bytes) << Name << " is not as before";
  }
  for (const auto& Entry : After) {
    if (Before.count(Entry.first) == 0) {
      EXPECT_EQ(fs::path(Entry.first).extension(), ".acf") << Entry.first;
    }
  }
}

// Each file the update changes, held open by another program (a helper standing for a node).
TEST(FilesInUse, EachFileTheUpdateChangesHeldOpenRefusesTheUpdateNamingFileAndProcess) {
  const struct {
    const char* Name;
    std::string FixturePaths::*Path;
  } Files[] = {
      {"MAKEWILD.DAT", &FixturePaths::Makewild},
      {"NODEINFO.DAT", &FixturePaths::NodeInfo},
      {"CONFDESC.DAT", &FixturePaths::ConfDesc},
      {"SECLEVEL.DAT", &FixturePaths::SecLevel},
      {"ALLUSERS.DAT", &FixturePaths::Users},
      {"AREAS.BBS", &FixturePaths::Areas},
      {"areafix.req", nullptr},
  };
  for (const auto& File : Files) {
    SCOPED_TRACE(File.Name);
    ProgramSite Site;
    MakeSharingSite(Site);
    const std::string Path = File.Path != nullptr ? Site.Paths.*File.Path : Site.Dir.File("areafix.req");
    HolderProcess Holder;
    std::string Error;
    ASSERT_TRUE(StartHolder(Holder, Path, O_RDWR, HolderLock::None, Error)) << Error;
    const FileSnapshot Before = SnapshotFiles(Site.Dir.Path);
    TerminalSession Session;
    ASSERT_TRUE(Start(Session, RunOptions(Site)));
    GoToUplinkPrompt(Session);
    EnterUplink(Session);
    QuitAtRefusal(Session, InUse(File.Name, "sleep, process " + std::to_string(Holder.Pid)), kCheckAgain);
    ExpectSameFiles(Before, SnapshotFiles(Site.Dir.Path));
  }
}

// A lock is the one sign left where neither /proc nor the lease can tell: the run is another
// user's (nobody), who may write the files but owns none of them, and the lock's holder is root's.
TEST(FilesInUse, ALockOfAProcessThisUserCannotSeeRefusesTheUpdate) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root: the holder must be another user's process";
  for (const HolderLock Lock : {HolderLock::OpenFileDescription, HolderLock::Fcntl}) {
    const bool Named = Lock == HolderLock::Fcntl;  // /proc/locks names an fcntl lock's holder
    SCOPED_TRACE(Named ? "fcntl lock" : "open file description lock");
    ProgramSite Site;
    MakeSharingSite(Site);
    // Everything readable and writable by all, owned by root.
    const auto ReadWrite = fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                           fs::perms::group_write | fs::perms::others_read | fs::perms::others_write;
    for (const auto& Entry : fs::recursive_directory_iterator(Site.Dir.Path))
      fs::permissions(Entry.path(), Entry.is_directory() ? fs::perms::all : ReadWrite);
    fs::permissions(Site.Dir.Path, fs::perms::all);
    fs::permissions(Site.Program, fs::perms::all);
    HolderProcess Holder;
    std::string Error;
    ASSERT_TRUE(StartHolder(Holder, Site.Paths.ConfDesc, O_RDWR, Lock, Error)) << Error;
    const FileSnapshot Before = SnapshotFiles(Site.Dir.Path);

    SessionOptions Options = RunOptions(Site);
    Options.Program = "/usr/bin/setpriv";
    Options.Arguments = {"--reuid=65534", "--regid=65534", "--clear-groups", Site.Program};
    TerminalSession Session;
    ASSERT_TRUE(Start(Session, Options));
    GoToUplinkPrompt(Session);
    EnterUplink(Session);
    QuitAtRefusal(Session,
                  InUse("CONFDESC.DAT", Named ? "sleep, process " + std::to_string(Holder.Pid)
                                              : std::string("a program that holds a lock on it")),
                  kCheckAgain);
    ExpectSameFiles(Before, SnapshotFiles(Site.Dir.Path));
  }
}

// Another program changes a file while the sysop sits at the uplink prompt.
TEST(ChangedSinceRead, EachFileChangedBetweenTheReadingAndTheUpdateRefusesIt) {
  using Change = void (*)(const ProgramSite&);
  const struct {
    const char* Name;
    const char* What;
    Change Make;
  } Cases[] = {
      {"MAKEWILD.DAT", "another tool added a conference (the count, in place)",
       [](const ProgramSite& Site) {
         std::string Bytes = ReadFileBytes(Site.Paths.Makewild);
         Bytes[803] = static_cast<char>(Bytes[803] + 1);
         WriteFileBytes(Site.Paths.Makewild, Bytes);
       }},
      {"NODEINFO.DAT", "one byte changed, its modification time put back",
       [](const ProgramSite& Site) {
         struct stat Old;
         ASSERT_EQ(stat(Site.Paths.NodeInfo.c_str(), &Old), 0);
         std::string Bytes = ReadFileBytes(Site.Paths.NodeInfo);
         Bytes[10] = static_cast<char>(~Bytes[10]);
         WriteFileBytes(Site.Paths.NodeInfo, Bytes);
         const timespec Times[2] = {Old.st_atim, Old.st_mtim};
         ASSERT_EQ(utimensat(AT_FDCWD, Site.Paths.NodeInfo.c_str(), Times, 0), 0);
       }},
      {"CONFDESC.DAT", "a record appended",
       [](const ProgramSite& Site) {
         WriteFileBytes(Site.Paths.ConfDesc, ReadFileBytes(Site.Paths.ConfDesc) + std::string(600, 'c'));
       }},
      {"SECLEVEL.DAT", "replaced by a copy of itself (the same bytes, another file)",
       [](const ProgramSite& Site) {
         WriteFileBytes(Site.Paths.SecLevel + ".new", ReadFileBytes(Site.Paths.SecLevel));
         ASSERT_EQ(std::rename((Site.Paths.SecLevel + ".new").c_str(), Site.Paths.SecLevel.c_str()), 0);
       }},
      {"ALLUSERS.DAT", "a user record appended",
       [](const ProgramSite& Site) {
         WriteFileBytes(Site.Paths.Users, ReadFileBytes(Site.Paths.Users) + std::string(890, 'u'));
       }},
      {"AREAS.BBS", "an area line added",
       [](const ProgramSite& Site) {
         WriteFileBytes(Site.Paths.Areas, ReadFileBytes(Site.Paths.Areas) + "9     NEW_AREA 1:234/1\r\n");
       }},
      {"areafix.req", "sent and removed by the mailer",
       [](const ProgramSite& Site) { ASSERT_EQ(unlink(Site.Dir.File("areafix.req").c_str()), 0); }},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(std::string(Case.Name) + ": " + Case.What);
    ProgramSite Site;
    MakeSharingSite(Site);
    TerminalSession Session;
    ASSERT_TRUE(Start(Session, RunOptions(Site)));
    GoToUplinkPrompt(Session);
    Case.Make(Site);
    FileSnapshot Changed = SnapshotFiles(Site.Dir.Path);
    ASSERT_EQ(Changed.erase("c/wc/quorvel.lck"), 1u) << "the run holds no lock file";  // it goes as the run ends
    EnterUplink(Session);
    QuitAtRefusal(Session, ChangedSinceRead(Case.Name), kReadAgain);
    ExpectSameFiles(Changed, SnapshotFiles(Site.Dir.Path));
  }
}

// A node holds a file when the sysop asks for the update: R while it still does is refused again,
// nothing changed; R after the node stopped goes on to the whole update, with the echos tagged
// before the refusal, as a run alone makes it.
TEST(FilesInUse, RAfterTheNodeStoppedGoesOnToTheWholeUpdateWithTheSameTags) {
  const FileSnapshot Reference = ReferenceUpdate();
  ProgramSite Site;
  MakeSharingSite(Site);
  HolderProcess Holder;
  std::string Error;
  ASSERT_TRUE(StartHolder(Holder, Site.Paths.Areas, O_RDWR, HolderLock::None, Error)) << Error;
  FileSnapshot Before = SnapshotFiles(Site.Dir.Path);
  TerminalSession Session;
  ASSERT_TRUE(Start(Session, RunOptions(Site)));
  GoToUplinkPrompt(Session);
  EnterUplink(Session);
  const std::vector<std::string> Refusal = InUse("AREAS.BBS", "sleep, process " + std::to_string(Holder.Pid));
  ASSERT_NO_FATAL_FAILURE(ExpectMessage(Session, Refusal, kCheckAgain));
  // Checked again while the node still holds the file: the same refusal comes back.
  TypeKeys(Session, "r");
  ASSERT_TRUE(WaitUntil(
      Session, [](const TerminalSession& Shown) { return ScreenText(Shown).find(kCheckAgain) == std::string::npos; },
      kScreenTimeoutMs))
      << "the window did not close for the check\n"
      << ScreenText(Session);
  ASSERT_NO_FATAL_FAILURE(ExpectMessage(Session, Refusal, kCheckAgain));
  Before.erase("c/wc/quorvel.lck");
  FileSnapshot Now = SnapshotFiles(Site.Dir.Path);
  Now.erase("c/wc/quorvel.lck");
  ExpectSameFiles(Before, Now);

  StopHolder(Holder);
  TypeKeys(Session, "R");
  ExpectReportAndExitZero(Session, kUpdateReportEnd);
  ExpectSameFiles(Reference, SystemFiles(Site));
}

// Another program adds an area line while the sysop sits at the uplink prompt: R reads the system
// again and comes back to the pick list with the same two echos tagged; F10 and the uplink kept
// make the update a run alone makes of the system as changed.
TEST(ChangedSinceRead, RReadsTheSystemAgainAndKeepsTheTags) {
  const auto AddArea = [](const ProgramSite& Site) {
    WriteFileBytes(Site.Paths.Areas, ReadFileBytes(Site.Paths.Areas) + "4     NEW_AREA 1:234/1\r\n");
  };
  const FileSnapshot Reference = ReferenceUpdate(AddArea);
  ProgramSite Site;
  MakeSharingSite(Site);
  TerminalSession Session;
  ASSERT_TRUE(Start(Session, RunOptions(Site)));
  GoToUplinkPrompt(Session);
  AddArea(Site);
  EnterUplink(Session);
  ASSERT_NO_FATAL_FAILURE(ExpectMessage(Session, ChangedSinceRead("AREAS.BBS"), kReadAgain));
  TypeKeys(Session, "R");
  ASSERT_TRUE(WaitForPickList(Session)) << ScreenText(Session);
  EXPECT_EQ(TagMarks(Session), 2) << ScreenText(Session);
  TypeKeys(Session, kF10);
  ASSERT_TRUE(WaitForUplinkPrompt(Session)) << ScreenText(Session);
  EXPECT_NE(ScreenText(Session).find(std::string("Uplink: ") + kUplink), std::string::npos) << ScreenText(Session);
  TypeKeys(Session, kEnter);
  ExpectReportAndExitZero(Session, kUpdateReportEnd);
  ExpectSameFiles(Reference, SystemFiles(Site));
}

// A node writes to the user file while the update stands before its rebuild: the update stops
// before the new user file replaces the node's, and the undo puts back what the run changed,
// leaving the user file with the node's write.
TEST(ChangedSinceRead, AWriterDuringTheUpdateStopsItAndTheUndoKeepsTheWriterS) {
  ProgramSite Site;
  MakeSharingSite(Site);
  const FileSnapshot Before = SnapshotFiles(Site.Dir.Path);
  TerminalSession First;
  ASSERT_NO_FATAL_FAILURE(StopInTheUpdate(First, Site));
  std::string Users = ReadFileBytes(Site.Paths.Users);
  Users[1000] = static_cast<char>(~Users[1000]);  // a caller's record, written in place
  {
    const int Fd = open(Site.Paths.Users.c_str(), O_WRONLY);
    ASSERT_GE(Fd, 0);
    ASSERT_EQ(pwrite(Fd, Users.data() + 1000, 1, 1000), 1);
    close(Fd);
  }
  ASSERT_EQ(kill(First.Pid, SIGCONT), 0);
  ASSERT_TRUE(WaitForText(First, "Error: ALLUSERS.DAT changed by another program", 11, 0, kScreenTimeoutMs))
      << ScreenText(First);
  WaitForQuiet(First);
  TypeKeys(First, "x");
  ASSERT_TRUE(WaitForExit(First, kScreenTimeoutMs));
  EXPECT_EQ(First.ExitCode, kExitOtherProgram);
  EXPECT_NE(ReadFileBytes(Site.Dir.File("QUORVEL.ERR")).find("Error: ALLUSERS.DAT changed by another program\r\n"),
            std::string::npos);
  EXPECT_EQ(ReadFileBytes(Site.Paths.Users), Users) << "the node's write was lost";
  ASSERT_TRUE(HostFileExists(Site.Paths.WildcatDir + "quorvel.upd"));

  TerminalSession Next;
  ASSERT_NO_FATAL_FAILURE(StartAndPutBack(Next, Site));
  // The user file was never replaced: nothing to name, straight on to the file name.
  ASSERT_TRUE(WaitForFileNamePrompt(Next)) << ScreenText(Next);
  PressEscape(Next);
  ASSERT_TRUE(WaitForExit(Next, kScreenTimeoutMs));
  const FileSnapshot After = SnapshotFiles(Site.Dir.Path);
  ASSERT_NO_FATAL_FAILURE(ExpectAsBeforeBut(Before, After, SnapshotKey(Site, Site.Paths.Users), Users));
  EXPECT_EQ(After.count("c/wc/quorvel.upd"), 0u);
}

// The undo finds a file that another program changed after the run had changed it.
TEST(ChangedSinceRead, TheUndoLeavesAFileAnotherProgramChangedSinceAndNamesIt) {
  ProgramSite Site;
  MakeSharingSite(Site);
  const FileSnapshot Before = SnapshotFiles(Site.Dir.Path);
  TerminalSession First;
  ASSERT_NO_FATAL_FAILURE(StopInTheUpdate(First, Site));
  ASSERT_NO_FATAL_FAILURE(KillStoppedRun(First));
  const std::string& OldConfDesc = Before.at(SnapshotKey(Site, Site.Paths.ConfDesc));
  const std::string ConfDesc = ReadFileBytes(Site.Paths.ConfDesc) + std::string(600, 'n');
  ASSERT_EQ(ConfDesc.size(), OldConfDesc.size() + 3 * 600) << "the run had not added its two conferences";
  WriteFileBytes(Site.Paths.ConfDesc, ConfDesc);

  TerminalSession Next;
  ASSERT_NO_FATAL_FAILURE(StartAndPutBack(Next, Site));
  ExpectMessage(Next, {"Not put back, changed by another program since:", "CONFDESC.DAT (CONFDESC.ACF)",
                       "Their backups (in brackets) hold them as they were."});
  // The run ends there: no question about the backups left, whose Y would delete the only copy
  // of CONFDESC.DAT as it was.
  TypeKeys(Next, "x");
  ASSERT_TRUE(WaitForExit(Next, kScreenTimeoutMs)) << ScreenText(Next);
  EXPECT_EQ(Next.ExitCode, 75) << "a restore that could not put every file back is no success";
  const FileSnapshot After = SnapshotFiles(Site.Dir.Path);
  ASSERT_NO_FATAL_FAILURE(ExpectAsBeforeBut(Before, After, SnapshotKey(Site, Site.Paths.ConfDesc), ConfDesc));
  EXPECT_TRUE(After.at("c/wc/confdesc.acf") == OldConfDesc) << "the backup does not hold CONFDESC.DAT as it was";
}

// The undo would replace the files under a node that holds one of them: nothing is put back, and
// the journal stays for when the node is down.
TEST(ChangedSinceRead, TheUndoPutsNothingBackWhileANodeHoldsAFile) {
  ProgramSite Site;
  MakeSharingSite(Site);
  TerminalSession First;
  ASSERT_NO_FATAL_FAILURE(StopInTheUpdate(First, Site));
  ASSERT_NO_FATAL_FAILURE(KillStoppedRun(First));
  HolderProcess Node;
  std::string Error;
  ASSERT_TRUE(StartHolder(Node, Site.Paths.SecLevel, O_RDWR, HolderLock::None, Error)) << Error;
  FileSnapshot Interrupted = SnapshotFiles(Site.Dir.Path);
  Interrupted.erase("c/wc/quorvel.lck");  // the killed run's; the next one removes it as it ends

  TerminalSession Next;
  ASSERT_NO_FATAL_FAILURE(StartAndPutBack(Next, Site));
  AnswerMessage(Next, {"SECLEVEL.DAT is in use by another program:", "sleep, process " + std::to_string(Node.Pid),
                       "Nothing was put back. Stop the BBS's nodes first."});
  ExpectSameFiles(Interrupted, SnapshotFiles(Site.Dir.Path));
}

// ---------------------------------------------------------------------------------------------
// DOSBox as a node: a DOS program of our own opens the user file and waits.

// HOLD.COM, assembled by hand (org 100h):
//   mov dx, 012Eh      ; the file's name, below
//   mov ax, 3D42h      ; open, read/write access, sharing mode deny-none (as a node opens it)
//   int 21h
//   jc  fail
//   mov dx, 0124h      ; "READY.TXT"
//   xor cx, cx
//   mov ah, 3Ch        ; create it: the sign that the file is open
//   int 21h
//   jc  fail
//   mov bx, ax
//   mov ah, 3Eh        ; and close it
//   int 21h
// idle: sti / hlt / jmp idle   ; wait, the user file open, until DOSBox is ended
// fail: mov ax, 4C01h / int 21h
std::string HoldProgram(const std::string& DosName) {
  const unsigned char Code[] = {0xBA, 0x2E, 0x01, 0xB8, 0x42, 0x3D, 0xCD, 0x21, 0x72, 0x15, 0xBA, 0x24,
                                0x01, 0x31, 0xC9, 0xB4, 0x3C, 0xCD, 0x21, 0x72, 0x0A, 0x89, 0xC3, 0xB4,
                                0x3E, 0xCD, 0x21, 0xFB, 0xF4, 0xEB, 0xFC, 0xB8, 0x01, 0x4C, 0xCD, 0x21};
  static_assert(sizeof Code == 0x24);
  return std::string(reinterpret_cast<const char*>(Code), sizeof Code) + std::string("READY.TXT\0", 10) + DosName +
         std::string(1, '\0');
}

std::string FindOnPath(const std::string& Name) {
  const char* Path = std::getenv("PATH");
  std::string Dirs = Path != nullptr ? Path : "/usr/bin:/bin";
  for (std::size_t Start = 0; Start <= Dirs.size();) {
    std::size_t End = Dirs.find(':', Start);
    if (End == std::string::npos) End = Dirs.size();
    const std::string Candidate = Dirs.substr(Start, End - Start) + "/" + Name;
    if (access(Candidate.c_str(), X_OK) == 0) return Candidate;
    Start = End + 1;
  }
  return {};
}

struct DosBoxNode {
  pid_t Pid = -1;
  ~DosBoxNode() {
    if (Pid > 0) {
      kill(Pid, SIGKILL);
      waitpid(Pid, nullptr, 0);
    }
  }
};

// The open files of a process that are the file at Path, with their open flags (fdinfo).
std::vector<std::string> OpenFlagsOf(pid_t Pid, const std::string& Path) {
  std::vector<std::string> Flags;
  struct stat Wanted;
  if (stat(Path.c_str(), &Wanted) != 0) return Flags;
  const std::string Base = "/proc/" + std::to_string(Pid);
  for (const auto& Entry : fs::directory_iterator(Base + "/fd")) {
    struct stat Open;
    if (stat(Entry.path().c_str(), &Open) != 0 || Open.st_ino != Wanted.st_ino || Open.st_dev != Wanted.st_dev)
      continue;
    const std::string Info = ReadWholeText(Base + "/fdinfo/" + Entry.path().filename().string());
    const auto At = Info.find("flags:");
    Flags.push_back(At == std::string::npos ? "?" : Info.substr(At + 7, Info.find('\n', At) - At - 7));
  }
  return Flags;
}

TEST(FilesInUse, DosBoxRunningADosProgramThatHoldsTheUserFileRefusesTheUpdate) {
  const std::string DosBox = FindOnPath("dosbox");
  if (DosBox.empty()) GTEST_SKIP() << "dosbox is not installed (tools/install_deps.sh --test installs it)";
  ProgramSite Site;
  MakeSharingSite(Site);
  WriteFileBytes(Site.Paths.DriveRoot + "/HOLD.COM", HoldProgram("C:\\WC\\USERS\\ALLUSERS.DAT"));
  TempDir Home;
  WriteFileBytes(Home.File("dosbox.conf"),
                 "[sdl]\noutput=surface\n[cpu]\ncycles=3000\n[mixer]\nnosound=true\n[speaker]\npcspeaker=false\n"
                 "[sblaster]\nsbtype=none\n[midi]\nmpu401=none\n[autoexec]\n");

  DosBoxNode Node;
  Node.Pid = fork();
  ASSERT_GE(Node.Pid, 0);
  if (Node.Pid == 0) {
    const std::string Log = Home.File("dosbox.log"), Mount = "mount c " + Site.Paths.DriveRoot;
    CloseOnExecFrom(3);
    const int Out = open(Log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(Out, 1);
    dup2(Out, 2);
    setenv("HOME", Home.Path.c_str(), 1);
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    execl(DosBox.c_str(), "dosbox", "-conf", Home.File("dosbox.conf").c_str(), "-c", Mount.c_str(), "-c", "c:", "-c",
          "HOLD.COM", static_cast<char*>(nullptr));
    _exit(127);
  }
  const std::string Ready = Site.Paths.DriveRoot + "/READY.TXT";
  const auto Deadline = Clock::now() + std::chrono::seconds(60);
  while (!HostFileExists(Ready) && Clock::now() < Deadline) {
    int Status = 0;
    if (waitpid(Node.Pid, &Status, WNOHANG) == Node.Pid) {
      Node.Pid = -1;
      GTEST_SKIP() << "DOSBox ended before the DOS program was ready:\n" << ReadWholeText(Home.File("dosbox.log"));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  ASSERT_TRUE(HostFileExists(Ready)) << "the DOS program did not get the user file open";

  // What DOSBox does with the file, as the program's checks see it.
  const std::vector<std::string> Flags = OpenFlagsOf(Node.Pid, Site.Paths.Users);
  std::string Locks;
  {
    struct stat Users;
    ASSERT_EQ(stat(Site.Paths.Users.c_str(), &Users), 0);
    const std::string Inode = ":" + std::to_string(Users.st_ino) + " ";
    const std::string All = ReadWholeText("/proc/locks");
    for (std::size_t At = 0; (At = All.find(Inode, At)) != std::string::npos; ++At) Locks += "a lock ";
  }
  std::cout << "[ dosbox ] " << Site.Paths.Users << ": open in DOSBox " << Flags.size() << " time(s), flags";
  for (const std::string& Each : Flags) std::cout << " " << Each;
  std::cout << "; locks on it: " << (Locks.empty() ? "none" : Locks) << std::endl;
  ASSERT_FALSE(Flags.empty()) << "DOSBox does not hold the user file open";

  const FileSnapshot Before = SnapshotFiles(Site.Dir.Path);
  TerminalSession Session;
  ASSERT_TRUE(Start(Session, RunOptions(Site)));
  GoToUplinkPrompt(Session);
  EnterUplink(Session);
  QuitAtRefusal(Session, InUse("ALLUSERS.DAT", "dosbox, process " + std::to_string(Node.Pid)), kCheckAgain);
  ExpectSameFiles(Before, SnapshotFiles(Site.Dir.Path));
}

}  // namespace
