/*
 * Checks the main screen cell by cell, characters and colour attributes apart, after a fixture has
 * drawn it afresh for each test. Columns and rows count from 1 in the cell helpers, while a string
 * from RowText counts from 0, so column 66 is index 65. The memory figure is read again at run
 * time, so its width can vary.
 */
#include <gtest/gtest.h>

#include "app/main_flow.h"
#include "app/run.h"
#include "messages/memory_status.h"
#include "messages/program_end.h"
#include "screen/screen.h"
#include "screen/windows.h"
#include "support/scripted_backend.h"

namespace {

class MainScreen : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetScreenKit();
    StartUp();
    DrawMainScreen();
  }
};

TEST_F(MainScreen, BackgroundIsShadeInWhiteOnBlue) {
  for (int Row = 2; Row <= 23; ++Row)
    for (int Column = 1; Column <= 80; ++Column) {
      // ASSERT stops at the first wrong cell; EXPECT could report up to 1760 of them.
      ASSERT_EQ(CharAt(Column, Row), 0xB1) << Column << "," << Row;
      ASSERT_EQ(AttrAt(Column, Row), 0x1F) << Column << "," << Row;
    }
  for (int Column = 1; Column <= 65; ++Column) EXPECT_EQ(CharAt(Column, 24), 0xB1) << Column;
  EXPECT_EQ(CharAt(80, 24), 0xB1);  // the memory line ends before column 80
}

TEST_F(MainScreen, TitleLine) {
  EXPECT_EQ(RowText(1), " Quorvel v1.00" + std::string(66, ' '));
  for (int Column = 1; Column <= 80; ++Column) EXPECT_EQ(AttrAt(Column, 1), 0x30) << Column;
}

TEST_F(MainScreen, KeyHelpLineInItsTwoColours) {
  EXPECT_EQ(RowText(25), "  SPACE-Tag  F10-Process     ESC-QUIT" + std::string(43, ' '));
  const struct {
    int From, To;
    std::uint8_t Attr;
  } kPieces[] = {{1, 2, 0x30},   {3, 8, 0x34},   {9, 13, 0x30},  {14, 16, 0x34},
                 {17, 26, 0x30}, {27, 32, 0x34}, {33, 37, 0x30}, {38, 80, 0x30}};
  for (const auto& Piece : kPieces)
    for (int Column = Piece.From; Column <= Piece.To; ++Column) EXPECT_EQ(AttrAt(Column, 25), Piece.Attr) << Column;
}

TEST_F(MainScreen, MemoryLineFromColumn66) {
  std::string Expected = " Memory: " + std::to_string(FreeHeapKilobytes()) + "k ";
  EXPECT_EQ(RowText(24).substr(65, Expected.size()), Expected);
  EXPECT_LE(65 + Expected.size(), 80u);
  for (std::size_t I = 0; I < Expected.size(); ++I) EXPECT_EQ(AttrAt(66 + static_cast<int>(I), 24), 0x1F);
}

TEST_F(MainScreen, MemoryLineIsWrittenOverWithoutClearing) {
  // A longer figure first, then the real one: what lay beyond the new text stays.
  GotoXY(66, 24);
  WriteText("X Memory:1234kZ", 0x1F);
  ShowMemoryStatus();
  std::string Now = " Memory: " + std::to_string(FreeHeapKilobytes()) + "k ";
  std::string Row = RowText(24).substr(65);
  EXPECT_EQ(Row.substr(0, Now.size()), Now);
  // A figure of 640 gives 14 characters, leaving only the Z in column 80; four digits fill all 15
  // and leave nothing to compare.
  if (Now.size() < 15) {
    EXPECT_EQ(Row.substr(Now.size(), 15 - Now.size()), std::string("X Memory:1234kZ").substr(Now.size()));
  }
}

TEST_F(MainScreen, StartUpHidesTheCursorAndBlanksTheUplink) {
  EXPECT_EQ(Screen.Shape, CursorShape::Hidden);
  const ::Run Fresh;
  EXPECT_EQ(Fresh.UplinkAddress, std::string(13, ' '));
}

}  // namespace
