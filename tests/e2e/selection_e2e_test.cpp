// The pick list on a demo BBS: tagging with SPACE, paging a list longer than the window, and
// leaving it through the exit request without a file changed.
#include <gtest/gtest.h>

#include <string>

#include "e2e/program_fixture.h"

namespace {

// Where item Index (from 0) of the offered echos stands while the view's top row is TopRow
// (list rows from 1).
int ItemColumn(int Index) { return Index % 2 == 0 ? 5 : 40; }
int ItemScreenRow(int Index, int TopRow) { return 4 + Index / 2 - (TopRow - 1); }

std::string ItemText(const ProgramSite& Site, int Index, bool Tagged) {
  return std::string(Tagged ? " (\u221E) " : " ( ) ") + Site.System.OfferedEchos[static_cast<std::size_t>(Index)].Tag;
}

void ExpectItem(const TerminalSession& Session, const ProgramSite& Site, int Index, int TopRow, bool Tagged,
                bool Highlighted) {
  SCOPED_TRACE("item " + std::to_string(Index + 1));
  const int Column = ItemColumn(Index), Row = ItemScreenRow(Index, TopRow);
  const std::string Text = ItemText(Site, Index, Tagged);
  // The highlight and the item colour cover the whole 35-column place, blanks included.
  const int Length = static_cast<int>(Site.System.OfferedEchos[static_cast<std::size_t>(Index)].Tag.size()) + 5;
  ExpectCells(Session, Column, Row, Text + std::string(static_cast<std::size_t>(35 - Length), ' '),
              Highlighted ? kAnsiBlack : kAnsiBrightWhite, Highlighted ? kAnsiLightGrey : kAnsiBlue);
}

// The bottom frame's marker: an up arrow while rows are hidden above, a down arrow while rows
// are hidden below.
void ExpectMarker(const TerminalSession& Session, bool Above, bool Below) {
  std::string Marker = " ";
  Marker += Above ? "\u2191" : " ";
  Marker += Below ? "\u2193" : " ";
  Marker += " for more ";
  ExpectCells(Session, 62, 22, Marker, kAnsiLightRed, kAnsiBlue);
}

bool WaitForHighlight(TerminalSession& Session, int Column, int Row) {
  const bool Moved = WaitUntil(
      Session, [&](const TerminalSession& Shown) { return CellAt(Shown, Column, Row).Background == kAnsiLightGrey; },
      kScreenTimeoutMs);
  WaitForQuiet(Session);
  return Moved;
}

bool WaitForExitRequest(TerminalSession& Session) {
  const bool Shown = WaitForText(Session, " Exit Request ", 9, 0, kScreenTimeoutMs) &&
                     WaitForText(Session, "    Abort program (Y/N) [N] ", 13, 24, kScreenTimeoutMs);
  WaitForQuiet(Session);
  return Shown;
}

TEST(Selection, TagPageAndLeaveThroughTheExitRequestWithoutChangingAFile) {
  ProgramSite Site;
  MakeConfiguredSite(Site, DemoBbsOptions(Site.Dir.Path));
  ASSERT_EQ(Site.System.OfferedEchos.size(), 53u);
  const FileSnapshot Before = SnapshotFiles(Site.Dir.Path);

  TerminalSession Session;
  std::string Error;
  ASSERT_TRUE(StartProgram(Session, Site, Error)) << Error;
  ASSERT_TRUE(WaitForFileNamePrompt(Session)) << ScreenText(Session);
  TypeKeys(Session, "DEMO.NA");
  TypeKeys(Session, kEnter);
  ASSERT_TRUE(WaitForPickList(Session)) << ScreenText(Session);

  // 27 rows of items in an 18-row window: rows 3 to 22, the marker shows more below.
  ExpectCell(Session, 4, 3, U'\u2552', kAnsiLightRed, kAnsiBlue);
  ExpectCell(Session, 76, 22, U'\u255B', kAnsiLightRed, kAnsiBlue);
  ExpectMarker(Session, false, true);
  ExpectItem(Session, Site, 0, 1, false, true);
  ExpectItem(Session, Site, 1, 1, false, false);
  ExpectItem(Session, Site, 35, 1, false, false);
  EXPECT_FALSE(Session.CursorVisible);

  // SPACE tags and moves on; SPACE on a tagged item untags it.
  TypeKeys(Session, kSpace);
  ASSERT_TRUE(WaitForHighlight(Session, 40, 4)) << ScreenText(Session);
  ExpectItem(Session, Site, 0, 1, true, false);
  ExpectItem(Session, Site, 1, 1, false, true);
  TypeKeys(Session, kSpace);
  ASSERT_TRUE(WaitForHighlight(Session, 5, 5)) << ScreenText(Session);
  ExpectItem(Session, Site, 1, 1, true, false);
  TypeKeys(Session, kLeft);
  ASSERT_TRUE(WaitForHighlight(Session, 40, 4)) << ScreenText(Session);
  TypeKeys(Session, kSpace);
  ASSERT_TRUE(WaitForHighlight(Session, 5, 5)) << ScreenText(Session);
  ExpectItem(Session, Site, 0, 1, true, false);
  ExpectItem(Session, Site, 1, 1, false, false);
  ExpectItem(Session, Site, 2, 1, false, true);

  // PgDn from the first windowful: the view moves on as far as the list goes (top row 10), the
  // highlight keeps its window row.
  TypeKeys(Session, kPgDn);
  ASSERT_TRUE(WaitForText(Session, ItemText(Site, 18, false), 4, 5, kScreenTimeoutMs)) << ScreenText(Session);
  WaitForQuiet(Session);
  ExpectItem(Session, Site, 18, 10, false, false);
  ExpectItem(Session, Site, 20, 10, false, true);
  ExpectItem(Session, Site, 52, 10, false, false);
  ExpectCells(Session, 40, 21, std::string(35, ' '), kAnsiBrightWhite, kAnsiBlue);
  ExpectMarker(Session, true, false);

  // End: the bottom row's right place is empty, so the item above it in that column.
  TypeKeys(Session, kEnd);
  ASSERT_TRUE(WaitForHighlight(Session, 40, 20)) << ScreenText(Session);
  ExpectItem(Session, Site, 51, 10, false, true);
  ExpectItem(Session, Site, 20, 10, false, false);

  // ESC after a SPACE asks; N goes back to the list where it was.
  PressEscape(Session);
  ASSERT_TRUE(WaitForExitRequest(Session)) << ScreenText(Session);
  ExpectCells(Session, 33, 9, " Exit Request ", kAnsiBrightWhite, kAnsiGreen);
  ExpectCells(Session, 28, 11, "All changes will be lost!", kAnsiYellow, kAnsiBlue);
  ExpectCells(Session, 24, 13, "    Abort program (Y/N) [N] ", kAnsiBrightWhite, kAnsiBlue);
  EXPECT_TRUE(Session.CursorVisible);
  TypeKeys(Session, "n");
  ASSERT_TRUE(WaitForText(Session, ItemText(Site, 18, false), 4, 5, kScreenTimeoutMs)) << ScreenText(Session);
  WaitForQuiet(Session);
  EXPECT_EQ(ScreenText(Session).find("Exit Request"), std::string::npos) << ScreenText(Session);
  ExpectItem(Session, Site, 51, 10, false, true);
  ExpectMarker(Session, true, false);

  // The tag survived the reopened list.
  TypeKeys(Session, kHome);
  ASSERT_TRUE(WaitForHighlight(Session, 5, 4)) << ScreenText(Session);
  ExpectItem(Session, Site, 0, 1, true, true);
  ExpectMarker(Session, false, true);

  PressEscape(Session);
  ASSERT_TRUE(WaitForExitRequest(Session)) << ScreenText(Session);
  TypeKeys(Session, "Y");
  ExpectClearedScreenAndExitZero(Session);
  ExpectSameFiles(Before, SnapshotFiles(Site.Dir.Path));
}

}  // namespace
