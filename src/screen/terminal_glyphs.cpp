// The terminal backend: a glyph the terminal can show for every code page 437 byte.
#include <climits>
#include <cwchar>

#include "screen/cp437.h"
#include "screen/terminal_state.h"

namespace terminal_backend {

// The character in the locale's own encoding when it has one and it takes one column.
bool LocaleText(char32_t CodePoint, std::string& Text) {
  char Buffer[MB_LEN_MAX];
  std::mbstate_t State{};
  const std::size_t Length = std::wcrtomb(Buffer, static_cast<wchar_t>(CodePoint), &State);
  if (Length == static_cast<std::size_t>(-1) || wcwidth(static_cast<wchar_t>(CodePoint)) != 1) return false;
  Text.assign(Buffer, Length);
  return true;
}

chtype LineDrawingGlyph(std::uint8_t Byte) {
  switch (Cp437BoxArms(Byte)) {
    case kBoxUp | kBoxDown: return ACS_VLINE;
    case kBoxLeft | kBoxRight: return ACS_HLINE;
    case kBoxDown | kBoxRight: return ACS_ULCORNER;
    case kBoxDown | kBoxLeft: return ACS_URCORNER;
    case kBoxUp | kBoxRight: return ACS_LLCORNER;
    case kBoxUp | kBoxLeft: return ACS_LRCORNER;
    case kBoxUp | kBoxDown | kBoxRight: return ACS_LTEE;
    case kBoxUp | kBoxDown | kBoxLeft: return ACS_RTEE;
    case kBoxUp | kBoxLeft | kBoxRight: return ACS_BTEE;
    case kBoxDown | kBoxLeft | kBoxRight: return ACS_TTEE;
    case kBoxUp | kBoxDown | kBoxLeft | kBoxRight: return ACS_PLUS;
    default: break;
  }
  if (Byte >= 0xB0 && Byte <= 0xB2) return ACS_CKBOARD;
  if (Byte == 0xDB) return ACS_BLOCK;
  return 0;
}

// Decided once at start: a glyph the terminal can show for every byte, never raw bytes.
void ChooseGlyphs() {
  for (int Byte = 0; Byte < 256; ++Byte) {
    const auto Index = static_cast<std::uint8_t>(Byte);
    const char32_t CodePoint = Cp437ToUnicode(Index);
    const char StandIn = Cp437AsciiStandIn(Index);
    Glyph& Shown = Terminal.Glyphs[Byte];
    std::string& Plain = Terminal.PlainGlyphs[Byte];
    std::string Local;
    if (Terminal.Utf8 && wcwidth(static_cast<wchar_t>(CodePoint)) == 1) {
      Shown.Wide = static_cast<wchar_t>(CodePoint);
      Plain = Utf8Of(CodePoint);
      continue;
    }
    if (!Terminal.Utf8 && LocaleText(CodePoint, Local)) {
      Shown.Wide = static_cast<wchar_t>(CodePoint);
      Plain = Local;
      continue;
    }
    Plain.assign(1, StandIn);
    Shown.Wide = static_cast<wchar_t>(StandIn);
    if (!Terminal.Utf8) {
      if (chtype LineDrawing = LineDrawingGlyph(Index)) {
        Shown.Wide = static_cast<wchar_t>(LineDrawing & A_CHARTEXT);
        Shown.Extra = static_cast<attr_t>(LineDrawing & A_ATTRIBUTES);
      }
    }
  }
}

}  // namespace terminal_backend
