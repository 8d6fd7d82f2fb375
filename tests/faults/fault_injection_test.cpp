// The real program in a pseudo-terminal, run once for every file operation of a run that tags two
// echos (one of them a passthrough area) and processes them: the N-th operation fails with a full
// disk or an I/O error, or the program is killed there. Whatever happens, the program must end
// with its run-time error report or its error log, every backup must hold its original, AREAS.BBS
// and ALLUSERS.DAT must each hold their old or their new content, and the backups must give back
// the system as it was. Where the run left its update journal, the next start, told yes, must put
// every file back byte for byte, areafix.req included; without one, the files are all old or all new.
// A power failure (the shim's model) leaves the disk as of the program's last flushes, and the
// next start runs on that disk, also after the whole system is copied to another file system.
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <filesystem>
#include <functional>
#include <iostream>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "e2e/vterm_harness.h"
#include "fixture/fixture.h"
#include "messages/program_end.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// The power failures: the names made, renamed or removed since their folder's last flush lost or
// kept; PowerTorn keeps them and writes one sector more of each file than was flushed.
enum class FaultMode { None, DiskFull, IoError, Kill, PowerNamesLost, PowerNamesKept, PowerTorn };

const char* ModeName(FaultMode Mode) {
  switch (Mode) {
    case FaultMode::None: return "none";
    case FaultMode::DiskFull: return "ENOSPC";
    case FaultMode::IoError: return "EIO";
    case FaultMode::Kill: return "kill";
    case FaultMode::PowerNamesLost: return "power loss, names since the last flush lost";
    case FaultMode::PowerNamesKept: return "power loss, names kept";
    case FaultMode::PowerTorn: return "power loss, names kept, a torn sector";
  }
  return "?";
}

bool PowerLoss(FaultMode Mode) {
  return Mode == FaultMode::PowerNamesLost || Mode == FaultMode::PowerNamesKept || Mode == FaultMode::PowerTorn;
}

// The program ends at the fault, killed.
bool EndsThere(FaultMode Mode) { return Mode == FaultMode::Kill || PowerLoss(Mode); }

constexpr const char* kUplink = "1:234/1";
// An areafix.req of an earlier run, ended by a Ctrl-Z as DOS editors leave it: appending cuts it
// there, and putting the file back must bring the mark back.
constexpr const char* kOldRequest = "OLD_ECHO\r\n\x1A";
constexpr const char* kOldRequestText = "OLD_ECHO\r\n";
constexpr const char* kTagMark = "(\u221E)";  // code page 437 0xEC, the pick list's tag mark
constexpr int kRunTimeoutMs = 120000;

// Every file of the system by its path below the root, the program's own folder left out.
using Snapshot = std::map<std::string, std::string>;

Snapshot TakeSnapshot(const std::string& Root) {
  Snapshot Files;
  for (const auto& Entry : fs::recursive_directory_iterator(Root)) {
    if (!Entry.is_regular_file()) continue;
    const std::string Relative = fs::relative(Entry.path(), Root).string();
    if (Relative.rfind("bin/", 0) == 0) continue;
    Files[Relative] = ReadWholeText(Entry.path().string());
  }
  return Files;
}

std::string Lower(std::string Text) {
  for (char& C : Text) C = static_cast<char>(std::tolower(static_cast<unsigned char>(C)));
  return Text;
}

bool EndsWith(const std::string& Text, const std::string& End) {
  return Text.size() >= End.size() && Text.compare(Text.size() - End.size(), End.size(), End) == 0;
}

std::string Stem(const std::string& Relative) {
  const std::string Name = Lower(Relative);
  const auto Dot = Name.rfind('.');
  return Dot == std::string::npos ? Name : Name.substr(0, Dot);
}

// A small system: five conferences, three users, three levels, an AREAS.BBS with a passthrough
// area, an echo list offering the passthrough echo and three new ones, an areafix.req of an
// earlier run, and the program beside its configuration file.
struct System {
  std::string Base;  // holds Root and the count file
  std::string Root;  // the watched directory, also the program's working directory
  FixturePaths Paths;
  std::string Program;
  std::string CountFile;
  std::string Store;  // the shim's bytes as of each flush, for a power failure
  std::string RelativeAreas, RelativeUsers, RelativeRequest, RelativeErrorLog, RelativeJournal;
};

System MakeSystem(const std::string& Base) {
  System At;
  At.Base = Base;
  At.Root = Base + "/bbs";
  FixtureOptions Options;
  Options.Root = At.Root;
  Options.Conferences = 5;
  Options.Users = 3;
  Options.SecurityLevels = 3;
  Options.CarriedAreas = 3;
  Options.PassthroughAreas = 1;
  Options.CarriedEchos = 1;
  Options.NewEchos = 3;
  Options.AreaComments = 1;
  Options.Seed = 7;
  // DOS names in MAKEWILD.DAT, so that every system holds the same bytes wherever it stands.
  Options.DosPaths = true;
  At.Paths = MakeFixture(Options);
  WriteWholeText(At.Root + "/areafix.req", kOldRequest);
  fs::create_directories(At.Root + "/bin");
  At.Program = At.Root + "/bin/quorvel";
  // The program finds its configuration beside its executable: a link where it can be made.
  if (link(QUORVEL_BINARY, At.Program.c_str()) != 0) {
    fs::copy_file(QUORVEL_BINARY, At.Program);
    fs::permissions(At.Program, fs::perms::owner_all);
  }
  WriteWholeText(At.Root + "/bin/quorvel.cfg",
                 std::string("C:\\WC\\\r\nC:\\MAILER\\\r\nC: ") + At.Paths.DriveRoot + "\r\n");
  At.CountFile = Base + "/count";
  At.Store = Base + "/flushed";
  fs::create_directories(At.Store);
  At.RelativeAreas = fs::relative(At.Paths.Areas, At.Root).string();
  At.RelativeUsers = fs::relative(At.Paths.Users, At.Root).string();
  At.RelativeRequest = "areafix.req";
  At.RelativeErrorLog = "QUORVEL.ERR";
  At.RelativeJournal = fs::relative(At.Paths.WildcatDir + "quorvel.upd", At.Root).string();
  return At;
}

// forkpty hands the other side of the terminal to the child; two starts at once could hand one
// child the other's terminal as well.
std::mutex StartLock;

struct RunResult {
  bool Started = false;
  bool Ended = false;
  int ExitCode = -1;
  std::string Screen;
  long Seen = -1;        // operations counted by the shim (-1: no count written)
  std::string HitLine;   // the shim's line naming the operation that failed
  long BytesBack = 0;    // a power failure: files whose bytes went back to their last flush
  long NamesUndone = 0;  // and names made, renamed or removed since their folder's flush, undone
  std::vector<std::string> Problems;
};

SessionOptions ProgramOptions(const System& At, FaultMode Mode, long N, bool Undo = false) {
  SessionOptions Options;
  Options.Program = At.Program;
  if (Undo) Options.Arguments = {"--undo"};
  Options.WorkingDirectory = At.Root;
  Options.Environment = {
      "TERM=xterm-256color",
      "LANG=C.UTF-8",
      std::string("LD_PRELOAD=") + QUORVEL_FAULT_SHIM,
      // The shim stands before the sanitizer runtime in the list of libraries.
      "ASAN_OPTIONS=verify_asan_link_order=0",
      "QUORVEL_FAULT_DIR=" + At.Root,
      "QUORVEL_FAULT_AT=" + std::to_string(Mode == FaultMode::None ? 0 : N),
      std::string("QUORVEL_FAULT_ERRNO=") + (Mode == FaultMode::DiskFull ? "ENOSPC" : "EIO"),
      std::string("QUORVEL_FAULT_KILL=") + (Mode == FaultMode::Kill ? "1" : "0"),
      "QUORVEL_FAULT_COUNT=" + At.CountFile,
  };
  if (PowerLoss(Mode)) {
    Options.Environment.push_back(std::string("QUORVEL_FAULT_POWER=") +
                                  (Mode == FaultMode::PowerNamesLost ? "lost" : "kept"));
    Options.Environment.push_back(std::string("QUORVEL_FAULT_TORN=") + (Mode == FaultMode::PowerTorn ? "1" : "0"));
    Options.Environment.push_back("QUORVEL_FAULT_STORE=" + At.Store);
    Options.Environment.push_back("QUORVEL_FAULT_SKIP=bin");
  }
  // QUORVEL_FAULTS_TRACE=file lists every operation of the clean run there, one a line.
  if (const char* Trace = std::getenv("QUORVEL_FAULTS_TRACE"); Trace != nullptr && Mode == FaultMode::None)
    Options.Environment.push_back(std::string("QUORVEL_FAULT_TRACE=") + Trace);
  return Options;
}

// The screen as one text, rows joined without a break, so that a report written at the end of a
// row and wrapped onto the next is found whole.
std::string ScreenRun(const std::string& Screen) {
  std::string Joined = Screen;
  Joined.erase(std::remove(Joined.begin(), Joined.end(), '\n'), Joined.end());
  return Joined;
}

bool ScreenHas(const std::string& Shown, const std::string& Text) { return Shown.find(Text) != std::string::npos; }

std::size_t TagMarks(const std::string& Shown) {
  std::size_t Count = 0;
  for (auto At = Shown.find(kTagMark); At != std::string::npos; At = Shown.find(kTagMark, At + 1)) ++Count;
  return Count;
}

bool ProgramEnded(TerminalSession& Session) { return WaitForExit(Session, 0); }

enum class Script { Update, Restore, Undo };

// Types at whatever screen the program shows, step by step, until the program ends. An update:
// the echo list's name, SPACE on the passthrough echo (the highlight moves on), a move and SPACE
// on a new echo, F10, the uplink and Enter. A restore: Y to the offer to put every file back, then
// ESC at the file name prompt. An error window takes any key.
void DriveRun(TerminalSession& Session, Script Keys, const std::string& Passthrough, RunResult& Result) {
  const auto Deadline = Clock::now() + std::chrono::milliseconds(kRunTimeoutMs);
  int Step = 0;
  bool ErrorAnswered = false;
  while (Clock::now() < Deadline) {
    if (ProgramEnded(Session)) {
      Result.Ended = true;
      Result.ExitCode = Session.ExitCode;
      return;
    }
    PumpOutput(Session, 20);
    const std::string Shown = ScreenText(Session);
    const bool ErrorShown = ScreenHas(Shown, " Error! ") && ScreenHas(Shown, "Press any key to continue..");
    if (ErrorShown) {
      if (!ErrorAnswered) {
        WaitForQuiet(Session, 50, 1000);
        SendKeys(Session, "\r");
        ErrorAnswered = true;
      }
      continue;
    }
    ErrorAnswered = false;
    const bool FilePrompt = ScreenHas(Shown, " ASCII File Info ") && ScreenHas(Shown, "Filename    : ");
    // An undo: Y to its question, then a key for the window that tells what it took away.
    if (Keys == Script::Undo) {
      if (Step == 0 && ScreenHas(Shown, " away again? [N]")) {
        WaitForQuiet(Session, 50, 1000);
        SendKeys(Session, "Y");
        ++Step;
      } else if (Step == 1 && ScreenHas(Shown, "taken away.") && ScreenHas(Shown, "Press any key to continue..")) {
        WaitForQuiet(Session, 50, 1000);
        SendKeys(Session, "\r");
        ++Step;
      }
      continue;
    }
    if (Keys == Script::Restore) {
      if (Step == 0 && ScreenHas(Shown, "The last update did not finish!") &&
          ScreenHas(Shown, "Put every file back from its backup?")) {
        WaitForQuiet(Session, 50, 1000);
        SendKeys(Session, "Y");
        ++Step;
      } else if (FilePrompt && Step < 2) {
        if (Step == 0) Result.Problems.push_back("the next start did not offer to put the files back");
        WaitForQuiet(Session, 50, 1000);
        SendKeys(Session, "\x1B");
        Step = 2;
      }
      continue;
    }
    switch (Step) {
      case 0:
        if (FilePrompt) {
          WaitForQuiet(Session, 50, 1000);
          SendKeys(Session, "ECHOS.NA\r");
          ++Step;
        }
        break;
      case 1:
        if (ScreenHas(Shown, " ( ) " + Passthrough)) {
          WaitForQuiet(Session, 50, 1000);
          SendKeys(Session, " ");
          ++Step;
        }
        break;
      case 2:
        if (TagMarks(Shown) == 1) {
          WaitForQuiet(Session, 50, 1000);
          SendKeys(Session, "\x1B[B ");
          ++Step;
        }
        break;
      case 3:
        if (TagMarks(Shown) == 2) {
          WaitForQuiet(Session, 50, 1000);
          SendKeys(Session, "\x1B[21~");
          ++Step;
        }
        break;
      case 4:
        if (ScreenHas(Shown, " UPLINK Info ") && ScreenHas(Shown, "Uplink: ")) {
          WaitForQuiet(Session, 50, 1000);
          SendKeys(Session, std::string(kUplink) + "\r");
          ++Step;
        }
        break;
      default: break;
    }
  }
  Result.Problems.push_back("the program did not end (step " + std::to_string(Step) + ")");
}

void ReadCount(const System& At, RunResult& Result) {
  if (!HostFileExists(At.CountFile)) return;
  const std::string Text = ReadWholeText(At.CountFile);
  std::size_t Start = 0;
  while (Start < Text.size()) {
    auto End = Text.find('\n', Start);
    if (End == std::string::npos) End = Text.size();
    const std::string Line = Text.substr(Start, End - Start);
    if (Line.rfind("at ", 0) == 0) {
      Result.HitLine = Line.substr(3);
    } else if (Line.rfind("power ", 0) == 0) {
      std::sscanf(Line.c_str(), "power %ld %ld", &Result.BytesBack, &Result.NamesUndone);
    } else if (!Line.empty()) {
      Result.Seen = std::stol(Line);
    }
    Start = End + 1;
  }
}

RunResult RunOnce(const System& At, FaultMode Mode, long N, const std::string& Passthrough,
                  Script Keys = Script::Update) {
  RunResult Result;
  std::error_code Ignored;
  fs::remove(At.CountFile, Ignored);
  TerminalSession Session;
  std::string Error;
  {
    std::lock_guard<std::mutex> Hold(StartLock);
    Result.Started = StartSession(Session, ProgramOptions(At, Mode, N, Keys == Script::Undo), Error);
  }
  if (!Result.Started) {
    Result.Problems.push_back("cannot start the program: " + Error);
    return Result;
  }
  DriveRun(Session, Keys, Passthrough, Result);
  Result.Screen = ScreenText(Session);
  StopSession(Session);
  ReadCount(At, Result);
  return Result;
}

// What a clean run leaves behind, to compare a faulted run with.
struct Reference {
  Snapshot Before;
  Snapshot After;
  long Operations = 0;
  std::string Passthrough;
};

bool IsBackupName(const std::string& Relative) { return EndsWith(Lower(Relative), ".acf"); }

// The original a backup keeps: the file of the same folder and stem that stood there before.
std::optional<std::string> OriginalOf(const std::string& Backup, const Snapshot& Before) {
  const std::string Folder = fs::path(Backup).parent_path().string();
  for (const auto& [Name, Bytes] : Before) {
    if (IsBackupName(Name)) continue;
    if (fs::path(Name).parent_path().string() == Folder && Stem(Name) == Stem(Backup)) return Name;
  }
  return std::nullopt;
}

// Files a run may leave that were not there before: backups, the error log, the update journal,
// the temporary names ending in '$' that a run writes before renaming them, and the lock file of
// a run that did not get as far as removing it (a stale one blocks nobody).
bool MayAppear(const System& At, const std::string& Relative) {
  const std::string Name = fs::path(Relative).filename().string();
  return IsBackupName(Relative) || Relative == At.RelativeErrorLog || Lower(Name) == "quorvel.upd" ||
         Lower(Name) == "quorvel.lck" || (!Name.empty() && Name.back() == '$');
}

// The lock file is given up as the run ends, after its work and its exit code are settled: a
// failure to close or remove it leaves a file that blocks nobody, and is not reported.
bool LockFileRelease(const std::string& HitLine) {
  return HitLine.find("quorvel.lck") != std::string::npos &&
         (HitLine.find(" close ") != std::string::npos || HitLine.find(" unlink ") != std::string::npos);
}

// The process id written into the lock file is a courtesy to a run kept out; the kernel lock is what
// counts. A run whose write of it fails (a full disk) goes on as if it had been written.
bool LockFileIdWrite(const std::string& HitLine) {
  return HitLine.find("quorvel.lck") != std::string::npos &&
         (HitLine.find(" ftruncate ") != std::string::npos || HitLine.find(" pwrite ") != std::string::npos ||
          HitLine.find(" write ") != std::string::npos);
}

// The checks that hold after any run, faulted or not.
void CheckFiles(const System& At, const Reference& Clean, const Snapshot& After, std::vector<std::string>& Problems) {
  const Snapshot& Before = Clean.Before;
  // The record of requests is made by the run's last step: it stands once the run's AREAS.BBS does,
  // or while the journal does (a restore cut short takes it away last).
  const auto Areas = After.find(At.RelativeAreas), CleanAreas = Clean.After.find(At.RelativeAreas);
  const bool RunDone =
      (Areas != After.end() && CleanAreas != Clean.After.end() && Areas->second == CleanAreas->second) ||
      After.count(At.RelativeJournal) != 0;
  for (const auto& [Name, Bytes] : After) {
    const bool Record = Lower(fs::path(Name).filename().string()) == "quorvel.req";
    if (!Before.count(Name) && !MayAppear(At, Name) && !(Record && RunDone))
      Problems.push_back("unexpected file " + Name);
  }

  // Every backup that stands under its own name holds its original whole.
  Snapshot Restored = After;
  for (const auto& [Name, Bytes] : After) {
    if (!IsBackupName(Name)) continue;
    const auto Original = OriginalOf(Name, Before);
    if (!Original) {
      Problems.push_back("backup " + Name + " of no file");
      continue;
    }
    if (Bytes != Before.at(*Original)) {
      Problems.push_back("backup " + Name + " differs from " + *Original + " (" + std::to_string(Bytes.size()) +
                         " bytes, original " + std::to_string(Before.at(*Original).size()) + ")");
    }
    Restored[*Original] = Bytes;
  }

  // AREAS.BBS and ALLUSERS.DAT are never missing, never half old and half new.
  for (const std::string& Name : {At.RelativeAreas, At.RelativeUsers}) {
    const auto Found = After.find(Name);
    if (Found == After.end()) {
      Problems.push_back(Name + " is missing");
    } else if (Found->second != Before.at(Name) && Found->second != Clean.After.at(Name)) {
      Problems.push_back(Name + " is neither its old nor its new content (" + std::to_string(Found->second.size()) +
                         " bytes)");
    }
  }

  // Copying the backups back by hand gives the system as it was. areafix.req has no backup: it
  // holds the old requests and, at most, whole lines of the new ones.
  for (const auto& [Name, Bytes] : Before) {
    const auto Found = Restored.find(Name);
    if (Name == At.RelativeRequest) {
      const std::string& Full = Clean.After.at(Name);
      const bool Old = Found != Restored.end() && Found->second == Bytes;
      const bool Prefix = Found != Restored.end() && Found->second.size() >= std::string(kOldRequestText).size() &&
                          Full.compare(0, Found->second.size(), Found->second) == 0 && EndsWith(Found->second, "\r\n");
      if (!Old && !Prefix) Problems.push_back("areafix.req lost its old requests or holds a part of a line");
      continue;
    }
    if (Found == Restored.end()) {
      Problems.push_back("after restoring the backups " + Name + " is missing");
    } else if (Found->second != Bytes) {
      Problems.push_back("after restoring the backups " + Name + " differs from before the run");
    }
  }
}

bool ErrorLogGained(const System& At, const Snapshot& Before, const Snapshot& After) {
  const auto Old = Before.find(At.RelativeErrorLog);
  const auto New = After.find(At.RelativeErrorLog);
  const std::size_t OldSize = Old == Before.end() ? 0 : Old->second.size();
  return New != After.end() && New->second.size() > OldSize && EndsWith(New->second, "\r\n");
}

// How a run that met its fault must end.
void CheckEnding(const System& At, FaultMode Mode, const RunResult& Run, const Snapshot& Before, const Snapshot& After,
                 std::vector<std::string>& Problems) {
  if (!Run.Ended) return;
  const int Code = Run.ExitCode;
  if (EndsThere(Mode)) {
    if (Code != 128 + SIGKILL) Problems.push_back("killed run ended with " + std::to_string(Code));
    return;
  }
  if (Code == 0 && (LockFileRelease(Run.HitLine) || LockFileIdWrite(Run.HitLine))) return;
  if (Code == 0) {
    Problems.push_back("exit code 0 after the fault: it was swallowed");
    return;
  }
  // The error window's endings: a file that could not be opened, or made, for the fault.
  if (Code == kExitErrorWindow || Code == kExitFilesRefused || Code == kExitOtherProgram) {
    const std::string Ending = "exit code " + std::to_string(Code);
    if (!ErrorLogGained(At, Before, After)) Problems.push_back(Ending + " without a line in QUORVEL.ERR");
    if (ScreenRun(Run.Screen).find("See QUORVEL.ERR for error message!") == std::string::npos)
      Problems.push_back(Ending + " without \"See QUORVEL.ERR for error message!\" on the screen");
    return;
  }
  const bool Allowed = Mode == FaultMode::DiskFull ? Code == 101 : (Code == 100 || Code == 101);
  if (!Allowed) {
    Problems.push_back("exit code " + std::to_string(Code) + (Code > 128 ? " (a signal)" : ""));
    return;
  }
  if (ScreenRun(Run.Screen).find("Runtime error " + std::to_string(Code) + " at ") == std::string::npos)
    Problems.push_back("exit code " + std::to_string(Code) + " without \"Runtime error " + std::to_string(Code) +
                       " at\" on the terminal");
}

std::string PassthroughTag() {
  // The fixture names the passthrough area after the carried areas in its echo table.
  return FixtureEchoName(3).Tag;
}

Reference CleanRun(std::vector<std::string>& Problems) {
  Reference Clean;
  Clean.Passthrough = PassthroughTag();
  TempDir Dir;
  const System At = MakeSystem(Dir.Path);
  Clean.Before = TakeSnapshot(At.Root);
  const RunResult Run = RunOnce(At, FaultMode::None, 0, Clean.Passthrough);
  Problems = Run.Problems;
  Clean.After = TakeSnapshot(At.Root);
  Clean.Operations = Run.Seen;
  if (Run.ExitCode != 0) Problems.push_back("the clean run ended with " + std::to_string(Run.ExitCode));
  if (Run.Seen <= 0) Problems.push_back("the shim counted no operation");
  if (Clean.After.count(At.RelativeErrorLog)) Problems.push_back("the clean run wrote QUORVEL.ERR");
  if (Clean.After.at(At.RelativeAreas) == Clean.Before.at(At.RelativeAreas))
    Problems.push_back("the clean run did not change AREAS.BBS");
  const std::string& Request = Clean.After.at(At.RelativeRequest);
  bool OneNewRequest = false;
  for (std::uint32_t Index : {4u, 5u, 6u})
    OneNewRequest |= Request == std::string(kOldRequestText) + FixtureEchoName(Index).Tag + "\r\n";
  if (!OneNewRequest) Problems.push_back("the clean run did not request one new echo: " + Request);
  std::size_t Backups = 0;
  for (const auto& [Name, Bytes] : Clean.After) Backups += IsBackupName(Name);
  if (Backups != 6) Problems.push_back("the clean run left " + std::to_string(Backups) + " backups, not 6");
  CheckFiles(At, Clean, Clean.After, Problems);
  if (!Problems.empty()) Problems.push_back("screen:\n" + Run.Screen);
  return Clean;
}

// The record of requests without the time each line begins with: two runs of one update write it
// alike but for the clock.
std::string WithoutRecordTimes(const std::string& Name, std::string Bytes) {
  if (Lower(fs::path(Name).filename().string()) != "quorvel.req") return Bytes;
  for (std::size_t Start = 0; Start + 19 <= Bytes.size();) {
    Bytes.replace(Start, 19, 19, '#');
    const std::size_t End = Bytes.find('\n', Start);
    if (End == std::string::npos) break;
    Start = End + 1;
  }
  return Bytes;
}

// The files the BBS and the mailer read, areafix.req and the record of requests: equal to
// Expected in every byte (the record's times aside).
bool SameSystemFiles(const System& At, const Snapshot& Expected, const Snapshot& Files) {
  for (const auto& [Name, Bytes] : Expected) {
    if (IsBackupName(Name) || MayAppear(At, Name)) continue;
    const auto Found = Files.find(Name);
    if (Found == Files.end() || WithoutRecordTimes(Name, Found->second) != WithoutRecordTimes(Name, Bytes))
      return false;
  }
  return true;
}

// An update that did not finish always leaves its journal, and the next start, told yes, puts
// every file back as it was before the run, areafix.req included. Without a journal the system
// is either untouched or wholly updated. True when there was a journal to restore from.
bool CheckJournal(const System& At, const Reference& Clean, const Snapshot& After, std::vector<std::string>& Problems) {
  const bool Journal = After.count(At.RelativeJournal) > 0;
  if (!Journal) {
    if (!SameSystemFiles(At, Clean.Before, After) && !SameSystemFiles(At, Clean.After, After))
      Problems.push_back("no update journal, yet the files are neither all old nor all new");
    return false;
  }
  const RunResult Restore = RunOnce(At, FaultMode::None, 0, Clean.Passthrough, Script::Restore);
  for (const std::string& Problem : Restore.Problems) Problems.push_back("restore run: " + Problem);
  if (Restore.ExitCode != 0) {
    Problems.push_back("the restore run ended with " + std::to_string(Restore.ExitCode) + ":\n" + Restore.Screen);
    return true;
  }
  const Snapshot Restored = TakeSnapshot(At.Root);
  if (Restored.count(At.RelativeJournal)) Problems.push_back("the journal is still there after the restore");
  for (const auto& [Name, Bytes] : Clean.Before) {
    const auto Found = Restored.find(Name);
    if (Found == Restored.end()) {
      Problems.push_back("after the program's restore " + Name + " is missing");
    } else if (Found->second != Bytes) {
      Problems.push_back("after the program's restore " + Name + " differs from before the run");
    }
  }
  return true;
}

struct Finding {
  long N = 0;
  bool Hit = false;
  long BytesBack = 0, NamesUndone = 0;  // what the power failure undid
  bool Restored = false;                // the run left its journal and the next start put the files back
  std::string Operation;
  std::vector<std::string> Problems;
  std::string Screen;
};

// Whether a run met its fault at N.
bool MetFault(FaultMode Mode, const RunResult& Run, long N) {
  return EndsThere(Mode) ? (Run.ExitCode == 128 + SIGKILL || !Run.HitLine.empty()) : Run.Seen >= N;
}

void ExpectCounted(FaultMode Mode, const RunResult& Run, std::vector<std::string>& Problems) {
  if (!EndsThere(Mode) && Run.Seen < 0 && Run.Ended)
    Problems.push_back("no count was written: ended by signal? exit " + std::to_string(Run.ExitCode));
}

// What the run with its fault at N showed, into the finding: its problems, where it stopped, what
// a power failure undid, whether the fault was met.
void TakeRun(Finding& Found, FaultMode Mode, const RunResult& Run, long N) {
  Found.Problems = Run.Problems;
  Found.Operation = Run.HitLine;
  Found.Screen = Run.Screen;
  Found.BytesBack = Run.BytesBack;
  Found.NamesUndone = Run.NamesUndone;
  ExpectCounted(Mode, Run, Found.Problems);
  Found.Hit = MetFault(Mode, Run, N);
}

// Between the crash and the next start the whole system may be copied to another disk (a backup
// restored, a new disk mounted where the old one was): the same paths, every file a new inode,
// the times kept or not. Run as root, the copy goes to a file system mounted in the system's place
// (another device number); otherwise to the same one.
enum class Copied { No, KeepingTimes, WithNewTimes };

const char* CopiedName(Copied How) {
  switch (How) {
    case Copied::No: return "";
    case Copied::KeepingTimes: return ", then copied to another file system keeping the times";
    case Copied::WithNewTimes: return ", then copied to another file system with new times";
  }
  return "";
}

// Whether a copy went to another file system, for the report.
std::atomic<bool> CopiedToAnotherDevice{false};
std::atomic<bool> CopiedToTheSameDevice{false};

// A file system mounted in the system's place, taken away when the point is done.
struct MountedInPlace {
  std::string Path;
  ~MountedInPlace() {
    if (!Path.empty()) umount2(Path.c_str(), MNT_DETACH);
  }
};

void CopyTree(const fs::path& From, const fs::path& To, bool KeepTimes) {
  fs::create_directories(To);
  for (const auto& Entry : fs::directory_iterator(From)) {
    const fs::path Target = To / Entry.path().filename();
    if (Entry.is_directory()) {
      CopyTree(Entry.path(), Target, KeepTimes);
    } else if (Entry.is_regular_file()) {
      fs::copy_file(Entry.path(), Target);
      fs::permissions(Target, fs::status(Entry.path()).permissions());
    }
    if (KeepTimes) fs::last_write_time(Target, fs::last_write_time(Entry.path()));
  }
}

void CopySystemAway(const System& At, Copied How, MountedInPlace& Mount, std::vector<std::string>& Problems) {
  const bool KeepTimes = How == Copied::KeepingTimes;
  // The program is copied too: a start in another thread must not fork while the copy is open
  // for writing, or its child would hold it and the copy could not be run ("Text file busy").
  std::lock_guard<std::mutex> Hold(StartLock);
  struct stat Before {};
  stat(At.Root.c_str(), &Before);
  const std::string Aside = At.Base + "/aside";
  CopyTree(At.Root, Aside, KeepTimes);
  fs::remove_all(At.Root);
  fs::create_directories(At.Root);
  if (geteuid() == 0 && mount("tmpfs", At.Root.c_str(), "tmpfs", 0, "size=256m") == 0) Mount.Path = At.Root;
  CopyTree(Aside, At.Root, KeepTimes);
  fs::remove_all(Aside);
  struct stat After {};
  stat(At.Root.c_str(), &After);
  if (!Mount.Path.empty() && After.st_dev == Before.st_dev) Problems.push_back("the copy kept its device number");
  (Mount.Path.empty() ? CopiedToTheSameDevice : CopiedToAnotherDevice) = true;
}

// One run with the fault at N; a run that never reached N must be a clean success.
Finding FaultRun(const Reference& Clean, FaultMode Mode, long N, Copied How = Copied::No) {
  Finding Found;
  Found.N = N;
  TempDir Dir;
  const System At = MakeSystem(Dir.Path);
  MountedInPlace Mount;
  const RunResult Run = RunOnce(At, Mode, N, Clean.Passthrough);
  const Snapshot After = TakeSnapshot(At.Root);
  TakeRun(Found, Mode, Run, N);
  if (!Found.Hit && N <= Clean.Operations)
    Found.Problems.push_back("the fault was never reached, though the clean run got there");
  if (Found.Hit) {
    CheckEnding(At, Mode, Run, Clean.Before, After, Found.Problems);
  } else if (Run.Ended) {
    if (Run.ExitCode != 0) Found.Problems.push_back("a run without a fault ended with " + std::to_string(Run.ExitCode));
    if (After.size() != Clean.After.size() || !SameSystemFiles(At, Clean.After, After) ||
        !std::equal(After.begin(), After.end(), Clean.After.begin(), [](const auto& A, const auto& B) {
          return A.first == B.first && WithoutRecordTimes(A.first, A.second) == WithoutRecordTimes(B.first, B.second);
        }))
      Found.Problems.push_back("a run without a fault left other files than the clean run");
  }
  CheckFiles(At, Clean, After, Found.Problems);
  if (How != Copied::No) CopySystemAway(At, How, Mount, Found.Problems);
  Found.Restored = CheckJournal(At, Clean, After, Found.Problems);
  return Found;
}

// A system whose update was killed at KillAt, its journal left behind.
System InterruptedSystem(const std::string& Base, const Reference& Clean, long KillAt) {
  System At = MakeSystem(Base);
  RunOnce(At, FaultMode::Kill, KillAt, Clean.Passthrough);
  return At;
}

// The restore of an interrupted update, with the fault at its N-th operation. Whatever happens,
// the backups stay whole, AREAS.BBS and ALLUSERS.DAT stay old or new, and the restore can be
// asked for again until it has put everything back.
Finding RestoreFaultRun(const Reference& Clean, long KillAt, long RestoreOperations, FaultMode Mode, long N) {
  Finding Found;
  Found.N = N;
  TempDir Dir;
  const System At = InterruptedSystem(Dir.Path, Clean, KillAt);
  const Snapshot Interrupted = TakeSnapshot(At.Root);
  if (!Interrupted.count(At.RelativeJournal)) {
    Found.Problems.push_back("the interrupted update left no journal");
    return Found;
  }
  const RunResult Run = RunOnce(At, Mode, N, Clean.Passthrough, Script::Restore);
  const Snapshot After = TakeSnapshot(At.Root);
  TakeRun(Found, Mode, Run, N);
  if (!Found.Hit && N <= RestoreOperations)
    Found.Problems.push_back("the fault was never reached, though the clean restore got there");
  if (Found.Hit) {
    CheckEnding(At, Mode, Run, Interrupted, After, Found.Problems);
  } else if (Run.Ended && Run.ExitCode != 0) {
    Found.Problems.push_back("a restore without a fault ended with " + std::to_string(Run.ExitCode));
  }
  CheckFiles(At, Clean, After, Found.Problems);
  Found.Restored = CheckJournal(At, Clean, After, Found.Problems);
  if (!Found.Hit && Found.Restored) Found.Problems.push_back("a restore without a fault left its journal");
  return Found;
}

// The processors this process may run on (fewer than the machine has under a CPU limit).
unsigned ProcessorCount() {
  cpu_set_t Set;
  CPU_ZERO(&Set);
  if (sched_getaffinity(0, sizeof Set, &Set) == 0) return static_cast<unsigned>(CPU_COUNT(&Set));
  return std::thread::hardware_concurrency();
}

// Runs Point for every N from 1 to Last, on all processors at once, and reports what it found.
// QUORVEL_FAULTS_ONLY=N runs that one point alone and shows its screen, for looking into it.
std::vector<Finding> RunEveryPoint(FaultMode Mode, long Last, const std::function<Finding(long)>& Point) {
  long First = 1;
  const char* Only = std::getenv("QUORVEL_FAULTS_ONLY");
  if (Only != nullptr) First = Last = std::atol(Only);
  std::vector<Finding> Findings(static_cast<std::size_t>(std::max(Last, 0L)));
  std::atomic<long> Next{First};
  // A run spends most of its time waiting for the program to draw: several to a processor.
  const unsigned Workers = 4 * std::max(1u, ProcessorCount());
  std::vector<std::thread> Pool;
  for (unsigned W = 0; W < Workers; ++W) {
    Pool.emplace_back([&] {
      for (long N = Next++; N <= Last; N = Next++) {
        Finding& Slot = Findings[static_cast<std::size_t>(N - 1)];
        try {
          Slot = Point(N);
        } catch (const std::exception& Error) {
          Slot = Finding{};
          Slot.N = N;
          Slot.Problems.push_back(std::string("exception: ") + Error.what());
        }
      }
    });
  }
  for (std::thread& Worker : Pool) Worker.join();

  int Shown = 0;
  for (const Finding& Each : Findings) {
    if (Each.N == 0 || Each.Problems.empty()) continue;
    std::string Text;
    for (const std::string& Problem : Each.Problems) Text += "\n  " + Problem;
    if (++Shown <= 3 || Only != nullptr) Text += "\n  screen:\n" + Each.Screen;
    ADD_FAILURE() << ModeName(Mode) << " at operation " << Each.N << " (" << Each.Operation << "):" << Text;
  }
  if (Only == nullptr && !Findings.empty()) {
    EXPECT_FALSE(Findings.back().Hit) << "the run one past the last operation still met its fault";
  }
  return Findings;
}

// A power failure that undid nothing anywhere would test nothing more than a kill.
void ReportPowerLoss(FaultMode Mode, const std::vector<Finding>& Findings) {
  if (!PowerLoss(Mode) || std::getenv("QUORVEL_FAULTS_ONLY") != nullptr) return;
  long Points = 0, BytesBack = 0, NamesUndone = 0;
  for (const Finding& Each : Findings) {
    Points += Each.BytesBack + Each.NamesUndone > 0;
    BytesBack += Each.BytesBack;
    NamesUndone += Each.NamesUndone;
  }
  std::cout << "[ faults ] the power failure undid something at " << Points << " points: " << BytesBack
            << " files back to their flushed bytes, " << NamesUndone << " names undone" << std::endl;
  EXPECT_GT(BytesBack, 0) << "no file ever went back to its flushed bytes";
  if (Mode == FaultMode::PowerNamesLost) {
    EXPECT_GT(NamesUndone, 0) << "no name was ever lost";
  }
}

long CountRestores(const std::vector<Finding>& Findings) {
  return static_cast<long>(
      std::count_if(Findings.begin(), Findings.end(), [](const Finding& Each) { return Each.Restored; }));
}

// Every N from 1 to one past the operations of the clean run.
void InjectEverywhere(FaultMode Mode, Copied How = Copied::No) {
  std::vector<std::string> Problems;
  const Reference Clean = CleanRun(Problems);
  for (const std::string& Problem : Problems) ADD_FAILURE() << "clean run: " << Problem;
  ASSERT_TRUE(Problems.empty());

  const auto Findings =
      RunEveryPoint(Mode, Clean.Operations + 1, [&](long N) { return FaultRun(Clean, Mode, N, How); });
  std::cout << "[ faults ] update, " << ModeName(Mode) << CopiedName(How) << ": " << Clean.Operations
            << " injection points, " << CountRestores(Findings)
            << " of them put back from the update journal by the next start" << std::endl;
  ReportPowerLoss(Mode, Findings);
  if (How != Copied::No) {
    std::cout << "[ faults ] the copies went to "
              << (CopiedToAnotherDevice ? "another device" : "the same device (mounting one needs root)")
              << (CopiedToAnotherDevice && CopiedToTheSameDevice ? " and the same device" : "") << std::endl;
  }
  ::testing::Test::RecordProperty("injection_points", static_cast<int>(Clean.Operations));
}

// The update killed at its last operation that leaves the journal (every file new, every backup
// named), then its restore with the fault at every one of the restore's operations.
void InjectIntoRestore(FaultMode Mode) {
  std::vector<std::string> Problems;
  const Reference Clean = CleanRun(Problems);
  for (const std::string& Problem : Problems) ADD_FAILURE() << "clean run: " << Problem;
  ASSERT_TRUE(Problems.empty());

  long KillAt = 0;
  for (long N = Clean.Operations; N > 0 && KillAt == 0; --N) {
    TempDir Dir;
    const System At = InterruptedSystem(Dir.Path, Clean, N);
    if (HostFileExists(At.Root + "/" + At.RelativeJournal)) KillAt = N;
  }
  ASSERT_GT(KillAt, 0) << "no kill point leaves the update journal";

  long RestoreOperations = 0;
  {
    TempDir Dir;
    const System At = InterruptedSystem(Dir.Path, Clean, KillAt);
    const Snapshot Interrupted = TakeSnapshot(At.Root);
    ASSERT_TRUE(SameSystemFiles(At, Clean.After, Interrupted)) << "the update was not done when it was killed";
    const RunResult Restore = RunOnce(At, FaultMode::None, 0, Clean.Passthrough, Script::Restore);
    ASSERT_EQ(Restore.ExitCode, 0) << Restore.Screen;
    ASSERT_TRUE(SameSystemFiles(At, Clean.Before, TakeSnapshot(At.Root))) << "the restore did not put the files back";
    RestoreOperations = Restore.Seen;
  }
  ASSERT_GT(RestoreOperations, 0);

  const auto Findings = RunEveryPoint(Mode, RestoreOperations + 1, [&](long N) {
    return RestoreFaultRun(Clean, KillAt, RestoreOperations, Mode, N);
  });
  std::cout << "[ faults ] restore, " << ModeName(Mode) << ": " << RestoreOperations << " injection points, "
            << CountRestores(Findings) << " of them put back by a further start" << std::endl;
  ReportPowerLoss(Mode, Findings);
  ::testing::Test::RecordProperty("injection_points", static_cast<int>(RestoreOperations));
}

// The undo of a finished run, with the fault at its N-th operation. Whatever happens, AREAS.BBS
// and ALLUSERS.DAT are never missing; an undo cut short leaves its journal, and the next start,
// told yes, puts the system back as the run left it; without a journal the system is as the run
// left it or as it was before the run.
struct UndoReference {
  Snapshot Before;   // before the run
  Snapshot RunDone;  // after it, with its backups
  long Operations = 0;
};

Finding UndoFaultRun(const Reference& Clean, const UndoReference& Undo, FaultMode Mode, long N) {
  Finding Found;
  Found.N = N;
  TempDir Dir;
  const System At = MakeSystem(Dir.Path);
  const RunResult Update = RunOnce(At, FaultMode::None, 0, Clean.Passthrough);
  if (Update.ExitCode != 0) {
    Found.Problems.push_back("the run before the undo ended with " + std::to_string(Update.ExitCode));
    return Found;
  }
  const RunResult Run = RunOnce(At, Mode, N, Clean.Passthrough, Script::Undo);
  const Snapshot After = TakeSnapshot(At.Root);
  TakeRun(Found, Mode, Run, N);
  if (!Found.Hit && N <= Undo.Operations)
    Found.Problems.push_back("the fault was never reached, though the clean undo got there");
  if (Found.Hit) {
    CheckEnding(At, Mode, Run, Undo.RunDone, After, Found.Problems);
  } else if (Run.Ended && Run.ExitCode != 0) {
    Found.Problems.push_back("an undo without a fault ended with " + std::to_string(Run.ExitCode));
  }
  for (const std::string& Name : {At.RelativeAreas, At.RelativeUsers})
    if (!After.count(Name)) Found.Problems.push_back(Name + " is missing");
  for (const auto& [Name, Bytes] : After)
    if (!Undo.RunDone.count(Name) && !MayAppear(At, Name)) Found.Problems.push_back("unexpected file " + Name);
  if (!After.count(At.RelativeJournal)) {
    if (!SameSystemFiles(At, Undo.RunDone, After) && !SameSystemFiles(At, Undo.Before, After))
      Found.Problems.push_back("no journal, yet the files are neither as the run left them nor as before it");
    return Found;
  }
  Found.Restored = true;
  const RunResult Restore = RunOnce(At, FaultMode::None, 0, Clean.Passthrough, Script::Restore);
  for (const std::string& Problem : Restore.Problems) Found.Problems.push_back("restore run: " + Problem);
  if (Restore.ExitCode != 0) {
    Found.Problems.push_back("the restore run ended with " + std::to_string(Restore.ExitCode) + ":\n" + Restore.Screen);
    return Found;
  }
  const Snapshot Restored = TakeSnapshot(At.Root);
  if (Restored.count(At.RelativeJournal)) Found.Problems.push_back("the journal is still there after the restore");
  for (const auto& [Name, Bytes] : Undo.RunDone) {
    if (IsBackupName(Name) || MayAppear(At, Name)) continue;
    const auto Back = Restored.find(Name);
    if (Back == Restored.end() || WithoutRecordTimes(Name, Back->second) != WithoutRecordTimes(Name, Bytes))
      Found.Problems.push_back("after the restore " + Name + " is not as the run left it");
  }
  return Found;
}

void InjectIntoUndo(FaultMode Mode) {
  std::vector<std::string> Problems;
  const Reference Clean = CleanRun(Problems);
  for (const std::string& Problem : Problems) ADD_FAILURE() << "clean run: " << Problem;
  ASSERT_TRUE(Problems.empty());

  UndoReference Undo;
  Undo.Before = Clean.Before;
  // The end-of-file mark that the run's appending took away does not come back: nothing the run
  // left says it was there. The requests do.
  Undo.Before["areafix.req"] = kOldRequestText;
  {
    TempDir Dir;
    const System At = MakeSystem(Dir.Path);
    ASSERT_EQ(RunOnce(At, FaultMode::None, 0, Clean.Passthrough).ExitCode, 0);
    Undo.RunDone = TakeSnapshot(At.Root);
    const RunResult Undone = RunOnce(At, FaultMode::None, 0, Clean.Passthrough, Script::Undo);
    ASSERT_EQ(Undone.ExitCode, 0) << Undone.Screen;
    const Snapshot After = TakeSnapshot(At.Root);
    std::string Differing;
    for (const auto& [Name, Bytes] : Undo.Before)
      if (!IsBackupName(Name) && !MayAppear(At, Name) && (!After.count(Name) || After.at(Name) != Bytes))
        Differing += " " + Name;
    ASSERT_TRUE(Differing.empty()) << "the undo did not give the files of before:" << Differing << "\n"
                                   << Undone.Screen;
    for (const auto& [Name, Bytes] : After) EXPECT_FALSE(IsBackupName(Name)) << Name << " left by the undo";
    Undo.Operations = Undone.Seen;
  }
  ASSERT_GT(Undo.Operations, 0);

  const auto Findings =
      RunEveryPoint(Mode, Undo.Operations + 1, [&](long N) { return UndoFaultRun(Clean, Undo, Mode, N); });
  std::cout << "[ faults ] undo, " << ModeName(Mode) << ": " << Undo.Operations << " injection points, "
            << CountRestores(Findings) << " of them put back from the journal by the next start" << std::endl;
  ReportPowerLoss(Mode, Findings);
  ::testing::Test::RecordProperty("injection_points", static_cast<int>(Undo.Operations));
}

// The sweep as one matrix: each phase that changes files (the update, the restore of an update cut
// short, the undo of a finished run) under each fault, one test a cell, so that a missing cell
// shows. The copy to another disk between a power failure and the next start is swept for the
// update, whose journal the copied start restores.
enum class Phase { Update, Restore, Undo };

const char* PhaseName(Phase What) {
  switch (What) {
    case Phase::Update: return "Update";
    case Phase::Restore: return "Restore";
    case Phase::Undo: return "Undo";
  }
  return "?";
}

// A mode's name in a test's name.
const char* ModeTestName(FaultMode Mode) {
  switch (Mode) {
    case FaultMode::None: return "None";
    case FaultMode::DiskFull: return "DiskFull";
    case FaultMode::IoError: return "IoError";
    case FaultMode::Kill: return "Killed";
    case FaultMode::PowerNamesLost: return "PowerLossLosingNames";
    case FaultMode::PowerNamesKept: return "PowerLossKeepingNames";
    case FaultMode::PowerTorn: return "PowerLossWithATornSector";
  }
  return "?";
}

// What gtest shows of a cell: its words, not its bytes.
void PrintTo(Phase What, std::ostream* Out) { *Out << PhaseName(What); }
void PrintTo(FaultMode Mode, std::ostream* Out) { *Out << ModeName(Mode); }

struct AtEveryOperation : testing::TestWithParam<std::tuple<Phase, FaultMode>> {};

TEST_P(AtEveryOperation, EndsSoundly) {
  const auto [What, Mode] = GetParam();
  switch (What) {
    case Phase::Update: InjectEverywhere(Mode); break;
    case Phase::Restore: InjectIntoRestore(Mode); break;
    case Phase::Undo: InjectIntoUndo(Mode); break;
  }
}

INSTANTIATE_TEST_SUITE_P(FaultInjection, AtEveryOperation,
                         testing::Combine(testing::Values(Phase::Update, Phase::Restore, Phase::Undo),
                                          testing::Values(FaultMode::DiskFull, FaultMode::IoError, FaultMode::Kill,
                                                          FaultMode::PowerNamesLost, FaultMode::PowerNamesKept,
                                                          FaultMode::PowerTorn)),
                         [](const testing::TestParamInfo<AtEveryOperation::ParamType>& Info) {
                           return std::string(PhaseName(std::get<0>(Info.param))) +
                                  ModeTestName(std::get<1>(Info.param));
                         });

TEST(FaultInjection, PowerLossThenCopiedKeepingTimesAtEveryOperation) {
  InjectEverywhere(FaultMode::PowerNamesLost, Copied::KeepingTimes);
}

TEST(FaultInjection, PowerLossThenCopiedWithNewTimesAtEveryOperation) {
  InjectEverywhere(FaultMode::PowerNamesLost, Copied::WithNewTimes);
}

}  // namespace
