// The first run on a new installation: the configuration prompts, the file they write, and the
// next run that reads it.
#include <gtest/gtest.h>

#include <string>

#include "e2e/program_fixture.h"

namespace {

TEST(Configuration, FirstRunWritesTheTrimmedPathsAndTheNextRunAsksOnlyForTheEchoList) {
  ProgramSite Site;
  InstallProgram(Site);
  BuildBbs(Site, SmallBbsOptions(Site.Dir.Path));
  ASSERT_FALSE(HostFileExists(Site.ConfigFile));

  TerminalSession Session;
  std::string Error;
  ASSERT_TRUE(StartProgram(Session, Site, Error)) << Error;
  ASSERT_TRUE(WaitForConfigurationPrompt(Session)) << ScreenText(Session);
  ExpectCells(Session, 30, 9, " Configuration Info ", kAnsiBrightWhite, kAnsiGreen);
  ExpectCells(Session, 17, 12, "WildCat Path: ", kAnsiBrightWhite, kAnsiBlue);
  ExpectCells(Session, 31, 12, std::string(31, ' '), kAnsiBlack, kAnsiLightGrey);
  int Column = 0, Row = 0;
  CursorPosition(Session, Column, Row);
  EXPECT_EQ(Column, 31);
  EXPECT_EQ(Row, 12);

  // Relative to the BBS root, the program's working directory.
  TypeKeys(Session, "  WC  ");
  TypeKeys(Session, kEnter);
  ASSERT_TRUE(WaitForText(Session, "Mailer Path : ", 13, 17, kScreenTimeoutMs)) << ScreenText(Session);
  TypeKeys(Session, "   MAILER ");
  TypeKeys(Session, kEnter);
  ASSERT_TRUE(WaitForFileNamePrompt(Session)) << ScreenText(Session);
  EXPECT_EQ(ReadFileBytes(Site.ConfigFile), "WC\r\nMAILER\r\n");
  PressEscape(Session);
  ASSERT_TRUE(WaitForExit(Session, kScreenTimeoutMs)) << ScreenText(Session);
  EXPECT_EQ(Session.ExitCode, 0);

  // The second run goes straight to the echo list prompt, and the paths it read lead to the BBS.
  ASSERT_TRUE(StartProgram(Session, Site, Error)) << Error;
  ASSERT_TRUE(WaitForFileNamePrompt(Session)) << ScreenText(Session);
  EXPECT_EQ(ScreenText(Session).find("Configuration"), std::string::npos) << ScreenText(Session);
  TypeKeys(Session, "ECHOS.NA");
  TypeKeys(Session, kEnter);
  ASSERT_TRUE(WaitForPickList(Session)) << ScreenText(Session);
  const std::string FirstItem = " ( ) " + Site.System.OfferedEchos[0].Tag;
  EXPECT_EQ(CellsText(Session, 5, 4, static_cast<int>(FirstItem.size())), FirstItem) << ScreenText(Session);
  PressEscape(Session);
  ExpectClearedScreenAndExitZero(Session);
  EXPECT_EQ(ReadFileBytes(Site.ConfigFile), "WC\r\nMAILER\r\n");
}

// ESC at the first prompt goes on to the second; ESC there ends the run and writes nothing.
TEST(Configuration, EscapedMailerPathEndsTheRunWithoutAFile) {
  ProgramSite Site;
  InstallProgram(Site);
  BuildBbs(Site, SmallBbsOptions(Site.Dir.Path));

  TerminalSession Session;
  std::string Error;
  ASSERT_TRUE(StartProgram(Session, Site, Error)) << Error;
  ASSERT_TRUE(WaitForConfigurationPrompt(Session)) << ScreenText(Session);
  TypeKeys(Session, "WC");
  PressEscape(Session);
  ASSERT_TRUE(WaitForText(Session, "Mailer Path : ", 13, 17, kScreenTimeoutMs)) << ScreenText(Session);
  WaitForQuiet(Session);
  PressEscape(Session);
  ASSERT_TRUE(WaitForExit(Session, kScreenTimeoutMs)) << ScreenText(Session);
  EXPECT_EQ(Session.ExitCode, 0);
  EXPECT_FALSE(HostFileExists(Site.ConfigFile));
  EXPECT_EQ(CellsText(Session, 1, 1, 14), " Quorvel v1.00");
  ExpectCell(Session, 30, 12, U'\u2592', kAnsiBrightWhite, kAnsiBlue);
}

}  // namespace
