// Turns the bytes a terminal sends for key presses into BIOS key codes. A pure machine: it is fed
// bytes with the time they arrived and asked for the keys it has decoded; the terminal backend
// does the reading and the waiting.
//
// Choices where a terminal and the PC keyboard differ:
// - The terminal's erase character (termios VERASE) is Backspace; the other one of DEL (0x7F) and
//   Ctrl-H (0x08) is Ctrl-Backspace, which is what xterm and its kin send for Ctrl-Backspace.
// - Ctrl-\ (0x1C) is Ctrl-Break. Ctrl-C is only the key Ctrl-C (the terminal is in raw mode).
// - ESC alone is Esc once kLoneEscTimeoutMs pass without a further byte; ESC followed at once by
//   a character is that character with Alt.
// - CR and LF are both Enter.
// - A sequence the table does not know is swallowed whole, never delivered as loose characters.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>

#include "screen/keys.h"

inline constexpr int kLoneEscTimeoutMs = 25;
// How long the rest of a started escape or UTF-8 sequence may take to arrive.
inline constexpr int kSequenceTimeoutMs = 100;

struct KeyDecoder {
  std::uint8_t EraseChar = 0x7F;  // termios VERASE of the terminal
  bool Utf8Input = true;          // bytes above 0x7F are UTF-8; otherwise Latin-1
  std::string Pending;            // the start of a sequence still being received
  std::uint64_t LastByteMs = 0;   // arrival of the last byte in Pending
  std::deque<KeyCode> Ready;      // decoded keys, oldest first
};

// Takes Bytes that arrived at NowMs.
void FeedKeyBytes(KeyDecoder& Decoder, std::string_view Bytes, std::uint64_t NowMs);
// Settles a pending sequence whose time is up at NowMs (a lone ESC becomes Esc).
void CheckKeyTimeout(KeyDecoder& Decoder, std::uint64_t NowMs);
// The oldest decoded key; false when none is ready.
bool TakeDecodedKey(KeyDecoder& Decoder, KeyCode& Key);
// How long to wait for further bytes before CheckKeyTimeout settles what is pending; -1 when
// nothing is pending (wait as long as it takes).
int KeyWaitMs(const KeyDecoder& Decoder, std::uint64_t NowMs);
