#include "screen/cp437.h"

#include <array>

namespace {

// 0x00..0x1F and 0x7F are the pictures the text screen shows for the control bytes.
constexpr char32_t kControlGlyphs[32] = {U' ',      U'\u263A', U'\u263B', U'\u2665', U'\u2666', U'\u2663', U'\u2660',
                                         U'\u2022', U'\u25D8', U'\u25CB', U'\u25D9', U'\u2642', U'\u2640', U'\u266A',
                                         U'\u266B', U'\u263C', U'\u25BA', U'\u25C4', U'\u2195', U'\u203C', U'\u00B6',
                                         U'\u00A7', U'\u25AC', U'\u21A8', U'\u2191', U'\u2193', U'\u2192', U'\u2190',
                                         U'\u221F', U'\u2194', U'\u25B2', U'\u25BC'};

constexpr char32_t kUpperGlyphs[128] = {
    // 0x80
    U'\u00C7', U'\u00FC', U'\u00E9', U'\u00E2', U'\u00E4', U'\u00E0', U'\u00E5', U'\u00E7', U'\u00EA', U'\u00EB',
    U'\u00E8', U'\u00EF', U'\u00EE', U'\u00EC', U'\u00C4', U'\u00C5',
    // 0x90
    U'\u00C9', U'\u00E6', U'\u00C6', U'\u00F4', U'\u00F6', U'\u00F2', U'\u00FB', U'\u00F9', U'\u00FF', U'\u00D6',
    U'\u00DC', U'\u00A2', U'\u00A3', U'\u00A5', U'\u20A7', U'\u0192',
    // 0xA0
    U'\u00E1', U'\u00ED', U'\u00F3', U'\u00FA', U'\u00F1', U'\u00D1', U'\u00AA', U'\u00BA', U'\u00BF', U'\u2310',
    U'\u00AC', U'\u00BD', U'\u00BC', U'\u00A1', U'\u00AB', U'\u00BB',
    // 0xB0
    U'\u2591', U'\u2592', U'\u2593', U'\u2502', U'\u2524', U'\u2561', U'\u2562', U'\u2556', U'\u2555', U'\u2563',
    U'\u2551', U'\u2557', U'\u255D', U'\u255C', U'\u255B', U'\u2510',
    // 0xC0
    U'\u2514', U'\u2534', U'\u252C', U'\u251C', U'\u2500', U'\u253C', U'\u255E', U'\u255F', U'\u255A', U'\u2554',
    U'\u2569', U'\u2566', U'\u2560', U'\u2550', U'\u256C', U'\u2567',
    // 0xD0
    U'\u2568', U'\u2564', U'\u2565', U'\u2559', U'\u2558', U'\u2552', U'\u2553', U'\u256B', U'\u256A', U'\u2518',
    U'\u250C', U'\u2588', U'\u2584', U'\u258C', U'\u2590', U'\u2580',
    // 0xE0
    U'\u03B1', U'\u00DF', U'\u0393', U'\u03C0', U'\u03A3', U'\u03C3', U'\u00B5', U'\u03C4', U'\u03A6', U'\u0398',
    U'\u03A9', U'\u03B4', U'\u221E', U'\u03C6', U'\u03B5', U'\u2229',
    // 0xF0
    U'\u2261', U'\u00B1', U'\u2265', U'\u2264', U'\u2320', U'\u2321', U'\u00F7', U'\u2248', U'\u00B0', U'\u2219',
    U'\u00B7', U'\u221A', U'\u207F', U'\u00B2', U'\u25A0', U'\u00A0'};

constexpr char kControlStandIns[] = " oo*****#o#*****><|!PS-|^v><L-^v";
static_assert(sizeof(kControlStandIns) == 33);

// 0xB3..0xDA are filled in from the box arms; the '?' there are never used.
constexpr char kUpperStandIns[] =
    "CueaaaaceeeiiiAA"   // 0x80
    "EaAooouuyOUcLYPf"   // 0x90
    "aiounNao?--%%!<>"   // 0xA0
    "###?????????????"   // 0xB0
    "????????????????"   // 0xC0
    "???????????#####"   // 0xD0
    "aBGpSsutFOOd8fen"   // 0xE0
    "=+><()/~o..vn2# ";  // 0xF0
static_assert(sizeof(kUpperStandIns) == 129);

constexpr std::uint8_t U = kBoxUp, D = kBoxDown, L = kBoxLeft, R = kBoxRight;
// Arms of 0xB3..0xDA.
constexpr std::uint8_t kBoxArms[0xDA - 0xB3 + 1] = {
    U | D,     U | D | L,     U | D | L,     U | D | L,     D | L,      // B3 B4 B5 B6 B7
    D | L,     U | D | L,     U | D,         D | L,         U | L,      // B8 B9 BA BB BC
    U | L,     U | L,         D | L,         U | R,         U | L | R,  // BD BE BF C0 C1
    D | L | R, U | D | R,     L | R,         U | D | L | R, U | D | R,  // C2 C3 C4 C5 C6
    U | D | R, U | R,         D | R,         U | L | R,     D | L | R,  // C7 C8 C9 CA CB
    U | D | R, L | R,         U | D | L | R, U | L | R,     U | L | R,  // CC CD CE CF D0
    D | L | R, D | L | R,     U | R,         U | R,         D | R,      // D1 D2 D3 D4 D5
    D | R,     U | D | L | R, U | D | L | R, U | L,         D | R};     // D6 D7 D8 D9 DA

// Code points that are not the glyph itself but are what a keyboard or a font gives for it.
struct LookAlike {
  char32_t CodePoint;
  std::uint8_t Byte;
};
constexpr LookAlike kLookAlikes[] = {
    {U'\u03B2', 0xE1},  // Greek small beta for sharp s
    {U'\u03BC', 0xE6},  // Greek small mu for micro sign
    {U'\u2126', 0xEA},  // ohm sign
    {U'\u2211', 0xE4},  // n-ary summation
    {U'\u03D5', 0xED},  // phi symbol
    {U'\u2205', 0xED},  // empty set
    {U'\u2208', 0xEE},  // element of
};

}  // namespace

char32_t Cp437ToUnicode(std::uint8_t Byte) {
  if (Byte < 0x20) return kControlGlyphs[Byte];
  if (Byte == 0x7F) return U'\u2302';
  if (Byte < 0x80) return Byte;
  return kUpperGlyphs[Byte - 0x80];
}

std::uint8_t Cp437BoxArms(std::uint8_t Byte) { return (Byte >= 0xB3 && Byte <= 0xDA) ? kBoxArms[Byte - 0xB3] : 0; }

bool Cp437IsShadeOrBlock(std::uint8_t Byte) { return (Byte >= 0xB0 && Byte <= 0xB2) || (Byte >= 0xDB && Byte <= 0xDF); }

char Cp437AsciiStandIn(std::uint8_t Byte) {
  if (Byte < 0x20) return kControlStandIns[Byte];
  if (Byte == 0x7F) return '^';
  if (Byte < 0x80) return static_cast<char>(Byte);
  if (std::uint8_t Arms = Cp437BoxArms(Byte)) {
    if (Arms == (kBoxUp | kBoxDown)) return '|';
    if (Arms == (kBoxLeft | kBoxRight)) return '-';
    return '+';
  }
  return kUpperStandIns[Byte - 0x80];
}

int UnicodeToCp437(char32_t CodePoint) {
  if (CodePoint >= 0x20 && CodePoint < 0x7F) return static_cast<int>(CodePoint);
  for (int Byte = 1; Byte < 256; ++Byte) {
    if (Cp437ToUnicode(static_cast<std::uint8_t>(Byte)) == CodePoint) return Byte;
  }
  for (const LookAlike& Alike : kLookAlikes) {
    if (Alike.CodePoint == CodePoint) return Alike.Byte;
  }
  return -1;
}

std::string Utf8Of(char32_t CodePoint) {
  std::string Text;
  if (CodePoint < 0x80) {
    Text += static_cast<char>(CodePoint);
  } else if (CodePoint < 0x800) {
    Text += static_cast<char>(0xC0 | (CodePoint >> 6));
    Text += static_cast<char>(0x80 | (CodePoint & 0x3F));
  } else {
    Text += static_cast<char>(0xE0 | (CodePoint >> 12));
    Text += static_cast<char>(0x80 | ((CodePoint >> 6) & 0x3F));
    Text += static_cast<char>(0x80 | (CodePoint & 0x3F));
  }
  return Text;
}

std::string Cp437TextAsUtf8(std::string_view Text) {
  std::string Out;
  Out.reserve(Text.size());
  for (const char Byte : Text) {
    const std::uint8_t Code = static_cast<std::uint8_t>(Byte);
    Out += Code >= 0x20 && Code < 0x7F ? std::string(1, Byte) : Utf8Of(Cp437ToUnicode(Code));
  }
  return Out;
}
