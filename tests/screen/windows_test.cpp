/*
 * Shows and erases windows on a simulated text screen, then compares the global Screen, cell by
 * cell, with the expected picture. Each test makes a window, puts it on the stack with
 * DisplayWindow, may write through the window's output area, and takes it off with EraseTopWindow,
 * which removes the latest one first. Coordinates are 1-based and inclusive, while the Cells array
 * and the strings from RowText count from 0, hence the many offsets of one. Tests about timing
 * read the scripted backend instead, which records the flushed screens and the delays. The windows
 * belong to the tests, not to the stack, so a handle stays usable after its window is erased.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "screen/screen.h"
#include "screen/windows.h"
#include "support/scripted_backend.h"

namespace {

class WindowsTest : public ::testing::Test {
 protected:
  // Screen and the stack of shown windows are global and would otherwise carry over from one test
  // to the next.
  void SetUp() override { ResetScreenKit(); }

  Window* Make(int Left, int Top, int Right, int Bottom, std::string_view Title = "", std::uint8_t WindowAttr = 0x4E,
               std::uint8_t FrameAttr = 0x4E, std::uint8_t TitleAttr = 0x4F, const WindowOptions& Options = {}) {
    // The vector may move its unique_ptrs as it grows, but the windows themselves stay put, so raw
    // pointers handed out earlier remain valid.
    Made.push_back(MakeWindow(Left, Top, Right, Bottom, WindowAttr, FrameAttr, TitleAttr, Title, Options));
    // EXPECT rather than ASSERT, because a fatal assertion returns without a value and cannot be
    // used in a function that returns a pointer.
    EXPECT_NE(Made.back(), nullptr);
    return Made.back().get();
  }
  Window* Make(int Left, int Top, int Right, int Bottom, const WindowOptions& Options) {
    return Make(Left, Top, Right, Bottom, "", 0x4E, 0x4E, 0x4F, Options);
  }

  // Owns the windows from Make until the fixture is destroyed. A window erased from the screen
  // still lives here and can be shown again.
  std::vector<std::unique_ptr<Window>> Made;
};

// A background in which every cell differs from its neighbours, so that a restore that puts a cell
// back in the wrong place shows.
void FillPattern() {
  // Characters run from '!' to 'z', so the pattern holds no blank and no frame character.
  // Attributes come to 0x10 + Column + Row * 5, from 0x16 at (1,1) to 0xDD at (80,25), so 0x07,
  // the shadow's attribute, does not occur and a shadowed cell always counts as changed.
  for (int Row = 1; Row <= kScreenHeight; ++Row)
    for (int Column = 1; Column <= kScreenWidth; ++Column)
      CellAt(Column, Row) = Cell{static_cast<std::uint8_t>('!' + (Column * 7 + Row * 3) % 90),
                                 static_cast<std::uint8_t>(0x10 + (Column + Row * 5) % 0xE0)};
}

// Compares characters and attributes only. Cursor, output area and current attribute may differ,
// so tests that care about them check them separately.
bool SameCells(const VirtualScreen& A, const VirtualScreen& B) {
  for (int Row = 0; Row < kScreenHeight; ++Row)
    for (int Column = 0; Column < kScreenWidth; ++Column)
      if (!(A.Cells[Row][Column] == B.Cells[Row][Column])) return false;
  return true;
}

TEST_F(WindowsTest, FrameInteriorAndOutputArea) {
  Window* Handle = Make(11, 9, 69, 15);
  ASSERT_TRUE(DisplayWindow(Handle));

  EXPECT_EQ(CharAt(11, 9), 0xD5);
  EXPECT_EQ(CharAt(69, 9), 0xB8);
  EXPECT_EQ(CharAt(11, 15), 0xD4);
  EXPECT_EQ(CharAt(69, 15), 0xBE);
  for (int Column = 12; Column <= 68; ++Column) {
    EXPECT_EQ(CharAt(Column, 9), 0xCD) << Column;
    EXPECT_EQ(CharAt(Column, 15), 0xCD) << Column;
  }
  for (int Row = 10; Row <= 14; ++Row) {
    EXPECT_EQ(CharAt(11, Row), 0xB3) << Row;
    EXPECT_EQ(CharAt(69, Row), 0xB3) << Row;
    // Index 11 is column 12, the first one inside the frame, and 57 characters reach column 68.
    EXPECT_EQ(RowText(Row).substr(11, 57), std::string(57, ' ')) << Row;
    EXPECT_EQ(AttrAt(40, Row), 0x4E);
  }
  EXPECT_EQ(AttrAt(11, 9), 0x4E);
  EXPECT_EQ(CharAt(10, 9), ' ');
  EXPECT_EQ(CharAt(70, 12), ' ');

  // The output area is the window less one cell of frame on each side. Text and cursor positions
  // count from its top left corner.
  EXPECT_EQ(Screen.AreaLeft, 12);
  EXPECT_EQ(Screen.AreaTop, 10);
  EXPECT_EQ(Screen.AreaRight, 68);
  EXPECT_EQ(Screen.AreaBottom, 14);
  EXPECT_EQ(Screen.TextAttr, 0x4E);
  EXPECT_EQ(Screen.Shape, CursorShape::Hidden);
  EXPECT_EQ(TopWindow(), Handle);
  EXPECT_EQ(ShownWindowCount(), 1);
  EXPECT_FALSE(DisplayWindow(Handle)) << "a window already shown cannot be shown again";
}

TEST_F(WindowsTest, TitlePlacementAndCut) {
  struct Case {
    int Left, Right;
    std::string Title;
    int Column;
    std::string Shown;
  };
  // The title starts at Left + (width - length) / 2, rounded down: 11 + (59 - 16) / 2 = 11 + 21 =
  // 32, and for "ABC" in ten columns 10 + 7 / 2 = 13. A title longer than the inner width is cut
  // first, so the last case starts at 1 + (10 - 8) / 2 = 2.
  const Case Cases[] = {
      {11, 69, " System Message ", 32, " System Message "},  // 59 wide, 16 long
      {11, 69, " Error! ", 36, " Error! "},                  // 59 wide, 8 long
      {10, 19, "AB", 14, "AB"},                              // even width, even length
      {10, 19, "ABC", 13, "ABC"},                            // even width, odd length
      {10, 20, "AB", 14, "AB"},                              // odd width, even length
      {1, 10, "ABCDEFGHIJKL", 2, "ABCDEFGH"},                // cut to the inner width of 8
  };
  for (const Case& Each : Cases) {
    ResetScreenKit();
    Window* Handle = Make(Each.Left, 3, Each.Right, 8, Each.Title);
    ASSERT_TRUE(DisplayWindow(Handle));
    std::string Top = RowText(3);
    EXPECT_EQ(Top.substr(Each.Column - 1, Each.Shown.size()), Each.Shown) << Each.Title;
    EXPECT_EQ(AttrAt(Each.Column, 3), 0x4F) << Each.Title;
    EXPECT_EQ(AttrAt(Each.Column - 1, 3), 0x4E) << Each.Title;
    EXPECT_EQ(CharAt(Each.Left, 3), 0xD5) << Each.Title;
    EXPECT_EQ(CharAt(Each.Right, 3), 0xB8) << Each.Title;
    // A title that fills the inner width touches both corners, which leaves no horizontal line
    // beside it to look at. In the last case Column is 2 and After is 10, so this check and the
    // next are both skipped.
    if (Each.Column > Each.Left + 1) {
      EXPECT_EQ(CharAt(Each.Column - 1, 3), 0xCD) << Each.Title;
    }
    int After = Each.Column + static_cast<int>(Each.Shown.size());
    if (After < Each.Right) {
      EXPECT_EQ(CharAt(After, 3), 0xCD) << Each.Title;
    }
    EraseTopWindow();
  }
}

TEST_F(WindowsTest, CentredLinePlacement) {
  struct Case {
    std::size_t Length;
    int Row;
    int Column;  // first screen column of the line, may lie left of the screen
  };
  // (11,9)-(69,15): floor((11 + 69 - 1) / 2) = 39, so a line of n starts at 40 - floor(n / 2).
  const Case Cases[] = {
      {46, 2, 17},    // the leftover-backups message
      {27, 4, 27},    // "Press any key to continue.."
      {57, 2, 12},    // exactly the inner width
      {70, 2, 5},     // wider than the window: runs over the frame on both sides
      {100, 3, -10},  // wider than the screen: the first 11 characters are lost on the left
  };
  for (const Case& Each : Cases) {
    ResetScreenKit();
    Window* Handle = Make(11, 9, 69, 15);
    ASSERT_TRUE(DisplayWindow(Handle));
    std::string Text;
    for (std::size_t Index = 0; Index < Each.Length; ++Index) Text += static_cast<char>('a' + Index % 26);
    // WriteCentred must leave the cursor where it was, whatever the length of the line.
    int CursorColumn = Screen.CursorColumn, CursorRow = Screen.CursorRow;
    WriteCentred(Text, Each.Row, 0x4F);

    // Row 1 is the first row inside the frame, screen row 10.
    int ScreenRow = 9 + Each.Row;
    // The whole screen row is walked, not just the window, because the line is not clipped at the
    // frame. With 100 characters, column 1 shows index 11 and column 80 shows index 90, so 11
    // characters are lost on the left and 9 on the right.
    for (int Column = 1; Column <= kScreenWidth; ++Column) {
      long Index = Column - Each.Column;
      if (Index >= 0 && Index < static_cast<long>(Each.Length)) {
        EXPECT_EQ(CharAt(Column, ScreenRow), Text[Index]) << Each.Length << " at " << Column;
        EXPECT_EQ(AttrAt(Column, ScreenRow), 0x4F) << Each.Length << " at " << Column;
      } else {
        // The window has no title and its frame and interior use 0x4E, so 0x4F can come only from
        // the line itself.
        EXPECT_NE(AttrAt(Column, ScreenRow), 0x4F) << Each.Length << " at " << Column;
      }
    }
    EXPECT_EQ(Screen.CursorColumn, CursorColumn);
    EXPECT_EQ(Screen.CursorRow, CursorRow);
    EraseTopWindow();
  }
}

TEST_F(WindowsTest, CentredLineWithoutWindowUsesTheWholeScreen) {
  WriteCentred("See", 2, 0x70);
  // floor((1 + 80 - 1) / 2) - floor(3 / 2) + 1 = 40
  EXPECT_EQ(RowText(2).substr(39, 3), "See");
  EXPECT_EQ(AttrAt(40, 2), 0x70);
  EXPECT_EQ(CharAt(39, 2), ' ');
}

TEST_F(WindowsTest, LineOverTheFrameStaysAfterRemovalOutsideTheCoveredCells) {
  for (int Row = 1; Row <= kScreenHeight; ++Row)
    for (int Column = 1; Column <= kScreenWidth; ++Column) CellAt(Column, Row) = Cell{0xB1, 0x1F};
  // Covers columns 11 to 69 of the line's row. Six of the 70 characters fall to the left of that
  // and five to the right.
  Window* Handle = Make(11, 9, 69, 15);
  ASSERT_TRUE(DisplayWindow(Handle));
  WriteCentred(std::string(70, 'x'), 2, 0x4F);  // columns 5 to 74
  EraseTopWindow();
  // What lay under the window comes back; the parts written beside it were never covered.
  EXPECT_EQ(CharAt(11, 11), 0xB1);
  EXPECT_EQ(CharAt(69, 11), 0xB1);
  EXPECT_EQ(CharAt(5, 11), 'x');
  EXPECT_EQ(CharAt(74, 11), 'x');
}

TEST_F(WindowsTest, ShadowCellsTakeGreyOnBlackAndKeepTheirCharacters) {
  FillPattern();
  VirtualScreen Before = Screen;
  Window* Handle = Make(11, 9, 69, 15, {.Shadowed = true});
  ASSERT_TRUE(DisplayWindow(Handle));

  for (int Row = 1; Row <= kScreenHeight; ++Row) {
    for (int Column = 1; Column <= kScreenWidth; ++Column) {
      bool InWindow = Column >= 11 && Column <= 69 && Row >= 9 && Row <= 15;
      // The shadow is two columns wide on the right and one row high below. It starts one row
      // under the window's top and two columns in from its left edge, as if the window were moved
      // by (2,1).
      bool InShadow = (Row >= 10 && Row <= 15 && (Column == 70 || Column == 71)) ||
                      (Row == 16 && Column >= 13 && Column <= 71);
      const Cell& Was = Before.Cells[Row - 1][Column - 1];
      if (InWindow) continue;
      EXPECT_EQ(CharAt(Column, Row), Was.Char) << Column << "," << Row;
      EXPECT_EQ(AttrAt(Column, Row), InShadow ? 0x07 : Was.Attr) << Column << "," << Row;
    }
  }
  EraseTopWindow();
  // The shadow changed attributes outside the window's rectangle, so those cells have to be saved
  // and restored along with the covered ones.
  EXPECT_TRUE(SameCells(Screen, Before));
}

TEST_F(WindowsTest, ShadowOnlyWhereItFitsOnTheScreen) {
  struct Case {
    int Right, Bottom;
    bool Drawn;
  };
  const Case Cases[] = {
      {78, 20, true},                   // R + 2 = 80: still on the screen
      {79, 20, false},                  // R + 2 = 81
      {80, 20, false}, {60, 24, true},  // B + 1 = 25: the last row takes the shadow
      {60, 25, false},                  // B on the last row
  };
  for (const Case& Each : Cases) {
    ResetScreenKit();
    FillPattern();
    VirtualScreen Before = Screen;
    Window* Handle = Make(40, 10, Each.Right, Each.Bottom, {.Shadowed = true});
    ASSERT_TRUE(DisplayWindow(Handle));
    // A shadow that does not fit is left out whole rather than clipped: with Right at 79 one of
    // its two columns would still fit, yet no cell outside the window may change.
    int Changed = 0;
    for (int Row = 1; Row <= kScreenHeight; ++Row)
      for (int Column = 1; Column <= kScreenWidth; ++Column) {
        bool InWindow = Column >= 40 && Column <= Each.Right && Row >= 10 && Row <= Each.Bottom;
        if (!InWindow && !(Screen.Cells[Row - 1][Column - 1] == Before.Cells[Row - 1][Column - 1])) ++Changed;
      }
    EXPECT_EQ(Changed > 0, Each.Drawn) << Each.Right << "," << Each.Bottom;
    if (Each.Drawn) {
      // The far corner of the shadow, for example (62,25) for the window ending at (60,24).
      EXPECT_EQ(AttrAt(Each.Right + 2, Each.Bottom + 1), 0x07);
    }
    EraseTopWindow();
    EXPECT_TRUE(SameCells(Screen, Before)) << Each.Right << "," << Each.Bottom;
  }
}

TEST_F(WindowsTest, ShadowIsGivenWhenTheWindowIsMade) {
  FillPattern();
  // The pattern gives this cell 0x10 + 70 + 60 = 0x92. It lies in the right-hand strip of the
  // shadow, so it tells the two windows apart.
  std::uint8_t Under = AttrAt(70, 12);
  Window* Plain = Make(11, 9, 69, 15);
  ASSERT_TRUE(DisplayWindow(Plain));
  EXPECT_EQ(AttrAt(70, 12), Under);
  EraseTopWindow();

  Window* Shadowed = Make(11, 9, 69, 15, {.Shadowed = true});
  ASSERT_TRUE(DisplayWindow(Shadowed));
  EXPECT_EQ(AttrAt(70, 12), 0x07);
}

TEST_F(WindowsTest, NestedWindowsRestoreCellsAreaAttributeAndCursor) {
  FillPattern();
  GotoXY(5, 7);
  Screen.TextAttr = 0x1F;
  Screen.Shape = CursorShape::Block;
  VirtualScreen Original = Screen;

  Window* Lower = Make(11, 9, 69, 15, " Lower ", 0x4E, 0x4E, 0x4F, {.Shadowed = true});
  Window* Upper = Make(30, 5, 60, 20, " Upper ", 0x1F, 0x1F, 0x2F, {.Shadowed = true});
  ASSERT_TRUE(DisplayWindow(Lower));
  WriteText("inside the lower window");
  // Relative to the lower window's area, so this is screen position (14,13). Position and shape
  // are changed after the window opened, to show that the state restored later is the one found
  // when the upper window was displayed, not the lower window's initial one.
  GotoXY(3, 4);
  Screen.Shape = CursorShape::HalfBlock;
  VirtualScreen WithLower = Screen;

  // The upper window reaches above and below the lower one, so what it covers is partly the
  // pattern and partly the lower window with its text.
  ASSERT_TRUE(DisplayWindow(Upper));
  EXPECT_EQ(ShownWindowCount(), 2);
  EXPECT_EQ(TopWindow(), Upper);
  WriteText("upper");
  EXPECT_EQ(Screen.AreaLeft, 31);

  EXPECT_EQ(EraseTopWindow(), Upper);
  EXPECT_TRUE(SameCells(Screen, WithLower));
  EXPECT_EQ(Screen.AreaLeft, 12);
  EXPECT_EQ(Screen.AreaTop, 10);
  EXPECT_EQ(Screen.AreaRight, 68);
  EXPECT_EQ(Screen.AreaBottom, 14);
  EXPECT_EQ(Screen.TextAttr, 0x4E);
  // WhereX and WhereY count from the output area, so they give 3 and 4 again only if both the area
  // and the cursor are back.
  EXPECT_EQ(WhereX(), 3);
  EXPECT_EQ(WhereY(), 4);
  EXPECT_EQ(Screen.Shape, CursorShape::HalfBlock);

  EXPECT_EQ(EraseTopWindow(), Lower);
  EXPECT_TRUE(SameCells(Screen, Original));
  EXPECT_EQ(Screen.AreaLeft, 1);
  EXPECT_EQ(Screen.AreaTop, 1);
  EXPECT_EQ(Screen.AreaRight, 80);
  EXPECT_EQ(Screen.AreaBottom, 25);
  EXPECT_EQ(Screen.TextAttr, 0x1F);
  EXPECT_EQ(Screen.CursorColumn, 5);
  EXPECT_EQ(Screen.CursorRow, 7);
  EXPECT_EQ(Screen.Shape, CursorShape::Block);
  // Erasing with nothing shown is allowed and returns null.
  EXPECT_EQ(EraseTopWindow(), nullptr);
  EXPECT_EQ(TopWindow(), nullptr);
}

TEST_F(WindowsTest, ClearWindowBlanksTheInteriorInTheCurrentAttribute) {
  Window* Handle = Make(11, 9, 69, 15);
  ASSERT_TRUE(DisplayWindow(Handle));
  WriteCentred("a long status line", 2, 0x4F);
  // Differs from the window's own 0x4E, which shows that clearing takes the current attribute and
  // not the one the window was made with.
  Screen.TextAttr = 0x1E;
  ClearWindow();
  for (int Row = 10; Row <= 14; ++Row)
    for (int Column = 12; Column <= 68; ++Column) {
      ASSERT_EQ(CharAt(Column, Row), ' ');
      ASSERT_EQ(AttrAt(Column, Row), 0x1E);
    }
  EXPECT_EQ(CharAt(11, 11), 0xB3);
  EXPECT_EQ(AttrAt(11, 11), 0x4E);
}

TEST_F(WindowsTest, OutOfMemorySeamFailsTheChosenMakeAndSwitchesOff) {
  WindowsBeforeOutOfMemory = 1;
  // Calls MakeWindow directly, since Make reports a null window as a failure. With the counter at
  // 1 the first window succeeds and the second fails; the counter then reads -1 and later windows
  // succeed again.
  std::unique_ptr<Window> First = MakeWindow(1, 1, 10, 5, 0x07, 0x07, 0x07, "");
  EXPECT_NE(First, nullptr);
  std::unique_ptr<Window> Second = MakeWindow(1, 1, 10, 5, 0x07, 0x07, 0x07, "");
  EXPECT_EQ(Second, nullptr);
  EXPECT_EQ(WindowsBeforeOutOfMemory, -1);
  std::unique_ptr<Window> Third = MakeWindow(1, 1, 10, 5, 0x07, 0x07, 0x07, "");
  EXPECT_NE(Third, nullptr);
}

TEST_F(WindowsTest, CornersOffTheScreenCannotBeMade) {
  EXPECT_EQ(MakeWindow(0, 1, 10, 5, 0x07, 0x07, 0x07, ""), nullptr);
  EXPECT_EQ(MakeWindow(1, 1, 81, 5, 0x07, 0x07, 0x07, ""), nullptr);
  EXPECT_EQ(MakeWindow(1, 20, 10, 26, 0x07, 0x07, 0x07, ""), nullptr);
  // On the screen, but with Left equal to Right there is no room for two sides of a frame.
  EXPECT_EQ(MakeWindow(10, 1, 10, 5, 0x07, 0x07, 0x07, ""), nullptr);
}

// A run that ends by an exception frees the windows it showed on the way out; the screen keeps
// what it showed then, and the stack holds no freed window.
TEST_F(WindowsTest, AWindowFreedWhileShownLeavesTheStackAndTheCellsAsTheyStand) {
  FillPattern();
  Window* Lower = Make(5, 3, 40, 8, " Lower ");
  ASSERT_TRUE(DisplayWindow(Lower));
  try {
    // Held by a local pointer rather than by Made, so that unwinding from the throw destroys the
    // window while it is still shown.
    const std::unique_ptr<Window> Upper = MakeWindow(11, 9, 69, 15, 0x1F, 0x1F, 0x2F, " Upper ");
    ASSERT_NE(Upper, nullptr);
    ASSERT_TRUE(DisplayWindow(Upper.get()));
    WriteText("last line");
    throw std::runtime_error("the run ends");
  } catch (const std::runtime_error&) {
  }
  EXPECT_EQ(ShownWindowCount(), 1);
  EXPECT_EQ(TopWindow(), Lower);
  EXPECT_EQ(CharAt(11, 9), kFrameTopLeft);
  EXPECT_EQ(AttrAt(11, 9), 0x1F);
  EXPECT_EQ(RowText(10).substr(11, 9), "last line");
  // The window beneath is taken off as ever, and puts back what it covered.
  const Cell Corner = Lower->Covered.front();
  EXPECT_EQ(EraseTopWindow(), Lower);
  // Covered starts with the cell under the window's top left corner, here (5,3).
  EXPECT_EQ(CellAt(5, 3), Corner);
  EXPECT_EQ(ShownWindowCount(), 0);
}

TEST_F(WindowsTest, KeptContentsComeBackWhenShownAgain) {
  Window* Handle = Make(5, 5, 20, 10, "", 0x1F, 0x1F, 0x2F, {.KeepContents = true});
  ASSERT_TRUE(DisplayWindow(Handle));
  WriteText("kept");
  EraseTopWindow();
  // The blank shows that the window is really gone, so the text found later must come from its
  // saved contents.
  EXPECT_EQ(CharAt(6, 6), ' ');
  ASSERT_TRUE(DisplayWindow(Handle));
  EXPECT_EQ(RowText(6).substr(5, 4), "kept");
}

// The box of each animation frame: the smallest rectangle holding the frame's corner characters.
struct FrameBox {
  // Zero lies off the 1-based screen and means that the corner was not found.
  int Left = 0, Top = 0, Right = 0, Bottom = 0;
};

// Expects a single frame on the screen; with several, the last corner met in row order would win.
FrameBox FindBox(const VirtualScreen& Shown) {
  FrameBox Found;
  for (int Row = 1; Row <= kScreenHeight; ++Row)
    for (int Column = 1; Column <= kScreenWidth; ++Column) {
      std::uint8_t Char = Shown.Cells[Row - 1][Column - 1].Char;
      if (Char == kFrameTopLeft) Found.Left = Column, Found.Top = Row;
      if (Char == kFrameBottomRight) Found.Right = Column, Found.Bottom = Row;
    }
  return Found;
}

TEST_F(WindowsTest, OpeningEffectGrowsFromTheCentreAndShrinksOnRemoval) {
  const int Steps = OpeningEffectSteps(59, 7);
  ASSERT_GT(Steps, 1);
  Window* Handle = Make(11, 9, 69, 15, " System Message ", 0x4E, 0x4E, 0x4F, {.Explodes = true});

  ASSERT_TRUE(DisplayWindow(Handle));
  // One flush for each step and one for the finished window. Only the steps are followed by a
  // delay, of 15 ms each.
  ASSERT_EQ(FlushCount(), Steps + 1);
  EXPECT_EQ(DelayCalls(), Steps);
  EXPECT_EQ(TotalDelayMs(), 15u * Steps);
  // The centre of the window, (11 + 69) / 2 and (9 + 15) / 2, as a box of one cell from which each
  // step may only grow.
  FrameBox Previous{40, 12, 40, 12};
  for (int Step = 0; Step < Steps; ++Step) {
    FrameBox Box = FindBox(FlushedScreens()[Step]);
    EXPECT_LE(Box.Left, Previous.Left) << Step;
    EXPECT_GE(Box.Right, Previous.Right) << Step;
    EXPECT_LE(Box.Top, Previous.Top) << Step;
    EXPECT_GE(Box.Bottom, Previous.Bottom) << Step;
    EXPECT_GE(Box.Left, 11);
    EXPECT_LE(Box.Right, 69);
    Previous = Box;
  }
  FrameBox First = FindBox(FlushedScreens()[0]);
  EXPECT_GT(First.Left, 11);
  EXPECT_LT(First.Right, 69);
  EXPECT_LE(std::abs((First.Left + First.Right) / 2 - 40), 1);
  FrameBox Last = FindBox(FlushedScreens()[Steps - 1]);
  EXPECT_EQ(Last.Left, 11);
  EXPECT_EQ(Last.Right, 69);
  // The finished window, title and all, is flushed once the effect has run.
  EXPECT_EQ(RowText(LastFlushedScreen(), 9).substr(31, 16), " System Message ");

  // Clears the recorded flushes and delays but leaves the window shown, so the counts below belong
  // to the removal alone.
  ResetScriptedBackend();
  EraseTopWindow();
  ASSERT_EQ(FlushCount(), Steps + 1);
  EXPECT_EQ(TotalDelayMs(), 15u * Steps);
  Previous = FrameBox{11, 9, 69, 15};
  for (int Step = 0; Step < Steps; ++Step) {
    FrameBox Box = FindBox(FlushedScreens()[Step]);
    EXPECT_GE(Box.Left, Previous.Left) << Step;
    EXPECT_LE(Box.Right, Previous.Right) << Step;
    Previous = Box;
  }
  EXPECT_GT(FindBox(FlushedScreens()[Steps - 1]).Left, 11);
  EXPECT_TRUE(SameCells(LastFlushedScreen(), Screen));
  EXPECT_EQ(RowText(9), std::string(80, ' '));
}

// The last line drawn in a window, held back by the flush rate, is on the terminal with the
// window before the window goes, with the effect (whose first step would draw over it) or without.
TEST_F(WindowsTest, TheLastLineIsShownBeforeTheWindowGoes) {
  for (bool Effect : {false, true}) {
    SCOPED_TRACE(Effect ? "with the effect" : "without the effect");
    ResetScreenKit();
    Window* Progress = Make(22, 9, 58, 15, " Updating AREAS.BBS ", 0x4E, 0x4E, 0x4F, {.Explodes = Effect});
    ASSERT_TRUE(DisplayWindow(Progress));
    WriteCentred("Area TAG: FIRST", 3, 0x1F);
    // The trailing blank keeps both lines at 15 characters, columns 33 to 47. Without it the last
    // letter of FIRST would remain at column 47.
    WriteCentred("Area TAG: LAST ", 3, 0x1F);
    const int Before = FlushCount();
    EraseTopWindow();
    ASSERT_GT(FlushCount(), Before);
    // Before counts the flushes made so far, so as an index it picks the first screen flushed by
    // EraseTopWindow. The assertion above makes sure that there is one.
    const VirtualScreen& Shown = FlushedScreens()[static_cast<std::size_t>(Before)];
    EXPECT_NE(RowText(Shown, 12).find("Area TAG: LAST"), std::string::npos) << RowText(Shown, 12);
    EXPECT_NE(RowText(Shown, 9).find(" Updating AREAS.BBS "), std::string::npos);
  }
}

TEST_F(WindowsTest, WindowMadeWithoutTheEffectAppearsAtOnce) {
  Window* Handle = Make(11, 9, 69, 15);
  ASSERT_TRUE(DisplayWindow(Handle));
  EraseTopWindow();
  EXPECT_EQ(DelayCalls(), 0);
  EXPECT_EQ(TotalDelayMs(), 0u);
}

TEST_F(WindowsTest, EffectStepsGrowWithTheWindow) {
  // Even the smallest window takes one step. The comparisons below show that a larger window takes
  // more, and that height counts even when the width is the same.
  EXPECT_EQ(OpeningEffectSteps(1, 1), 1);
  EXPECT_EQ(OpeningEffectSteps(3, 3), 1);
  EXPECT_LT(OpeningEffectSteps(20, 5), OpeningEffectSteps(59, 7));
  EXPECT_LT(OpeningEffectSteps(59, 7), OpeningEffectSteps(80, 25));
  EXPECT_LT(OpeningEffectSteps(10, 4), OpeningEffectSteps(10, 20));
}

}  // namespace
