// Turns the key records of the Windows console (ReadConsoleInputW) into BIOS key codes. A pure
// function of the record, so that the rules are tested on every host; the console backend does
// the reading.
//
// The rules, as the PC BIOS has them:
// - A typed character keeps the scan code of the key that made it (the record carries the PC scan
//   code): the numeric keypad's digits with NumLock on are the keypad keys' codes (keypad 8 is
//   0x4838), its grey keys those of a PC's keypad, and its Enter is Enter.
// - Ctrl-letter is the letter's scan code with the control character; Alt-letter (and Alt with
//   any key of the main block) is the scan code alone, the digit row's as the BIOS numbers them.
// - AltGr (the console reports Right-Alt and Left-Ctrl together) and Ctrl-Alt type the
//   character the layout gives, with no Alt meaning.
// - Alt held while digits are typed on the keypad composes a character, delivered when Alt is let
//   go (the console puts it into the record of the Alt key's release); the digits themselves are
//   not keys.
// - Pasted text arrives as records without a key (virtual key 0 or VK_PACKET): its characters get
//   the scan code of their key on a US keyboard, and CR, LF and CR LF are each one Enter.
// - Characters that code page 437 does not have, lone modifier keys and keys without a BIOS code
//   give nothing.
#pragma once

#include <cstdint>

#include "screen/keys.h"

// The parts of a KEY_EVENT_RECORD the rules use, with the console's numbers.
struct ConsoleKeyRecord {
  bool KeyDown = true;
  std::uint16_t RepeatCount = 1;
  std::uint16_t VirtualKey = 0;
  std::uint16_t ScanCode = 0;
  char16_t Character = 0;
  std::uint32_t ControlKeys = 0;  // dwControlKeyState
};

// dwControlKeyState bits.
inline constexpr std::uint32_t kConsoleRightAlt = 0x0001;
inline constexpr std::uint32_t kConsoleLeftAlt = 0x0002;
inline constexpr std::uint32_t kConsoleRightCtrl = 0x0004;
inline constexpr std::uint32_t kConsoleLeftCtrl = 0x0008;
inline constexpr std::uint32_t kConsoleShift = 0x0010;
inline constexpr std::uint32_t kConsoleNumLock = 0x0020;
inline constexpr std::uint32_t kConsoleEnhancedKey = 0x0100;

// Virtual keys the rules name.
inline constexpr std::uint16_t kVkBack = 0x08, kVkTab = 0x09, kVkClear = 0x0C, kVkReturn = 0x0D;
inline constexpr std::uint16_t kVkShift = 0x10, kVkControl = 0x11, kVkMenu = 0x12, kVkPause = 0x13;
inline constexpr std::uint16_t kVkCapital = 0x14, kVkEscape = 0x1B, kVkSpace = 0x20;
inline constexpr std::uint16_t kVkPrior = 0x21, kVkNext = 0x22, kVkEnd = 0x23, kVkHome = 0x24;
inline constexpr std::uint16_t kVkLeft = 0x25, kVkUp = 0x26, kVkRight = 0x27, kVkDown = 0x28;
inline constexpr std::uint16_t kVkInsert = 0x2D, kVkDelete = 0x2E, kVkCancel = 0x03;
inline constexpr std::uint16_t kVkNumpad0 = 0x60, kVkNumpad9 = 0x69, kVkDecimal = 0x6E;
inline constexpr std::uint16_t kVkF1 = 0x70, kVkF10 = 0x79, kVkF11 = 0x7A, kVkF12 = 0x7B;
inline constexpr std::uint16_t kVkNumLock = 0x90, kVkScroll = 0x91, kVkPacket = 0xE7;

struct ConsoleKeyState {
  bool LastWasPastedCr = false;  // a pasted CR, whose LF is part of the same Enter
};

// The BIOS code of one press of the key in Record (its RepeatCount is the caller's to honour);
// false when it gives no key.
bool ConsoleRecordKey(ConsoleKeyState& State, const ConsoleKeyRecord& Record, KeyCode& Key);
