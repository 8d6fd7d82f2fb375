/*
 * Feeds raw terminal bytes with made-up times to a KeyDecoder and checks the key codes it queues.
 * The order of calls is FeedKeyBytes, then CheckKeyTimeout to settle an unfinished start, then
 * TakeDecodedKey until it returns false. The tables go through Decode, which does all this at
 * once; the last three tests drive a decoder by hand, because there the pauses between bytes
 * decide the result. Time is just a number passed in, so nothing waits on a real clock.
 */
#include "screen/key_decoder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Feeds Bytes in one piece at time 0, lets every timeout run out, and returns the keys.
std::vector<KeyCode> Decode(const std::string& Bytes, std::uint8_t EraseChar = 0x7F, bool Utf8 = true) {
  KeyDecoder Decoder;
  // Both settings go in before the first byte, since they decide how that byte is read.
  Decoder.EraseChar = EraseChar;
  Decoder.Utf8Input = Utf8;
  FeedKeyBytes(Decoder, Bytes, 0);
  // 1000 must stay at or above both timeouts, or a lone ESC or an unfinished sequence would still
  // be pending below.
  CheckKeyTimeout(Decoder, 1000);
  std::vector<KeyCode> Keys;
  // Key needs no initial value: it is read only after a call that returned true.
  for (KeyCode Key; TakeDecodedKey(Decoder, Key);) Keys.push_back(Key);
  // Catches bytes left waiting, which would otherwise spoil the next key unnoticed.
  EXPECT_TRUE(Decoder.Pending.empty());
  return Keys;
}

struct Case {
  const char* Name;
  std::string Bytes;
  std::vector<KeyCode> Keys;
};

// Each row gets a new decoder with DEL as erase character and UTF-8 input; tests of other settings
// call Decode themselves.
void ExpectCases(const std::vector<Case>& Cases) {
  for (const Case& Each : Cases) {
    EXPECT_EQ(Decode(Each.Bytes), Each.Keys) << Each.Name;
  }
}

// A byte names no key, so its scan code comes from the US layout: '!' shares 0x02 with the digit 1
// and gives 0x0221. Ctrl-Q and a following letter stay two keys here, since pairing them is left
// to the reader of the keys. NUL is built by count because a literal would give an empty string.
TEST(KeyDecoder, PlainAndControlBytes) {
  ExpectCases({
      {"lower letter", "a", {0x1E61}},
      {"upper letter", "Z", {0x2C5A}},
      {"digit", "7", {0x0837}},
      {"shifted digit", "!", {0x0221}},
      {"space", " ", {kKeySpace}},
      {"punctuation",
       ",./;'[]\\`-=",
       {0x332C, 0x342E, 0x352F, 0x273B, 0x2827, 0x1A5B, 0x1B5D, 0x2B5C, 0x2960, 0x0C2D, 0x0D3D}},
      {"shifted punctuation",
       "<>?:\"{}|~_+",
       {0x333C, 0x343E, 0x353F, 0x273A, 0x2822, 0x1A7B, 0x1B7D, 0x2B7C, 0x297E, 0x0C5F, 0x0D2B}},
      {"CR is Enter", "\r", {kKeyEnter}},
      {"LF is Enter", "\n", {kKeyEnter}},
      {"tab", "\t", {kKeyTab}},
      {"Ctrl-A", "\x01", {CtrlKey('A')}},
      {"Ctrl-C", "\x03", {CtrlKey('C')}},
      {"Ctrl-Q then S", "\x11s", {CtrlKey('Q'), 0x1F73}},
      {"Ctrl-Z", "\x1A", {CtrlKey('Z')}},
      {"Ctrl-backslash is Ctrl-Break", "\x1C", {kKeyCtrlBreak}},
      {"Ctrl-right-bracket", "\x1D", {0x1B1D}},
      {"NUL is Ctrl-2", std::string(1, '\0'), {0x0300}},
  });
  // Pins CtrlKey to plain numbers, as the rows above use it for their own expected values.
  EXPECT_EQ(CtrlKey('A'), 0x1E01);
  EXPECT_EQ(CtrlKey('C'), 0x2E03);
}

// DEL and 0x08 trade places according to the erase character: the one that matches is Backspace
// and the other is Ctrl-Backspace.
TEST(KeyDecoder, BackspaceFollowsTheEraseCharacter) {
  EXPECT_EQ(Decode("\x7F", 0x7F), std::vector<KeyCode>{kKeyBackspace});
  EXPECT_EQ(Decode("\x08", 0x7F), std::vector<KeyCode>{kKeyCtrlBackspace});
  EXPECT_EQ(Decode("\x08", 0x08), std::vector<KeyCode>{kKeyBackspace});
  EXPECT_EQ(Decode("\x7F", 0x08), std::vector<KeyCode>{kKeyCtrlBackspace});
  // An erase character that is neither (disabled, or ^U) leaves DEL as Backspace.
  EXPECT_EQ(Decode("\x7F\x08", 0x00), (std::vector<KeyCode>{kKeyBackspace, kKeyCtrlBackspace}));
}

// ESC followed at once by a character is Alt with that key. "ESC O" and "ESC [" also start longer
// sequences, so they become Alt keys only when the timeout finds nothing after them. When the
// character after ESC is a UTF-8 letter, all its bytes must go with it, so the x that follows is
// still a plain x.
TEST(KeyDecoder, EscapeAloneAndAltKeys) {
  ExpectCases({
      {"ESC alone", "\x1B", {kKeyEsc}},
      {"Alt-I", "\x1Bi", {kKeyAltI}},
      {"Alt-D upper case",
       "\x1B"
       "D",
       {kKeyAltD}},
      {"Alt-C",
       "\x1B"
       "c",
       {kKeyAltC}},
      {"Alt-1 and Alt-0",
       "\x1B"
       "1\x1B"
       "0",
       {0x7800, 0x8100}},
      {"Alt-comma", "\x1B,", {0x3300}},
      {"Alt-Enter", "\x1B\r", {0x1C00}},
      {"Alt-Backspace", "\x1B\x7F", {0x0E00}},
      {"two ESC presses", "\x1B\x1B", {kKeyEsc, kKeyEsc}},
      {"ESC then Alt-x", "\x1B\x1Bx", {kKeyEsc, AltKey('X')}},
      {"ESC O alone is Alt-O", "\x1BO", {AltKey('O')}},
      {"ESC [ alone is Alt-[", "\x1B[", {0x1A00}},
      {"Alt with a UTF-8 letter is dropped", "\x1B\xC3\xA9x", {0x2D78}},
  });
}

// Terminals send different bytes for the same key, and all forms must end in one code: Home
// arrives here as ESC [ H, ESC O H, ESC [ 1 ~ and ESC [ 7 ~.
TEST(KeyDecoder, CursorAndEditingKeys) {
  ExpectCases({
      {"CSI arrows", "\x1B[A\x1B[B\x1B[C\x1B[D", {kKeyUp, kKeyDown, kKeyRight, kKeyLeft}},
      {"SS3 arrows", "\x1BOA\x1BOB\x1BOC\x1BOD", {kKeyUp, kKeyDown, kKeyRight, kKeyLeft}},
      {"CSI Home End", "\x1B[H\x1B[F", {kKeyHome, kKeyEnd}},
      {"SS3 Home End", "\x1BOH\x1BOF", {kKeyHome, kKeyEnd}},
      {"VT220 tilde keys",
       "\x1B[1~\x1B[2~\x1B[3~\x1B[4~\x1B[5~\x1B[6~",
       {kKeyHome, kKeyIns, kKeyDel, kKeyEnd, kKeyPgUp, kKeyPgDn}},
      {"rxvt Home End", "\x1B[7~\x1B[8~", {kKeyHome, kKeyEnd}},
      {"shifted arrow is the arrow", "\x1B[1;2A", {kKeyUp}},
      {"Shift-Tab", "\x1B[Z", {0x0F00}},
  });
}

// The xterm modifier is 1 plus Shift 1, Alt 2 and Ctrl 4, so 5 is Ctrl, 6 is Ctrl-Shift and 3 is
// Alt. The rxvt forms mark Ctrl by a final '^' or a small letter after ESC O. A second ESC in
// front of a complete sequence means Alt, whereas two ESC with nothing behind them are two Esc
// keys.
TEST(KeyDecoder, CtrlAndAltModifiedKeys) {
  ExpectCases({
      {"xterm Ctrl-Left/Right", "\x1B[1;5D\x1B[1;5C", {kKeyCtrlLeft, kKeyCtrlRight}},
      {"xterm Ctrl-Home/End", "\x1B[1;5H\x1B[1;5F", {kKeyCtrlHome, kKeyCtrlEnd}},
      {"Ctrl-PgUp/PgDn tilde forms", "\x1B[5;5~\x1B[6;5~", {kKeyCtrlPgUp, kKeyCtrlPgDn}},
      {"Ctrl-Shift counts as Ctrl", "\x1B[1;6D", {kKeyCtrlLeft}},
      {"Ctrl-Home/End tilde forms", "\x1B[1;5~\x1B[4;5~", {kKeyCtrlHome, kKeyCtrlEnd}},
      {"rxvt Ctrl forms", "\x1B[5^\x1B[7^\x1BOd\x1BOc", {kKeyCtrlPgUp, kKeyCtrlHome, kKeyCtrlLeft, kKeyCtrlRight}},
      {"rxvt shifted arrow", "\x1B[a", {kKeyUp}},
      {"old xterm SS3 modifier", "\x1BO5D", {kKeyCtrlLeft}},
      {"Ctrl-Up/Down", "\x1B[1;5A\x1B[1;5B", {0x8D00, 0x9100}},
      {"Alt-Left", "\x1B[1;3D", {0x9B00}},
      {"rxvt Alt-Right", "\x1B\x1B[C", {0x9D00}},
  });
}

// The tilde numbers skip 16 and 22, so F5 is 15 but F6 is 17, and the key cannot be computed from
// the number by one subtraction. The modified codes do run on: Ctrl-F1 is 0x5E, so Ctrl-F10 is
// 0x5E + 9 = 0x67.
TEST(KeyDecoder, FunctionKeys) {
  ExpectCases({
      {"SS3 F1..F4", "\x1BOP\x1BOQ\x1BOR\x1BOS", {kKeyF1, kKeyF2, kKeyF3, kKeyF4}},
      {"VT220 F1..F5", "\x1B[11~\x1B[12~\x1B[13~\x1B[14~\x1B[15~", {kKeyF1, kKeyF2, kKeyF3, kKeyF4, kKeyF5}},
      {"VT220 F6..F10", "\x1B[17~\x1B[18~\x1B[19~\x1B[20~\x1B[21~", {kKeyF6, kKeyF7, kKeyF8, kKeyF9, kKeyF10}},
      {"F11 F12", "\x1B[23~\x1B[24~", {0x8500, 0x8600}},
      {"linux console F1..F5", "\x1B[[A\x1B[[B\x1B[[C\x1B[[D\x1B[[E", {kKeyF1, kKeyF2, kKeyF3, kKeyF4, kKeyF5}},
      {"xterm modified F1", "\x1B[1;5P\x1B[1;2P\x1B[1;3P", {0x5E00, 0x5400, 0x6800}},
      {"Ctrl-F10", "\x1B[21;5~", {0x6700}},
  });
}

// Characters beyond ASCII get scan code 0: C3 A9 is U+00E9, byte 0x82, so 0x0082. U+263A has byte
// 0x01 and would look like a control key, so it is dropped. The overlong E0 81 A9 would decode to
// 0x69, 'i', and must not produce it.
TEST(KeyDecoder, Utf8AndLatin1Characters) {
  ExpectCases({
      {"e acute", "\xC3\xA9", {0x0082}},
      {"u umlaut then a",
       "\xC3\xBC"
       "a",
       {0x0081, 0x1E61}},
      {"pound sign", "\xC2\xA3", {0x009C}},
      {"three-byte glyph", "\xE2\x96\x92", {0x00B1}},
      {"Greek beta for sharp s", "\xCE\xB2", {0x00E1}},
      {"not in code page 437",
       "\xE2\x82\xAC"
       "a",
       {0x1E61}},
      {"glyph of a control byte is not a control key", "\xE2\x98\xBA", {}},
      {"four-byte emoji",
       "\xF0\x9F\x98\x80"
       "b",
       {0x3062}},
      {"stray continuation byte",
       "\x80"
       "c",
       {0x2E63}},
      {"broken sequence keeps the next byte",
       "\xC3"
       "d",
       {0x2064}},
      {"overlong form",
       "\xE0\x81\xA9"
       "e",
       {0x1265}},
  });
  // In UTF-8 mode 0xE9 would open a three-byte character; in Latin-1 mode it is complete by
  // itself.
  EXPECT_EQ(Decode("\xE9", 0x7F, false), std::vector<KeyCode>{0x0082});
}

// The q after a sequence shows where swallowing stops: nothing of the sequence may leak out as
// typed letters, and the q may not be lost. An ESC or CR inside a sequence ends it and keeps its
// own meaning.
TEST(KeyDecoder, UnknownSequencesAreSwallowedWhole) {
  ExpectCases({
      {"unknown CSI final", "\x1B[99zq", {0x1071}},
      {"unknown tilde number", "\x1B[99~q", {0x1071}},
      {"private CSI (mouse)", "\x1B[<0;10;5Mq", {0x1071}},
      {"keypad 5", "\x1B[E\x1B[G", {}},
      {"unknown SS3", "\x1BOz", {}},
      {"unknown linux console key", "\x1B[[Z", {}},
      {"CSI broken by ESC", "\x1B[1;\x1B[A", {kKeyUp}},
      {"CSI broken by CR", "\x1B[12\r", {kKeyEnter}},
      {"endless CSI", "\x1B[" + std::string(40, '1') + "~", {}},
  });
}

// One decoder runs through all three parts, so anything left over from one would show up in the
// next.
TEST(KeyDecoder, SequencesSplitAcrossFeeds) {
  KeyDecoder Decoder;
  FeedKeyBytes(Decoder, "\x1B", 0);
  FeedKeyBytes(Decoder, "[1;", 5);
  FeedKeyBytes(Decoder, "5", 10);
  CheckKeyTimeout(Decoder, 40);  // a lone ESC would be settled by now, a started CSI is not
  KeyCode Key = 0;
  EXPECT_FALSE(TakeDecodedKey(Decoder, Key));
  // Completes ESC [ 1 ; 5 D, which came in four pieces.
  FeedKeyBytes(Decoder, "D", 50);
  ASSERT_TRUE(TakeDecodedKey(Decoder, Key));
  EXPECT_EQ(Key, kKeyCtrlLeft);

  // The three bytes together are U+2588, byte 0xDB; the first two alone must wait for the last.
  FeedKeyBytes(Decoder, "\xE2\x96", 100);
  FeedKeyBytes(Decoder, "\x88", 120);
  ASSERT_TRUE(TakeDecodedKey(Decoder, Key));
  EXPECT_EQ(Key, 0x00DB);

  FeedKeyBytes(Decoder, "\x1B", 200);
  FeedKeyBytes(Decoder, "x", 210);  // within the timeout: Alt-X
  ASSERT_TRUE(TakeDecodedKey(Decoder, Key));
  EXPECT_EQ(Key, AltKey('X'));
  EXPECT_FALSE(TakeDecodedKey(Decoder, Key));
}

TEST(KeyDecoder, LoneEscapeWaitsForItsTimeoutOnly) {
  KeyDecoder Decoder;
  // -1 means that nothing is pending, so the caller may wait for input without a limit.
  EXPECT_EQ(KeyWaitMs(Decoder, 0), -1);
  FeedKeyBytes(Decoder, "\x1B", 1000);
  EXPECT_EQ(KeyWaitMs(Decoder, 1000), kLoneEscTimeoutMs);
  EXPECT_EQ(KeyWaitMs(Decoder, 1010), kLoneEscTimeoutMs - 10);
  KeyCode Key = 0;
  // The bound is inclusive: one millisecond before it nothing comes out, and exactly on it the Esc
  // does.
  CheckKeyTimeout(Decoder, 1000 + kLoneEscTimeoutMs - 1);
  EXPECT_FALSE(TakeDecodedKey(Decoder, Key));
  CheckKeyTimeout(Decoder, 1000 + kLoneEscTimeoutMs);
  ASSERT_TRUE(TakeDecodedKey(Decoder, Key));
  EXPECT_EQ(Key, kKeyEsc);
  EXPECT_EQ(KeyWaitMs(Decoder, 2000), -1);

  // ESC after the timeout and then a letter: two keys, not Alt.
  FeedKeyBytes(Decoder, "\x1B", 3000);
  // 30 ms after the ESC must be enough to settle it, which ties this test to the size of
  // kLoneEscTimeoutMs.
  CheckKeyTimeout(Decoder, 3030);
  FeedKeyBytes(Decoder, "i", 3040);
  ASSERT_TRUE(TakeDecodedKey(Decoder, Key));
  EXPECT_EQ(Key, kKeyEsc);
  ASSERT_TRUE(TakeDecodedKey(Decoder, Key));
  EXPECT_EQ(Key, 0x1769);
}

// An unfinished sequence with parameters is dropped without any key, not turned into Esc and loose
// characters. The last check proves it: the late D is the only key in the queue.
TEST(KeyDecoder, StartedSequenceGivesUpAfterItsTimeout) {
  KeyDecoder Decoder;
  FeedKeyBytes(Decoder, "\x1B[1;5", 0);
  EXPECT_EQ(KeyWaitMs(Decoder, 0), kSequenceTimeoutMs);
  CheckKeyTimeout(Decoder, kSequenceTimeoutMs);
  EXPECT_TRUE(Decoder.Pending.empty());
  FeedKeyBytes(Decoder, "D", kSequenceTimeoutMs + 1);  // arrives too late: just the letter
  KeyCode Key = 0;
  ASSERT_TRUE(TakeDecodedKey(Decoder, Key));
  EXPECT_EQ(Key, 0x2044);
  EXPECT_FALSE(TakeDecodedKey(Decoder, Key));
}

}  // namespace
