// The real program on a hostile echo list: a first word of terminal control sequences is no echo
// tag. The line is passed over; the window that says so shows the word with its bytes spelled
// out, so that the terminal gets none of them, and the pick list offers the echos around it.
#include <gtest/gtest.h>

#include <string>

#include "e2e/program_fixture.h"
#include "screen/cp437.h"

namespace {

// Clear the screen, home the cursor, set the window title, reset the terminal, leave the
// alternate screen, red text, and the 8-bit CSI: each would change the terminal if sent raw.
const std::string kHostileTag =
    "\x1B[2J\x1B]0;x\x07\x1B"
    "c\x1B[?1049l\x1B[31m\x9B"
    "2J";

TEST(HostileInput, ControlSequencesAsATagAreNoTagAndReachTheTerminalSpelledOut) {
  ProgramSite Site;
  FixtureOptions Options = SmallBbsOptions(Site.Dir.Path);
  Options.NewEchos = 1;
  Options.PassthroughEchosListed = false;
  Options.ExtraEchos = {{kHostileTag, "Clears your screen"}, {"AFTER_IT", "Plain"}};
  MakeConfiguredSite(Site, Options);
  const FileSnapshot Before = SnapshotFiles(Site.Dir.Path);

  TerminalSession Session;
  std::string Error;
  ASSERT_TRUE(StartProgram(Session, Site, Error)) << Error;
  ASSERT_TRUE(WaitForFileNamePrompt(Session)) << ScreenText(Session);
  TypeKeys(Session, Options.EchoListName);
  TypeKeys(Session, kEnter);
  ASSERT_TRUE(WaitForText(Session, "1 line of", 11, 0, kScreenTimeoutMs)) << ScreenText(Session);
  WaitForQuiet(Session);
  EXPECT_NE(ScreenRowText(Session, 11).find("is no echo tag"), std::string::npos) << ScreenText(Session);
  EXPECT_NE(ScreenRowText(Session, 12).find("and is not offered:"), std::string::npos) << ScreenText(Session);
  EXPECT_NE(ScreenRowText(Session, 13).find(" \\x1B[2J..."), std::string::npos) << ScreenText(Session);
  // Nothing moved: the title line and the window's corners stand where they belong.
  ExpectCells(Session, 1, 1, " Quorvel v1.00", kAnsiBlack, kAnsiCyan);
  EXPECT_EQ(CellAt(Session, 11, 9).Char, U'\u2552') << ScreenText(Session);
  EXPECT_EQ(CellAt(Session, 69, 15).Char, U'\u255B') << ScreenText(Session);
  TypeKeys(Session, kEnter);
  ASSERT_TRUE(WaitForPickList(Session)) << ScreenText(Session);
  ExpectCells(Session, 40, 4, " ( ) AFTER_IT", kAnsiBrightWhite, kAnsiBlue);
  ExpectCell(Session, 4, 3, U'\u2552', kAnsiLightRed, kAnsiBlue);
  EXPECT_FALSE(Session.CursorVisible);

  PressEscape(Session);
  ExpectClearedScreenAndExitZero(Session);
  ExpectSameFiles(Before, SnapshotFiles(Site.Dir.Path));
}

}  // namespace
