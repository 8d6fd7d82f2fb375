// A file that cannot be opened, end to end: the error window, the cleared screen with its one
// line, the error window's exit code, and the dated line added to the error file.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <ctime>
#include <string>

#include "e2e/program_fixture.h"
#include "messages/program_end.h"

namespace {

// Today as the error file writes it: month and day without leading zeros, the whole year.
std::string DatePrefix() {
  const std::time_t Now = std::time(nullptr);
  std::tm Local{};
  localtime_r(&Now, &Local);
  return std::to_string(Local.tm_mon + 1) + "-" + std::to_string(Local.tm_mday) + "-" +
         std::to_string(Local.tm_year + 1900) + "  ";
}

TEST(ErrorLog, MissingEchoListIsLoggedShownAndEndsTheRunWithTheErrorWindowsCode) {
  ProgramSite Site;
  MakeConfiguredSite(Site, DemoBbsOptions(Site.Dir.Path));
  // An error file of an earlier run, in another spelling: the new line goes at its end.
  const std::string Earlier = "1-5-2020  Error opening: OLD.NA\r\n";
  WriteFileBytes(Site.Dir.File("quorvel.err"), Earlier);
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
  EXPECT_EQ(Session.ExitCode, kExitErrorWindow);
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

// A FIFO where AREAS.BBS should be: never opened to be read (the read would wait for a writer
// for ever, deaf to every key), but named in the error window like any file that cannot be opened.
TEST(ErrorLog, AFifoInPlaceOfTheAreaFileIsLoggedNotWaitedOn) {
  ProgramSite Site;
  const FixtureOptions Options = DemoBbsOptions(Site.Dir.Path);
  MakeConfiguredSite(Site, Options);
  ASSERT_EQ(unlink(Site.Paths.Areas.c_str()), 0);
  ASSERT_EQ(mkfifo(Site.Paths.Areas.c_str(), 0666), 0);
  const FileSnapshot Before = SnapshotFiles(Site.Dir.Path);

  TerminalSession Session;
  std::string Error;
  ASSERT_TRUE(StartProgram(Session, Site, Error)) << Error;
  ASSERT_TRUE(WaitForFileNamePrompt(Session)) << ScreenText(Session);
  TypeKeys(Session, Options.EchoListName);
  TypeKeys(Session, kEnter);
  const std::string Message = "Error opening: C:\\MAILER\\AREAS,BBS";
  ASSERT_TRUE(WaitForText(Session, Message, 11, 0, kScreenTimeoutMs) &&
              WaitForText(Session, "Press any key to continue..", 13, 27, kScreenTimeoutMs))
      << ScreenText(Session);
  ExpectCells(Session, 36, 9, " Error! ", kAnsiBrightWhite, kAnsiRed);
  TypeKeys(Session, "x");
  ASSERT_TRUE(WaitForExit(Session, kScreenTimeoutMs)) << ScreenText(Session);
  EXPECT_EQ(Session.ExitCode, kExitErrorWindow);
  const FileSnapshot After = SnapshotFiles(Site.Dir.Path);
  ASSERT_EQ(After.count("quorvel.err"), 1u);
  // The error file keeps the window's message; the line the mailer directory came from is told
  // once the screen is handed back.
  EXPECT_NE(After.at("quorvel.err").find("  " + Message + "\r\n"), std::string::npos) << After.at("quorvel.err");
  EXPECT_NE(ScreenText(Session).find("C:\\MAILER\\ is the mailer directory, line 2 of"), std::string::npos)
      << ScreenText(Session);
  FileSnapshot Expected = Before;
  Expected["quorvel.err"] = After.at("quorvel.err");
  ExpectSameFiles(Expected, After);
  // Made anew as a DOS disk stores the name, which is also how the message on the screen calls it.
  EXPECT_EQ(access(Site.Dir.File("QUORVEL.ERR").c_str(), F_OK), 0);
  EXPECT_NE(access(Site.Dir.File("QUORVEL.err").c_str(), F_OK), 0);
  struct stat Status;
  ASSERT_EQ(lstat(Site.Paths.Areas.c_str(), &Status), 0);
  EXPECT_TRUE(S_ISFIFO(Status.st_mode));
}

}  // namespace
