// A run-time error end in the real terminal: the screen it leaves, the report on a line of its own
// below it, the exit code and the terminal's normal mode.
#include <gtest/gtest.h>
#include <unistd.h>

#include "e2e/program_fixture.h"

namespace {

TEST(FatalEnd, AMissingUserFileEndsWithTheRunTimeErrorBelowTheScreen) {
  ProgramSite Site;
  MakeConfiguredSite(Site, SmallBbsOptions(Site.Dir.Path));
  ASSERT_EQ(unlink(Site.Paths.Users.c_str()), 0);
  const FileSnapshot Before = SnapshotFiles(Site.Dir.Path);

  TerminalSession Session;
  std::string Error;
  ASSERT_TRUE(StartProgram(Session, Site, Error)) << Error;
  ASSERT_TRUE(WaitForFileNamePrompt(Session)) << ScreenText(Session);
  TypeKeys(Session, "ECHOS.NA");
  TypeKeys(Session, kEnter);
  ASSERT_TRUE(WaitForExit(Session, kScreenTimeoutMs)) << ScreenText(Session);
  EXPECT_EQ(Session.ExitCode, 2);  // file not found

  // The report starts in column 1 of a row of its own; the main screen stands above it.
  int ReportRow = 0;
  for (int Row = 1; Row <= 25; ++Row)
    if (ScreenRowText(Session, Row).rfind("Runtime error 2 at ", 0) == 0) ReportRow = Row;
  ASSERT_GT(ReportRow, 1) << ScreenText(Session);
  EXPECT_NE(ScreenRowText(Session, ReportRow - 1).find("SPACE-Tag  F10-Process     ESC-QUIT"), std::string::npos)
      << ScreenText(Session);
  termios Modes{};
  ASSERT_TRUE(TerminalModes(Session, Modes));
  EXPECT_TRUE(Modes.c_lflag & ICANON);
  EXPECT_TRUE(Modes.c_lflag & ECHO);
  ExpectSameFiles(Before, SnapshotFiles(Site.Dir.Path));
}

}  // namespace
