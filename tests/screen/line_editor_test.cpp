/*
 * Runs ReadString against scripted keys and checks both the value it returns and the frames it
 * flushed on the way. The big table covers the editing keys: each row scripts its keys, starts
 * from an old value and compares the result, the escape flag and the cursor. The fixture tests
 * after it look at placement, colours, redrawing and cursor shape. Keys must be scripted before
 * ReadString is called, and the screen kit is global state, so each test starts by resetting it.
 * The last flushed frame is the screen as it stood when the final key was awaited.
 */
#include <gtest/gtest.h>

#include <memory>

#include <string>
#include <vector>

#include "screen/keys.h"
#include "screen/prompts.h"
#include "screen/screen.h"
#include "screen/windows.h"
#include "support/scripted_backend.h"

namespace {

// The field of the table's prompt: "Name: " at row 5, column 10, so the field starts in column 16.
constexpr int kPromptRow = 5, kPromptColumn = 10, kFieldColumn = 16;

// The cast through std::uint8_t stops a negative char from spreading its sign over the scan code:
// without it '\xE1' would set all the upper bits.
KeyCode Ch(char C) { return static_cast<KeyCode>((LetterScanCode(C) << 8) | static_cast<std::uint8_t>(C)); }

std::vector<KeyCode> Typed(std::string_view Text) {
  std::vector<KeyCode> Keys;
  for (char C : Text) Keys.push_back(Ch(C));
  return Keys;
}

// Lets a row write typed text followed by its ending key. A is taken by value, so it can be
// extended and returned without changing the caller's list.
std::vector<KeyCode> operator+(std::vector<KeyCode> A, const std::vector<KeyCode>& B) {
  A.insert(A.end(), B.begin(), B.end());
  return A;
}

// Cursor counts from 0 at the first field column, and it is taken before the ending key acts. In
// EscRestores the value is back to "abc", yet Cursor is 1, because the x had been typed when Esc
// was awaited.
struct EditCase {
  const char* Name;
  std::string Old;
  int MaxLength;
  std::vector<KeyCode> Keys;  // the last key ends the prompt
  std::string Expected;
  int Cursor;  // cursor column inside the field when the last key was read
  bool Escaped;
  // The two options stand last with defaults so that a row can leave them out; a row that sets
  // Trim has to spell out CursorToStart as well.
  bool CursorToStart = true;
  bool Trim = false;
};

// GoogleTest finds this by argument type and prints the name instead of the raw bytes of the
// struct.
void PrintTo(const EditCase& Case, std::ostream* Out) { *Out << Case.Name; }

class LineEditorTest : public ::testing::TestWithParam<EditCase> {
 protected:
  void SetUp() override { ResetScreenKit(); }
};

// ScriptKeys is called with a braced list, so a vector is handed over one key at a time, in order.
void Script(const std::vector<KeyCode>& Keys) {
  for (KeyCode Key : Keys) ScriptKeys({Key});
}

TEST_P(LineEditorTest, KeySequence) {
  const EditCase& Case = GetParam();
  Script(Case.Keys);
  std::string Value = Case.Old;
  // Starts as the opposite of the expected flag, so the check fails if ReadString leaves it
  // untouched.
  bool Escaped = !Case.Escaped;
  ReadString("Name: ", kPromptRow, kPromptColumn, Case.MaxLength, 0x1F, 0x70, 0x70, Escaped, Value,
             {.Placement = PromptPlacement::OnScreen, .CursorToStart = Case.CursorToStart, .TrimBlanks = Case.Trim});
  EXPECT_EQ(Value, Case.Expected);
  EXPECT_EQ(Escaped, Case.Escaped);
  // The cursor column on screen counts from 1 and the field starts at column 16, so an offset of 2
  // means screen column 18.
  EXPECT_EQ(LastFlushedScreen().CursorColumn - kFieldColumn, Case.Cursor);
  EXPECT_EQ(LastFlushedScreen().CursorRow, kPromptRow);
  // Proves that the prompt ended on the last key of the row and not on an earlier one.
  EXPECT_EQ(PendingKeyCount(), 0u);
}

// Ctrl-Q opens a two-key command whose second key may be a capital, a small letter or its control
// key. An unknown pair is dropped whole, even when the second key is Esc, so that Esc does not end
// the prompt.
const KeyCode kCtrlQ = CtrlKey('Q');
const KeyCode kEnter = kKeyEnter;

// A printable first key replaces the old value; any other first key, even an ignored one, keeps it
// for editing. Word moves land on word starts: in "ab  cd  ef" two moves right go from 0 to 4 to
// 8. The length limit cuts an old value once it is accepted, so "abcdefgh" with limit 5 gives
// "abcde", while Esc returns all eight characters. Trimming applies on Esc too. The names become
// parts of test names, so they must be unique and free of blanks and punctuation.
INSTANTIATE_TEST_SUITE_P(
    Keys, LineEditorTest,
    ::testing::Values(
        EditCase{"EnterAtOnce", "abc def", 20, {kEnter}, "abc def", 0, false},
        EditCase{"FirstPrintableEmpties", "abc def", 20, Typed("xy") + std::vector{kEnter}, "xy", 2, false},
        EditCase{"FirstBlankEmpties", "abc def", 20, {kKeySpace, kEnter}, " ", 1, false},
        EditCase{"FirstMoveKeepsValue", "abc def", 20, {kKeyRight, Ch('x'), kEnter}, "axbc def", 2, false},
        EditCase{"FirstIgnoredKeyKeepsValue", "abc def", 20, {kKeyF1, Ch('x'), kEnter}, "xabc def", 1, false},
        EditCase{"FirstCtrlPKeepsValue", "abc def", 20, {CtrlKey('P'), Ch('x'), kEnter}, "xabc def", 1, false},
        EditCase{"CursorAfterText", "abc def", 20, {kKeyLeft, Ch('x'), kEnter}, "abc dexf", 7, false, false},
        EditCase{"EmptyFieldCursorAfterText", "", 20, {kEnter}, "", 0, false, false},
        EditCase{"HighCharacterTyped", "", 20, {0x0082, 0x00E1, kEnter}, "\x82\xE1", 2, false},

        EditCase{"LeftStopsAtStart", "abc", 20, {kKeyLeft, CtrlKey('S'), kEnter}, "abc", 0, false},
        EditCase{"RightAndCtrlD", "abc", 20, {kKeyRight, CtrlKey('D'), kEnter}, "abc", 2, false},
        EditCase{"RightStopsAfterText", "abc", 20, {kKeyEnd, kKeyRight, CtrlKey('D'), kEnter}, "abc", 3, false},
        EditCase{"CtrlLeftInsideWord", "abc def", 20, {kKeyEnd, kKeyLeft, kKeyCtrlLeft, kEnter}, "abc def", 4, false},
        EditCase{"WordRightTwice", "ab  cd  ef", 20, {kKeyCtrlRight, CtrlKey('F'), kEnter}, "ab  cd  ef", 8, false},
        EditCase{"WordRightToEnd", "ab  cd  ", 20, {kKeyCtrlRight, kKeyCtrlRight, kEnter}, "ab  cd  ", 8, false},
        EditCase{
            "WordLeftTwice", "ab  cd  ef", 20, {kKeyEnd, kKeyCtrlLeft, CtrlKey('A'), kEnter}, "ab  cd  ef", 4, false},
        EditCase{"WordLeftOverBlanks",
                 "ab  cd  ",
                 20,
                 {kKeyEnd, kKeyCtrlLeft, kKeyCtrlLeft, kKeyCtrlLeft, kEnter},
                 "ab  cd  ",
                 0,
                 false},

        EditCase{"HomeAndEnd", "abc", 20, {kKeyEnd, Ch('x'), kKeyHome, Ch('y'), kEnter}, "yabcx", 1, false},
        EditCase{
            "CtrlQDAndS", "abc", 20, {kCtrlQ, Ch('D'), Ch('x'), kCtrlQ, Ch('S'), Ch('y'), kEnter}, "yabcx", 1, false},
        EditCase{"CtrlQLowerLetters",
                 "abc",
                 20,
                 {kCtrlQ, Ch('d'), Ch('x'), kCtrlQ, Ch('s'), Ch('y'), kEnter},
                 "yabcx",
                 1,
                 false},
        EditCase{"CtrlQControlKeys",
                 "abc",
                 20,
                 {kCtrlQ, CtrlKey('D'), Ch('x'), kCtrlQ, CtrlKey('S'), Ch('y'), kEnter},
                 "yabcx",
                 1,
                 false},
        EditCase{"CtrlQUnknownPairDropped", "abc", 20, {kCtrlQ, Ch('x'), Ch('y'), kEnter}, "yabc", 1, false},
        EditCase{"CtrlQThenEscDropped", "abc", 20, {kCtrlQ, kKeyEsc, Ch('y'), kEnter}, "yabc", 1, false},

        EditCase{"BackspaceAtStartNothing", "abc", 20, {kKeyBackspace, kEnter}, "abc", 0, false},
        EditCase{"BackspaceKinds",
                 "abcdef",
                 20,
                 {kKeyEnd, kKeyBackspace, kKeyCtrlBackspace, CtrlKey('H'), kEnter},
                 "abc",
                 3,
                 false},
        EditCase{"BackspaceMidText", "abcdef", 20, {kKeyRight, kKeyRight, kKeyBackspace, kEnter}, "acdef", 1, false},
        EditCase{"DelAndCtrlG", "abcdef", 20, {kKeyRight, kKeyDel, CtrlKey('G'), kEnter}, "adef", 1, false},
        EditCase{"DelAfterTextNothing", "abc", 20, {kKeyEnd, kKeyDel, kEnter}, "abc", 3, false},
        EditCase{"CtrlTWordAndBlanks", "abc  def", 20, {CtrlKey('T'), kEnter}, "def", 0, false},
        EditCase{"CtrlTRestOfWord", "abc def", 20, {kKeyRight, kKeyRight, CtrlKey('T'), kEnter}, "abdef", 2, false},
        EditCase{"CtrlTOnBlanks",
                 "abc  def",
                 20,
                 {kKeyRight, kKeyRight, kKeyRight, CtrlKey('T'), kEnter},
                 "abcdef",
                 3,
                 false},
        EditCase{"CtrlTLastWord", "abc def", 20, {kKeyCtrlRight, CtrlKey('T'), kEnter}, "abc ", 4, false},
        EditCase{"CtrlEndDeletesToEnd", "abc def", 20, {kKeyCtrlRight, kKeyCtrlEnd, kEnter}, "abc ", 4, false},
        EditCase{"CtrlQY", "abc def", 20, {kKeyCtrlRight, kCtrlQ, Ch('Y'), kEnter}, "abc ", 4, false},
        EditCase{"CtrlQLowerY", "abc def", 20, {kKeyCtrlRight, kCtrlQ, Ch('y'), kEnter}, "abc ", 4, false},
        EditCase{"CtrlQCtrlY", "abc def", 20, {kKeyCtrlRight, kCtrlQ, CtrlKey('Y'), kEnter}, "abc ", 4, false},
        EditCase{"CtrlHomeDeletesFromStart", "abc def", 20, {kKeyCtrlRight, kKeyCtrlHome, kEnter}, "def", 0, false},
        EditCase{"CtrlXClears", "abc def", 20, {kKeyEnd, CtrlKey('X'), Ch('q'), kEnter}, "q", 1, false},
        EditCase{"CtrlYClears", "abc def", 20, {kKeyEnd, CtrlKey('Y'), kEnter}, "", 0, false},

        EditCase{"CtrlRRestores", "abc", 20, {Ch('x'), Ch('y'), CtrlKey('R'), kEnter}, "abc", 0, false},
        EditCase{"CtrlRThenTypeInserts", "abc", 20, {kKeyEnd, CtrlKey('R'), Ch('x'), kEnter}, "xabc", 1, false},
        EditCase{"CtrlQLRestores", "abc", 20, {kKeyEnd, Ch('x'), kCtrlQ, Ch('L'), kEnter}, "abc", 0, false},
        EditCase{"CtrlQLowerLRestores", "abc", 20, {CtrlKey('Y'), kCtrlQ, Ch('l'), kEnter}, "abc", 0, false},
        EditCase{"CtrlQCtrlLRestores", "abc", 20, {CtrlKey('Y'), kCtrlQ, CtrlKey('L'), kEnter}, "abc", 0, false},

        EditCase{"OvertypeFirstKeyKeepsValue", "abc", 20, {kKeyIns, Ch('x'), kEnter}, "xbc", 1, false},
        EditCase{"OvertypePastEndAppends", "abc", 20, {kKeyEnd, kKeyIns, Ch('x'), Ch('y'), kEnter}, "abcxy", 5, false},
        EditCase{"InsTwiceInserts", "abc", 20, {kKeyIns, kKeyIns, Ch('x'), kEnter}, "xabc", 1, false},
        EditCase{
            "InsertStopsAtMaxLength", "abcde", 5, {kKeyRight, Ch('x'), kKeyEnd, Ch('y'), kEnter}, "abcde", 5, false},
        EditCase{"OvertypeAtMaxLength", "abcde", 5, {kKeyIns, Ch('x'), kKeyEnd, Ch('y'), kEnter}, "xbcde", 5, false},
        EditCase{"TypingStopsAtMaxLength", "", 3, Typed("abcdef") + std::vector{kEnter}, "abc", 3, false},
        EditCase{"LongOldValueEditedCut", "abcdefgh", 5, {kKeyEnd, kEnter}, "abcde", 5, false},

        EditCase{"OtherControlKeysIgnored",
                 "abc",
                 20,
                 {kKeyTab, CtrlKey('B'), CtrlKey('N'), CtrlKey('P'), CtrlKey('V'), kKeyF1, kKeyF10, kKeyEnter},
                 "abc",
                 0,
                 false},
        EditCase{"CtrlMAccepts", "abc", 20, {Ch('z'), CtrlKey('M')}, "z", 1, false},
        EditCase{"EscRestores", "abc", 20, {Ch('x'), kKeyEsc}, "abc", 1, true},
        EditCase{"CtrlBreakRestores", "abc", 20, {CtrlKey('Y'), kKeyCtrlBreak}, "abc", 0, true},
        EditCase{"EscRestoresLongValueWhole", "abcdefgh", 5, {kKeyEsc}, "abcdefgh", 0, true},

        EditCase{"TrimTyped",
                 "",
                 20,
                 {kKeySpace, kKeySpace, Ch('a'), kKeySpace, Ch('b'), kKeySpace, kEnter},
                 "a b",
                 6,
                 false,
                 true,
                 true},
        EditCase{"TrimBlanksOnlyGivesEmpty", "             ", 13, {kEnter}, "", 0, false, true, true},
        EditCase{"TrimOnEscape", "  ab  ", 20, {Ch('x'), kKeyEsc}, "ab", 1, true, true, true},
        EditCase{"NoTrimKeepsBlanks", " a ", 20, {kEnter}, " a ", 0, false}),
    [](const ::testing::TestParamInfo<EditCase>& Info) { return std::string(Info.param.Name); });

// A plain fixture beside the parameterised one, since these tests read whole frames and need their
// own set-up.
class LineEditorScreenTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetScreenKit(); }
  // As the program's configuration prompts ask.
  static constexpr PromptOptions kInWindow{.CursorToStart = true, .TrimBlanks = true};
  // On-screen placement counts row and column from the screen's own corner; kInWindow counts them
  // from the window's frame.
  static constexpr PromptOptions kOnScreen{.Placement = PromptPlacement::OnScreen,
                                           .CursorToStart = true,
                                           .TrimBlanks = true};
};

TEST_F(LineEditorScreenTest, InWindowPlacementAndAttributes) {
  // The frame's top left corner is column 12, row 9, so window row 3, column 5 is screen row 9 + 3
  // = 12, column 12 + 5 = 17.
  const std::unique_ptr<Window> Handle = MakeWindow(12, 9, 68, 15, 0x1F, 0x1F, 0x2F, " Info ");
  ASSERT_NE(Handle, nullptr);
  ASSERT_TRUE(DisplayWindow(Handle.get()));
  // End moves the cursor behind the text, so the cursor check below also shows that the old
  // value's length was used.
  ScriptKeys({kKeyEnd, kKeyEnter});
  std::string Value = "C:\\WC";
  bool Escaped = true;
  ReadString("WildCat Path: ", 3, 5, 30, 0x1F, 0x70, 0x70, Escaped, Value, kInWindow);

  // Window row 3, column 5 is screen row 12, column 17; the field follows the 14-character prompt.
  const VirtualScreen& Shown = LastFlushedScreen();
  // RowText gives a string counted from 0, so screen column 17 is index 16; Cells counts rows and
  // columns from 0 as well, which makes row 12 Cells[11].
  std::string Row12 = RowText(Shown, 12);
  EXPECT_EQ(Row12.substr(16, 14), "WildCat Path: ");
  for (int Column = 17; Column <= 30; ++Column) EXPECT_EQ(Shown.Cells[11][Column - 1].Attr, 0x1F) << Column;
  // The field is one column wider than the maximum length, to leave room for the cursor behind a
  // full value: 5 characters and 26 blanks are 31 columns for a length of 30.
  EXPECT_EQ(Row12.substr(30, 31), "C:\\WC" + std::string(26, ' '));
  for (int Column = 31; Column <= 61; ++Column) EXPECT_EQ(Shown.Cells[11][Column - 1].Attr, 0x70) << Column;
  EXPECT_EQ(Shown.Cells[11][61].Attr, 0x1F);  // column 62: the field is 31 columns wide, no more
  // The field starts in column 31 and the text has 5 characters, so the cursor stands in column
  // 36.
  EXPECT_EQ(Shown.CursorColumn, 36);
  EXPECT_EQ(Shown.CursorRow, 12);
  EXPECT_EQ(Shown.Shape, CursorShape::HalfBlock);
  EXPECT_EQ(Value, "C:\\WC");
  EXPECT_FALSE(Escaped);

  // Takes the window down while Handle still owns it; the object itself goes when the test
  // returns.
  EraseTopWindow();
}

TEST_F(LineEditorScreenTest, AbsolutePlacementOnTheScreen) {
  ScriptKeys({kKeyEnter});
  std::string Value = "ab";
  bool Escaped = false;
  // The prompt takes columns 3 to 6, so the field covers 7 to 11, five columns for a length of 4.
  ReadString("Up: ", 2, 3, 4, 0x1E, 0x70, 0x70, Escaped, Value, kOnScreen);
  const VirtualScreen& Shown = LastFlushedScreen();
  EXPECT_EQ(RowText(Shown, 2).substr(2, 9), "Up: ab   ");
  EXPECT_EQ(Shown.Cells[1][2].Attr, 0x1E);
  for (int Column = 7; Column <= 11; ++Column) EXPECT_EQ(Shown.Cells[1][Column - 1].Attr, 0x70) << Column;
  // Column 12 still has the attribute of the empty screen, so the field's colour did not run over.
  EXPECT_EQ(Shown.Cells[1][11].Attr, 0x07);
  EXPECT_EQ(Shown.CursorColumn, 7);
}

TEST_F(LineEditorScreenTest, FieldRedrawnAfterEachKey) {
  // Four keys make four waits, so the last four frames belong to this prompt: before End, after
  // End, and after each Backspace. Enter has no frame of its own.
  ScriptKeys({kKeyEnd, kKeyBackspace, kKeyBackspace, kKeyEnter});
  std::string Value = "abcd";
  bool Escaped = false;
  ReadString("> ", 1, 1, 6, 0x07, 0x70, 0x70, Escaped, Value, kOnScreen);
  // One screen flushed per key wait; the last four show the field as each key left it.
  const std::vector<VirtualScreen>& Frames = FlushedScreens();
  // Must stop the test here if it fails, since the pointer below counts back four frames from the
  // end.
  ASSERT_GE(Frames.size(), 4u);
  const VirtualScreen* Last4 = &Frames[Frames.size() - 4];
  EXPECT_EQ(RowText(Last4[0], 1).substr(2, 7), "abcd   ");
  // The field starts in column 3 behind the two-character prompt, so four characters put the
  // cursor in column 7.
  EXPECT_EQ(Last4[1].CursorColumn, 7);
  EXPECT_EQ(RowText(Last4[2], 1).substr(2, 7), "abc    ");
  EXPECT_EQ(RowText(Last4[3], 1).substr(2, 7), "ab     ");
  EXPECT_EQ(Last4[3].CursorColumn, 5);
  EXPECT_EQ(Value, "ab");
}

TEST_F(LineEditorScreenTest, CursorShapesAndRestore) {
  // A shape the editor does not use while reading, so the last check can tell a restored cursor
  // from one left behind.
  SetCursorShape(CursorShape::Hidden);
  // Each Ins flips the mode, and the frame after it shows the new shape. Editing starts in insert
  // mode with the half block; overtyping has the normal cursor.
  ScriptKeys({kKeyIns, kKeyIns, kKeyIns, kKeyEnter});
  std::string Value;
  bool Escaped = false;
  ReadString("> ", 1, 1, 6, 0x07, 0x70, 0x70, Escaped, Value, kOnScreen);
  const std::vector<VirtualScreen>& Frames = FlushedScreens();
  ASSERT_GE(Frames.size(), 4u);
  const VirtualScreen* Last4 = &Frames[Frames.size() - 4];
  EXPECT_EQ(Last4[0].Shape, CursorShape::HalfBlock);
  EXPECT_EQ(Last4[1].Shape, CursorShape::Normal);
  EXPECT_EQ(Last4[2].Shape, CursorShape::HalfBlock);
  EXPECT_EQ(Last4[3].Shape, CursorShape::Normal);
  // Reads the live screen and not a flushed frame, because the shape is put back after the last
  // key was read.
  EXPECT_EQ(Screen.Shape, CursorShape::Hidden);
}

TEST_F(LineEditorScreenTest, CursorStaysInsideFullField) {
  // Eight characters against a limit of 5: the last three are refused and the cursor stays behind
  // the e. Right must not move it further either.
  ScriptText("abcdefgh");
  ScriptKeys({kKeyRight, kKeyEnter});
  std::string Value;
  bool Escaped = false;
  ReadString("> ", 1, 1, 5, 0x07, 0x70, 0x70, Escaped, Value, kOnScreen);
  // Field columns 3..8: five characters and the one column after them.
  EXPECT_EQ(LastFlushedScreen().CursorColumn, 8);
  // Seven columns are compared, one more than the field has, so a character written past its end
  // would show.
  EXPECT_EQ(RowText(LastFlushedScreen(), 1).substr(2, 7), "abcde  ");
  // Column 9 is the first one after the field and must keep the screen's own attribute.
  EXPECT_EQ(AttrAt(9, 1), 0x07);
  EXPECT_EQ(Value, "abcde");
}

}  // namespace
