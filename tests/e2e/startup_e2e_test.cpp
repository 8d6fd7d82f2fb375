// The main screen as the terminal shows it, and the end of a run escaped at the first prompt.
#include <gtest/gtest.h>

#include <cctype>
#include <string>

#include "e2e/program_fixture.h"

namespace {

bool InPromptWindow(int Column, int Row) { return Column >= 12 && Column <= 68 && Row >= 9 && Row <= 15; }

// The shadow of the window (12,9)-(68,15): two columns at its right, one row below it.
bool InPromptShadow(int Column, int Row) {
  return ((Column == 69 || Column == 70) && Row >= 10 && Row <= 15) || (Row == 16 && Column >= 14 && Column <= 70);
}

void ExpectTitleAndKeyHelp(const TerminalSession& Session) {
  ExpectCells(Session, 1, 1, " Quorvel v1.00" + std::string(66, ' '), kAnsiBlack, kAnsiCyan);
  ExpectCells(Session, 1, 25, "  ", kAnsiBlack, kAnsiCyan);
  ExpectCells(Session, 3, 25, "SPACE-", kAnsiRed, kAnsiCyan);
  ExpectCells(Session, 9, 25, "Tag  ", kAnsiBlack, kAnsiCyan);
  ExpectCells(Session, 14, 25, "F10", kAnsiRed, kAnsiCyan);
  ExpectCells(Session, 17, 25, "-Process  ", kAnsiBlack, kAnsiCyan);
  ExpectCells(Session, 27, 25, "   ESC", kAnsiRed, kAnsiCyan);
  ExpectCells(Session, 33, 25, "-QUIT", kAnsiBlack, kAnsiCyan);
  ExpectCells(Session, 38, 25, std::string(43, ' '), kAnsiBlack, kAnsiCyan);
}

// " Memory: ", the figure, "k " from column 66 of row 24; returns the columns it takes.
int ExpectMemoryLine(const TerminalSession& Session) {
  const std::string Line = CellsText(Session, 66, 24, 15);
  EXPECT_EQ(Line.substr(0, 9), " Memory: ") << Line;
  std::size_t Digits = 9;
  while (Digits < Line.size() && std::isdigit(static_cast<unsigned char>(Line[Digits]))) ++Digits;
  EXPECT_GT(Digits, 9u) << Line;
  EXPECT_EQ(Line.substr(Digits, 2), "k ") << Line;
  const int Length = static_cast<int>(Digits) + 2;
  ExpectCells(Session, 66, 24, Line.substr(0, static_cast<std::size_t>(Length)), kAnsiBrightWhite, kAnsiBlue);
  return Length;
}

TEST(Startup, MainScreenInTheTerminalAndEscAtTheFirstPromptLeavesItStanding) {
  ProgramSite Site;
  MakeConfiguredSite(Site, DemoBbsOptions(Site.Dir.Path));
  TerminalSession Session;
  std::string Error;
  ASSERT_TRUE(StartProgram(Session, Site, Error)) << Error;
  ASSERT_TRUE(WaitForFileNamePrompt(Session)) << ScreenText(Session);

  ExpectTitleAndKeyHelp(Session);
  const int MemoryEnd = 66 + ExpectMemoryLine(Session);
  // The shade everywhere else, white on blue, and the prompt window's shadow in grey on black.
  for (int Row = 2; Row <= 24; ++Row) {
    for (int Column = 1; Column <= 80; ++Column) {
      if (InPromptWindow(Column, Row) || (Row == 24 && Column >= 66 && Column < MemoryEnd)) continue;
      const TerminalCell Shown = CellAt(Session, Column, Row);
      const bool Shadow = InPromptShadow(Column, Row);
      EXPECT_EQ(Shown.Char, U'\u2592') << "column " << Column << " row " << Row;
      EXPECT_EQ(Shown.Foreground, Shadow ? kAnsiLightGrey : kAnsiBrightWhite) << "column " << Column << " row " << Row;
      EXPECT_EQ(Shown.Background, Shadow ? kAnsiBlack : kAnsiBlue) << "column " << Column << " row " << Row;
      EXPECT_FALSE(Shown.Bold || Shown.Blink) << "column " << Column << " row " << Row;
    }
  }

  PressEscape(Session);
  ASSERT_TRUE(WaitForExit(Session, kScreenTimeoutMs)) << ScreenText(Session);
  EXPECT_EQ(Session.ExitCode, 0);
  // The main screen stays, without the window or its shadow.
  ExpectTitleAndKeyHelp(Session);
  ExpectMemoryLine(Session);
  for (int Row = 9; Row <= 16; ++Row) {
    for (int Column = 12; Column <= 70; ++Column) {
      ExpectCell(Session, Column, Row, U'\u2592', kAnsiBrightWhite, kAnsiBlue);
    }
  }
  termios Modes{};
  ASSERT_TRUE(TerminalModes(Session, Modes));
  EXPECT_TRUE(Modes.c_lflag & ICANON);
  EXPECT_TRUE(Modes.c_lflag & ECHO);
}

}  // namespace
