#include "screen/cp437.h"

#include <gtest/gtest.h>

#if defined(_WIN32)
#include "dos/win32/win32_host.h"
#else
#include <iconv.h>
#endif

#include <cstring>

namespace {

TEST(Cp437, KeyGlyphsBothWays) {
  struct Glyph {
    std::uint8_t Byte;
    char32_t CodePoint;
  };
  const Glyph Glyphs[] = {
      {0x01, U'\u263A'}, {0x03, U'\u2665'}, {0x0D, U'\u266A'}, {0x10, U'\u25BA'}, {0x1B, U'\u2190'}, {0x1F, U'\u25BC'},
      {0x41, U'A'},      {0x7E, U'~'},      {0x7F, U'\u2302'}, {0x82, U'\u00E9'}, {0x9E, U'\u20A7'}, {0xB1, U'\u2592'},
      {0xB3, U'\u2502'}, {0xB8, U'\u2555'}, {0xCD, U'\u2550'}, {0xD5, U'\u2552'}, {0xDB, U'\u2588'}, {0xE1, U'\u00DF'},
      {0xEC, U'\u221E'}, {0xFE, U'\u25A0'}, {0xFF, U'\u00A0'},
  };
  for (const Glyph& Each : Glyphs) {
    EXPECT_EQ(Cp437ToUnicode(Each.Byte), Each.CodePoint) << std::hex << int(Each.Byte);
    EXPECT_EQ(UnicodeToCp437(Each.CodePoint), Each.Byte) << std::hex << int(Each.Byte);
  }
  // Byte 0 shows as a blank, but a blank maps back to 0x20, so 0 is the one byte that does not
  // survive the round trip.
  EXPECT_EQ(Cp437ToUnicode(0x00), U' ');
  EXPECT_EQ(UnicodeToCp437(U' '), 0x20);
  EXPECT_EQ(UnicodeToCp437(U'\u03B2'), 0xE1);  // Greek beta typed for sharp s
  // Failure is -1, outside the byte range, so it cannot be mistaken for a glyph.
  EXPECT_EQ(UnicodeToCp437(U'\u20AC'), -1);
}

// Coming back to the same byte also proves the glyphs distinct: if two bytes shared a code point,
// one of them would return as the other. The loop starts at 1 because 0 returns as 0x20.
TEST(Cp437, EveryByteHasItsOwnGlyph) {
  for (int Byte = 1; Byte < 256; ++Byte) {
    EXPECT_EQ(UnicodeToCp437(Cp437ToUnicode(static_cast<std::uint8_t>(Byte))), Byte) << std::hex << Byte;
  }
}

#if defined(_WIN32)
// Windows' own table of code page 437 is an independent witness for the upper half.
TEST(Cp437, UpperHalfAgreesWithTheSystemConverter) {
  // Starts at 0x80 because the converter turns the low control bytes into control characters, not
  // into the glyphs the screen shows.
  for (int Byte = 0x80; Byte < 256; ++Byte) {
    const char In = static_cast<char>(Byte);
    wchar_t Out[2] = {};
    ASSERT_EQ(MultiByteToWideChar(437, MB_ERR_INVALID_CHARS, &In, 1, Out, 2), 1) << std::hex << Byte;
    EXPECT_EQ(Cp437ToUnicode(static_cast<std::uint8_t>(Byte)), static_cast<char32_t>(Out[0])) << std::hex << Byte;
  }
}
#else
// The C library's own IBM437 table is an independent witness for the upper half.
TEST(Cp437, UpperHalfAgreesWithTheSystemConverter) {
  // The byte order is named so that no byte order mark is written, which would use up the four
  // bytes of Out.
  iconv_t Converter = iconv_open("UTF-32LE", "IBM437");
  if (Converter == reinterpret_cast<iconv_t>(-1)) GTEST_SKIP() << "no IBM437 converter";
  for (int Byte = 0x80; Byte < 256; ++Byte) {
    char In = static_cast<char>(Byte);
    unsigned char Out[4] = {};
    // iconv advances both pointers and counts both lengths down, so they are set anew for each
    // byte.
    char* InPtr = &In;
    char* OutPtr = reinterpret_cast<char*>(Out);
    std::size_t InLeft = 1, OutLeft = 4;
    ASSERT_NE(iconv(Converter, &InPtr, &InLeft, &OutPtr, &OutLeft), static_cast<std::size_t>(-1));
    // Joins the bytes lowest first whatever the host's own order: E9 00 00 00 becomes 0xE9. The
    // cast keeps the shift by 24 out of signed int.
    const char32_t Expected = Out[0] | (Out[1] << 8) | (Out[2] << 16) | (static_cast<char32_t>(Out[3]) << 24);
    EXPECT_EQ(Cp437ToUnicode(static_cast<std::uint8_t>(Byte)), Expected) << std::hex << Byte;
  }
  iconv_close(Converter);
}
#endif

TEST(Cp437, AsciiStandIns) {
  const struct {
    std::uint8_t Byte;
    char StandIn;
  } StandIns[] = {
      {0xB3, '|'}, {0xBA, '|'}, {0xC4, '-'}, {0xCD, '-'}, {0xD5, '+'}, {0xB8, '+'},
      {0xC5, '+'}, {0xB0, '#'}, {0xB1, '#'}, {0xDB, '#'}, {0x82, 'e'}, {0x8E, 'A'},
      {0x18, '^'}, {0x1A, '>'}, {0x00, ' '}, {0xFF, ' '}, {'Q', 'Q'},
  };
  for (const auto& Each : StandIns) EXPECT_EQ(Cp437AsciiStandIn(Each.Byte), Each.StandIn) << std::hex << int(Each.Byte);
  for (int Byte = 0; Byte < 256; ++Byte) {
    const char StandIn = Cp437AsciiStandIn(static_cast<std::uint8_t>(Byte));
    // Plain char may be signed, so the lower bound also rejects values from 0x80 up.
    EXPECT_TRUE(StandIn >= 0x20 && StandIn < 0x7F) << std::hex << Byte;
  }
}

// The arms are bits of a mask, and single and double lines count alike. Shades and full blocks
// have no arms, hence 0.
TEST(Cp437, BoxArms) {
  EXPECT_EQ(Cp437BoxArms(0xD5), kBoxDown | kBoxRight);  // the window's top left corner
  EXPECT_EQ(Cp437BoxArms(0xBE), kBoxUp | kBoxLeft);     // its bottom right corner
  EXPECT_EQ(Cp437BoxArms(0xCA), kBoxUp | kBoxLeft | kBoxRight);
  EXPECT_EQ(Cp437BoxArms(0xD8), kBoxUp | kBoxDown | kBoxLeft | kBoxRight);
  EXPECT_EQ(Cp437BoxArms(0xB1), 0);
  EXPECT_EQ(Cp437BoxArms(0xDB), 0);
  EXPECT_TRUE(Cp437IsShadeOrBlock(0xB1));
  EXPECT_FALSE(Cp437IsShadeOrBlock(0xC4));
}

}  // namespace

// Text written as lines (a dry run's report): every byte as the glyph the screen shows, control
// bytes included, so that none reaches a terminal raw.
TEST(Cp437, TextAsUtf8ShowsEveryByteAsItsGlyph) {
  EXPECT_EQ(Cp437TextAsUtf8("Tag 1"), "Tag 1");
  EXPECT_EQ(Cp437TextAsUtf8(std::string("\x01\x1b\x7f", 3)), "\u263A\u2190\u2302");
  // The explicit length is needed: built from the bare literal, the string would end at the zero
  // byte and be empty.
  EXPECT_EQ(Cp437TextAsUtf8(std::string("\x00", 1)), " ");
  // The literal is split because a hex escape takes every hex digit after it, so "\xE1e" would be
  // read as one escape.
  EXPECT_EQ(Cp437TextAsUtf8("Gr\x81\xE1"
                            "e \xB0\xDB"),
            "Gr\u00FC\u00DFe \u2591\u2588");
}
