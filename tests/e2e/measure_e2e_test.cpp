// Figures of what the terminal receives, and the update phase's time on a large user file next
// to a plain copy of it. Printed, not judged, except for the two bounds the program keeps: a
// highlight move costs at most 256 bytes, the whole update phase at most 64 KiB of output.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iomanip>
#include <iostream>
#include <string>
#include <utility>
#include <vector>

#include "e2e/program_fixture.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Figure {
  std::string What;
  std::string Value;
};

void PrintTable(const std::vector<Figure>& Figures) {
  std::cout << "\n  " << std::left << std::setw(58) << "measured"
            << "value\n";
  for (const Figure& Each : Figures) {
    std::cout << "  " << std::left << std::setw(58) << Each.What << Each.Value << "\n";
    testing::Test::RecordProperty(Each.What, Each.Value);
  }
  std::cout << std::endl;
}

std::string BytesText(std::size_t Count) { return std::to_string(Count) + " bytes"; }

double MillisecondsSince(Clock::time_point Start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - Start).count();
}

std::string MsText(double Ms) {
  char Text[32];
  std::snprintf(Text, sizeof Text, "%.0f ms", Ms);
  return Text;
}

TEST(Measure, TerminalBytesOfScreensWindowsAndHighlightMoves) {
  ProgramSite Site;
  InstallProgram(Site);
  BuildBbs(Site, DemoBbsOptions(Site.Dir.Path));
  std::vector<Figure> Figures;

  // The first run: the main screen and the configuration prompt, then the swap of that window
  // for the echo list prompt (one window removed, one opened in its place).
  TerminalSession Session;
  std::string Error;
  ASSERT_TRUE(StartProgram(Session, Site, Error)) << Error;
  ASSERT_TRUE(WaitForConfigurationPrompt(Session)) << ScreenText(Session);
  Figures.push_back({"first full screen (main screen + prompt window)", BytesText(Session.BytesReceived)});
  // Directories without a drive letter: no question about a drive's host directory comes between.
  // They are the demo's own, from the current directory, as the answers are checked.
  TypeKeys(Session, "c/WC");
  TypeKeys(Session, kEnter);
  ASSERT_TRUE(WaitForText(Session, "Mailer Path : ", 13, 17, kScreenTimeoutMs));
  WaitForQuiet(Session);
  TypeKeys(Session, "c/MAILER");
  ASSERT_TRUE(WaitForText(Session, "c/MAILER", 13, 31, kScreenTimeoutMs)) << ScreenText(Session);
  WaitForQuiet(Session);
  std::size_t Mark = Session.BytesReceived;
  TypeKeys(Session, kEnter);
  ASSERT_TRUE(WaitForFileNamePrompt(Session)) << ScreenText(Session);
  Figures.push_back({"prompt window removed + next one opened", BytesText(Session.BytesReceived - Mark)});
  PressEscape(Session);
  ASSERT_TRUE(WaitForExit(Session, kScreenTimeoutMs));

  // The written file lacks the drive map line that the demo's DOS paths need.
  WriteConfiguration(Site, ConfigurationFor(Site.Paths));
  ASSERT_TRUE(StartProgram(Session, Site, Error)) << Error;
  ASSERT_TRUE(WaitForFileNamePrompt(Session)) << ScreenText(Session);
  TypeKeys(Session, "DEMO.NA");
  TypeKeys(Session, kEnter);
  ASSERT_TRUE(WaitForPickList(Session)) << ScreenText(Session);

  Mark = Session.BytesReceived;
  TypeKeys(Session, kRight);
  ASSERT_TRUE(WaitForHighlightAt(Session, 40, 4)) << ScreenText(Session);
  const std::size_t RightMove = Session.BytesReceived - Mark;
  Mark = Session.BytesReceived;
  TypeKeys(Session, kDown);
  ASSERT_TRUE(WaitForHighlightAt(Session, 40, 5)) << ScreenText(Session);
  const std::size_t DownMove = Session.BytesReceived - Mark;
  Figures.push_back({"highlight move Right in the pick list", BytesText(RightMove)});
  Figures.push_back({"highlight move Down in the pick list", BytesText(DownMove)});
  EXPECT_LE(RightMove, 256u);
  EXPECT_LE(DownMove, 256u);

  // A SPACE, so that ESC asks: the exit request opened over the main screen, then removed and
  // the list drawn again.
  TypeKeys(Session, kSpace);
  ASSERT_TRUE(WaitForHighlightAt(Session, 5, 6)) << ScreenText(Session);
  Mark = Session.BytesReceived;
  PressEscape(Session);
  ASSERT_TRUE(WaitForText(Session, "    Abort program (Y/N) [N] ", 13, 24, kScreenTimeoutMs)) << ScreenText(Session);
  WaitForQuiet(Session);
  Figures.push_back({"exit request opened (pick list removed)", BytesText(Session.BytesReceived - Mark)});
  Mark = Session.BytesReceived;
  TypeKeys(Session, "N");
  ASSERT_TRUE(WaitForHighlightAt(Session, 5, 6)) << ScreenText(Session);
  Figures.push_back({"exit request removed (pick list drawn again)", BytesText(Session.BytesReceived - Mark)});
  PrintTable(Figures);

  PressEscape(Session);
  ASSERT_TRUE(WaitForText(Session, "    Abort program (Y/N) [N] ", 13, 24, kScreenTimeoutMs));
  TypeKeys(Session, "Y");
  ExpectClearedScreenAndExitZero(Session);
}

struct UpdateFigures {
  std::size_t UserBytes = 0;
  std::size_t TerminalBytes = 0;  // from F10 to the end
  double UpdateMs = 0;            // from the uplink's Enter to the end
  double CopyMs = 0;              // cp of the same user file
};

// A run that tags three echos (the passthrough one first) on a system of Users users.
void MeasureUpdate(std::uint32_t Users, UpdateFigures& Figures) {
  ProgramSite Site;
  FixtureOptions Options = SmallBbsOptions(Site.Dir.Path);
  Options.Users = Users;
  MakeConfiguredSite(Site, Options);
  Figures.UserBytes = Site.System.Users.size();

  TerminalSession Session;
  std::string Error;
  ASSERT_TRUE(StartProgram(Session, Site, Error)) << Error;
  ASSERT_TRUE(WaitForFileNamePrompt(Session)) << ScreenText(Session);
  TypeKeys(Session, Options.EchoListName);
  TypeKeys(Session, kEnter);
  ASSERT_TRUE(WaitForPickList(Session)) << ScreenText(Session);
  for (const auto& [Column, Row] : {std::pair{40, 4}, std::pair{5, 5}, std::pair{40, 5}}) {
    TypeKeys(Session, kSpace);
    ASSERT_TRUE(WaitForHighlightAt(Session, Column, Row)) << ScreenText(Session);
  }

  const std::size_t Mark = Session.BytesReceived;
  TypeKeys(Session, kF10);
  ASSERT_TRUE(WaitForUplinkPrompt(Session)) << ScreenText(Session);
  TypeKeys(Session, "1:100/200");
  const Clock::time_point Start = Clock::now();
  TypeKeys(Session, kEnter);
  ASSERT_TRUE(WaitForExit(Session, 300000)) << ScreenText(Session);
  Figures.UpdateMs = MillisecondsSince(Start);
  Figures.TerminalBytes = Session.BytesReceived - Mark;
  EXPECT_EQ(Session.ExitCode, 0);
  // The phase did its work: every record 12 bytes longer.
  EXPECT_EQ(ReadFileBytes(Site.Paths.Users).size(), (Users + 1u) * (FixtureUserRecordSize(40) + 12));

  const std::string Command = "cp '" + Site.Paths.UserDir + "allusers.acf' '" + Site.Dir.File("copy-of-users") + "'";
  const Clock::time_point CopyStart = Clock::now();
  ASSERT_EQ(std::system(Command.c_str()), 0);
  Figures.CopyMs = MillisecondsSince(CopyStart);
}

TEST(Measure, UpdatePhaseOnFiftyThousandUsers) {
  // Three users show the phase's fixed part: its windows and their opening effects.
  UpdateFigures Small, Large;
  MeasureUpdate(3, Small);
  MeasureUpdate(50000, Large);
  PrintTable({
      {"update phase, 3 users: terminal bytes (F10 to exit)", BytesText(Small.TerminalBytes)},
      {"update phase, 3 users: wall time (uplink Enter to exit)", MsText(Small.UpdateMs)},
      {"user file of 50,000 users + header", BytesText(Large.UserBytes)},
      {"update phase, 50,000 users: terminal bytes", BytesText(Large.TerminalBytes)},
      {"update phase, 50,000 users: wall time", MsText(Large.UpdateMs)},
      {"cp of the same user file", MsText(Large.CopyMs)},
  });
  EXPECT_LE(Large.TerminalBytes, 64u * 1024u);
}

}  // namespace
