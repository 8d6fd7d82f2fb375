/*
 * Feeds hand-made console key records to ConsoleRecordKey and compares the BIOS-style key codes
 * that come out. Each table row holds a name, a list of records and the expected codes;
 * ExpectCases passes the row to Keys, which carries one ConsoleKeyState from the row's first
 * record to its last. A code has the scan code in its high byte and the code page 437 character in
 * its low byte, so 'a' on scan code 0x1E is 0x1E61. A record that makes no key adds nothing, so an
 * empty expected list is a check too.
 */
#include "screen/console_keys.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A key press as the Windows console reports it.
ConsoleKeyRecord Press(std::uint16_t VirtualKey, std::uint16_t ScanCode, char16_t Character,
                       std::uint32_t ControlKeys = 0) {
  // KeyDown is not set here, so the record keeps its default and counts as a press; the release
  // cases clear it afterwards.
  ConsoleKeyRecord Record;
  Record.VirtualKey = VirtualKey;
  Record.ScanCode = ScanCode;
  Record.Character = Character;
  Record.ControlKeys = ControlKeys;
  return Record;
}

// Pasted text: records without a key.
ConsoleKeyRecord Pasted(char16_t Character) { return Press(0, 0, Character); }

// One state serves the whole list because a result can depend on the record before: a pasted LF
// right after a CR gives no key, but elsewhere it is an Enter. A fresh state per call keeps the
// rows independent.
std::vector<KeyCode> Keys(const std::vector<ConsoleKeyRecord>& Records) {
  ConsoleKeyState State;
  std::vector<KeyCode> Out;
  for (const ConsoleKeyRecord& Record : Records) {
    KeyCode Key = 0;
    // Key means something only when the call returns true; a dropped record shows up as a shorter
    // list.
    if (ConsoleRecordKey(State, Record, Key)) Out.push_back(Key);
  }
  return Out;
}

// Records and Expected may differ in length: the five records of the Alt code row make one key.
struct Case {
  const char* Name;
  std::vector<ConsoleKeyRecord> Records;
  std::vector<KeyCode> Expected;
};

// Whole lists are compared, so order and number count as well as values. EXPECT_EQ lets the later
// rows run after a failure.
void ExpectCases(const std::vector<Case>& Cases) {
  for (const Case& Each : Cases) EXPECT_EQ(Keys(Each.Records), Each.Expected) << Each.Name;
}

constexpr std::uint32_t kCtrl = kConsoleLeftCtrl, kAlt = kConsoleLeftAlt, kShift = kConsoleShift;
// The Left-Ctrl bit here must not turn the character into a control key: Q with '@' has to stay
// 0x1040.
constexpr std::uint32_t kAltGr = kConsoleRightAlt | kConsoleLeftCtrl;
constexpr std::uint32_t kEnhanced = kConsoleEnhancedKey, kNumLock = kConsoleNumLock;

// The low byte is the code page 437 byte, not the Unicode value: U+00E4 on scan code 0x28 gives
// 0x2884. A character without such a byte gives no key at all, not a bare scan code.
TEST(ConsoleKeys, CharactersKeepTheirKeysScanCode) {
  ExpectCases({
      {"letter", {Press('A', 0x1E, u'a')}, {0x1E61}},
      {"shifted letter", {Press('Z', 0x2C, u'Z', kShift)}, {0x2C5A}},
      {"digit", {Press('7', 0x08, u'7')}, {0x0837}},
      {"space", {Press(kVkSpace, 0x39, u' ')}, {kKeySpace}},
      // A German layout's Z key is where a US keyboard has Y: the BIOS code names the key.
      {"layout letter", {Press('Z', 0x15, u'z')}, {0x157A}},
      {"code page 437 letter", {Press(0xDE, 0x28, u'\u00E4')}, {0x2884}},
      {"no such glyph in code page 437", {Press('E', 0x12, u'\u0113')}, {}},
  });
}

// Without a character the low byte is 0, as in 0x0F00 for Shift-Tab. Modifiers replace the scan
// code of a function key (F10 is 0x5D, 0x67 or 0x71 with Shift, Ctrl or Alt), while Shift leaves a
// cursor key as it was.
TEST(ConsoleKeys, KeysWithoutACharacter) {
  ExpectCases({
      {"Esc (wine gives no character)", {Press(kVkEscape, 0x01, 0)}, {kKeyEsc}},
      {"Esc", {Press(kVkEscape, 0x01, 0x1B)}, {kKeyEsc}},
      {"Enter", {Press(kVkReturn, 0x1C, u'\r')}, {kKeyEnter}},
      {"keypad Enter", {Press(kVkReturn, 0x1C, u'\r', kEnhanced)}, {kKeyEnter}},
      {"Backspace", {Press(kVkBack, 0x0E, 0x08)}, {kKeyBackspace}},
      {"Ctrl-Backspace", {Press(kVkBack, 0x0E, 0x7F, kCtrl)}, {kKeyCtrlBackspace}},
      {"Tab, Shift-Tab", {Press(kVkTab, 0x0F, u'\t'), Press(kVkTab, 0x0F, 0, kShift)}, {kKeyTab, 0x0F00}},
      {"F1, F10", {Press(kVkF1, 0x3B, 0), Press(kVkF10, 0x44, 0)}, {kKeyF1, kKeyF10}},
      {"Shift, Ctrl, Alt with F10",
       {Press(kVkF10, 0x44, 0, kShift), Press(kVkF10, 0x44, 0, kCtrl), Press(kVkF10, 0x44, 0, kAlt)},
       {0x5D00, 0x6700, 0x7100}},
      {"F11, F12", {Press(kVkF11, 0x57, 0), Press(kVkF12, 0x58, 0)}, {0x8500, 0x8600}},
      {"grey cursor keys",
       {Press(kVkUp, 0x48, 0, kEnhanced), Press(kVkDown, 0x50, 0, kEnhanced), Press(kVkLeft, 0x4B, 0, kEnhanced),
        Press(kVkRight, 0x4D, 0, kEnhanced), Press(kVkHome, 0x47, 0, kEnhanced), Press(kVkEnd, 0x4F, 0, kEnhanced),
        Press(kVkPrior, 0x49, 0, kEnhanced), Press(kVkNext, 0x51, 0, kEnhanced), Press(kVkInsert, 0x52, 0, kEnhanced),
        Press(kVkDelete, 0x53, 0, kEnhanced)},
       {kKeyUp, kKeyDown, kKeyLeft, kKeyRight, kKeyHome, kKeyEnd, kKeyPgUp, kKeyPgDn, kKeyIns, kKeyDel}},
      {"Ctrl with cursor keys",
       {Press(kVkLeft, 0x4B, 0, kCtrl | kEnhanced), Press(kVkRight, 0x4D, 0, kCtrl | kEnhanced),
        Press(kVkHome, 0x47, 0, kCtrl | kEnhanced), Press(kVkEnd, 0x4F, 0, kCtrl | kEnhanced),
        Press(kVkPrior, 0x49, 0, kCtrl | kEnhanced), Press(kVkNext, 0x51, 0, kCtrl | kEnhanced)},
       {kKeyCtrlLeft, kKeyCtrlRight, kKeyCtrlHome, kKeyCtrlEnd, kKeyCtrlPgUp, kKeyCtrlPgDn}},
      {"Shift with a cursor key", {Press(kVkUp, 0x48, 0, kShift | kEnhanced)}, {kKeyUp}},
      {"lone modifiers and locks",
       {Press(kVkShift, 0x2A, 0, kShift), Press(kVkControl, 0x1D, 0, kCtrl), Press(kVkMenu, 0x38, 0, kAlt),
        Press(kVkCapital, 0x3A, 0), Press(kVkNumLock, 0x45, 0, kNumLock | kEnhanced)},
       {}},
  });
}

// Alt discards the character, and on the digit row it also moves the scan code up by 0x76: '1' on
// 0x02 gives 0x7800, '=' on 0x0D gives 0x8300. AltGr without a character falls back to the plain
// scan code, but AltGr with a character outside code page 437 gives nothing.
TEST(ConsoleKeys, CtrlAltAndAltGr) {
  ExpectCases({
      {"Ctrl-letters",
       {Press('A', 0x1E, 0x01, kCtrl), Press('C', 0x2E, 0x03, kCtrl), Press('Q', 0x10, 0x11, kCtrl)},
       {CtrlKey('A'), CtrlKey('C'), CtrlKey('Q')}},
      {"right Ctrl", {Press('S', 0x1F, 0x13, kConsoleRightCtrl)}, {CtrlKey('S')}},
      {"Ctrl-backslash is a key of its own", {Press(0xDC, 0x2B, 0x1C, kCtrl)}, {0x2B1C}},
      {"Alt-letters (the character dropped)",
       {Press('I', 0x17, u'i', kAlt), Press('D', 0x20, u'd', kAlt), Press('C', 0x2E, 0, kAlt)},
       {kKeyAltI, kKeyAltD, kKeyAltC}},
      {"Alt with the digit row",
       {Press('1', 0x02, u'1', kAlt), Press('0', 0x0B, u'0', kAlt), Press(0xBB, 0x0D, u'=', kAlt)},
       {0x7800, 0x8100, 0x8300}},
      {"Alt-Esc, Alt-Backspace, Alt-Enter",
       {Press(kVkEscape, 0x01, 0x1B, kAlt), Press(kVkBack, 0x0E, 0x08, kAlt), Press(kVkReturn, 0x1C, u'\r', kAlt)},
       {0x0100, 0x0E00, 0x1C00}},
      // AltGr is Right-Alt with Left-Ctrl: the layout's character, no Alt or Ctrl meaning.
      {"AltGr-Q on a German layout", {Press('Q', 0x10, u'@', kAltGr)}, {0x1040}},
      {"AltGr-E for the euro sign, not in code page 437", {Press('E', 0x12, u'\u20AC', kAltGr)}, {}},
      {"AltGr with a key that makes nothing", {Press('A', 0x1E, 0, kAltGr)}, {0x1E00}},
  });
}

// The enhanced flag tells the grey keys from the keypad keys that share their scan codes, which
// matters with Alt: grey Up is a key, 0x9800, while keypad digits collect a character code. The
// middle keypad key with NumLock off gives nothing.
TEST(ConsoleKeys, TheNumericKeypad) {
  ExpectCases({
      // NumLock on: the keypad's digits with their own scan codes, as the BIOS gives them.
      {"keypad digits",
       {Press(kVkNumpad0 + 8, 0x48, u'8', kNumLock), Press(kVkNumpad0 + 2, 0x50, u'2', kNumLock),
        Press(kVkNumpad0, 0x52, u'0', kNumLock), Press(kVkDecimal, 0x53, u'.', kNumLock)},
       {0x4838, 0x5032, 0x5230, 0x532E}},
      // NumLock off (or Shift with NumLock on): the cursor keys.
      {"keypad as cursor keys",
       {Press(kVkUp, 0x48, 0), Press(kVkHome, 0x47, 0), Press(kVkNext, 0x51, 0), Press(kVkDelete, 0x53, 0),
        Press(kVkClear, 0x4C, 0)},
       {kKeyUp, kKeyHome, kKeyPgDn, kKeyDel}},
      {"grey keypad keys",
       {Press(0x6F, 0x35, u'/', kEnhanced), Press(0x6A, 0x37, u'*'), Press(0x6D, 0x4A, u'-'), Press(0x6B, 0x4E, u'+')},
       {0x352F, 0x372A, 0x4A2D, 0x4E2B}},
      // Alt and 1 3 0 on the keypad: nothing until Alt is let go, which brings the character.
      {"Alt code",
       {Press(kVkMenu, 0x38, 0, kAlt), Press(kVkNumpad0 + 1, 0x4F, 0, kAlt | kNumLock),
        Press(kVkNumpad0 + 3, 0x51, 0, kAlt | kNumLock), Press(kVkNumpad0, 0x52, 0, kAlt | kNumLock),
        [] {
          // The release of Alt carries the composed character, so this key-up must yield a key.
          // U+00E9 is byte 130 (0x82) in code page 437, and no single key made it, so the scan
          // code is 0.
          ConsoleKeyRecord Release = Press(kVkMenu, 0x38, u'\u00E9');
          Release.KeyDown = false;
          return Release;
        }()},
       {0x0082}},
      {"Alt with a grey cursor key", {Press(kVkUp, 0x48, 0, kAlt | kEnhanced)}, {0x9800}},
  });
}

// Pasted records have no scan code, so it is looked up from the character by the US layout: ':'
// becomes 0x273A. Characters that have no key there keep 0. In CR LF LF the first LF belongs to
// the CR and the second is an Enter of its own, so the memory of a CR must end with the LF it
// swallows.
TEST(ConsoleKeys, PastedTextAndReleases) {
  ExpectCases({
      {"pasted text",
       {Pasted(u'a'), Pasted(u'Z'), Pasted(u'1'), Pasted(u':'), Pasted(u'/')},
       {0x1E61, 0x2C5A, 0x0231, 0x273A, 0x352F}},
      {"pasted non-ASCII letter", {Pasted(u'\u00E9')}, {0x0082}},
      {"pasted line ends: CR, LF, CR LF are one Enter each",
       {Pasted(u'a'), Pasted(u'\r'), Pasted(u'b'), Pasted(u'\n'), Pasted(u'c'), Pasted(u'\r'), Pasted(u'\n'),
        Pasted(u'\n')},
       {0x1E61, kKeyEnter, 0x3062, kKeyEnter, 0x2E63, kKeyEnter, kKeyEnter}},
      {"pasted tab, control and unknown characters", {Pasted(u'\t'), Pasted(0x01), Pasted(u'\u4E00')}, {kKeyTab}},
      {"VK_PACKET is pasted text too", {Press(kVkPacket, 0, u'x')}, {0x2D78}},
      {"a release is no key",
       [] {
         // Differs from the first letter case in KeyDown alone, so an empty result can only come
         // from the release.
         ConsoleKeyRecord Release = Press('A', 0x1E, u'a');
         Release.KeyDown = false;
         return std::vector<ConsoleKeyRecord>{Release};
       }(),
       {}},
  });
}

}  // namespace
