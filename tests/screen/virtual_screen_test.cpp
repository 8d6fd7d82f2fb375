/*
 * Checks the text screen held in memory: drawing and cursor calls on the global Screen, the
 * throttled flushes to the terminal, key reading and the memory figures. A test draws and then
 * compares cells of Screen or of the last flushed copy. The flush tests move a scripted clock with
 * AdvanceClock, so they decide to the millisecond when a flush falls due. GotoXY, WhereX and
 * WhereY count inside the output area, while the cursor fields of Screen count on the whole
 * screen.
 */
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>

#include "screen/screen.h"
#include "support/scripted_backend.h"

namespace {

class VirtualScreenTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetScreenKit(); }
};

// A 5 x 3 output area at columns 11..15, rows 4..6.
void UseSmallArea() {
  Screen.AreaLeft = 11;
  Screen.AreaTop = 4;
  Screen.AreaRight = 15;
  Screen.AreaBottom = 6;
  // The cursor fields hold whole-screen positions, so the cursor has to move into the area with
  // it; WhereX and WhereY then give 1,1.
  Screen.CursorColumn = 11;
  Screen.CursorRow = 4;
}

TEST_F(VirtualScreenTest, PowerOnScreenIsBlankInLightGrey) {
  for (int Row = 1; Row <= kScreenHeight; ++Row) EXPECT_EQ(RowText(Row), std::string(80, ' '));
  EXPECT_EQ(AttrAt(1, 1), 0x07);
  EXPECT_EQ(AttrAt(80, 25), 0x07);
  EXPECT_EQ(WhereX(), 1);
  EXPECT_EQ(WhereY(), 1);
  EXPECT_EQ(Screen.TextAttr, 0x07);
}

TEST_F(VirtualScreenTest, WriteTextWrapsAtTheAreaEdgeAndScrollsAtItsBottom) {
  UseSmallArea();
  Screen.TextAttr = 0x1F;
  WriteText("abcdefg");
  EXPECT_EQ(RowText(4).substr(10, 5), "abcde");
  EXPECT_EQ(RowText(5).substr(10, 2), "fg");
  EXPECT_EQ(CharAt(16, 4), ' ') << "nothing right of the area";
  EXPECT_EQ(AttrAt(11, 5), 0x1F);
  EXPECT_EQ(WhereX(), 3);
  EXPECT_EQ(WhereY(), 2);

  // From 3,2 on, hij completes row 5, klmno fills row 6, and p lands on the blank row that the
  // scroll brings in; abcde is lost.
  WriteText("hijklmnop");  // fills rows 5 and 6 to the last cell, which scrolls the area
  EXPECT_EQ(RowText(4).substr(10, 5), "fghij");
  EXPECT_EQ(RowText(5).substr(10, 5), "klmno");
  EXPECT_EQ(RowText(6).substr(10, 5), "p    ");
  EXPECT_EQ(AttrAt(15, 6), 0x1F) << "the new row is blank in the text attribute";
  EXPECT_EQ(RowText(3), std::string(80, ' ')) << "rows above the area do not move";
  EXPECT_EQ(RowText(7), std::string(80, ' '));
  EXPECT_EQ(WhereX(), 2);
  EXPECT_EQ(WhereY(), 3);
}

TEST_F(VirtualScreenTest, WriteTextDrawsControlCharactersAsCells) {
  // The literal is split because b is a hex digit and would be read as part of \x1b. Each control
  // character takes one cell, so five characters leave the cursor in column 6.
  WriteText(
      std::string("a\r\n\x1b"
                  "b",
                  5));
  EXPECT_EQ(RowText(1).substr(0, 5), std::string("a\r\n\x1b"
                                                 "b",
                                                 5));
  EXPECT_EQ(WhereX(), 6);
  EXPECT_EQ(WhereY(), 1);
}

TEST_F(VirtualScreenTest, WriteLineEndsTheLineAndScrollsOnTheLastRow) {
  UseSmallArea();
  WriteLine("one");
  WriteLine("two");
  EXPECT_EQ(WhereX(), 1);
  EXPECT_EQ(WhereY(), 3);
  // The cursor is on the last row of the area, so ending this line scrolls: "one" drops out and
  // the cursor stays on row 3.
  WriteLine("six");
  EXPECT_EQ(RowText(4).substr(10, 5), "two  ");
  EXPECT_EQ(RowText(5).substr(10, 5), "six  ");
  EXPECT_EQ(RowText(6).substr(10, 5), "     ");
  EXPECT_EQ(WhereY(), 3);

  ResetScreenKit();
  WriteLine();
  WriteLine("See");
  EXPECT_EQ(RowText(2).substr(0, 4), "See ");
  EXPECT_EQ(WhereY(), 3);
}

TEST_F(VirtualScreenTest, ClearAreaUsesTheFillCharacterAndHomesTheCursor) {
  Screen.FillChar = 0xB1;
  Screen.TextAttr = 0x1F;
  GotoXY(40, 12);
  ClearArea();
  for (int Row = 1; Row <= kScreenHeight; ++Row)
    for (int Column = 1; Column <= kScreenWidth; ++Column) {
      ASSERT_EQ(CharAt(Column, Row), 0xB1);
      ASSERT_EQ(AttrAt(Column, Row), 0x1F);
    }
  EXPECT_EQ(Screen.CursorColumn, 1);
  EXPECT_EQ(Screen.CursorRow, 1);

  UseSmallArea();
  Screen.FillChar = ' ';
  Screen.TextAttr = 0x30;
  GotoXY(3, 3);
  ClearArea();
  // Columns 10 to 16: the five area cells are blank, and their neighbours keep the fill of the
  // first clearing.
  EXPECT_EQ(RowText(4).substr(9, 7), "\xB1     \xB1");
  EXPECT_EQ(AttrAt(15, 6), 0x30);
  EXPECT_EQ(AttrAt(16, 6), 0x1F);
  EXPECT_EQ(Screen.CursorColumn, 11);
  EXPECT_EQ(Screen.CursorRow, 4);
}

TEST_F(VirtualScreenTest, ClearToEndOfLineStopsAtTheAreaEdgeAndKeepsTheCursor) {
  for (int Column = 1; Column <= kScreenWidth; ++Column) CellAt(Column, 5) = Cell{'x', 0x1F};
  UseSmallArea();
  // This is column 13, row 5 of the screen, so columns 13 to 15 are cleared.
  GotoXY(3, 2);
  Screen.TextAttr = 0x30;
  ClearToEndOfLine();
  EXPECT_EQ(RowText(5).substr(9, 8), "xxx   xx");
  EXPECT_EQ(AttrAt(13, 5), 0x30);
  EXPECT_EQ(AttrAt(12, 5), 0x1F);
  EXPECT_EQ(AttrAt(16, 5), 0x1F);
  EXPECT_EQ(WhereX(), 3);
  EXPECT_EQ(WhereY(), 2);

  // Now the bottom row at full width: clearing its last cell must not scroll, which would bring
  // 0x30 up to row 24.
  ResetScreenKit();
  Screen.TextAttr = 0x30;
  GotoXY(1, 25);
  ClearToEndOfLine();
  EXPECT_EQ(AttrAt(1, 25), 0x30);
  EXPECT_EQ(AttrAt(80, 25), 0x30);
  EXPECT_EQ(AttrAt(80, 24), 0x07);
}

TEST_F(VirtualScreenTest, GotoXYCountsInTheAreaAndIgnoresPositionsOutsideIt) {
  UseSmallArea();
  // Area positions start at 1, so this is column 11 + 2 - 1 = 12 and row 4 + 3 - 1 = 6.
  GotoXY(2, 3);
  EXPECT_EQ(Screen.CursorColumn, 12);
  EXPECT_EQ(Screen.CursorRow, 6);
  // Column 6 and row 4 are one past the 5 x 3 area. The cursor must stay put, not move to the
  // nearest edge.
  const std::pair<int, int> Outside[] = {{0, 1}, {1, 0}, {6, 1}, {1, 4}, {-3, -3}};
  for (auto [Column, Row] : Outside) {
    GotoXY(Column, Row);
    EXPECT_EQ(Screen.CursorColumn, 12) << Column << "," << Row;
    EXPECT_EQ(Screen.CursorRow, 6) << Column << "," << Row;
  }
}

TEST_F(VirtualScreenTest, FastWriteIsAbsoluteCutAtTheScreenEdgeAndLeavesTheCursor) {
  UseSmallArea();
  // FastWrite takes the row before the column, the other way round from GotoXY. From column 77
  // just four letters fit.
  FastWrite("Memory", 24, 77, 0x1F);
  EXPECT_EQ(RowText(24).substr(76, 4), "Memo");
  EXPECT_EQ(AttrAt(80, 24), 0x1F);
  EXPECT_EQ(CharAt(1, 25), ' ') << "no wrap onto the next row";
  // Columns -2, -1 and 0 swallow abc, so d is the first letter on the screen.
  FastWrite("abcdef", 2, -2, 0x4F);
  EXPECT_EQ(RowText(2).substr(0, 4), "def ");
  FastWrite("lost", 26, 1, 0x4F);
  FastWrite("lost", 0, 1, 0x4F);
  EXPECT_EQ(RowText(1), std::string(80, ' '));
  EXPECT_EQ(RowText(25), std::string(80, ' '));
  EXPECT_EQ(Screen.CursorColumn, 11);
  EXPECT_EQ(Screen.CursorRow, 4);
}

TEST_F(VirtualScreenTest, ScreenChangedFlushesAtMostOnceEvery33Milliseconds) {
  FlushScreen();
  ASSERT_EQ(FlushCount(), 1);
  for (int Step = 0; Step < 10; ++Step) WriteText("x");
  EXPECT_EQ(FlushCount(), 1);
  // After 32 milliseconds the drawing is still held back. One more makes 33, and the next write
  // sends everything gathered so far: ten x, y and z.
  AdvanceClock(32);
  WriteText("y");
  EXPECT_EQ(FlushCount(), 1);
  AdvanceClock(1);
  WriteText("z");
  EXPECT_EQ(FlushCount(), 2);
  EXPECT_EQ(RowText(LastFlushedScreen(), 1).substr(0, 12), "xxxxxxxxxxyz");
  WriteText("w");
  EXPECT_EQ(FlushCount(), 2);
}

// Drawing inside a frame never reaches the terminal half done: the flush that falls due inside it
// waits for the frame's end, nested frames included; FlushDue tells whether a flush is due.
TEST_F(VirtualScreenTest, AFrameReachesTheTerminalWhole) {
  FlushScreen();
  ASSERT_EQ(FlushCount(), 1);
  // The interval is over, so without the frame the next drawing would be flushed at once.
  AdvanceClock(40);
  EXPECT_TRUE(FlushDue());
  BeginFrame();
  ClearArea();
  BeginFrame();
  WriteText("line");
  // Closes just the inner frame; the outer one still holds the flush back.
  EndFrame();
  EXPECT_EQ(FlushCount(), 1) << "a flush inside the frame";
  EndFrame();
  ASSERT_EQ(FlushCount(), 2);
  EXPECT_EQ(RowText(LastFlushedScreen(), 1).substr(0, 5), "line ");
  EXPECT_FALSE(FlushDue());
  // Outside a frame the throttle works as before; an unmatched EndFrame changes nothing.
  EndFrame();
  AdvanceClock(33);
  WriteText("!");
  EXPECT_EQ(FlushCount(), 3);
}

// The flush rate holds drawing back but never loses it: a new progress window's first line goes
// out at once, long work lets the held-back drawing out once the interval has passed, and what is
// still held back goes out when asked for (before a window is removed); nothing pending, no flush.
TEST_F(VirtualScreenTest, NothingDrawnIsLostToTheFlushRate) {
  FlushScreen();
  ASSERT_EQ(FlushCount(), 1);
  // Makes a flush due although the clock has not moved since the last one.
  FlushNextFrame();
  EXPECT_TRUE(FlushDue());
  WriteText("first ");
  EXPECT_EQ(FlushCount(), 2) << "the first line waited for the flush rate";
  WriteText("middle ");
  EXPECT_EQ(FlushCount(), 2);
  // CatchUpScreen keeps to the interval, whereas FlushPending further down sends held-back drawing
  // without waiting for it.
  CatchUpScreen();
  EXPECT_EQ(FlushCount(), 2) << "caught up before the interval had passed";
  AdvanceClock(33);
  CatchUpScreen();
  ASSERT_EQ(FlushCount(), 3);
  EXPECT_EQ(RowText(LastFlushedScreen(), 1).substr(0, 13), "first middle ");
  WriteText("last");
  EXPECT_EQ(FlushCount(), 3);
  FlushPending();
  ASSERT_EQ(FlushCount(), 4);
  EXPECT_EQ(RowText(LastFlushedScreen(), 1).substr(0, 17), "first middle last");
  FlushPending();
  AdvanceClock(40);
  CatchUpScreen();
  EXPECT_EQ(FlushCount(), 4) << "a flush with nothing new to show";
}

TEST_F(VirtualScreenTest, ReadKeyFlushesFirstAndReturnsTheScriptedKeys) {
  FlushScreen();
  // Held back, as no time has passed since the flush. ReadKey must send it first, or the user
  // would be asked for a key without seeing the prompt.
  WriteText("prompt");
  ScriptKeys({kKeyF10, kKeyEsc});
  EXPECT_EQ(ReadKey(), kKeyF10);
  EXPECT_EQ(FlushCount(), 2);
  EXPECT_EQ(RowText(LastFlushedScreen(), 1).substr(0, 6), "prompt");
  EXPECT_EQ(ReadKey(), kKeyEsc);
  EXPECT_EQ(PendingKeyCount(), 0u);
}

TEST_F(VirtualScreenTest, AnExhaustedScriptFailsTheTestAndUnwinds) {
  // GoogleTest accepts this block only if it records exactly one non-fatal failure with the given
  // text. ReadKey supplies that one; if it did not throw, the check of Unwound would add a second.
  EXPECT_NONFATAL_FAILURE(
      {
        bool Unwound = false;
        try {
          ReadKey();
        } catch (const ScriptExhausted&) {
          Unwound = true;
        }
        EXPECT_TRUE(Unwound);
      },
      "key script is exhausted");
}

TEST_F(VirtualScreenTest, DelayPassesToTheBackend) {
  Delay(15);
  Delay(15);
  EXPECT_EQ(TotalDelayMs(), 30u);
  EXPECT_EQ(DelayCalls(), 2);
}

// Every block the program holds counts, a large one that the C library maps from the system on
// its own too (as the lists' text is): the figure shrinks as the lists are read, whatever their size.
TEST_F(VirtualScreenTest, TheMemoryFigureCountsLargeBlocksToo) {
  for (const std::size_t Size : {std::size_t{4096}, std::size_t{4} << 20}) {
    SCOPED_TRACE(Size);
    const std::size_t Before = HeapBytesInUse();
    auto Block = std::make_unique<char[]>(Size);
    Block[Size - 1] = 1;
    EXPECT_GE(HeapBytesInUse(), Before + Size);
    Block.reset();
    EXPECT_LT(HeapBytesInUse(), Before + Size);
  }
}

TEST_F(VirtualScreenTest, FreeHeapFigureStaysWithinThe640KilobytesOfDos) {
  long Before = FreeHeapKilobytes();
  EXPECT_GE(Before, 0);
  EXPECT_LE(Before, 640);
  // Held lives to the end of the test, so the second figure is taken with 64 KB more in use. It is
  // only required not to grow, since a figure already at a limit may not fall.
  std::string Held(64 * 1024, 'x');
  long After = FreeHeapKilobytes();
  EXPECT_GE(After, 0);
  EXPECT_LE(After, Before);
}

}  // namespace
