// The exit code of each kind of ending, from the real program in a terminal: a finished run and
// the sysop's own choices 0, the error window 65, another program in the way 75, the files as
// they stand 73, a run-time error its DOS number.
#include <gtest/gtest.h>
#include <unistd.h>

#include <functional>
#include <ostream>
#include <string>

#include "e2e/program_fixture.h"
#include "messages/program_end.h"

namespace {

// The keys of a run up to the uplink prompt: the echo list, the first echo tagged, F10.
bool TagFirstEcho(TerminalSession& Session, const std::string& EchoList) {
  if (!WaitForFileNamePrompt(Session)) return false;
  TypeKeys(Session, EchoList);
  TypeKeys(Session, kEnter);
  if (!WaitForPickList(Session)) return false;
  TypeKeys(Session, kSpace);
  WaitForQuiet(Session);
  TypeKeys(Session, kF10);
  return WaitForUplinkPrompt(Session);
}

bool TagFirstEchoAndProcess(TerminalSession& Session, const std::string& EchoList) {
  if (!TagFirstEcho(Session, EchoList)) return false;
  TypeKeys(Session, "1:234/1");
  TypeKeys(Session, kEnter);
  return true;
}

// Waits for a window's key line, then presses a key.
bool AnswerWindow(TerminalSession& Session, const std::string& KeyLine) {
  if (!WaitForText(Session, KeyLine, 0, 0, kScreenTimeoutMs)) return false;
  WaitForQuiet(Session);
  TypeKeys(Session, "x");
  return true;
}

// The tag of AREAS.BBS's first area line (after the file's first line, its origin line): an
// echo the system carries already.
std::string CarriedTag(const ProgramSite& Site) {
  const std::string Areas = ReadFileBytes(Site.Paths.Areas);
  for (std::size_t At = Areas.find('\n') + 1; At > 0 && At < Areas.size();) {
    const std::size_t End = Areas.find('\n', At);
    const std::string Line = Areas.substr(At, End == std::string::npos ? std::string::npos : End - At);
    At = End == std::string::npos ? Areas.size() : End + 1;
    if (Line.empty() || Line[0] == ';') continue;
    const std::size_t First = Line.find_first_of(" \t");
    if (First == std::string::npos) continue;
    const std::size_t Start = Line.find_first_not_of(" \t", First);
    const std::size_t Stop = Line.find_first_of(" \t\r", Start);
    if (Start != std::string::npos) return Line.substr(Start, Stop - Start);
  }
  return {};
}

// Each kind of ending, from a configured site: what is done to it first, and the sysop's keys up
// to the end. One test for each, so that ctest runs them side by side.
struct Ending {
  const char* Name;
  const char* What;
  int ExitCode;
  std::function<void(ProgramSite&)> Prepare;                  // after the site is configured
  std::function<bool(TerminalSession&, ProgramSite&)> Sysop;  // the keys, up to the end
};

const Ending kEndings[] = {
    {"FinishedUpdate", "a finished update", 0, nullptr,
     [](TerminalSession& S, ProgramSite&) { return TagFirstEchoAndProcess(S, "ECHOS.NA"); }},
    {"EscAtTheFileNamePrompt", "ESC at the file name prompt", 0, nullptr,
     [](TerminalSession& S, ProgramSite&) {
       if (!WaitForFileNamePrompt(S)) return false;
       PressEscape(S);
       return true;
     }},
    {"EscAtTheUplinkPrompt", "ESC at the uplink prompt", 0, nullptr,
     [](TerminalSession& S, ProgramSite&) {
       if (!TagFirstEcho(S, "ECHOS.NA")) return false;
       PressEscape(S);
       return true;
     }},
    {"NAtTheBackupsQuestion", "N at the backups question", 0,
     [](ProgramSite& Site) { WriteFileBytes(Site.Paths.WildcatDir + "makewild.acf", "old backup"); },
     [](TerminalSession& S, ProgramSite&) {
       if (!WaitForFileNamePrompt(S)) return false;
       TypeKeys(S, "ECHOS.NA");
       TypeKeys(S, kEnter);
       if (!WaitForBackupsQuestion(S)) return false;
       TypeKeys(S, "N");
       return true;
     }},
    {"NothingToConfigure", "nothing to configure", 0,
     [](ProgramSite& Site) { WriteFileBytes(Site.Dir.File("CARRIED.NA"), CarriedTag(Site) + " Carried already\r\n"); },
     [](TerminalSession& S, ProgramSite&) {
       if (!WaitForFileNamePrompt(S)) return false;
       TypeKeys(S, "CARRIED.NA");
       TypeKeys(S, kEnter);
       return AnswerWindow(S, "Press any key to continue..");
     }},
    {"ErrorWindow", "the error window: an echo list that is not there", kExitErrorWindow, nullptr,
     [](TerminalSession& S, ProgramSite&) {
       if (!WaitForFileNamePrompt(S)) return false;
       TypeKeys(S, "NOSUCH.NA");
       TypeKeys(S, kEnter);
       return AnswerWindow(S, "Press any key to continue..");
     }},
    {"TheFilesThemselves", "the files themselves: CONFDESC.DAT with a second name", kExitFilesRefused,
     [](ProgramSite& Site) { ASSERT_EQ(link(Site.Paths.ConfDesc.c_str(), Site.Dir.File("second-name").c_str()), 0); },
     [](TerminalSession& S, ProgramSite&) {
       return TagFirstEchoAndProcess(S, "ECHOS.NA") && AnswerWindow(S, "Press any key to continue..");
     }},
    {"RunTimeError", "a run-time error: the user file gone", 2,
     [](ProgramSite& Site) { ASSERT_EQ(unlink(Site.Paths.Users.c_str()), 0); },
     [](TerminalSession& S, ProgramSite&) {
       if (!WaitForFileNamePrompt(S)) return false;
       TypeKeys(S, "ECHOS.NA");
       TypeKeys(S, kEnter);
       return true;
     }},
};

// What gtest shows of a case: its words, not its bytes.
void PrintTo(const Ending& Each, std::ostream* Out) { *Out << Each.What; }

struct EachKindOfEnding : testing::TestWithParam<Ending> {};

TEST_P(EachKindOfEnding, HasItsCode) {
  const Ending& Each = GetParam();
  SCOPED_TRACE(Each.What);
  ProgramSite Site;
  MakeConfiguredSite(Site, SmallBbsOptions(Site.Dir.Path));
  if (Each.Prepare) Each.Prepare(Site);
  if (HasFatalFailure()) return;
  TerminalSession Session;
  std::string Error;
  ASSERT_TRUE(StartProgram(Session, Site, Error)) << Error;
  ASSERT_TRUE(Each.Sysop(Session, Site)) << ScreenText(Session);
  ASSERT_TRUE(WaitForExit(Session, 30000)) << ScreenText(Session);
  EXPECT_EQ(Session.ExitCode, Each.ExitCode) << ScreenText(Session);
}

INSTANTIATE_TEST_SUITE_P(ExitCodes, EachKindOfEnding, testing::ValuesIn(kEndings),
                         [](const testing::TestParamInfo<Ending>& Info) { return std::string(Info.param.Name); });

// Another program: a second run of Quorvel started while a first one stands at its first prompt.
TEST(ExitCodes, ASecondRunMeanwhileHasTheOtherProgramsCode) {
  ProgramSite Site;
  MakeConfiguredSite(Site, SmallBbsOptions(Site.Dir.Path));
  TerminalSession First, Session;
  std::string Error;
  ASSERT_TRUE(StartProgram(First, Site, Error)) << Error;
  ASSERT_TRUE(WaitForFileNamePrompt(First)) << ScreenText(First);
  ASSERT_TRUE(StartProgram(Session, Site, Error)) << Error;
  ASSERT_TRUE(WaitForText(Session, "Another run of Quorvel is using this system!", 0, 0, kScreenTimeoutMs))
      << ScreenText(Session);
  ASSERT_TRUE(AnswerWindow(Session, "Press any key to continue..")) << ScreenText(Session);
  ASSERT_TRUE(WaitForExit(Session, kScreenTimeoutMs)) << ScreenText(Session);
  EXPECT_EQ(Session.ExitCode, kExitOtherProgram);
  PressEscape(First);
  ASSERT_TRUE(WaitForExit(First, kScreenTimeoutMs)) << ScreenText(First);
  EXPECT_EQ(First.ExitCode, 0);
}

}  // namespace
