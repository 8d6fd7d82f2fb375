// The real program on a hostile echo list: terminal control sequences in a tag reach the terminal
// as code page 437 glyphs, and the terminal shows nothing else than it would for a plain tag.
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

TEST(HostileInput, ControlSequencesInATagShowAsGlyphsAndChangeNothingElse) {
  ProgramSite Site;
  FixtureOptions Options = SmallBbsOptions(Site.Dir.Path);
  Options.NewEchos = 1;
  Options.PassthroughEchosListed = false;
  Options.ExtraEchos = {{kHostileTag, "Clears your screen"}, {"AFTER_IT", "Plain"}};
  MakeConfiguredSite(Site, Options);
  ASSERT_EQ(Site.System.OfferedEchos.size(), 3u);
  const FileSnapshot Before = SnapshotFiles(Site.Dir.Path);

  TerminalSession Session;
  std::string Error;
  ASSERT_TRUE(StartProgram(Session, Site, Error)) << Error;
  ASSERT_TRUE(WaitForFileNamePrompt(Session)) << ScreenText(Session);
  TypeKeys(Session, Options.EchoListName);
  TypeKeys(Session, kEnter);
  ASSERT_TRUE(WaitForPickList(Session)) << ScreenText(Session);

  // Item 2, in the second column of the first row: " ( ) " and the tag's glyphs, in the item
  // colours, the rest of its place blank.
  ExpectCells(Session, 40, 4, " ( ) ", kAnsiBrightWhite, kAnsiBlue);
  for (std::size_t I = 0; I < kHostileTag.size(); ++I) {
    const int Column = 45 + static_cast<int>(I);
    SCOPED_TRACE("byte " + std::to_string(I) + " at column " + std::to_string(Column));
    ExpectCell(Session, Column, 4, Cp437ToUnicode(static_cast<std::uint8_t>(kHostileTag[I])), kAnsiBrightWhite,
               kAnsiBlue);
  }
  ExpectCells(Session, 45 + static_cast<int>(kHostileTag.size()), 4, std::string(30 - kHostileTag.size(), ' '),
              kAnsiBrightWhite, kAnsiBlue);
  // Everything around it as on any run: the title line, the frame, the other items, the key help.
  ExpectCells(Session, 1, 1, " Quorvel v1.00", kAnsiBlack, kAnsiCyan);
  ExpectCell(Session, 4, 3, U'\u2552', kAnsiLightRed, kAnsiBlue);
  ExpectCell(Session, 76, 3, U'\u2555', kAnsiLightRed, kAnsiBlue);
  ExpectCell(Session, 76, 4, U'\u2502', kAnsiLightRed, kAnsiBlue);
  ExpectCells(Session, 5, 5, " ( ) AFTER_IT", kAnsiBrightWhite, kAnsiBlue);
  ExpectCells(Session, 3, 25, "SPACE-", kAnsiRed, kAnsiCyan);
  EXPECT_FALSE(Session.CursorVisible);

  // Leaving without a change ends the run as always, with every file as it was.
  PressEscape(Session);
  ExpectClearedScreenAndExitZero(Session);
  ExpectSameFiles(Before, SnapshotFiles(Site.Dir.Path));
}

}  // namespace
