/*
 * Checks the harness against short /bin/sh scripts whose output is known, and against a program
 * path that does not exist. Each test starts its own session, whose destructor ends the shell if
 * an assertion leaves the test early.
 */
#include "e2e/vterm_harness.h"

#include <gtest/gtest.h>

namespace {

SessionOptions Shell(const std::string& Script) {
  SessionOptions Options;
  Options.Program = "/bin/sh";
  Options.Arguments = {"-c", Script};
  Options.Environment = {"TERM=xterm-256color", "LANG=C.UTF-8"};
  return Options;
}

TEST(VtermHarness, ReadsTextColoursAndAttributes) {
  TerminalSession Session;
  std::string Error;
  ASSERT_TRUE(StartSession(Session,
                           Shell("printf '\\033[31;44mRED\\033[0m \\033[1;5;92mX\\033[0m \\342\\226\\222\\303\\251'"),
                           Error))
      << Error;
  // The wait also drains the last output, and the screen stays readable after the program has
  // ended.
  ASSERT_TRUE(WaitForExit(Session, 5000));
  EXPECT_EQ(Session.ExitCode, 0);
  EXPECT_TRUE(WaitForText(Session, "RED X ▒é", 1, 1, 1000)) << ScreenText(Session);
  const TerminalCell Red = CellAt(Session, 1, 1);
  EXPECT_EQ(Red.Char, U'R');
  EXPECT_EQ(Red.Foreground, 1);
  EXPECT_EQ(Red.Background, 4);
  EXPECT_FALSE(Red.Bold);
  const TerminalCell Blank = CellAt(Session, 4, 1);
  EXPECT_EQ(Blank.Foreground, kDefaultColour);
  EXPECT_EQ(Blank.Background, kDefaultColour);
  const TerminalCell Bright = CellAt(Session, 5, 1);
  // Code 92 is the bright form of colour 2, palette index 8 + 2.
  EXPECT_EQ(Bright.Foreground, 10);
  EXPECT_TRUE(Bright.Bold);
  EXPECT_TRUE(Bright.Blink);
  EXPECT_EQ(CellAt(Session, 7, 1).Char, U'\u2592');
  EXPECT_EQ(CellAt(Session, 8, 1).Char, U'\u00E9');
  // Eleven bytes for eight columns: six ASCII, three for the shade block, two for the accented
  // letter.
  EXPECT_EQ(ScreenRowText(Session, 1).substr(0, 11), "RED X ▒é");
  EXPECT_GE(Session.BytesReceived, 30u);
}

TEST(VtermHarness, TypesKeysResizesAndGivesTheExitCode) {
  TerminalSession Session;
  std::string Error;
  ASSERT_TRUE(StartSession(Session, Shell("stty size; read Line; stty size; echo \"got $Line\"; exit 3"), Error))
      << Error;
  ASSERT_TRUE(WaitForText(Session, "25 80", 1, 1)) << ScreenText(Session);
  // The shell is blocked in read until Enter arrives, so the second stty is sure to see the new
  // size.
  ResizeSession(Session, 100, 30);
  SendKeys(Session, "hello\r");
  // Row 2 holds the terminal's echo of the typed hello and row 3 the second size, which puts the
  // answer on row 4.
  EXPECT_TRUE(WaitForText(Session, "got hello", 4, 1)) << ScreenText(Session);
  EXPECT_EQ(ScreenRowText(Session, 3).substr(0, 6), "30 100");
  ASSERT_TRUE(WaitForExit(Session, 5000));
  EXPECT_EQ(Session.ExitCode, 3);
}

TEST(VtermHarness, ReportsAProgramThatCannotStart) {
  TerminalSession Session;
  SessionOptions Options;
  Options.Program = "/nonexistent/program";
  std::string Error;
  EXPECT_FALSE(StartSession(Session, Options, Error));
  EXPECT_NE(Error.find("/nonexistent/program"), std::string::npos) << Error;
}

}  // namespace
