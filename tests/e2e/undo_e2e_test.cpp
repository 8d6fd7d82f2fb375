// quorvel --undo on the real program in a terminal: a run, then its undo, gives the files of
// before byte for byte; what the BBS wrote in between survives it; and each refusal changes
// nothing and ends with its exit code.
#include <fcntl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "e2e/program_fixture.h"
#include "messages/program_end.h"
#include "support/holder_process.h"

namespace {

constexpr std::size_t kOldRecord = 870 + 4 * 40;  // the user record of the small system's 40
constexpr std::size_t kRunRecord = kOldRecord + 4 * 3;

// A run that tags the first three echos offered (the first is the passthrough LINUX): conferences
// 40 to 42, two of them requested from the uplink.
void RunThreeEchos(ProgramSite& Site) {
  TerminalSession Session;
  std::string Error;
  ASSERT_TRUE(StartProgram(Session, Site, Error)) << Error;
  TypeToUplinkPrompt(Session, Site.Options.EchoListName, 3);
  TypeKeys(Session, "1:100/200");
  TypeKeys(Session, kEnter);
  ExpectReportAndExitZero(Session, kUpdateReportEnd);
}

bool StartUndo(TerminalSession& Session, const ProgramSite& Site, std::string& Error) {
  SessionOptions Options;
  Options.Program = Site.Program;
  Options.Arguments = {"--undo"};
  Options.WorkingDirectory = Site.Dir.Path;
  Options.Environment = {"TERM=xterm-256color", "LANG=C.UTF-8"};
  return StartSession(Session, Options, Error);
}

// The undo from start to its end; the window's text is kept for the caller.
void Undo(const ProgramSite& Site, int ExitCode, std::string& Shown) {
  TerminalSession Session;
  std::string Error;
  ASSERT_TRUE(StartUndo(Session, Site, Error)) << Error;
  // A refusal that the plan itself makes comes before the question; the sysop says yes to it.
  const auto Holds = [](const std::string_view Text) {
    return [Text](const TerminalSession& On) { return ScreenText(On).find(Text) != std::string::npos; };
  };
  ASSERT_TRUE(WaitUntil(
      Session, [&](const TerminalSession& On) { return Holds("away again?")(On) || Holds("Press any key")(On); },
      kScreenTimeoutMs))
      << ScreenText(Session);
  if (Holds("away again?")(Session)) TypeKeys(Session, "Y");
  ASSERT_TRUE(WaitForText(Session, "Press any key to continue..", 0, 0, kScreenTimeoutMs)) << ScreenText(Session);
  WaitForQuiet(Session);
  Shown = ScreenText(Session);
  TypeKeys(Session, "x");
  if (ExitCode == 0) {
    ExpectReportAndExitZero(Session, "The run's backups (*.ACF) are deleted");
    return;
  }
  // A refusal leaves its window standing.
  ASSERT_TRUE(WaitForExit(Session, 30000)) << ScreenText(Session);
  EXPECT_EQ(Session.ExitCode, ExitCode);
}

void SetBit(std::string& Bytes, std::size_t At, unsigned N, bool On) {
  const auto Mask = static_cast<char>(1u << (N % 8));
  Bytes.at(At + N / 8) = static_cast<char>(On ? Bytes[At + N / 8] | Mask : Bytes[At + N / 8] & ~Mask);
}

TEST(Undo, ARunAndItsUndoGiveTheFilesOfBefore) {
  ProgramSite Site;
  MakeConfiguredSite(Site, SmallBbsOptions(Site.Dir.Path));
  const FileSnapshot Before = SnapshotFiles(Site.Dir.Path);
  RunThreeEchos(Site);
  const std::string Request = ReadFileBytes(Site.Dir.File("areafix.req"));
  ASSERT_EQ(std::count(Request.begin(), Request.end(), '\n'), 2) << Request;

  std::string Shown;
  Undo(Site, 0, Shown);
  EXPECT_NE(Shown.find("Conferences 40 to 42 taken away."), std::string::npos) << Shown;
  EXPECT_NE(Shown.find("Their requests are gone from areafix.req."), std::string::npos) << Shown;
  // areafix.req was not there before the run, and the backups have gone with the run; the record
  // of requests keeps the run's request and that the undo took it back.
  FileSnapshot After = SnapshotFiles(Site.Dir.Path);
  ExpectRequestRecord(After,
                      {"+\t1:100/200\tareafix.req\tPROGRAMMING PASCAL", "-\t1:100/200\twithdrawn\tPROGRAMMING PASCAL"});
  ExpectSameFiles(Before, After);

  // Nothing left to undo: a second undo refuses, changing nothing.
  Undo(Site, kExitFilesRefused, Shown);
  EXPECT_NE(Shown.find("no backups (*.ACF) of a finished run"), std::string::npos) << Shown;
  FileSnapshot Refused = SnapshotFiles(Site.Dir.Path);
  EXPECT_EQ(Refused.erase("quorvel.err"), 1u) << "the refusal is in the error log";
  ExpectSameFiles(Before, WithoutRequestRecord(Refused));

  // And the next run works as on a system never run on.
  RunThreeEchos(Site);
  EXPECT_EQ(ReadFileBytes(Site.Dir.File("areafix.req")), Request);
}

// AREAS.BBS with each of the line ends the reader takes: the run numbers the passthrough LINUX and
// adds two echos; the undo numbers LINUX back to P, requests only the two, and gives the file back.
class UndoOverLineEnds : public testing::TestWithParam<const char*> {};

TEST_P(UndoOverLineEnds, GivesTheFilesOfBeforeAndUnlinksOnlyTheRequests) {
  ProgramSite Site;
  MakeConfiguredSite(Site, SmallBbsOptions(Site.Dir.Path));
  std::string Areas = ReadFileBytes(Site.Paths.Areas);
  std::string Ended;
  for (std::size_t At = 0; At < Areas.size(); ++At) {
    if (Areas.compare(At, 2, "\r\n") == 0) {
      Ended += GetParam();
      ++At;
    } else {
      Ended += Areas[At];
    }
  }
  WriteFileBytes(Site.Paths.Areas, Ended);
  WriteFileBytes(Site.Dir.File("areafix.req"), "OLD_ECHO\r\n");
  const FileSnapshot Before = SnapshotFiles(Site.Dir.Path);
  RunThreeEchos(Site);
  // The request is sent: the undo can no longer cut it off and unlinks what the run requested.
  WriteFileBytes(Site.Dir.File("areafix.req"), "");

  std::string Shown;
  Undo(Site, 0, Shown);
  EXPECT_NE(Shown.find("Unlink requests (-TAG) are in areafix.req."), std::string::npos) << Shown;
  const std::string Unlinks = ReadFileBytes(Site.Dir.File("areafix.req"));
  EXPECT_EQ(std::count(Unlinks.begin(), Unlinks.end(), '-'), 2) << Unlinks;
  EXPECT_EQ(Unlinks.find("-LINUX"), std::string::npos) << "a passthrough was never requested: " << Unlinks;
  FileSnapshot After = SnapshotFiles(Site.Dir.Path);
  FileSnapshot Expected = Before;
  Expected["areafix.req"] = After["areafix.req"];
  ExpectSameFiles(Expected, WithoutRequestRecord(After));
}

INSTANTIATE_TEST_SUITE_P(Undo, UndoOverLineEnds, testing::Values("\r\n", "\r", "\n"),
                         [](const testing::TestParamInfo<const char*>& Info) {
                           return std::string(Info.param) == "\r\n" ? "CrLf"
                                  : std::string(Info.param) == "\r" ? "CrOnly"
                                                                    : "LfOnly";
                         });

TEST(Undo, WhatTheBbsWroteSinceTheRunSurvivesIt) {
  ProgramSite Site;
  MakeConfiguredSite(Site, SmallBbsOptions(Site.Dir.Path));
  const FixturePaths& Paths = Site.Paths;
  const std::string Users = ReadFileBytes(Paths.Users);
  const std::string ConfDesc = ReadFileBytes(Paths.ConfDesc);
  const std::string Request = "OLD_ECHO\r\n";
  WriteFileBytes(Site.Dir.File("areafix.req"), Request);
  ASSERT_EQ(Users.size() % kOldRecord, 0u);
  RunThreeEchos(Site);

  // A node writes user 1's record (its last-read pointers, in the bytes the run kept and in the
  // run's own), a new user comes with the new conferences' bits set, the sysop renames
  // conference 5, and the request is sent.
  std::string RunUsers = ReadFileBytes(Paths.Users);
  ASSERT_EQ(RunUsers.size(), Users.size() / kOldRecord * kRunRecord);
  RunUsers[kRunRecord + 300] ^= 0x5A;
  RunUsers[kRunRecord + kRunRecord - 1] ^= 0x11;  // a last-read pointer of conference 42
  std::string NewUser(kRunRecord, '\0');
  for (std::size_t I = 0; I < NewUser.size(); ++I) NewUser[I] = static_cast<char>(I * 7 + 3);
  for (unsigned N = 40; N < 43; ++N) {
    SetBit(NewUser, 552, N, true);
    SetBit(NewUser, 678, N, true);
  }
  RunUsers += NewUser;
  WriteFileBytes(Paths.Users, RunUsers);
  std::string RunConfDesc = ReadFileBytes(Paths.ConfDesc);
  RunConfDesc[5 * 600 + 1] = 'Z';
  WriteFileBytes(Paths.ConfDesc, RunConfDesc);
  WriteFileBytes(Site.Dir.File("areafix.req"), "");

  std::string Shown;
  Undo(Site, 0, Shown);
  EXPECT_NE(Shown.find("Unlink requests (-TAG) are in areafix.req."), std::string::npos) << Shown;

  std::string ExpectedUsers = Users;
  ExpectedUsers[kOldRecord + 300] ^= 0x5A;
  std::string Added = NewUser.substr(0, kOldRecord);
  for (unsigned N = 40; N < 43; ++N) {
    SetBit(Added, 552, N, false);
    SetBit(Added, 678, N, false);
  }
  ExpectedUsers += Added;
  EXPECT_EQ(ReadFileBytes(Paths.Users) == ExpectedUsers, true);
  std::string ExpectedConfDesc = ConfDesc;
  ExpectedConfDesc[5 * 600 + 1] = 'Z';
  EXPECT_EQ(ReadFileBytes(Paths.ConfDesc) == ExpectedConfDesc, true);
  const std::string Unlinks = ReadFileBytes(Site.Dir.File("areafix.req"));
  EXPECT_EQ(std::count(Unlinks.begin(), Unlinks.end(), '-'), 2) << Unlinks;
  EXPECT_EQ(Unlinks.find("-LINUX"), std::string::npos) << "a passthrough was never requested";
}

// Each refusal of the undo, made after a run of three echos; each changes no file. One test for
// each, so that ctest runs them side by side.
struct UndoRefusal {
  const char* Name;
  const char* What;
  int ExitCode;
  const char* Said;
  std::function<void(ProgramSite&)> Prepare;  // after the run
};

const UndoRefusal kUndoRefusals[] = {
    {"UpdateCutShort", "an update cut short: the restore at start puts it back", kExitFilesRefused,
     "an update did not finish: start without --undo",
     [](ProgramSite& Site) {
       WriteFileBytes(Site.Paths.WildcatDir + "quorvel.upd", "Quorvel update in progress\r\n");
     }},
    {"BackupGone", "a backup gone", kExitFilesRefused, "backup missing",
     [](ProgramSite& Site) { ASSERT_EQ(std::remove((Site.Paths.UserDir + "allusers.acf").c_str()), 0); }},
    {"ConferenceAddedSince", "a conference added after the run", kExitFilesRefused,
     "conference 43 has no line in AREAS.BBS",
     [](ProgramSite& Site) {
       std::string Makewild = ReadFileBytes(Site.Paths.Makewild);
       Makewild[803] = 44;
       WriteFileBytes(Site.Paths.Makewild, Makewild);
       std::string ConfDesc = ReadFileBytes(Site.Paths.ConfDesc);
       std::string Record = ConfDesc.substr(ConfDesc.size() - 600);
       Record[590] = 43;
       WriteFileBytes(Site.Paths.ConfDesc, ConfDesc + Record);
     }},
    {"RecordMoved", "the run's record not where it put it", kExitFilesRefused,
     "record 41 is not the last run's conference 41",
     [](ProgramSite& Site) {
       std::string ConfDesc = ReadFileBytes(Site.Paths.ConfDesc);
       ConfDesc[41 * 600 + 590] = 7;
       WriteFileBytes(Site.Paths.ConfDesc, ConfDesc);
     }},
    {"OtherRecordLength", "the user file of another record length", kExitFilesRefused,
     "ALLUSERS.DAT does not hold whole records of 1042 bytes",
     [](ProgramSite& Site) { WriteFileBytes(Site.Paths.Users, ReadFileBytes(Site.Paths.Users) + "x"); }},
    {"NoRunSinceTheBackups", "no run since the backups were made", kExitFilesRefused,
     "MAKEWILD.DAT counts 40 conferences, its backup 40",
     [](ProgramSite& Site) {
       WriteFileBytes(Site.Paths.Makewild, ReadFileBytes(Site.Paths.WildcatDir + "makewild.acf"));
     }},
};

// What gtest shows of a case: its words, not its bytes.
void PrintTo(const UndoRefusal& Each, std::ostream* Out) { *Out << Each.What; }

struct EachRefusal : testing::TestWithParam<UndoRefusal> {};

TEST_P(EachRefusal, ChangesNothing) {
  const UndoRefusal& Each = GetParam();
  SCOPED_TRACE(Each.What);
  ProgramSite Site;
  MakeConfiguredSite(Site, SmallBbsOptions(Site.Dir.Path));
  RunThreeEchos(Site);
  Each.Prepare(Site);
  if (HasFatalFailure()) return;
  const FileSnapshot Prepared = SnapshotFiles(Site.Dir.Path);
  std::string Shown;
  Undo(Site, Each.ExitCode, Shown);
  EXPECT_NE(Shown.find(Each.Said), std::string::npos) << Shown;
  FileSnapshot After = SnapshotFiles(Site.Dir.Path);
  After.erase("quorvel.err");
  ExpectSameFiles(Prepared, After);
}

INSTANTIATE_TEST_SUITE_P(Undo, EachRefusal, testing::ValuesIn(kUndoRefusals),
                         [](const testing::TestParamInfo<UndoRefusal>& Info) { return std::string(Info.param.Name); });

TEST(Undo, AFileHeldByANodeRefusesWithTheOtherProgramsCode) {
  ProgramSite Site;
  MakeConfiguredSite(Site, SmallBbsOptions(Site.Dir.Path));
  RunThreeEchos(Site);
  const FileSnapshot Prepared = SnapshotFiles(Site.Dir.Path);
  HolderProcess Node;
  std::string Error;
  ASSERT_TRUE(StartHolder(Node, Site.Paths.Users, O_RDWR, HolderLock::Fcntl, Error)) << Error;
  TerminalSession Session;
  ASSERT_TRUE(StartUndo(Session, Site, Error)) << Error;
  ASSERT_TRUE(WaitForText(Session, "Take conferences 40 to 42 away again? [N]", 0, 0, kScreenTimeoutMs))
      << ScreenText(Session);
  TypeKeys(Session, "Y");
  ASSERT_TRUE(WaitForText(Session, "Press R to check again, ESC to quit", 0, 0, kScreenTimeoutMs))
      << ScreenText(Session);
  EXPECT_NE(ScreenText(Session).find("ALLUSERS.DAT is in use by another program"), std::string::npos)
      << ScreenText(Session);
  WaitForQuiet(Session);
  PressEscape(Session);
  ExpectClearedScreenAndExit(Session, kExitOtherProgram);
  StopHolder(Node);
  ExpectSameFiles(Prepared, SnapshotFiles(Site.Dir.Path));
}

}  // namespace
