/*
 * Asks yes-or-no questions with scripted keys and checks the answer, the drawn prompt and the keys
 * used up. The fixture shows a window first, so row and column count from its interior unless a
 * test asks for placement on the screen. Keys must be scripted before YesOrNo is called, because
 * it keeps reading until one of them is an answer.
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

class YesOrNoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetScreenKit();
    Handle = MakeWindow(11, 9, 69, 15, 0x4E, 0x4E, 0x4F, " System Message ");
    ASSERT_NE(Handle, nullptr);
    ASSERT_TRUE(DisplayWindow(Handle.get()));
  }

  std::unique_ptr<Window> Handle;
};

// Packs a key as the scan code in the high byte and the character in the low byte. The unsigned
// cast keeps a negative char from spilling into the high byte.
constexpr KeyCode Letter(char Character) {
  return static_cast<KeyCode>((LetterScanCode(Character) << 8) | static_cast<std::uint8_t>(Character));
}

TEST_F(YesOrNoTest, PromptDefaultAndCursorInTheWindow) {
  ScriptKeys({Letter('n')});
  EXPECT_FALSE(YesOrNo("Want me to delete them for you? ", 4, 10, 0x4E, 'N'));

  // Window row 4, column 10 of the interior that starts at (12, 10).
  const std::string Shown = "Want me to delete them for you?  [N] ";
  // Column 12 + 10 - 1 = 21 and row 10 + 4 - 1 = 13. The 37 characters end at column 57, so the
  // cursor waits at 58.
  EXPECT_EQ(RowText(13).substr(20, Shown.size()), Shown);
  EXPECT_EQ(AttrAt(21, 13), 0x4E);
  EXPECT_EQ(AttrAt(57, 13), 0x4E);
  EXPECT_EQ(CharAt(20, 13), ' ');
  EXPECT_EQ(CharAt(58, 13), ' ');

  // While it waited, the cursor stood just after the prompt, shown.
  const VirtualScreen& Waiting = LastFlushedScreen();
  EXPECT_EQ(Waiting.CursorColumn, 58);
  EXPECT_EQ(Waiting.CursorRow, 13);
  EXPECT_EQ(Waiting.Shape, CursorShape::Normal);
  EXPECT_EQ(Screen.Shape, CursorShape::Hidden) << "the window's hidden cursor comes back";
}

TEST_F(YesOrNoTest, AbsolutePlacementWhenAskedOnTheScreen) {
  ScriptKeys({Letter('Y')});
  EXPECT_TRUE(YesOrNo("Abort", 2, 3, 0x1F, 'N', PromptPlacement::OnScreen));
  EXPECT_EQ(RowText(2).substr(2, 10), "Abort [N] ");
  EXPECT_EQ(AttrAt(3, 2), 0x1F);
}

TEST_F(YesOrNoTest, AcceptedAndIgnoredKeys) {
  struct Case {
    std::vector<KeyCode> Keys;
    char Default;
    bool Answer;
  };
  const Case Cases[] = {
      {{Letter('y')}, 'N', true},
      {{Letter('Y')}, 'N', true},
      {{Letter('n')}, 'Y', false},
      {{Letter('N')}, 'Y', false},
      {{kKeyEnter}, 'N', false},
      {{kKeyEnter}, 'Y', true},
      {{0xE00D}, 'N', false},  // the keypad's Enter
      // ESC, F10, SPACE, another letter, Alt-Y and Ctrl-Y are no answer; the wait goes on.
      {{kKeyEsc, kKeyF10, kKeySpace, Letter('x'), AltKey('Y'), CtrlKey('Y'), Letter('y')}, 'N', true},
      {{kKeyEsc, kKeyCtrlBreak, kKeyTab, Letter('n')}, 'Y', false},
  };
  for (const Case& Each : Cases) {
    // Resets only the keys and records, so the fixture's window stays up for all cases.
    ResetScriptedBackend();
    for (KeyCode Key : Each.Keys) ScriptKeys({Key});
    ScriptKeys({kKeyF1});  // must stay unread
    EXPECT_EQ(YesOrNo("Abort program (Y/N)", 4, 2, 0x1F, Each.Default), Each.Answer)
        << "keys: " << Each.Keys.size() << ", default " << Each.Default;
    // Ignored keys are read too, but nothing after the answer is.
    EXPECT_EQ(KeysRead(), Each.Keys.size());
    EXPECT_EQ(PendingKeyCount(), 1u);
  }
}

}  // namespace
