// A file that cannot be opened, end to end: the error window, the cleared screen with its one
// line, exit code 0, and the dated line added to the error file.
#include <gtest/gtest.h>

#include <ctime>
#include <string>

#include "e2e/program_fixture.h"

namespace {

// Today as the error file writes it: month and day without leading zeros, the whole year.
std::string DatePrefix() {
  const std::time_t Now = std::time(nullptr);
  std::tm Local{};
  localtime_r(&Now, &Local);
  return std::to_string(Local.tm_mon + 1) + "-" + std::to_string(Local.tm_mday) + "-" +
         std::to_string(Local.tm_year + 1900) + "  ";
}

TEST(ErrorLog, MissingEchoListIsLoggedShownAndEndsTheRunWithExitZero) {
  ProgramSite Site;
  MakeConfiguredSite(Site, DemoBbsOptions(Site.Dir.Path));
  // An error file of an earlier run, in another case: the new line goes at its end.
  const std::string Earlier = "1-5-2020  Error opening: OLD.NA\r\n";
  WriteFileBytes(Site.Dir.File("QUORVEL.ERR"), Earlier);
  const FileSnapshot Before = SnapshotFiles(Site.Dir.Path);

  TerminalSession Session;
  std::string Error;
  ASSERT_TRUE(StartProgram(Session, Site, Error)) << Error;
  ASSERT_TRUE(WaitForFileNamePrompt(Session)) << ScreenText(Session);
  const std::string DayBefore = DatePrefix();
  TypeKeys(Session, "NOSUCH.NA");
  TypeKeys(Session, kEnter);
  ASSERT_TRUE(WaitForText(Session, " Error! ", 9, 36, kScreenTimeoutMs) &&
              WaitForText(Session, "Press any key to continue..", 13, 27, kScreenTimeoutMs))
      << ScreenText(Session);
  WaitForQuiet(Session);
  ExpectCells(Session, 36, 9, " Error! ", kAnsiBrightWhite, kAnsiRed);
  ExpectCell(Session, 11, 9, U'\u2552', kAnsiYellow, kAnsiRed);
  ExpectCells(Session, 28, 11, "Error opening: NOSUCH.NA", kAnsiBrightWhite, kAnsiRed);
  ExpectCells(Session, 27, 13, "Press any key to continue..", kAnsiBrightWhite, kAnsiRed);
  EXPECT_FALSE(Session.Exited);

  TypeKeys(Session, "x");
  ASSERT_TRUE(WaitForExit(Session, kScreenTimeoutMs)) << ScreenText(Session);
  const std::string DayAfter = DatePrefix();
  EXPECT_EQ(Session.ExitCode, 0);
  EXPECT_EQ(ScreenRowText(Session, 2), "See QUORVEL.ERR for error message!" + std::string(46, ' '))
      << ScreenText(Session);
  EXPECT_EQ(CellAt(Session, 1, 2).Background, kDefaultColour);
  for (int Row = 1; Row <= 25; ++Row) {
    if (Row != 2) {
      EXPECT_TRUE(RowIsCleared(Session, Row)) << "row " << Row << ":\n" << ScreenText(Session);
    }
  }

  const FileSnapshot After = SnapshotFiles(Site.Dir.Path);
  const std::string Logged = After.count("quorvel.err") ? After.at("quorvel.err") : "";
  const std::string Line = "Error opening: NOSUCH.NA\r\n";
  EXPECT_TRUE(Logged == Earlier + DayBefore + Line || Logged == Earlier + DayAfter + Line) << Logged;
  FileSnapshot Expected = Before;
  Expected["quorvel.err"] = Logged;
  ExpectSameFiles(Expected, After);
}

}  // namespace
