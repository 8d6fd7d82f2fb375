// Code page 437, the character set of the text screen: the glyph of every byte as a Unicode code
// point (the control range too, since the screen shows those bytes as pictures), a plain ASCII
// stand-in for terminals that cannot show the glyph, and the way back for typed characters.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// The code point of the glyph the text screen shows for Byte. 0x00 shows as a blank.
char32_t Cp437ToUnicode(std::uint8_t Byte);

// A printable ASCII character that looks most like the glyph: box characters become + - |, shades
// and blocks #, accented letters their base letter.
char Cp437AsciiStandIn(std::uint8_t Byte);

// The byte whose glyph is CodePoint (a few look-alike code points, such as Greek beta for sharp s,
// are accepted too); -1 when code page 437 has no such glyph. U+0020 gives 0x20, never 0x00.
int UnicodeToCp437(char32_t CodePoint);

// The arms of a box-drawing character (single or double lines alike), as a mask of the bits
// below; 0 for every byte that is not a box-drawing character.
inline constexpr std::uint8_t kBoxUp = 1, kBoxDown = 2, kBoxLeft = 4, kBoxRight = 8;
std::uint8_t Cp437BoxArms(std::uint8_t Byte);

// True for the three shades (0xB0..0xB2) and the block characters (0xDB..0xDF).
bool Cp437IsShadeOrBlock(std::uint8_t Byte);

// Text of code page 437 bytes as UTF-8, each byte as the glyph the text screen shows for it (so
// no control byte of a file reaches a terminal raw), for output written as lines rather than
// drawn on the screen.
std::string Cp437TextAsUtf8(std::string_view Text);
// A code point of the Basic Multilingual Plane (every glyph of the code page is one) as UTF-8.
std::string Utf8Of(char32_t CodePoint);
