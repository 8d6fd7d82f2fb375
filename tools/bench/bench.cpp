// quorvel_bench: builds a large WildCat system with the fixture builder, runs the real program on
// it in a pseudo-terminal with the keys a sysop types (the echo list's name, a few highlight moves,
// SPACE on several hundred echos, F10, the uplink), and prints what it measured beside what the
// same bytes cost the system's own tools:
//   - the update phase (the uplink's Enter to the program's exit) beside cp of every file the
//     phase reads or writes, plain and with each copy flushed to disk as the program flushes;
//   - the time from the echo list name's Enter to the shown pick list beside cat of both text files;
//   - the window opening effects' fixed time, from runs with their delays removed (a preloaded
//     nanosleep that returns at once) and from the steps counted in those runs;
//   - the bytes the terminal received during the update phase and for one highlight move;
//   - the program's peak resident memory (wait4's ru_maxrss) beside the size of the text inputs,
//     for two user counts.
// Every figure is the median of several runs; every run's files are checked and digested, so that
// a change to the program that alters any byte written shows as a new digest.
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <exception>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "e2e/vterm_harness.h"
#include "fixture/fixture.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr const char* kUplink = "1:234/1";

struct BenchOptions {
  unsigned Conferences = 600;
  unsigned Users = 50000;
  unsigned SmallUsers = 10000;
  unsigned Levels = 200;
  unsigned AreasLines = 20000;
  unsigned EchoLines = 20000;
  unsigned Tags = 300;
  unsigned Runs = 5;
  unsigned Scale = 10;           // the reading's second size: this many times the lines
  bool ReadingSizes = true;      // the file name to pick list stretch at three sizes
  bool SharingFileSystem = true; // the update phase on a loop-mounted btrfs (or XFS) image
  std::string SharingKind = "btrfs";
  std::string WorkDir;
  std::string Program = QUORVEL_BENCH_PROGRAM;
  std::string Preload = QUORVEL_BENCH_PRELOAD;
  std::string Launcher = QUORVEL_BENCH_LAUNCHER;
  bool Keep = false;
  bool Verbose = false;  // every run's figures on stderr
};

[[noreturn]] void Fail(const std::string& Message) {
  throw std::runtime_error(Message);
}

double MsBetween(Clock::time_point From, Clock::time_point To) {
  return std::chrono::duration<double, std::milli>(To - From).count();
}

long long MonotonicNs(Clock::time_point Point) {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(Point.time_since_epoch()).count();
}

double Median(std::vector<double> Values) {
  if (Values.empty()) return 0;
  std::sort(Values.begin(), Values.end());
  const std::size_t Middle = Values.size() / 2;
  return Values.size() % 2 == 1 ? Values[Middle] : (Values[Middle - 1] + Values[Middle]) / 2;
}

std::uintmax_t SizeOf(const std::string& Path) {
  std::error_code Error;
  const std::uintmax_t Size = fs::file_size(Path, Error);
  return Error ? 0 : Size;
}

// ---------------------------------------------------------------------------------------------
// The system under test.

struct Bench {
  BenchOptions Options;
  FixtureOptions Fixture;
  FixtureSystem System;
  FixturePaths Paths;
  std::string BinDir;      // the program and its configuration file
  std::string CopyDir;     // the cp baseline's copies
  std::string SleepLog;
  std::string LaunchReport;
  std::string FirstOffered;  // the tag of pick list item 1
};

// The lists of a system: AREAS.BBS and the echo list of so many lines each.
struct ListSizes {
  unsigned AreasLines = 0, EchoLines = 0;
};

void BuildSystem(Bench& B, unsigned Users, ListSizes Lists) {
  const BenchOptions& O = B.Options;
  FixtureOptions& F = B.Fixture;
  F = FixtureOptions{};
  F.Root = B.Options.WorkDir + "/run";
  F.DosPaths = true;
  F.Conferences = static_cast<std::uint16_t>(O.Conferences);
  F.Users = Users;
  F.SecurityLevels = O.Levels;
  F.Seed = 7;
  // AREAS.BBS: the system line, two comments, ten passthrough areas, the rest carried areas.
  F.AreaComments = 2;
  F.PassthroughAreas = 10;
  if (Lists.AreasLines < 3 + F.PassthroughAreas + 1) Fail("--areas-lines is too small (at least 14)");
  F.CarriedAreas = Lists.AreasLines - 3 - F.PassthroughAreas;
  // The echo list: half of it carried already (more where the pick list could not hold the
  // rest), the passthrough tags, the rest new.
  F.CarriedEchos = std::min(std::max(Lists.EchoLines / 2, Lists.EchoLines - std::min(Lists.EchoLines, 60000u)),
                            F.CarriedAreas);
  F.PassthroughEchosListed = true;
  if (Lists.EchoLines < F.CarriedEchos + F.PassthroughAreas + 2) Fail("--echo-lines is too small (at least 24)");
  F.NewEchos = Lists.EchoLines - F.CarriedEchos - F.PassthroughAreas;
  if (F.NewEchos + F.PassthroughAreas > 65535) Fail("the echo list offers more echos than the pick list holds");
  B.System = BuildFixture(F);
  B.Paths = FixturePathsFor(F);
  if (O.Conferences + O.Tags > 1000) Fail("--conferences + --tags must stay within 1000");
  B.FirstOffered = B.System.OfferedEchos[0].Tag;
}

void WriteText(const std::string& Path, const std::string& Text) {
  std::ofstream Out(Path, std::ios::binary | std::ios::trunc);
  Out << Text;
  if (!Out) Fail("cannot write " + Path);
}

void InstallProgram(Bench& B) {
  B.BinDir = B.Options.WorkDir + "/bin";
  B.CopyDir = B.Options.WorkDir + "/copies";
  B.SleepLog = B.Options.WorkDir + "/sleep.log";
  B.LaunchReport = B.Options.WorkDir + "/launch.report";
  fs::create_directories(B.BinDir);
  // The program finds its configuration file beside its own executable (its real path), so it
  // runs from a copy of its own.
  const std::string Program = B.BinDir + "/quorvel";
  fs::copy_file(B.Options.Program, Program, fs::copy_options::overwrite_existing);
  fs::permissions(Program, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                               fs::perms::others_read | fs::perms::others_exec);
  const FixturePaths Paths = FixturePathsFor(B.Fixture);
  WriteText(B.BinDir + "/quorvel.cfg",
            std::string("C:\\WC\r\nC:\\MAILER\r\n") + Paths.Drive + ": " + Paths.DriveRoot + "\r\n");
}

// A fresh copy of the system on disk, everything else written out first, so that the flushes the
// run makes count only its own bytes.
void FreshSystem(Bench& B) {
  fs::remove_all(B.Fixture.Root);
  fs::remove_all(B.CopyDir);
  fs::remove(B.SleepLog);
  fs::remove(B.LaunchReport);
  B.Paths = WriteFixture(B.Fixture, B.System);
  sync();
}

// ---------------------------------------------------------------------------------------------
// Commands of the system, timed as a shell would run them.

int RunCommand(const std::vector<std::string>& Arguments, const char* OutputTo = nullptr) {
  std::vector<char*> Argv;
  for (const std::string& Each : Arguments) Argv.push_back(const_cast<char*>(Each.c_str()));
  Argv.push_back(nullptr);
  posix_spawn_file_actions_t Actions;
  posix_spawn_file_actions_init(&Actions);
  if (OutputTo != nullptr) posix_spawn_file_actions_addopen(&Actions, STDOUT_FILENO, OutputTo, O_WRONLY, 0);
  pid_t Pid = -1;
  const int Error = posix_spawnp(&Pid, Argv[0], &Actions, nullptr, Argv.data(), environ);
  posix_spawn_file_actions_destroy(&Actions);
  if (Error != 0) Fail("cannot run " + Arguments[0] + ": " + std::strerror(Error));
  int Status = 0;
  while (waitpid(Pid, &Status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(Status) ? WEXITSTATUS(Status) : 128 + WTERMSIG(Status);
}

void FlushToDisk(const std::string& Path) {
  const int Fd = open(Path.c_str(), O_RDONLY | O_CLOEXEC);
  if (Fd < 0) Fail("cannot open " + Path);
  if (fsync(Fd) != 0) Fail("cannot flush " + Path);
  close(Fd);
}

// The file of Directory whose name is Name without regard to case; "" when there is none.
std::string FindFileIfAny(const std::string& Directory, const std::string& Name) {
  auto Lower = [](std::string Text) {
    for (char& C : Text) C = static_cast<char>(std::tolower(static_cast<unsigned char>(C)));
    return Text;
  };
  for (const auto& Entry : fs::directory_iterator(Directory)) {
    if (Entry.is_regular_file() && Lower(Entry.path().filename().string()) == Lower(Name)) return Entry.path().string();
  }
  return {};
}

std::string FindFile(const std::string& Directory, const std::string& Name) {
  std::string Found = FindFileIfAny(Directory, Name);
  if (Found.empty()) Fail("no " + Name + " in " + Directory);
  return Found;
}

// Every file the update phase reads (its backups hold exactly those bytes) and every file it
// writes. The phase reads each original once more than this (the backup and the update both read
// it), and it changes SECLEVEL.DAT in place and only appends to CONFDESC.DAT; copying each whole
// is the plainer, not the lighter, piece of work.
std::vector<std::string> PhaseFiles(const Bench& B) {
  const FixturePaths& P = B.Paths;
  return {FindFile(P.WildcatDir, "makewild.acf"), FindFile(P.NodeDir, "NODEINFO.acf"),
          FindFile(P.WildcatDir, "confdesc.acf"), FindFile(P.WildcatDir, "seclevel.acf"),
          FindFile(P.UserDir, "allusers.acf"),    FindFile(P.MailerDir, "areas.acf"),
          FindFile(P.WildcatDir, "MAKEWILD.DAT"), FindFile(P.NodeDir, "NODEINFO.DAT"),
          FindFile(P.WildcatDir, "CONFDESC.DAT"), FindFile(P.WildcatDir, "SECLEVEL.DAT"),
          FindFile(P.UserDir, "ALLUSERS.DAT"),    FindFile(P.MailerDir, "AREAS.BBS"),
          FindFileIfAny(P.Root, "areafix.req")};  // none when only passthrough echos were tagged
}

struct CopyTimes {
  double CpMs = 0;
  double FlushMs = 0;
  std::uintmax_t Bytes = 0;
  unsigned Files = 0;
};

CopyTimes TimeCopies(const Bench& B) {
  CopyTimes Times;
  const std::vector<std::string> Files = PhaseFiles(B);
  fs::create_directories(B.CopyDir);
  sync();
  std::vector<std::string> Copies;
  const auto Start = Clock::now();
  for (std::size_t Index = 0; Index < Files.size(); ++Index) {
    if (Files[Index].empty()) continue;
    ++Times.Files;
    Copies.push_back(B.CopyDir + "/" + std::to_string(Index));
    if (RunCommand({"cp", Files[Index], Copies.back()}) != 0) Fail("cp failed on " + Files[Index]);
  }
  const auto Copied = Clock::now();
  for (const std::string& Copy : Copies) FlushToDisk(Copy);
  const auto Flushed = Clock::now();
  Times.CpMs = MsBetween(Start, Copied);
  Times.FlushMs = MsBetween(Copied, Flushed);
  for (const std::string& File : Files) Times.Bytes += File.empty() ? 0 : SizeOf(File);
  fs::remove_all(B.CopyDir);
  return Times;
}

struct ReadTimes {
  double CatMs = 0;
  double LoopMs = 0;
};

ReadTimes TimeReading(const Bench& B) {
  ReadTimes Times;
  const auto Start = Clock::now();
  if (RunCommand({"cat", B.Paths.Areas, B.Paths.EchoList}, "/dev/null") != 0) Fail("cat failed");
  const auto Catted = Clock::now();
  static char Buffer[64 * 1024];
  for (const std::string& Path : {B.Paths.Areas, B.Paths.EchoList}) {
    const int Fd = open(Path.c_str(), O_RDONLY | O_CLOEXEC);
    if (Fd < 0) Fail("cannot open " + Path);
    while (read(Fd, Buffer, sizeof Buffer) > 0) {
    }
    close(Fd);
  }
  const auto Read = Clock::now();
  Times.CatMs = MsBetween(Start, Catted);
  Times.LoopMs = MsBetween(Catted, Read);
  return Times;
}

// ---------------------------------------------------------------------------------------------
// Digest of every file of the system after a run (64-bit FNV-1a over relative names and bytes).

std::uint64_t DigestSystem(const Bench& B) {
  std::vector<std::string> Names;
  for (const auto& Entry : fs::recursive_directory_iterator(B.Fixture.Root)) {
    if (Entry.is_regular_file()) Names.push_back(fs::relative(Entry.path(), B.Fixture.Root).string());
  }
  std::sort(Names.begin(), Names.end());
  std::uint64_t Hash = 14695981039346656037ull;
  auto Mix = [&Hash](const unsigned char* Bytes, std::size_t Count) {
    for (std::size_t Index = 0; Index < Count; ++Index) {
      Hash ^= Bytes[Index];
      Hash *= 1099511628211ull;
    }
  };
  std::vector<unsigned char> Buffer(1 << 20);
  for (const std::string& Name : Names) {
    Mix(reinterpret_cast<const unsigned char*>(Name.c_str()), Name.size() + 1);
    const int Fd = open((B.Fixture.Root + "/" + Name).c_str(), O_RDONLY | O_CLOEXEC);
    if (Fd < 0) Fail("cannot open " + Name);
    for (ssize_t Got; (Got = read(Fd, Buffer.data(), Buffer.size())) > 0;) Mix(Buffer.data(), static_cast<std::size_t>(Got));
    close(Fd);
  }
  return Hash;
}

// The results every run must show: the counts and sizes the tags imply.
void CheckResults(const Bench& B) {
  const unsigned Total = B.Options.Conferences + B.Options.Tags;
  const std::vector<std::uint8_t> Makewild = ReadWholeFile(B.Paths.Makewild);
  if (FixtureGetWord(Makewild, kFixtureMakewildConferenceCount) != Total)
    Fail("MAKEWILD.DAT counts " + std::to_string(FixtureGetWord(Makewild, kFixtureMakewildConferenceCount)) +
         " conferences, not " + std::to_string(Total) + ": the tags did not all arrive");
  const std::uintmax_t Users =
      (1u + static_cast<std::uintmax_t>(B.Fixture.Users)) * FixtureUserRecordSize(static_cast<std::uint16_t>(Total));
  if (SizeOf(B.Paths.Users) != Users) Fail("ALLUSERS.DAT has not the size of the grown records");
  if (SizeOf(B.Paths.ConfDesc) != static_cast<std::uintmax_t>(Total) * kFixtureConfDescSize)
    Fail("CONFDESC.DAT has not one record per conference");
}

// ---------------------------------------------------------------------------------------------
// One run of the program.

struct RunResult {
  double PickMs = 0;
  double UpdateMs = 0;
  std::size_t UpdateBytes = 0;
  std::size_t MoveBytes = 0;  // the larger of a move right and a move back left
  std::size_t TagBytes = 0;   // all the SPACEs together
  long MaxRssKiB = 0;
  int PickEffectSteps = 0;   // sleeps the program asked for (counted only with the delays removed)
  int UpdateEffectSteps = 0;
  double PickEffectMs = 0;
  double UpdateEffectMs = 0;
  double PickFramesMs = 0;   // drawing the effect's frames, without their delays (see EffectFramesMs)
  std::uint64_t Digest = 0;
  ReadTimes Read;
  CopyTimes Copy;
  double UndoMs = 0;  // quorvel --undo of the run, from its start to its end, delays removed
};

// True when the ASCII Text stands on Row from Column on.
bool TextAt(const TerminalSession& Session, int Column, int Row, const std::string& Text) {
  for (std::size_t Index = 0; Index < Text.size(); ++Index) {
    if (CellAt(Session, Column + static_cast<int>(Index), Row).Char != static_cast<char32_t>(Text[Index])) return false;
  }
  return true;
}

// Item 1 in the window's first row and the marker on its bottom frame, which is drawn last.
bool PickListShown(const TerminalSession& Session, const std::string& FirstTag) {
  return TextAt(Session, 5, 4, " ( ) " + FirstTag) && TextAt(Session, 65, 22, " for more ");
}

bool Highlighted(const TerminalSession& Session, int Column) {
  return CellAt(Session, Column, 4).Background == 7;  // the select colour 0x70
}

void Expect(bool Holds, const TerminalSession& Session, const std::string& What) {
  if (!Holds) Fail("the program did not reach: " + What + "\n" + ScreenText(Session));
}

// Waits for the launcher to end, reading the terminal meanwhile; its end is seen through a process
// file descriptor, not at the next tick of a timer.
bool WaitForEnd(TerminalSession& Session, int TimeoutMs) {
  const int PidFd = static_cast<int>(syscall(SYS_pidfd_open, Session.Pid, 0));
  const auto Deadline = Clock::now() + std::chrono::milliseconds(TimeoutMs);
  bool Ended = false;
  for (;;) {
    int Status = 0;
    const pid_t Done = waitpid(Session.Pid, &Status, WNOHANG);
    if (Done == Session.Pid) {
      Session.Exited = true;
      Session.ExitCode = WIFEXITED(Status) ? WEXITSTATUS(Status) : 128 + WTERMSIG(Status);
      Ended = true;
      break;
    }
    if (Clock::now() >= Deadline) break;
    pollfd Waits[2] = {{Session.OutputClosed ? -1 : Session.Master, POLLIN, 0}, {PidFd, POLLIN, 0}};
    poll(Waits, PidFd >= 0 ? 2 : 1, PidFd >= 0 ? 100 : 1);
    if (Waits[0].revents != 0) PumpOutput(Session, 0);
  }
  if (PidFd >= 0) close(PidFd);
  // What it wrote just before it ended is still to be read.
  for (std::size_t Before = ~std::size_t{0}; Ended && Before != Session.BytesReceived && !Session.OutputClosed;) {
    Before = Session.BytesReceived;
    PumpOutput(Session, 20);
  }
  return Ended;
}

struct SleepCall {
  long long At;
  long long Requested;
};

std::vector<SleepCall> ReadSleepLog(const std::string& Path) {
  std::vector<SleepCall> Calls;
  std::ifstream In(Path);
  SleepCall Call{};
  while (In >> Call.At >> Call.Requested) Calls.push_back(Call);
  return Calls;
}

// The time the opening effects of a stretch took to draw their frames, their delays removed: a
// sleep follows each frame, so the time from one sleep to the next is mostly the drawing of one
// frame (a few such gaps hold other work, between two effects); the median gap, times the sleeps.
double EffectFramesMs(const std::vector<SleepCall>& Calls, Clock::time_point From, Clock::time_point To) {
  std::vector<long long> Times;
  for (const SleepCall& Call : Calls)
    if (Call.At >= MonotonicNs(From) && Call.At <= MonotonicNs(To)) Times.push_back(Call.At);
  if (Times.size() < 2) return 0;
  std::vector<double> Gaps;
  for (std::size_t Index = 1; Index < Times.size(); ++Index) Gaps.push_back(static_cast<double>(Times[Index] - Times[Index - 1]));
  return Median(Gaps) * static_cast<double>(Times.size()) / 1e6;
}

void CountSleeps(const std::vector<SleepCall>& Calls, Clock::time_point From, Clock::time_point To, int& Steps,
                 double& Ms) {
  Steps = 0;
  Ms = 0;
  for (const SleepCall& Call : Calls) {
    if (Call.At >= MonotonicNs(From) && Call.At <= MonotonicNs(To)) {
      ++Steps;
      Ms += static_cast<double>(Call.Requested) / 1e6;
    }
  }
}

// When the echo list's name was entered, and when the pick list stood on the terminal.
struct PickStretch {
  Clock::time_point NameEntered, PickShown;
};

// Starts the program on a fresh system (its delays removed with InstantSleep), types the echo
// list's name and Enter as a sysop does, and waits for the pick list.
PickStretch StartToPickList(Bench& B, bool InstantSleep, TerminalSession& Session) {
  SessionOptions Start;
  Start.Program = B.Options.Launcher;
  Start.Arguments = {B.LaunchReport, B.BinDir + "/quorvel"};
  Start.WorkingDirectory = B.Fixture.Root;
  Start.Environment = {"TERM=xterm-256color", "LANG=C.UTF-8"};
  if (InstantSleep) {
    Start.Environment.push_back("LD_PRELOAD=" + B.Options.Preload);
    Start.Environment.push_back("QUORVEL_BENCH_SLEEP_LOG=" + B.SleepLog);
  }
  std::string Error;
  if (!StartSession(Session, Start, Error)) Fail(Error);

  Expect(WaitForText(Session, " ASCII File Info ", 9, 0, 20000) && WaitForText(Session, "Filename    : ", 12, 17),
         Session, "the echo list file prompt");
  WaitForQuiet(Session, 100);
  SendKeys(Session, B.Fixture.EchoListName);
  Expect(WaitForText(Session, B.Fixture.EchoListName, 12), Session, "the typed file name");
  WaitForQuiet(Session, 50);

  PickStretch Stretch;
  Stretch.NameEntered = Clock::now();
  SendKeys(Session, "\r");
  Expect(WaitUntil(Session, [&](const TerminalSession& S) { return PickListShown(S, B.FirstOffered); }, 120000),
         Session, "the pick list");
  Stretch.PickShown = Clock::now();
  WaitForQuiet(Session, 100);
  return Stretch;
}

// quorvel --undo of the run just made, its delays removed: from the start to the program's end
// (the window that tells what it took away is answered at once, and its wait left out).
double TimeUndo(Bench& B) {
  SessionOptions Start;
  Start.Program = B.Options.Launcher;
  Start.Arguments = {B.LaunchReport, B.BinDir + "/quorvel", "--undo"};
  Start.WorkingDirectory = B.Fixture.Root;
  Start.Environment = {"TERM=xterm-256color", "LANG=C.UTF-8", "LD_PRELOAD=" + B.Options.Preload,
                       "QUORVEL_BENCH_SLEEP_LOG=" + B.SleepLog};
  TerminalSession Session;
  std::string Error;
  fs::remove(B.LaunchReport);
  auto Started = Clock::now();
  if (!StartSession(Session, Start, Error)) Fail(Error);
  // The question before the undo is answered at once; the time up to it is counted.
  Expect(WaitForText(Session, " away again? [N]", 0, 0, 600000), Session, "the undo's question");
  const auto Asked = Clock::now();
  SendKeys(Session, "Y");
  const auto Answered = Clock::now();
  Started += Answered - Asked;
  Expect(WaitForText(Session, "taken away.", 0, 0, 600000), Session, "the end of the undo");
  const auto Told = Clock::now();
  SendKeys(Session, "\r");
  Expect(WaitForEnd(Session, 60000), Session, "the end of the undo");
  if (Session.ExitCode != 0) Fail("the undo ended with exit code " + std::to_string(Session.ExitCode));
  StopSession(Session);
  return MsBetween(Started, Told);
}

RunResult RunOnce(Bench& B, bool InstantSleep) {
  RunResult Result;
  FreshSystem(B);
  Result.Read = TimeReading(B);

  TerminalSession Session;
  const auto [NameEntered, PickShown] = StartToPickList(B, InstantSleep, Session);
  Result.PickMs = MsBetween(NameEntered, PickShown);

  // One move right and one back, each a single highlight move within the window.
  std::size_t Before = Session.BytesReceived;
  SendKeys(Session, "\x1B[C");
  Expect(WaitUntil(Session, [](const TerminalSession& S) { return Highlighted(S, 41); }, 5000), Session,
         "the highlight on item 2");
  WaitForQuiet(Session, 100);
  Result.MoveBytes = Session.BytesReceived - Before;
  Before = Session.BytesReceived;
  SendKeys(Session, "\x1B[D");
  Expect(WaitUntil(Session, [](const TerminalSession& S) { return Highlighted(S, 6); }, 5000), Session,
         "the highlight back on item 1");
  WaitForQuiet(Session, 100);
  Result.MoveBytes = std::max(Result.MoveBytes, Session.BytesReceived - Before);

  // SPACE tags the highlighted echo and moves the highlight on; one key at a time, each answered
  // before the next, as a sysop types.
  Before = Session.BytesReceived;
  for (unsigned Tag = 0; Tag < B.Options.Tags; ++Tag) {
    const std::size_t Seen = Session.BytesReceived;
    SendKeys(Session, " ");
    Expect(WaitUntil(Session, [Seen](const TerminalSession& S) { return S.BytesReceived > Seen; }, 5000), Session,
           "an answer to SPACE " + std::to_string(Tag + 1));
  }
  WaitForQuiet(Session, 200);
  Result.TagBytes = Session.BytesReceived - Before;

  SendKeys(Session, "\x1B[21~");  // F10
  Expect(WaitForText(Session, " UPLINK Info ", 0, 0, 10000), Session, "the uplink prompt");
  WaitForQuiet(Session, 100);
  SendKeys(Session, kUplink);
  Expect(WaitForText(Session, kUplink, 0, 0, 5000), Session, "the typed uplink");
  WaitForQuiet(Session, 100);

  Before = Session.BytesReceived;
  const auto UplinkEntered = Clock::now();
  SendKeys(Session, "\r");
  Expect(WaitForEnd(Session, 600000), Session, "the end of the run");
  Result.UpdateBytes = Session.BytesReceived - Before;
  long long ExitedNs = 0;
  {
    std::ifstream Report(B.LaunchReport);
    if (!(Report >> Result.MaxRssKiB >> ExitedNs)) Fail("the launcher left no report");
  }
  const Clock::time_point Exited{std::chrono::nanoseconds(ExitedNs)};
  Result.UpdateMs = MsBetween(UplinkEntered, Exited);
  if (Session.ExitCode != 0) Fail("the program ended with exit code " + std::to_string(Session.ExitCode) + "\n" + ScreenText(Session));
  StopSession(Session);

  if (InstantSleep) {
    const std::vector<SleepCall> Calls = ReadSleepLog(B.SleepLog);
    CountSleeps(Calls, NameEntered, PickShown, Result.PickEffectSteps, Result.PickEffectMs);
    CountSleeps(Calls, UplinkEntered, Exited, Result.UpdateEffectSteps, Result.UpdateEffectMs);
    Result.PickFramesMs = EffectFramesMs(Calls, NameEntered, PickShown);
  }
  CheckResults(B);
  Result.Digest = DigestSystem(B);
  Result.Copy = TimeCopies(B);
  if (InstantSleep) Result.UndoMs = TimeUndo(B);
  if (B.Options.Verbose) {
    std::fprintf(stderr,
                 "  %s: pick list %.1f ms (cat %.1f ms), update %.1f ms (cp %.1f ms + flush %.1f ms), "
                 "terminal %zu B, move %zu B, peak %ld KiB, digest %016llx\n",
                 InstantSleep ? "no delays" : "as run", Result.PickMs, Result.Read.CatMs, Result.UpdateMs,
                 Result.Copy.CpMs, Result.Copy.FlushMs, Result.UpdateBytes, Result.MoveBytes, Result.MaxRssKiB,
                 static_cast<unsigned long long>(Result.Digest));
  }
  return Result;
}

// The program as far as the pick list, its delays removed, then ESC (no echo tagged: it ends at
// once): the file name to pick list stretch and the peak memory of a run that only reads.
struct PickRun {
  double PickMs = 0;
  double FramesMs = 0;
  long MaxRssKiB = 0;
  ReadTimes Read;
};

PickRun RunPickOnly(Bench& B) {
  PickRun Result;
  FreshSystem(B);
  Result.Read = TimeReading(B);
  TerminalSession Session;
  const auto [NameEntered, PickShown] = StartToPickList(B, true, Session);
  Result.PickMs = MsBetween(NameEntered, PickShown);
  SendKeys(Session, "\x1B");
  Expect(WaitForEnd(Session, 60000), Session, "the end of the run");
  long long ExitedNs = 0;
  {
    std::ifstream Report(B.LaunchReport);
    if (!(Report >> Result.MaxRssKiB >> ExitedNs)) Fail("the launcher left no report");
  }
  StopSession(Session);
  Result.FramesMs = EffectFramesMs(ReadSleepLog(B.SleepLog), NameEntered, PickShown);
  return Result;
}

// ---------------------------------------------------------------------------------------------
// The update phase on a file system that shares blocks: a btrfs (or XFS) image mounted through a
// loop device, where a backup made with copy_file_range costs next to nothing.

struct SharingMount {
  std::string Image, MountPoint, Kind;
  bool Mounted = false;
  std::string Why;  // why there is none
};

bool Available(const std::string& Command) {
  return RunCommand({"sh", "-c", "command -v " + Command + " >/dev/null 2>&1"}) == 0;
}

SharingMount MountSharingFileSystem(const BenchOptions& O, std::uintmax_t Bytes) {
  SharingMount Mount;
  Mount.Kind = O.SharingKind;
  if (geteuid() != 0) {
    Mount.Why = "not root: no loop mount";
    return Mount;
  }
  const std::string Make = "mkfs." + O.SharingKind;
  if (!Available(Make)) {
    Mount.Why = Make + " is not installed";
    return Mount;
  }
  Mount.Image = O.WorkDir + "/sharing.img";
  Mount.MountPoint = O.WorkDir + "/sharing";
  fs::create_directories(Mount.MountPoint);
  {
    std::ofstream Image(Mount.Image, std::ios::binary | std::ios::trunc);
  }
  fs::resize_file(Mount.Image, std::max<std::uintmax_t>(Bytes, 1024ull * 1024 * 1024));
  const char* Quiet = "/dev/null";
  if (RunCommand({Make, "-q", "-f", Mount.Image}, Quiet) != 0 && RunCommand({Make, "-f", Mount.Image}, Quiet) != 0) {
    Mount.Why = Make + " failed";
    return Mount;
  }
  if (RunCommand({"mount", "-o", "loop", Mount.Image, Mount.MountPoint}) != 0) {
    Mount.Why = "the loop mount failed";
    return Mount;
  }
  Mount.Mounted = true;
  return Mount;
}

void UnmountSharingFileSystem(SharingMount& Mount) {
  if (Mount.Mounted) RunCommand({"umount", Mount.MountPoint});
  Mount.Mounted = false;
  std::error_code Ignored;
  fs::remove(Mount.Image, Ignored);
  fs::remove(Mount.MountPoint, Ignored);
}

// One cp of the user file in the same file system (then flushed), as the sysop would copy it.
// One cp of the user file in its file system, flushed or not; Anew: its bytes written anew
// (--reflink=never), where a plain cp shares the blocks.
double TimeUserFileCopy(const Bench& B, bool Flush, bool Anew = false) {
  const std::string Copy = B.Fixture.Root + "/users-copy";
  const auto Start = Clock::now();
  std::vector<std::string> Command = {"cp"};
  if (Anew) Command.push_back("--reflink=never");
  Command.push_back(B.Paths.Users);
  Command.push_back(Copy);
  if (RunCommand(Command) != 0) Fail("cp of the user file failed");
  if (Flush) FlushToDisk(Copy);
  const double Ms = MsBetween(Start, Clock::now());
  fs::remove(Copy);
  return Ms;
}

// ---------------------------------------------------------------------------------------------
// The table.

template <typename Field>
double MedianOf(const std::vector<RunResult>& Runs, Field Get) {
  std::vector<double> Values;
  for (const RunResult& Run : Runs) Values.push_back(static_cast<double>(Get(Run)));
  return Median(Values);
}

std::string Mib(double Bytes) {
  char Text[32];
  std::snprintf(Text, sizeof Text, "%.1f MiB", Bytes / (1024.0 * 1024.0));
  return Text;
}

const char* Verdict(bool Met) { return Met ? "met" : "MISSED"; }

bool SameDigest(const std::vector<RunResult>& Runs) {
  for (const RunResult& Run : Runs)
    if (Run.Digest != Runs.front().Digest) return false;
  return true;
}

bool ParseNumber(const char* Text, unsigned Max, unsigned& Value) {
  char* End = nullptr;
  errno = 0;
  const unsigned long Parsed = std::strtoul(Text, &End, 10);
  if (errno != 0 || End == Text || *End != '\0' || Text[0] == '-' || Parsed > Max) return false;
  Value = static_cast<unsigned>(Parsed);
  return true;
}

void Usage() {
  std::printf(
      "usage: quorvel_bench [--runs N] [--users N] [--small-users N] [--conferences N] [--levels N]\n"
      "                     [--areas-lines N] [--echo-lines N] [--tags N] [--work DIR] [--keep]\n"
      "                     [--verbose] [--scale N] [--no-sizes] [--no-sharing] [--sharing-fs btrfs|xfs]\n"
      "                     [--program PATH] [--preload PATH]\n"
      "defaults: 5 runs, 50000 users (and 10000 for the memory comparison), 600 conferences,\n"
      "200 security levels, AREAS.BBS and echo list of 20000 lines each, 300 echos tagged,\n"
      "work directory bench-work beside this program (removed at the end unless --keep);\n"
      "the reading also at lists of a few lines and of --scale (10) times the lines, and, as root,\n"
      "the update phase on a loop-mounted --sharing-fs (btrfs) image.\n");
}

std::string DefaultWorkDir() {
  std::error_code Error;
  const fs::path Self = fs::read_symlink("/proc/self/exe", Error);
  return (Error ? fs::current_path() : Self.parent_path()).string() + "/bench-work";
}

std::string Today() {
  const std::time_t Now = std::time(nullptr);
  char Text[32];
  std::strftime(Text, sizeof Text, "%Y-%m-%d", std::localtime(&Now));
  return Text;
}

}  // namespace

int main(int Argc, char** Argv) {
  BenchOptions O;
  for (int I = 1; I < Argc; ++I) {
    const std::string Arg = Argv[I];
    auto Number = [&](unsigned Max, unsigned& Value) {
      if (I + 1 >= Argc || !ParseNumber(Argv[I + 1], Max, Value)) {
        std::fprintf(stderr, "quorvel_bench: %s needs a number up to %u\n", Arg.c_str(), Max);
        std::exit(2);
      }
      ++I;
    };
    auto Text = [&](std::string& Value) {
      if (I + 1 >= Argc) {
        std::fprintf(stderr, "quorvel_bench: %s needs a value\n", Arg.c_str());
        std::exit(2);
      }
      Value = Argv[++I];
    };
    if (Arg == "--runs") Number(1000, O.Runs);
    else if (Arg == "--users") Number(10000000, O.Users);
    else if (Arg == "--small-users") Number(10000000, O.SmallUsers);
    else if (Arg == "--conferences") Number(999, O.Conferences);
    else if (Arg == "--levels") Number(65535, O.Levels);
    else if (Arg == "--areas-lines") Number(10000000, O.AreasLines);
    else if (Arg == "--echo-lines") Number(65000, O.EchoLines);
    else if (Arg == "--tags") Number(1000, O.Tags);
    else if (Arg == "--scale") Number(100, O.Scale);
    else if (Arg == "--no-sizes") O.ReadingSizes = false;
    else if (Arg == "--no-sharing") O.SharingFileSystem = false;
    else if (Arg == "--sharing-fs") Text(O.SharingKind);
    else if (Arg == "--work") Text(O.WorkDir);
    else if (Arg == "--program") Text(O.Program);
    else if (Arg == "--preload") Text(O.Preload);
    else if (Arg == "--keep") O.Keep = true;
    else if (Arg == "--verbose") O.Verbose = true;
    else if (Arg == "--help" || Arg == "-h") {
      Usage();
      return 0;
    } else {
      Usage();
      return 2;
    }
  }
  if (O.Runs == 0) O.Runs = 1;
  if (O.Conferences == 0) {
    std::fprintf(stderr, "quorvel_bench: --conferences must be at least 1\n");
    return 2;
  }
  if (O.WorkDir.empty()) O.WorkDir = DefaultWorkDir();
  O.WorkDir = fs::absolute(O.WorkDir).string();

  try {
    Bench B;
    B.Options = O;
    std::vector<RunResult> Plain, Instant, Small;
    const ListSizes Default{O.AreasLines, O.EchoLines};
    std::fprintf(stderr, "building the system (%u users) ...\n", O.Users);
    BuildSystem(B, O.Users, Default);
    if (B.System.OfferedEchos.size() < O.Tags) Fail("fewer echos offered than --tags");
    InstallProgram(B);
    const std::uintmax_t UserFileBytes = B.System.Users.size();
    std::uintmax_t TextBytes = 0;  // both files, each line with its CR LF
    for (const auto& Line : B.System.AreasLines) TextBytes += Line.size() + 2;
    for (const auto& Line : B.System.EchoLines) TextBytes += Line.size() + 2;
    const std::size_t Offered = B.System.OfferedEchos.size();
    // The two kinds of run alternate, so that a slow spell of the machine falls on both alike.
    for (unsigned Run = 0; Run < O.Runs; ++Run) {
      std::fprintf(stderr, "run %u of %u ...\n", Run + 1, O.Runs);
      Plain.push_back(RunOnce(B, false));
      Instant.push_back(RunOnce(B, true));
    }
    std::fprintf(stderr, "building the system (%u users) ...\n", O.SmallUsers);
    BuildSystem(B, O.SmallUsers, Default);
    for (unsigned Run = 0; Run < O.Runs; ++Run) {
      std::fprintf(stderr, "run %u of %u with %u users ...\n", Run + 1, O.Runs, O.SmallUsers);
      Small.push_back(RunOnce(B, true));
    }

    // The reading at three sizes: lists of a few lines (the part that does not grow with them),
    // the default lists, and Scale times their lines.
    struct SizeResult {
      ListSizes Lists;
      std::uintmax_t TextBytes = 0;
      std::vector<PickRun> Runs;
    };
    std::vector<SizeResult> Sizes;
    if (O.ReadingSizes) {
      for (const ListSizes Lists : {ListSizes{14, 60}, Default, ListSizes{O.Scale * O.AreasLines, O.Scale * O.EchoLines}}) {
        std::fprintf(stderr, "building lists of %u + %u lines ...\n", Lists.AreasLines, Lists.EchoLines);
        BuildSystem(B, 100, Lists);
        SizeResult Size;
        Size.Lists = Lists;
        for (const auto& Line : B.System.AreasLines) Size.TextBytes += Line.size() + 2;
        for (const auto& Line : B.System.EchoLines) Size.TextBytes += Line.size() + 2;
        for (unsigned Run = 0; Run < O.Runs; ++Run) Size.Runs.push_back(RunPickOnly(B));
        Sizes.push_back(std::move(Size));
      }
    }

    // The update phase where blocks are shared.
    std::vector<RunResult> Sharing;
    std::vector<double> UserCp, UserCpFlush, UserWrittenAnew;
    SharingMount Mount;
    if (O.SharingFileSystem) {
      Mount = MountSharingFileSystem(O, 4 * (UserFileBytes + 64ull * 1024 * 1024));
      if (Mount.Mounted) {
        Bench OnMount;
        OnMount.Options = O;
        OnMount.Options.WorkDir = Mount.MountPoint;
        std::fprintf(stderr, "building the system on %s (%u users) ...\n", Mount.Kind.c_str(), O.Users);
        BuildSystem(OnMount, O.Users, Default);
        InstallProgram(OnMount);
        for (unsigned Run = 0; Run < O.Runs; ++Run) {
          std::fprintf(stderr, "run %u of %u on %s ...\n", Run + 1, O.Runs, Mount.Kind.c_str());
          Sharing.push_back(RunOnce(OnMount, true));
          UserCp.push_back(TimeUserFileCopy(OnMount, false));
          UserCpFlush.push_back(TimeUserFileCopy(OnMount, true));
          UserWrittenAnew.push_back(TimeUserFileCopy(OnMount, true, true));
        }
      } else {
        std::fprintf(stderr, "no %s run: %s\n", Mount.Kind.c_str(), Mount.Why.c_str());
      }
      UnmountSharingFileSystem(Mount);
    }
    if (!O.Keep) fs::remove_all(O.WorkDir);

    const double UpdatePlain = MedianOf(Plain, [](const RunResult& R) { return R.UpdateMs; });
    const double UpdateInstant = MedianOf(Instant, [](const RunResult& R) { return R.UpdateMs; });
    const double Cp = MedianOf(Instant, [](const RunResult& R) { return R.Copy.CpMs; });
    const double CpFlush = MedianOf(Instant, [](const RunResult& R) { return R.Copy.CpMs + R.Copy.FlushMs; });
    const double CopyBytes = MedianOf(Instant, [](const RunResult& R) { return R.Copy.Bytes; });
    const double UpdateSteps = MedianOf(Instant, [](const RunResult& R) { return R.UpdateEffectSteps; });
    const double UpdateStepMs = MedianOf(Instant, [](const RunResult& R) { return R.UpdateEffectMs; });
    const double PickPlain = MedianOf(Plain, [](const RunResult& R) { return R.PickMs; });
    const double PickInstant = MedianOf(Instant, [](const RunResult& R) { return R.PickMs; });
    const double Cat = MedianOf(Instant, [](const RunResult& R) { return R.Read.CatMs; });
    const double ReadLoop = MedianOf(Instant, [](const RunResult& R) { return R.Read.LoopMs; });
    const double PickSteps = MedianOf(Instant, [](const RunResult& R) { return R.PickEffectSteps; });
    const double PickStepMs = MedianOf(Instant, [](const RunResult& R) { return R.PickEffectMs; });
    std::vector<RunResult> Big = Plain;
    Big.insert(Big.end(), Instant.begin(), Instant.end());
    const double UpdateBytes = MedianOf(Big, [](const RunResult& R) { return R.UpdateBytes; });
    const double MaxUpdateBytes = static_cast<double>(
        std::max_element(Big.begin(), Big.end(), [](const auto& A, const auto& C) { return A.UpdateBytes < C.UpdateBytes; })
            ->UpdateBytes);
    const double SmallUpdateBytes = MedianOf(Small, [](const RunResult& R) { return R.UpdateBytes; });
    const double MoveBytes = static_cast<double>(
        std::max_element(Big.begin(), Big.end(), [](const auto& A, const auto& C) { return A.MoveBytes < C.MoveBytes; })
            ->MoveBytes);
    const double TagBytes = MedianOf(Big, [](const RunResult& R) { return R.TagBytes; });
    const double Rss = MedianOf(Big, [](const RunResult& R) { return R.MaxRssKiB; });
    const double SmallRss = MedianOf(Small, [](const RunResult& R) { return R.MaxRssKiB; });
    const double SmallUpdate = MedianOf(Small, [](const RunResult& R) { return R.UpdateMs; });
    const double SmallCpFlush = MedianOf(Small, [](const RunResult& R) { return R.Copy.CpMs + R.Copy.FlushMs; });

    const double UpdateRatio = UpdateInstant / CpFlush;
    const double PickRatio = PickInstant / Cat;
    std::printf("Quorvel benchmark, %s, %ld processors online\n", Today().c_str(), sysconf(_SC_NPROCESSORS_ONLN));
    std::printf("System: %u conferences, %u users (user file %s), %u security levels,\n", O.Conferences, O.Users,
                Mib(static_cast<double>(UserFileBytes)).c_str(), O.Levels);
    std::printf("        AREAS.BBS and echo list %u + %u lines (%s together), %zu echos offered, %u tagged.\n",
                O.AreasLines, O.EchoLines, Mib(static_cast<double>(TextBytes)).c_str(), Offered, O.Tags);
    std::printf("Medians of %u runs of each kind; \"no delays\" runs have the opening effect's sleeps removed.\n\n", O.Runs);
    std::printf("%-44s %12s   %-34s %7s  %s\n", "", "program", "baseline", "ratio", "target");
    std::printf("%-44s %9.1f ms   %-22s %8.1f ms %7.2f  <= 1.30 %s\n", "Update phase, no delays", UpdateInstant,
                "cp + flush to disk", CpFlush, UpdateRatio, Verdict(UpdateRatio <= 1.3));
    std::printf("%-44s %12s   %-22s %8.1f ms %7.2f\n", "", "", "cp alone", Cp, UpdateInstant / Cp);
    const double UndoInstant = MedianOf(Instant, [](const RunResult& R) { return R.UndoMs; });
    std::printf("%-44s %9.1f ms   %-22s %8.1f ms %7.2f  <= 1.30 %s\n", "Undo of the run (--undo), no delays",
                UndoInstant, "cp + flush to disk", CpFlush, UndoInstant / CpFlush, Verdict(UndoInstant / CpFlush <= 1.3));
    std::printf("%-44s %12s   (%s copied in %u files)\n", "", "", Mib(CopyBytes).c_str(), Instant.front().Copy.Files);
    std::printf("%-44s %9.1f ms\n", "Update phase as run", UpdatePlain);
    std::printf("%-44s %9.1f ms   (%.0f steps counted, %.0f ms asked for)\n", "  of it, window opening effects",
                UpdatePlain - UpdateInstant, UpdateSteps, UpdateStepMs);
    std::printf("%-44s %9.1f ms   %-22s %8.1f ms %7.2f  <= 2.00 %s\n", "File name to pick list, no delays", PickInstant,
                "cat both text files", Cat, PickRatio, Verdict(PickRatio <= 2.0));
    std::printf("%-44s %12s   %-22s %8.2f ms\n", "", "", "read loop, in process", ReadLoop);
    std::printf("%-44s %9.1f ms\n", "File name to pick list as run", PickPlain);
    std::printf("%-44s %9.1f ms   (%.0f steps counted, %.0f ms asked for)\n", "  of it, window opening effects",
                PickPlain - PickInstant, PickSteps, PickStepMs);
    std::printf("%-44s %10.0f B   (largest of all runs %.0f B)       <= 65536 %s\n", "Terminal, update phase", UpdateBytes,
                MaxUpdateBytes, Verdict(MaxUpdateBytes <= 65536));
    std::printf("%-44s %10.0f B   (%u users)                        <= 65536 %s\n", "Terminal, update phase",
                SmallUpdateBytes, O.SmallUsers, Verdict(SmallUpdateBytes <= 65536));
    std::printf("%-44s %10.0f B   (largest of all runs)              <= 256 %s\n", "Terminal, one highlight move",
                MoveBytes, Verdict(MoveBytes <= 256));
    std::printf("%-44s %10.1f B\n", "Terminal, one SPACE (tag and move on)", TagBytes / O.Tags);
    std::printf("%-44s %8.1f MiB   %-22s %8s\n", ("Peak resident memory, " + std::to_string(O.Users) + " users").c_str(),
                Rss / 1024.0, "text inputs", Mib(static_cast<double>(TextBytes)).c_str());
    std::printf("%-44s %8.1f MiB   (difference %+.1f MiB for %+d users)\n",
                ("Peak resident memory, " + std::to_string(O.SmallUsers) + " users").c_str(), SmallRss / 1024.0,
                (Rss - SmallRss) / 1024.0, static_cast<int>(O.Users) - static_cast<int>(O.SmallUsers));
    std::printf("%-44s %9.1f ms   %-22s %8.1f ms %7.2f\n",
                ("Update phase, no delays, " + std::to_string(O.SmallUsers) + " users").c_str(), SmallUpdate,
                "cp + flush to disk", SmallCpFlush, SmallUpdate / SmallCpFlush);
    const double PickFrames = MedianOf(Instant, [](const RunResult& R) { return R.PickFramesMs; });
    const double PickApart = PickInstant - PickFrames;
    std::printf("%-44s %9.1f ms   %-22s %8.1f ms %7.2f  <= 2.00 %s\n", "  without drawing the effects' frames", PickApart,
                "cat both text files", Cat, PickApart / Cat, Verdict(PickApart <= 2.0 * Cat));
    std::printf("%-44s %9.1f ms   (their frames drawn, delays removed)\n", "  of it, drawing the effects' frames", PickFrames);

    if (!Sizes.empty()) {
      std::printf("\nFile name to pick list by the size of the lists (no delays, then ESC; medians):\n");
      std::printf("%-22s %9s %9s %9s %11s %9s %9s %7s %10s\n", "lines (AREAS + echos)", "text", "stretch", "frames",
                  "above fixed", "read loop", "cat", "ratio", "peak mem");
      const double FixedMs = Median([&] {
        std::vector<double> V;
        for (const PickRun& R : Sizes.front().Runs) V.push_back(R.PickMs);
        return V;
      }());
      const double FixedKiB = Median([&] {
        std::vector<double> V;
        for (const PickRun& R : Sizes.front().Runs) V.push_back(static_cast<double>(R.MaxRssKiB));
        return V;
      }());
      for (std::size_t Index = 0; Index < Sizes.size(); ++Index) {
        const SizeResult& Size = Sizes[Index];
        auto MedianRun = [&](auto Get) {
          std::vector<double> V;
          for (const PickRun& R : Size.Runs) V.push_back(static_cast<double>(Get(R)));
          return Median(V);
        };
        const double Pick = MedianRun([](const PickRun& R) { return R.PickMs; });
        const double Frames = MedianRun([](const PickRun& R) { return R.FramesMs; });
        const double Loop = MedianRun([](const PickRun& R) { return R.Read.LoopMs; });
        const double CatMs = MedianRun([](const PickRun& R) { return R.Read.CatMs; });
        const double Peak = MedianRun([](const PickRun& R) { return R.MaxRssKiB; });
        const std::string Lines = std::to_string(Size.Lists.AreasLines) + " + " + std::to_string(Size.Lists.EchoLines);
        if (Index == 0) {
          std::printf("%-22s %9s %6.1f ms %6.1f ms %11s %6.2f ms %6.1f ms %7s %6.1f MiB  (the fixed part)\n",
                      Lines.c_str(), Mib(static_cast<double>(Size.TextBytes)).c_str(), Pick, Frames, "", Loop, CatMs, "",
                      Peak / 1024.0);
          continue;
        }
        const double Above = Pick - FixedMs;
        const double Grown = (Peak - FixedKiB) * 1024.0;
        std::printf("%-22s %9s %6.1f ms %6.1f ms %8.1f ms %6.2f ms %6.1f ms %7.2f %6.1f MiB  (+%s, %.2f x the text)\n",
                    Lines.c_str(), Mib(static_cast<double>(Size.TextBytes)).c_str(), Pick, Frames, Above, Loop, CatMs,
                    Above / Loop, Peak / 1024.0, Mib(Grown).c_str(), Grown / static_cast<double>(Size.TextBytes));
      }
      std::printf("%-22s above fixed: the stretch less the few-line lists' stretch; ratio: above fixed / read loop\n", "");
      std::printf("%-22s (target at %u x the lines: <= 8); peak mem: the run's peak resident memory, grown\n", "", O.Scale);
      std::printf("%-22s beside the few-line lists' run (target: <= 2 x the text)\n", "");
    }

    if (!Sharing.empty()) {
      const double SharedUpdate = MedianOf(Sharing, [](const RunResult& R) { return R.UpdateMs; });
      const double SharedCpFlush = MedianOf(Sharing, [](const RunResult& R) { return R.Copy.CpMs + R.Copy.FlushMs; });
      std::printf("\nUpdate phase on %s (a loop-mounted image; backups share their blocks), no delays:\n",
                  Mount.Kind.c_str());
      std::printf("%-44s %9.1f ms   %-22s %8.1f ms %7.2f\n", "Update phase, no delays", SharedUpdate,
                  "one cp of the user file", Median(UserCp), SharedUpdate / Median(UserCp));
      std::printf("%-44s %12s   %-22s %8.1f ms %7.2f\n", "", "", "  and flushed", Median(UserCpFlush),
                  SharedUpdate / Median(UserCpFlush));
      std::printf("%-44s %12s   %-22s %8.1f ms %7.2f\n", "", "", "user file written anew", Median(UserWrittenAnew),
                  SharedUpdate / Median(UserWrittenAnew));
      std::printf("%-44s %12s   %-22s\n", "", "", "  (cp --reflink=never, flushed)");
      std::printf("%-44s %12s   %-22s %8.1f ms %7.2f\n", "", "", "cp of the 13 files+flush", SharedCpFlush,
                  SharedUpdate / SharedCpFlush);
      std::printf("%-44s %s\n", "Files written there",
                  SameDigest(Sharing) && Sharing.front().Digest == Big.front().Digest ? "the same bytes as on ext4"
                                                                                      : "DIFFERENT FROM THE RUNS ABOVE");
    } else if (O.SharingFileSystem) {
      std::printf("\nNo update phase on %s: %s\n", Mount.Kind.c_str(), Mount.Why.c_str());
    }

    std::printf("\nFiles written: %s (digest %016llx%s)\n",
                SameDigest(Big) && SameDigest(Small) ? "the same bytes in every run" : "DIFFERENT BETWEEN RUNS",
                static_cast<unsigned long long>(Big.front().Digest),
                (", " + std::to_string(O.SmallUsers) + " users " + [&] {
                  char Text[24];
                  std::snprintf(Text, sizeof Text, "%016llx", static_cast<unsigned long long>(Small.front().Digest));
                  return std::string(Text);
                }()).c_str());
    return SameDigest(Big) && SameDigest(Small) ? 0 : 1;
  } catch (const std::exception& Error) {
    std::fprintf(stderr, "quorvel_bench: %s\n", Error.what());
    return 1;
  }
}
