/*
 * Runs the two-column pick list on scripted keys and checks the screens it flushed. Most tests
 * queue keys with ScriptKeys and then call Pick, which fills Items and runs PickList to its end;
 * the keys must be queued first because the list reads them before Pick returns. The window is
 * gone by then, so its look is checked on LastFlushedScreen. The item strings and the call count
 * are shared state, so loops over cases reset the screen kit for each case, and the one that
 * checks the count clears it too.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "screen/keys.h"
#include "screen/pick_list.h"
#include "screen/screen.h"
#include "screen/windows.h"
#include "support/scripted_backend.h"

namespace {

// A key code has the scan code in its high byte and the character in its low byte. The unsigned
// cast keeps the sign bits of a negative char out of the scan code.
KeyCode Ch(char C) { return static_cast<KeyCode>((LetterScanCode(C) << 8) | static_cast<std::uint8_t>(C)); }

// PickList gets its texts through the function ItemText, so the strings it looks up and the count
// of its calls live outside the fixture.
std::vector<std::string> Items;
int ItemTextCalls = 0;

std::string ItemText(std::uint16_t Item) {
  ++ItemTextCalls;
  // Item numbers start at 1. With at(), a request for an item outside the list throws and fails
  // the test instead of reading past the vector.
  return Items.at(Item - 1u);
}

// Items "Item 1", "Item 2", ...: the number shows which item stands in a place.
void MakeItems(int Count) {
  Items.clear();
  for (int Item = 1; Item <= Count; ++Item) Items.push_back(" ( ) Item " + std::to_string(Item));
}

// Fills up to the 35 characters of a place, so a comparison also proves that the rest of the place
// is blank.
std::string Padded(std::string Text) {
  Text.resize(35, ' ');
  return Text;
}

// The 35 characters of the place at screen row Row, left (0) or right (1) column.
std::string PlaceText(const VirtualScreen& Shown, int Row, int Column) {
  return RowText(Shown, Row).substr(Column == 0 ? 4 : 39, 35);
}

std::uint8_t PlaceAttr(const VirtualScreen& Shown, int Row, int Column) {
  return Shown.Cells[Row - 1][Column == 0 ? 4 : 39].Attr;
}

std::string Marker(const VirtualScreen& Shown, int Row) { return RowText(Shown, Row).substr(61, 13); }

class PickListTest : public ::testing::Test {
 protected:
  // The program's list: framed, with a shadow, opened at once.
  static constexpr WindowOptions kProgramLook{.Shadowed = true};
  void SetUp() override {
    ResetScreenKit();
    ItemTextCalls = 0;
  }

  // Opens the program's list (4,3)-(76,22) on Count items at Choice with the scripted keys; true
  // when it was shown. Last holds what ended it.
  bool Pick(int Count, std::uint16_t& Choice) {
    MakeItems(Count);
    // Choice goes in as the item to start on and, once the list was shown, comes back as the item
    // highlighted at the end.
    Last = PickList(ItemText, static_cast<std::uint16_t>(Count), 4, 3, 76, 22, kProgramLook, PickColors{}, "", Choice);
    return Last.Shown;
  }
  PickResult Last;

  // The screen as it stood while the pick list waited for its last key.
  const VirtualScreen& WhileOpen() { return LastFlushedScreen(); }
};

TEST_F(PickListTest, ShortListGeometryAndColours) {
  // Coloured characters on the row just under the window: the shadow must change their attribute
  // but not the characters, and closing must bring 0x47 back.
  FastWrite(std::string(80, '#'), 8, 1, 0x47);
  VirtualScreen Before = Screen;
  ScriptKeys({kKeyEsc});
  std::uint16_t Choice = 1;
  ASSERT_TRUE(Pick(5, Choice));
  const VirtualScreen& Shown = WhileOpen();

  // Three item rows: rows 4 to 6, the frame on rows 3 and 7, columns 4 and 76.
  EXPECT_EQ(Shown.Cells[2][3].Char, kFrameTopLeft);
  EXPECT_EQ(Shown.Cells[2][75].Char, kFrameTopRight);
  EXPECT_EQ(Shown.Cells[6][3].Char, kFrameBottomLeft);
  EXPECT_EQ(Shown.Cells[6][75].Char, kFrameBottomRight);
  EXPECT_EQ(Shown.Cells[2][3].Attr, 0x1C);
  EXPECT_EQ(Shown.Cells[4][75].Attr, 0x1C);
  EXPECT_EQ(Shown.Cells[6][40].Attr, 0x1C);
  EXPECT_EQ(Shown.Cells[7][10].Char, '#');   // row 8 is not the window's
  EXPECT_EQ(Shown.Cells[7][10].Attr, 0x07);  // but carries its shadow

  EXPECT_EQ(PlaceText(Shown, 4, 0), Padded(" ( ) Item 1"));
  EXPECT_EQ(PlaceText(Shown, 4, 1), Padded(" ( ) Item 2"));
  EXPECT_EQ(PlaceText(Shown, 5, 0), Padded(" ( ) Item 3"));
  EXPECT_EQ(PlaceText(Shown, 5, 1), Padded(" ( ) Item 4"));
  EXPECT_EQ(PlaceText(Shown, 6, 0), Padded(" ( ) Item 5"));
  EXPECT_EQ(PlaceText(Shown, 6, 1), std::string(35, ' '));
  for (int Column = 5; Column <= 39; ++Column) EXPECT_EQ(Shown.Cells[3][Column - 1].Attr, 0x70) << Column;
  // Beside the highlighted item 1, the place of item 2, the empty sixth place and the spare column
  // 75 keep the normal colour.
  for (int Column = 40; Column <= 75; ++Column) {
    EXPECT_EQ(Shown.Cells[3][Column - 1].Attr, 0x1F) << Column;
    EXPECT_EQ(Shown.Cells[5][Column - 1].Attr, 0x1F) << Column;
  }
  EXPECT_EQ(Shown.Cells[3][74].Char, ' ');
  // The whole list fits: no marker, the bottom frame is plain.
  for (int Column = 5; Column <= 75; ++Column) EXPECT_EQ(Shown.Cells[6][Column - 1].Char, kFrameHorizontal) << Column;
  EXPECT_EQ(Shown.Shape, CursorShape::Hidden);

  // Gone again without a trace, the window disposed of.
  EXPECT_EQ(ShownWindowCount(), 0);
  for (int Row = 0; Row < kScreenHeight; ++Row)
    for (int Column = 0; Column < kScreenWidth; ++Column)
      ASSERT_EQ(Screen.Cells[Row][Column], Before.Cells[Row][Column]) << Row + 1 << "," << Column + 1;
}

// Two items share a row, so the list needs (Count + 1) / 2 rows, limited to the 18 rows from 4 to
// 21, and the bottom frame is on row 4 plus that number: 3 items give 2 rows and row 6. Item 37
// needs a 19th row, so the frame stays on row 22 and the marker appears.
TEST_F(PickListTest, WindowHeightFollowsTheList) {
  struct HeightCase {
    int Count;
    int BottomRow;
    bool Marker;
  };
  for (HeightCase Case :
       {HeightCase{1, 5, false}, HeightCase{2, 5, false}, HeightCase{3, 6, false}, HeightCase{35, 22, false},
        HeightCase{36, 22, false}, HeightCase{37, 22, true}, HeightCase{1000, 22, true}}) {
    ResetScreenKit();
    ItemTextCalls = 0;
    ScriptKeys({kKeyEsc});
    std::uint16_t Choice = 1;
    ASSERT_TRUE(Pick(Case.Count, Choice));
    const VirtualScreen& Shown = WhileOpen();
    EXPECT_EQ(Shown.Cells[Case.BottomRow - 1][3].Char, kFrameBottomLeft) << Case.Count;
    EXPECT_EQ(Shown.Cells[Case.BottomRow - 2][3].Char, kFrameVertical) << Case.Count;
    EXPECT_EQ(Marker(Shown, Case.BottomRow) != std::string(13, static_cast<char>(kFrameHorizontal)), Case.Marker)
        << Case.Count;
    // Only places inside the window are fetched, 18 rows of 2, so even 1000 items ask for no more
    // than 36 texts.
    EXPECT_LE(ItemTextCalls, 36) << Case.Count;
  }
}

// The marker has one place for the up arrow (0x18) and one for the down arrow (0x19); a blank
// means nothing is hidden on that side. Item 36 is in the last row of the first window, so one
// step down scrolls a row and leaves items hidden both ways.
TEST_F(PickListTest, MarkerArrowsFollowTheView) {
  const std::string kDownOnly = std::string(" ") + ' ' + '\x19' + " for more ";
  const std::string kBoth = std::string(" ") + '\x18' + '\x19' + " for more ";
  const std::string kUpOnly = std::string(" ") + '\x18' + ' ' + " for more ";
  struct MarkerCase {
    std::uint16_t Choice;
    std::vector<KeyCode> Keys;
    std::string Expected;
  };
  for (const MarkerCase& Case :
       {MarkerCase{1, {}, kDownOnly}, MarkerCase{36, {kKeyDown}, kBoth}, MarkerCase{1, {kKeyPgDn}, kBoth},
        MarkerCase{1, {kKeyEnd}, kUpOnly}, MarkerCase{100, {kKeyHome}, kDownOnly}}) {
    ResetScreenKit();
    // ScriptKeys adds to the keys already queued, so the ESC below follows the keys of the case.
    for (KeyCode Key : Case.Keys) ScriptKeys({Key});
    ScriptKeys({kKeyEsc});
    std::uint16_t Choice = Case.Choice;
    ASSERT_TRUE(Pick(100, Choice));
    EXPECT_EQ(Marker(WhileOpen(), 22), Case.Expected) << Case.Choice;
    for (int Column = 62; Column <= 74; ++Column) EXPECT_EQ(WhileOpen().Cells[21][Column - 1].Attr, 0x1C);
    EXPECT_EQ(WhileOpen().Cells[21][60].Char, kFrameHorizontal);
    EXPECT_EQ(WhileOpen().Cells[21][74].Char, kFrameHorizontal);
  }
}

TEST_F(PickListTest, LongItemTextIsCutToItsColumn) {
  // Set here and passed to PickList directly, because Pick would replace them. The first text has
  // 5 + 30 = 35 characters and just fits; the second has 49 and loses its last 14.
  Items = {" ( ) " + std::string(30, 'T'), " ( ) " + std::string(40, 'U') + "tail"};
  ScriptKeys({kKeyEsc});
  std::uint16_t Choice = 1;
  ASSERT_TRUE(PickList(ItemText, 2, 4, 3, 76, 22, {.Shadowed = true}, PickColors{}, "", Choice).Shown);
  EXPECT_EQ(PlaceText(WhileOpen(), 4, 0), " ( ) " + std::string(30, 'T'));
  EXPECT_EQ(PlaceText(WhileOpen(), 4, 1), " ( ) " + std::string(30, 'U'));
  EXPECT_EQ(WhileOpen().Cells[3][74].Char, ' ');  // column 75 stays blank
  EXPECT_EQ(WhileOpen().Cells[3][75].Char, kFrameVertical);
}

// A start item of 0 or past the end becomes item 1. Up to item 36 the view stays at the top;
// beyond that the row of the start item becomes the top row, unless blank rows would follow the
// list. The 50 rows of 100 items have their last full window at item 65, so item 63 is itself on
// top, but item 70 appears below item 65.
TEST_F(PickListTest, StartPosition) {
  struct StartCase {
    int Count;
    std::uint16_t Choice;
    int TopItem;  // item in the window's top left place
    int Highlighted;
  };
  for (StartCase Case : {StartCase{5, 0, 1, 1}, StartCase{5, 6, 1, 1}, StartCase{5, 5, 1, 5}, StartCase{100, 36, 1, 36},
                         StartCase{100, 37, 37, 37}, StartCase{100, 38, 37, 38}, StartCase{100, 63, 63, 63},
                         StartCase{100, 66, 65, 66}, StartCase{100, 70, 65, 70}, StartCase{100, 100, 65, 100},
                         StartCase{99, 99, 65, 99}, StartCase{100, 101, 1, 1}}) {
    ResetScreenKit();
    ScriptKeys({kKeyEsc});
    std::uint16_t Choice = Case.Choice;
    ASSERT_TRUE(Pick(Case.Count, Choice));
    std::string Label = std::to_string(Case.Count) + "/" + std::to_string(Case.Choice);
    EXPECT_EQ(PlaceText(WhileOpen(), 4, 0), Padded(Items[Case.TopItem - 1])) << Label;
    EXPECT_EQ(Choice, Case.Highlighted) << Label;
    // The top item is odd, so halving the distance gives the row: item 100 below top item 65 is on
    // row 4 + 17 = 21. Even items are in the right column.
    int Row = 4 + (Case.Highlighted - Case.TopItem) / 2;
    int Column = (Case.Highlighted - 1) % 2;
    EXPECT_EQ(PlaceAttr(WhileOpen(), Row, Column), 0x70) << Label;
    EXPECT_EQ(PlaceText(WhileOpen(), Row, Column), Padded(Items[Case.Highlighted - 1])) << Label;
  }
}

// One run of the list: start on item Choice of Count, press Keys, then ESC, and expect the
// highlight on Expected. Name becomes part of the test name, so it must be unique and free of
// blanks and punctuation.
struct MoveCase {
  const char* Name;
  int Count;
  std::uint16_t Choice;
  std::vector<KeyCode> Keys;  // before the ending ESC
  std::uint16_t Expected;
};

void PrintTo(const MoveCase& Case, std::ostream* Out) { *Out << Case.Name; }

class PickListMoveTest : public PickListTest, public ::testing::WithParamInterface<MoveCase> {};

TEST_P(PickListMoveTest, HighlightEndsOn) {
  const MoveCase& Case = GetParam();
  for (KeyCode Key : Case.Keys) ScriptKeys({Key});
  ScriptKeys({kKeyEsc});
  std::uint16_t Choice = Case.Choice;
  ASSERT_TRUE(Pick(Case.Count, Choice));
  EXPECT_EQ(Choice, Case.Expected);
  EXPECT_EQ(Last.Command, PickCommand::Exit);
  // No key is left over, so it was the final ESC that ended the list and not an earlier key.
  EXPECT_EQ(PendingKeyCount(), 0u);
}

// First half of a two-key command: R, in either case or with Ctrl, goes to the start and C to the
// end. The other second keys tried, X and ESC, are dropped with it.
const KeyCode kCtrlQ = CtrlKey('Q');

// With an odd count the last place is empty: Up, Down and paging that land there take the last
// item, but End takes the item above, 4 of 5 or 98 of 99. In 100 items, PgDn from item 1 gives 37,
// then 65, where the view stops at its last full window, then 99 in the bottom row. PgUp from 100
// gives 64 with item 29 on top, then 36, as the view stops at item 1.
INSTANTIATE_TEST_SUITE_P(
    Keys, PickListMoveTest,
    ::testing::Values(
        // Five items fit in the window: every edge wraps.
        MoveCase{"FitsUpFromTopWraps", 5, 1, {kKeyUp}, 5},
        MoveCase{"FitsUpFromTopRightToEmptyPlace", 5, 2, {kKeyUp}, 5},
        MoveCase{"FitsUpInside", 5, 4, {CtrlKey('E')}, 2}, MoveCase{"FitsCtrlW", 5, 5, {CtrlKey('W')}, 3},
        MoveCase{"FitsDownFromBottomWraps", 5, 5, {kKeyDown}, 1},
        MoveCase{"FitsDownIntoEmptyPlace", 5, 4, {kKeyDown}, 5}, MoveCase{"FitsCtrlX", 5, 2, {CtrlKey('X')}, 4},
        MoveCase{"FitsCtrlZ", 5, 1, {CtrlKey('Z'), CtrlKey('Z'), CtrlKey('Z')}, 1},
        MoveCase{"FitsLeftFromFirstWraps", 5, 1, {kKeyLeft}, 5},
        MoveCase{"FitsLeftToRowAbove", 5, 3, {CtrlKey('S')}, 2},
        MoveCase{"FitsRightFromLastWraps", 5, 5, {kKeyRight}, 1},
        MoveCase{"FitsRightToRowBelow", 5, 2, {CtrlKey('D')}, 3}, MoveCase{"FitsUpFromTopEvenCount", 6, 2, {kKeyUp}, 6},
        MoveCase{"FitsPgUpToTopRow", 5, 5, {kKeyPgUp}, 1}, MoveCase{"FitsPgUpKeepsColumn", 6, 6, {CtrlKey('R')}, 2},
        MoveCase{"FitsPgDnToBottomRow", 5, 1, {kKeyPgDn}, 5},
        MoveCase{"FitsPgDnRightToEmptyPlace", 5, 2, {CtrlKey('C')}, 5},
        MoveCase{"FitsPgDnKeepsColumn", 6, 2, {kKeyPgDn}, 6},
        MoveCase{"SingleItemStays", 1, 1, {kKeyUp, kKeyDown, kKeyLeft, kKeyRight, kKeyEnd, kKeyPgDn}, 1},

        // 100 items, 50 rows in an 18-row window: the edges stop the highlight.
        MoveCase{"LongUpAtTopStops", 100, 2, {kKeyUp}, 2}, MoveCase{"LongLeftAtFirstStops", 100, 1, {kKeyLeft}, 1},
        MoveCase{"LongDownAtBottomStops", 100, 99, {kKeyDown}, 99},
        MoveCase{"LongRightAtLastStops", 100, 100, {kKeyRight}, 100},
        MoveCase{"LongDownScrolls", 100, 35, {kKeyDown}, 37}, MoveCase{"LongRightOverRowEnd", 100, 36, {kKeyRight}, 37},
        MoveCase{"OddDownIntoEmptyPlace", 99, 98, {kKeyDown}, 99},
        MoveCase{"OddRightAtLastStops", 99, 99, {kKeyRight}, 99},

        MoveCase{"Home", 100, 77, {kKeyHome}, 1}, MoveCase{"CtrlQR", 100, 77, {kCtrlQ, Ch('R')}, 1},
        MoveCase{"CtrlQLowerR", 100, 77, {kCtrlQ, Ch('r')}, 1},
        MoveCase{"CtrlQCtrlR", 100, 77, {kCtrlQ, CtrlKey('R')}, 1}, MoveCase{"End", 100, 1, {kKeyEnd}, 100},
        MoveCase{"EndEmptyPlaceTakesItemAbove", 99, 1, {kKeyEnd}, 98},
        MoveCase{"EndShortEmptyPlace", 5, 1, {kKeyEnd}, 4}, MoveCase{"CtrlQC", 100, 1, {kCtrlQ, Ch('C')}, 100},
        MoveCase{"CtrlQLowerC", 99, 1, {kCtrlQ, Ch('c')}, 98},
        MoveCase{"CtrlQCtrlC", 100, 1, {kCtrlQ, CtrlKey('C')}, 100},
        MoveCase{"CtrlQUnknownPairDropped", 100, 5, {kCtrlQ, Ch('X'), kKeyRight}, 6},

        // Whole-window paging: the highlight keeps its window row and column.
        MoveCase{"PgDnOneWindow", 100, 1, {kKeyPgDn}, 37}, MoveCase{"PgDnKeepsRowAndColumn", 100, 4, {kKeyPgDn}, 40},
        MoveCase{"PgDnShortOfLastWindow", 100, 1, {kKeyPgDn, kKeyPgDn}, 65},
        MoveCase{"PgDnInLastWindowToBottomRow", 100, 1, {kKeyPgDn, kKeyPgDn, kKeyPgDn}, 99},
        MoveCase{"PgDnAtBottomStays", 100, 1, {kKeyPgDn, kKeyPgDn, kKeyPgDn, CtrlKey('C')}, 99},
        MoveCase{"PgDnOddBottomRightEmpty", 99, 2, {kKeyPgDn, kKeyPgDn, kKeyPgDn}, 99},
        MoveCase{"PgUpOneWindow", 100, 100, {kKeyPgUp}, 64},
        MoveCase{"PgUpShortOfFirstWindow", 100, 100, {kKeyPgUp, kKeyPgUp}, 36},
        MoveCase{"PgUpInFirstWindowToTopRow", 100, 100, {kKeyPgUp, kKeyPgUp, CtrlKey('R')}, 2},
        MoveCase{"PgUpAtTopStays", 100, 3, {kKeyPgUp, kKeyPgUp}, 1},

        // Keys without an effect.
        MoveCase{"OtherKeysNothing",
                 100,
                 5,
                 {kKeyEnter, Ch('a'), kKeyF1, kKeyTab, kKeyIns, kKeyDel, CtrlKey('A'), kKeyCtrlBreak},
                 5},
        MoveCase{"CtrlQThenEscDropped", 100, 5, {kCtrlQ, kKeyEsc}, 5}),
    [](const ::testing::TestParamInfo<MoveCase>& Info) { return std::string(Info.param.Name); });

TEST_F(PickListTest, EndingKeysAndCommands) {
  struct EndCase {
    KeyCode Key;
    PickCommand Command;
  };
  for (EndCase Case : {EndCase{kKeySpace, PickCommand::Select}, EndCase{kKeyF10, PickCommand::Process},
                       EndCase{kKeyEsc, PickCommand::Exit}, EndCase{kKeyAltI, PickCommand::User},
                       EndCase{kKeyAltD, PickCommand::User}, EndCase{kKeyAltC, PickCommand::User}}) {
    ResetScreenKit();
    // The step from item 3 to 4 comes first, so the check on Choice shows that the moved highlight
    // is reported whichever key ends the list.
    ScriptKeys({kKeyRight, Case.Key});
    std::uint16_t Choice = 3;
    ASSERT_TRUE(Pick(10, Choice));
    EXPECT_EQ(Choice, 4) << Case.Key;
    EXPECT_EQ(Last.Command, Case.Command) << Case.Key;
    // Three keys share the command User; Key is what tells them apart.
    EXPECT_EQ(Last.Key, Case.Key);
    EXPECT_EQ(ShownWindowCount(), 0);
  }
}

TEST_F(PickListTest, ScrollingByOneRow) {
  ScriptKeys({kKeyDown, kKeyEsc});
  // Item 35 is in the bottom row of the first window, so Down to item 37 has to scroll.
  std::uint16_t Choice = 35;
  ASSERT_TRUE(Pick(100, Choice));
  // Item 37 came in at the bottom, the view moved on by one row: items 3 and 4 on top.
  EXPECT_EQ(PlaceText(WhileOpen(), 4, 0), Padded(Items[2]));
  EXPECT_EQ(PlaceText(WhileOpen(), 4, 1), Padded(Items[3]));
  EXPECT_EQ(PlaceText(WhileOpen(), 21, 0), Padded(Items[36]));
  EXPECT_EQ(PlaceAttr(WhileOpen(), 21, 0), 0x70);
  EXPECT_EQ(PlaceAttr(WhileOpen(), 20, 0), 0x1F);
}

TEST_F(PickListTest, HighlightMoveRedrawsOnlyTwoItems) {
  ScriptKeys({kKeyRight, kKeyDown, kKeyEsc});
  std::uint16_t Choice = 1;
  ASSERT_TRUE(Pick(100, Choice));
  // The first drawing fetches 36 texts, and each of the two moves fetches two more: the item left
  // and the item reached.
  EXPECT_EQ(ItemTextCalls, 36 + 2 + 2);

  const std::vector<VirtualScreen>& Frames = FlushedScreens();
  // The list flushes before each of the three key reads, and fewer screens would make the indexes
  // below wrap. The third from last is the screen before Right, the second from last the one after
  // it.
  ASSERT_GE(Frames.size(), 3u);
  const VirtualScreen& First = Frames[Frames.size() - 3];
  const VirtualScreen& Second = Frames[Frames.size() - 2];
  // Between the waits only the cells of items 1 and 2 changed, and only in attribute.
  for (int Row = 0; Row < kScreenHeight; ++Row)
    for (int Column = 0; Column < kScreenWidth; ++Column) {
      // Counted from 0, this is row 4, columns 5 to 74: the two places side by side, without the
      // spare column 75.
      bool InItems12 = Row == 3 && Column >= 4 && Column <= 73;
      if (!InItems12) {
        ASSERT_EQ(First.Cells[Row][Column], Second.Cells[Row][Column]) << Row + 1 << "," << Column + 1;
      } else {
        EXPECT_EQ(First.Cells[Row][Column].Char, Second.Cells[Row][Column].Char);
        EXPECT_NE(First.Cells[Row][Column].Attr, Second.Cells[Row][Column].Attr);
      }
    }
}

TEST_F(PickListTest, WindowThatCannotBeMadeShowsNothing) {
  VirtualScreen Before = Screen;
  WindowsBeforeOutOfMemory = 0;
  std::uint16_t Choice = 7;
  EXPECT_FALSE(Pick(10, Choice));
  // A failed opening leaves the caller's choice alone, and neither an item text nor a key is asked
  // for.
  EXPECT_EQ(Choice, 7);
  EXPECT_EQ(Last.Command, PickCommand::None);
  EXPECT_EQ(Last.Key, 0);
  EXPECT_EQ(ShownWindowCount(), 0);
  EXPECT_EQ(ItemTextCalls, 0);
  EXPECT_EQ(KeysRead(), 0u);
  for (int Row = 0; Row < kScreenHeight; ++Row)
    for (int Column = 0; Column < kScreenWidth; ++Column)
      ASSERT_EQ(Screen.Cells[Row][Column], Before.Cells[Row][Column]);
}

TEST_F(PickListTest, OpensWithoutTheEffect) {
  ScriptKeys({kKeyEsc});
  std::uint16_t Choice = 1;
  ASSERT_TRUE(Pick(5, Choice));
  EXPECT_EQ(DelayCalls(), 0);
}

}  // namespace
