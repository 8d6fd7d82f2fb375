// BIOS keyboard codes: scan code in the high byte, character in the low byte.
#pragma once

#include <cstdint>

using KeyCode = std::uint16_t;

inline constexpr KeyCode kKeyCtrlBreak = 0x0000;
inline constexpr KeyCode kKeyEsc = 0x011B;
inline constexpr KeyCode kKeyBackspace = 0x0E08;
inline constexpr KeyCode kKeyCtrlBackspace = 0x0E7F;
inline constexpr KeyCode kKeyTab = 0x0F09;
inline constexpr KeyCode kKeyEnter = 0x1C0D;
inline constexpr KeyCode kKeySpace = 0x3920;

inline constexpr KeyCode kKeyF1 = 0x3B00;
inline constexpr KeyCode kKeyF2 = 0x3C00;
inline constexpr KeyCode kKeyF3 = 0x3D00;
inline constexpr KeyCode kKeyF4 = 0x3E00;
inline constexpr KeyCode kKeyF5 = 0x3F00;
inline constexpr KeyCode kKeyF6 = 0x4000;
inline constexpr KeyCode kKeyF7 = 0x4100;
inline constexpr KeyCode kKeyF8 = 0x4200;
inline constexpr KeyCode kKeyF9 = 0x4300;
inline constexpr KeyCode kKeyF10 = 0x4400;

inline constexpr KeyCode kKeyHome = 0x4700;
inline constexpr KeyCode kKeyUp = 0x4800;
inline constexpr KeyCode kKeyPgUp = 0x4900;
inline constexpr KeyCode kKeyLeft = 0x4B00;
inline constexpr KeyCode kKeyRight = 0x4D00;
inline constexpr KeyCode kKeyEnd = 0x4F00;
inline constexpr KeyCode kKeyDown = 0x5000;
inline constexpr KeyCode kKeyPgDn = 0x5100;
inline constexpr KeyCode kKeyIns = 0x5200;
inline constexpr KeyCode kKeyDel = 0x5300;

inline constexpr KeyCode kKeyCtrlLeft = 0x7300;
inline constexpr KeyCode kKeyCtrlRight = 0x7400;
inline constexpr KeyCode kKeyCtrlEnd = 0x7500;
inline constexpr KeyCode kKeyCtrlPgDn = 0x7600;
inline constexpr KeyCode kKeyCtrlHome = 0x7700;
inline constexpr KeyCode kKeyCtrlPgUp = 0x8400;

inline constexpr KeyCode kKeyAltI = 0x1700;
inline constexpr KeyCode kKeyAltD = 0x2000;
inline constexpr KeyCode kKeyAltC = 0x2E00;

// The upper case of an ASCII letter; any other character as it is.
constexpr char UpperLetter(char C) { return (C >= 'a' && C <= 'z') ? static_cast<char>(C - 'a' + 'A') : C; }

// Scan code of a letter key ('A'..'Z', either case); 0 for anything else.
constexpr std::uint8_t LetterScanCode(char Letter) {
  constexpr std::uint8_t kScan[26] = {0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32,
                                      0x31, 0x18, 0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};
  Letter = UpperLetter(Letter);
  return (Letter >= 'A' && Letter <= 'Z') ? kScan[Letter - 'A'] : 0;
}

// Scan code of the US-layout key that types the printable ASCII character (shifted and unshifted
// share one); 0 for anything else.
constexpr std::uint8_t CharacterScanCode(char Ch) {
  if (std::uint8_t Letter = LetterScanCode(Ch)) return Letter;
  switch (Ch) {
    case '1':
    case '!': return 0x02;
    case '2':
    case '@': return 0x03;
    case '3':
    case '#': return 0x04;
    case '4':
    case '$': return 0x05;
    case '5':
    case '%': return 0x06;
    case '6':
    case '^': return 0x07;
    case '7':
    case '&': return 0x08;
    case '8':
    case '*': return 0x09;
    case '9':
    case '(': return 0x0A;
    case '0':
    case ')': return 0x0B;
    case '-':
    case '_': return 0x0C;
    case '=':
    case '+': return 0x0D;
    case '[':
    case '{': return 0x1A;
    case ']':
    case '}': return 0x1B;
    case ';':
    case ':': return 0x27;
    case '\'':
    case '"': return 0x28;
    case '`':
    case '~': return 0x29;
    case '\\':
    case '|': return 0x2B;
    case ',':
    case '<': return 0x33;
    case '.':
    case '>': return 0x34;
    case '/':
    case '?': return 0x35;
    case ' ': return 0x39;
    default: return 0;
  }
}

// Ctrl-letter: the letter's scan code with the control character (1..26) as the character.
constexpr KeyCode CtrlKey(char Letter) {
  const char Up = UpperLetter(Letter);
  return static_cast<KeyCode>((LetterScanCode(Up) << 8) | (Up - 'A' + 1));
}

// Alt-letter: the letter's scan code, character 0.
constexpr KeyCode AltKey(char Letter) { return static_cast<KeyCode>(LetterScanCode(Letter) << 8); }

constexpr std::uint8_t KeyChar(KeyCode Key) { return static_cast<std::uint8_t>(Key & 0xFF); }
constexpr std::uint8_t KeyScan(KeyCode Key) { return static_cast<std::uint8_t>(Key >> 8); }

// The second key of a Ctrl-Q pair as an upper-case letter: the letter in either case or its
// control key; 0 for any other key.
constexpr char PairLetter(KeyCode Key) {
  std::uint8_t Char = KeyChar(Key);
  if (Char >= 1 && Char <= 26) return static_cast<char>('A' + Char - 1);
  if (const char Letter = UpperLetter(static_cast<char>(Char)); Letter >= 'A' && Letter <= 'Z') return Letter;
  return 0;
}
