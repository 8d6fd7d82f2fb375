/*
 * Bytes from a terminal become BIOS key codes in two stages: they are appended to Decoder.Pending,
 * and whole characters and escape sequences are cut from its front into the queue Decoder.Ready.
 * ParseOne picks a parser by the first byte, and the parser answers either with a length and a key
 * or that more bytes are needed. An unfinished tail stays in Pending until further bytes complete
 * it or the wait measured from LastByteMs runs out. A caller feeds bytes, checks the timeout,
 * drains the queue, and takes its next sleep from KeyWaitMs.
 */
#include "screen/key_decoder.h"

#include <algorithm>
#include <array>

#include "screen/cp437.h"

namespace {

constexpr char kEsc = '\x1B';
// Parsers return it for input that is consumed without a key, and DecodePending keeps it out of
// Ready.
constexpr KeyCode kNoKey = 0xFFFF;  // a sequence that is swallowed
// Longer escape sequences are no keys; a runaway one is dropped once it holds kMostPending bytes.
constexpr std::size_t kLongestSequence = 32;
// Needed because a CSI or SS3 sequence that never gets its final byte would otherwise keep Pending
// growing with every feed.
constexpr std::size_t kMostPending = 4096;

// Modifier bits as the terminals number them (parameter value - 1).
constexpr unsigned kShift = 1, kAlt = 2, kCtrl = 4;

// A parser's answer about the front of the view it was given. With Complete false nothing is
// consumed and the same bytes are parsed again after the next feed. With Complete true, Length
// counts from the start of the view, the ESC included, and is at least 1, which is what makes the
// loop in DecodePending advance.
struct Parsed {
  bool Complete = false;
  std::size_t Length = 0;
  KeyCode Key = kNoKey;
};
constexpr Parsed Incomplete() { return {}; }
constexpr Parsed Done(std::size_t Length, KeyCode Key = kNoKey) { return {true, Length, Key}; }

// The grey keys: plain, with Ctrl, with Alt (the PC keyboard gives Shift-arrows no codes of
// their own).
struct GreyKey {
  KeyCode Plain, Ctrl, Alt;
};
constexpr GreyKey kUp{kKeyUp, 0x8D00, 0x9800};
constexpr GreyKey kDown{kKeyDown, 0x9100, 0xA000};
constexpr GreyKey kLeft{kKeyLeft, kKeyCtrlLeft, 0x9B00};
constexpr GreyKey kRight{kKeyRight, kKeyCtrlRight, 0x9D00};
constexpr GreyKey kHome{kKeyHome, kKeyCtrlHome, 0x9700};
constexpr GreyKey kEnd{kKeyEnd, kKeyCtrlEnd, 0x9F00};
constexpr GreyKey kPgUp{kKeyPgUp, kKeyCtrlPgUp, 0x9900};
constexpr GreyKey kPgDn{kKeyPgDn, kKeyCtrlPgDn, 0xA100};
constexpr GreyKey kIns{kKeyIns, 0x9200, 0xA200};
constexpr GreyKey kDel{kKeyDel, 0x9300, 0xA300};

// Ctrl wins over Alt, and Shift alone falls through to Plain, so a Shift-arrow arrives as the bare
// arrow.
KeyCode Grey(const GreyKey& Key, unsigned Mods) {
  if (Mods & kCtrl) return Key.Ctrl;
  if (Mods & kAlt) return Key.Alt;
  return Key.Plain;
}

// F1..F12 (N 1-based) with the modifiers, Ctrl before Alt before Shift.
KeyCode FunctionKey(int N, unsigned Mods) {
  // Tables rather than a base plus N, because F11 and F12 do not continue the run of the first
  // ten: F10 is 0x44 but F11 is 0x85.
  constexpr std::uint8_t kPlain[12] = {0x3B, 0x3C, 0x3D, 0x3E, 0x3F, 0x40, 0x41, 0x42, 0x43, 0x44, 0x85, 0x86};
  constexpr std::uint8_t kShifted[12] = {0x54, 0x55, 0x56, 0x57, 0x58, 0x59, 0x5A, 0x5B, 0x5C, 0x5D, 0x87, 0x88};
  constexpr std::uint8_t kCtrled[12] = {0x5E, 0x5F, 0x60, 0x61, 0x62, 0x63, 0x64, 0x65, 0x66, 0x67, 0x89, 0x8A};
  constexpr std::uint8_t kAlted[12] = {0x68, 0x69, 0x6A, 0x6B, 0x6C, 0x6D, 0x6E, 0x6F, 0x70, 0x71, 0x8B, 0x8C};
  if (N < 1 || N > 12) return kNoKey;
  const std::uint8_t* Table = (Mods & kCtrl) ? kCtrled : (Mods & kAlt) ? kAlted : (Mods & kShift) ? kShifted : kPlain;
  return static_cast<KeyCode>(Table[N - 1] << 8);
}

// The scan code goes in the high byte and the ASCII character in the low byte.
KeyCode CharKey(char Ch) { return static_cast<KeyCode>((CharacterScanCode(Ch) << 8) | static_cast<std::uint8_t>(Ch)); }

// Alt with a printable ASCII character: character 0; the digit row has codes of its own.
KeyCode AltCharKey(char Ch) {
  if (Ch == ' ') return kKeySpace;
  std::uint8_t Scan = CharacterScanCode(Ch);
  // The digit row runs from scan code 0x02 to 0x0D and maps to 0x78 to 0x83, so 0x02 + 0x76 gives
  // the key 0x7800.
  if (Scan >= 0x02 && Scan <= 0x0D) return static_cast<KeyCode>((Scan + 0x76) << 8);
  return Scan ? static_cast<KeyCode>(Scan << 8) : kNoKey;
}

// Handles the bytes below 0x80 except ESC, which ParseOne takes first. The named cases must come
// before the Ctrl-letter rule, since Backspace, Tab and Enter share their bytes with Ctrl-H,
// Ctrl-I, Ctrl-J and Ctrl-M.
KeyCode ControlOrAsciiKey(std::uint8_t Byte, std::uint8_t EraseChar) {
  // Any EraseChar other than 0x08 counts as 0x7F. Whichever of the two bytes is not the erase
  // character becomes Ctrl-Backspace.
  const std::uint8_t Erase = (EraseChar == 0x08) ? 0x08 : 0x7F;
  if (Byte == Erase) return kKeyBackspace;
  if (Byte == 0x08 || Byte == 0x7F) return kKeyCtrlBackspace;
  switch (Byte) {
    case '\r':
    case '\n': return kKeyEnter;
    case '\t': return kKeyTab;
    case 0x1C: return kKeyCtrlBreak;
    case 0x00: return 0x0300;  // Ctrl-@, the Ctrl-2 key
    case 0x1D: return 0x1B1D;  // Ctrl-]
    case 0x1E: return 0x071E;  // Ctrl-^
    case 0x1F: return 0x0C1F;  // Ctrl-_
    default: break;
  }
  // Byte 0x03 becomes 'A' + 2, which is Ctrl-C. Zero would give a character before 'A', but it has
  // returned above.
  if (Byte <= 0x1A) return CtrlKey(static_cast<char>('A' + Byte - 1));
  return CharKey(static_cast<char>(Byte));
}

// A character above 0x7F at At: UTF-8 (or Latin-1) to its code page 437 byte. Characters that
// code page 437 lacks, and those that would come out as control bytes, are swallowed.
Parsed ParseHighCharacter(std::string_view Bytes, std::size_t At, bool Utf8) {
  const auto Lead = static_cast<std::uint8_t>(Bytes[At]);
  // Without Utf8 the byte is its own code point, as Latin-1 defines it, so 0xE9 is U+00E9.
  char32_t CodePoint = Lead;
  std::size_t Length = 1;
  if (Utf8) {
    if (Lead >= 0xC2 && Lead <= 0xDF) {
      Length = 2, CodePoint = Lead & 0x1F;
    } else if (Lead >= 0xE0 && Lead <= 0xEF) {
      Length = 3, CodePoint = Lead & 0x0F;
    } else if (Lead >= 0xF0 && Lead <= 0xF4) {
      Length = 4, CodePoint = Lead & 0x07;
    } else {
      // A stray continuation byte or an impossible lead is dropped alone. 0xC0 and 0xC1 could only
      // begin overlong two-byte forms, which is why the check further down covers just lengths 3
      // and 4.
      return Done(At + 1);
    }
    for (std::size_t Index = 1; Index < Length; ++Index) {
      if (At + Index >= Bytes.size()) return Incomplete();
      const auto Next = static_cast<std::uint8_t>(Bytes[At + Index]);
      // The byte that breaks the character is not consumed, so an ESC or a letter after a
      // truncated character is still decoded as a key.
      if ((Next & 0xC0) != 0x80) return Done(At + Index);
      // Each continuation byte adds six bits: 0xC3 0xA9 gives 3, then 3 * 64 + 0x29 = 0xE9, which
      // is byte 0x82 in code page 437.
      CodePoint = (CodePoint << 6) | (Next & 0x3F);
    }
    const bool Overlong = (Length == 3 && CodePoint < 0x800) || (Length == 4 && CodePoint < 0x10000);
    if (Overlong || CodePoint > 0x10FFFF || (CodePoint >= 0xD800 && CodePoint <= 0xDFFF)) {
      return Done(At + Length);
    }
  }
  const int Byte = UnicodeToCp437(CodePoint);
  // The test rejects both -1 and the low bytes whose glyphs are pictures: U+00A7 maps to 0x15,
  // which would otherwise look like a control character. An accepted key has scan code 0.
  return Done(At + Length, Byte >= 0x80 ? static_cast<KeyCode>(Byte) : kNoKey);
}

// Numbers of a parameter string "1;5" (sub-parameters after ':' ignored, empty ones 0).
std::array<int, 4> ParameterValues(std::string_view Text, int& Count) {
  std::array<int, 4> Values{};
  Count = 0;
  if (Text.empty()) return Values;
  Count = 1;
  bool InSub = false;
  for (char Ch : Text) {
    if (Ch == ';') {
      // Parameters after the fourth are ignored, which keeps the index within Values.
      if (Count == static_cast<int>(Values.size())) break;
      ++Count;
      InSub = false;
    } else if (Ch == ':') {
      InSub = true;
    } else if (Ch >= '0' && Ch <= '9' && !InSub) {
      int& Value = Values[Count - 1];
      // The cap keeps a long run of digits from overflowing int.
      Value = std::min(Value * 10 + (Ch - '0'), 9999);
    }
  }
  return Values;
}

// Terminals send the mask plus one, so 5 means 4, Ctrl, and 2 means 1, Shift. A missing or zero
// parameter means no modifiers.
unsigned ModifierBits(const std::array<int, 4>& Values, int Count, int Index) {
  return (Count > Index && Values[Index] >= 1) ? static_cast<unsigned>(Values[Index] - 1) : 0;
}

// The numbers skip 16 and 22, hence the three offsets: 15 - 10 is F5, 17 - 11 is F6 and 23 - 12 is
// F11.
KeyCode TildeKey(int Number, unsigned Mods) {
  switch (Number) {
    case 1:
    case 7: return Grey(kHome, Mods);
    case 2: return Grey(kIns, Mods);
    case 3: return Grey(kDel, Mods);
    case 4:
    case 8: return Grey(kEnd, Mods);
    case 5: return Grey(kPgUp, Mods);
    case 6: return Grey(kPgDn, Mods);
    case 11:
    case 12:
    case 13:
    case 14:
    case 15: return FunctionKey(Number - 10, Mods);
    case 17:
    case 18:
    case 19:
    case 20:
    case 21: return FunctionKey(Number - 11, Mods);
    case 23:
    case 24: return FunctionKey(Number - 12, Mods);
    default: return kNoKey;
  }
}

// Parameters is the text between '[' and the final byte, and Mods holds Alt when a second ESC came
// first. For ESC [ 3;5~ the values are 3 and 5, so TildeKey gets Delete with Ctrl and returns
// 0x9300. For the letter finals the first value is ignored and the second holds the modifiers: ESC
// [ 1;5A is Ctrl-Up, 0x8D00.
KeyCode CsiKey(std::string_view Parameters, char Final, unsigned Mods) {
  if (!Parameters.empty() && Parameters[0] >= '<' && Parameters[0] <= '?') return kNoKey;  // private
  int Count = 0;
  const std::array<int, 4> Values = ParameterValues(Parameters, Count);
  switch (Final) {
    case '~':
    case '^':
    case '$':
    case '@': {
      // rxvt marks Ctrl with '^', Shift with '$' and both with '@' instead of a parameter.
      const unsigned Marked = Final == '^' ? kCtrl : Final == '$' ? kShift : Final == '@' ? (kCtrl | kShift) : 0;
      return TildeKey(Count > 0 ? Values[0] : 0, Mods | Marked | ModifierBits(Values, Count, 1));
    }
    default: break;
  }
  Mods |= ModifierBits(Values, Count, 1);
  switch (Final) {
    case 'A': return Grey(kUp, Mods);
    case 'B': return Grey(kDown, Mods);
    case 'C': return Grey(kRight, Mods);
    case 'D': return Grey(kLeft, Mods);
    case 'H': return Grey(kHome, Mods);
    case 'F': return Grey(kEnd, Mods);
    case 'a': return Grey(kUp, Mods | kShift);
    case 'b': return Grey(kDown, Mods | kShift);
    case 'c': return Grey(kRight, Mods | kShift);
    case 'd': return Grey(kLeft, Mods | kShift);
    case 'P':
    case 'Q':
    case 'R':
    case 'S': return FunctionKey(Final - 'P' + 1, Mods);
    case 'Z': return 0x0F00;  // Shift-Tab
    default: return kNoKey;
  }
}

// ESC [ at Start - 2 (or ESC ESC [ with Alt).
Parsed ParseCsi(std::string_view Bytes, std::size_t Start, unsigned Mods) {
  // Must precede the general scan, where the second '[' would count as a final byte and leave the
  // letter behind as typed text. ESC [ [ A is F1.
  if (Start < Bytes.size() && Bytes[Start] == '[') {  // the linux console's F1..F5
    if (Start + 1 >= Bytes.size()) return Incomplete();
    const char Final = Bytes[Start + 1];
    return Done(Start + 2, (Final >= 'A' && Final <= 'E') ? FunctionKey(Final - 'A' + 1, Mods) : kNoKey);
  }
  for (std::size_t At = Start; At < Bytes.size(); ++At) {
    const auto Ch = static_cast<std::uint8_t>(Bytes[At]);
    // '$' lies among the bytes that may continue a sequence, so it is named here for rxvt's Shift
    // form to end at it.
    const bool Final = (Ch >= 0x40 && Ch <= 0x7E) || Ch == '$';
    // An overlong sequence is still consumed through its final byte, so its tail is not typed as
    // characters.
    if (Final && At - Start > kLongestSequence) return Done(At + 1);
    if (Final) return Done(At + 1, CsiKey(Bytes.substr(Start, At - Start), static_cast<char>(Ch), Mods));
    if (Ch >= 0x20 && Ch <= 0x3F) continue;
    // Broken off by a byte that cannot be part of it: that byte starts the next key.
    if (At == Start && !(Mods & kAlt)) return Done(At, AltCharKey('['));
    return Done(At);
  }
  return Incomplete();
}

// ESC O at Start - 2 (or ESC ESC O with Alt): the application-mode cursor keys, F1..F4 and keypad.
Parsed ParseSs3(std::string_view Bytes, std::size_t Start, unsigned Mods) {
  std::size_t At = Start;
  while (At < Bytes.size() && ((Bytes[At] >= '0' && Bytes[At] <= '9') || Bytes[At] == ';')) ++At;
  if (At >= Bytes.size()) return Incomplete();
  if (At - Start > kLongestSequence) return Done(At + 1);
  int Count = 0;
  const std::array<int, 4> Values = ParameterValues(Bytes.substr(Start, At - Start), Count);
  // The modifiers are the last parameter here, so ESC O 5P and ESC O 1;5P both give Ctrl-F1.
  if (Count > 0) Mods |= ModifierBits(Values, Count, Count - 1);
  const char Final = Bytes[At];
  // Bytes above 0x7F fail this test whether char is signed or not.
  if (Final < 0x20 || Final > 0x7E) {
    if (At == Start && !(Mods & kAlt)) return Done(At, AltKey('O'));
    return Done(At);
  }
  KeyCode Key = kNoKey;
  switch (Final) {
    case 'A': Key = Grey(kUp, Mods); break;
    case 'B': Key = Grey(kDown, Mods); break;
    case 'C': Key = Grey(kRight, Mods); break;
    case 'D': Key = Grey(kLeft, Mods); break;
    case 'H': Key = Grey(kHome, Mods); break;
    case 'F': Key = Grey(kEnd, Mods); break;
    case 'a': Key = Grey(kUp, Mods | kCtrl); break;  // rxvt's Ctrl-arrows
    case 'b': Key = Grey(kDown, Mods | kCtrl); break;
    case 'c': Key = Grey(kRight, Mods | kCtrl); break;
    case 'd': Key = Grey(kLeft, Mods | kCtrl); break;
    case 'P':
    case 'Q':
    case 'R':
    case 'S': Key = FunctionKey(Final - 'P' + 1, Mods); break;
    case 'M': Key = kKeyEnter; break;
    case 'X': Key = CharKey('='); break;
    case 'j': Key = CharKey('*'); break;
    case 'k': Key = CharKey('+'); break;
    case 'l': Key = CharKey(','); break;
    case 'm': Key = CharKey('-'); break;
    case 'n': Key = CharKey('.'); break;
    case 'o': Key = CharKey('/'); break;
    default:
      if (Final >= 'p' && Final <= 'y') Key = CharKey(static_cast<char>('0' + Final - 'p'));
      break;
  }
  return Done(At + 1, Key);
}

Parsed ParseEscape(std::string_view Bytes, const KeyDecoder& Decoder) {
  if (Bytes.size() < 2) return Incomplete();
  const auto Next = static_cast<std::uint8_t>(Bytes[1]);
  if (Next == '[') return ParseCsi(Bytes, 2, 0);
  if (Next == 'O') return ParseSs3(Bytes, 2, 0);
  if (Next == kEsc) {
    // ESC ESC [ and ESC ESC O are how rxvt sends a cursor or function key with Alt.
    if (Bytes.size() < 3) return Incomplete();
    if (Bytes[2] == '[') return ParseCsi(Bytes, 3, kAlt);
    if (Bytes[2] == 'O') return ParseSs3(Bytes, 3, kAlt);
    // Only the first ESC is consumed. The second starts the next key, so ESC ESC x gives Esc and
    // then Alt-x.
    return Done(1, kKeyEsc);
  }
  if (Next >= 0x80) {
    Parsed Character = ParseHighCharacter(Bytes, 1, Decoder.Utf8Input);
    if (!Character.Complete) return Character;
    // Alt with a character above 0x7F gives no key but is consumed whole. The length already
    // includes the ESC, since parsing began at offset 1.
    return Done(Character.Length);
  }
  if (Next >= 0x20 && Next <= 0x7E) return Done(2, AltCharKey(static_cast<char>(Next)));
  switch (Next) {
    case '\r':
    case '\n': return Done(2, 0x1C00);
    case '\t': return Done(2, 0xA500);
    case 0x08:
    case 0x7F: return Done(2, 0x0E00);
    default: return Done(2);
  }
}

// Bytes must not be empty; the loop in DecodePending sees to that.
Parsed ParseOne(std::string_view Bytes, const KeyDecoder& Decoder) {
  const auto First = static_cast<std::uint8_t>(Bytes[0]);
  if (First == kEsc) return ParseEscape(Bytes, Decoder);
  if (First < 0x80) return Done(1, ControlOrAsciiKey(First, Decoder.EraseChar));
  return ParseHighCharacter(Bytes, 0, Decoder.Utf8Input);
}

void DecodePending(KeyDecoder& Decoder) {
  // This view points into Pending, so Pending must not change until the loop is done, and the
  // consumed bytes are erased in one go afterwards.
  const std::string_view Bytes = Decoder.Pending;
  std::size_t At = 0;
  while (At < Bytes.size()) {
    const Parsed Result = ParseOne(Bytes.substr(At), Decoder);
    if (!Result.Complete) break;
    if (Result.Key != kNoKey) Decoder.Ready.push_back(Result.Key);
    At += Result.Length;
  }
  Decoder.Pending.erase(0, At);
  if (Decoder.Pending.size() >= kMostPending) Decoder.Pending.clear();
}

// Only a single ESC gets the lone-ESC wait; every other unfinished tail, ESC ESC included, gets
// the sequence wait.
int TimeoutOf(const std::string& Pending) { return Pending == "\x1B" ? kLoneEscTimeoutMs : kSequenceTimeoutMs; }

// What an unfinished sequence means once no more of it comes: ESC is Esc, ESC [ and ESC O are Alt
// with that character; the start of any longer sequence is dropped.
void SettlePending(KeyDecoder& Decoder) {
  std::string_view Rest = Decoder.Pending;
  // Each ESC followed by another is an Esc press of its own: ESC ESC [ settles as Esc and then
  // Alt-[.
  while (Rest.size() >= 2 && Rest[0] == kEsc && Rest[1] == kEsc) {
    Decoder.Ready.push_back(kKeyEsc);
    Rest.remove_prefix(1);
  }
  if (Rest == "\x1B") {
    Decoder.Ready.push_back(kKeyEsc);
  } else if (Rest == "\x1B[") {
    Decoder.Ready.push_back(AltCharKey('['));
  } else if (Rest == "\x1BO") {
    Decoder.Ready.push_back(AltKey('O'));
  }
  Decoder.Pending.clear();
}

}  // namespace

// Each non-empty feed restarts the wait. Feeding does not look at the timeout, so a late byte
// joins the pending ones unless CheckKeyTimeout has settled them first.
void FeedKeyBytes(KeyDecoder& Decoder, std::string_view Bytes, std::uint64_t NowMs) {
  if (Bytes.empty()) return;
  Decoder.Pending.append(Bytes);
  Decoder.LastByteMs = NowMs;
  DecodePending(Decoder);
}

void CheckKeyTimeout(KeyDecoder& Decoder, std::uint64_t NowMs) {
  if (Decoder.Pending.empty()) return;
  if (NowMs >= Decoder.LastByteMs + static_cast<std::uint64_t>(TimeoutOf(Decoder.Pending))) {
    SettlePending(Decoder);
  }
}

// Keys come out in the order they were decoded. Key is left untouched when the queue is empty.
bool TakeDecodedKey(KeyDecoder& Decoder, KeyCode& Key) {
  if (Decoder.Ready.empty()) return false;
  Key = Decoder.Ready.front();
  Decoder.Ready.pop_front();
  return true;
}

// Returns -1 when nothing is pending and so no deadline runs, and 0 once the deadline has passed.
// The deadline is the one CheckKeyTimeout uses, so a result of 0 means that call would settle the
// bytes at the same NowMs. Keys waiting in Ready are not considered.
int KeyWaitMs(const KeyDecoder& Decoder, std::uint64_t NowMs) {
  if (Decoder.Pending.empty()) return -1;
  const std::uint64_t Deadline = Decoder.LastByteMs + static_cast<std::uint64_t>(TimeoutOf(Decoder.Pending));
  return NowMs >= Deadline ? 0 : static_cast<int>(Deadline - NowMs);
}
