#include "screen/console_keys.h"

#include "screen/cp437.h"

namespace {

struct Modifiers {
  bool Shift, Ctrl, Alt;
};

Modifiers ModifiersOf(const ConsoleKeyRecord& Record) {
  const bool Ctrl = (Record.ControlKeys & (kConsoleLeftCtrl | kConsoleRightCtrl)) != 0;
  const bool Alt = (Record.ControlKeys & (kConsoleLeftAlt | kConsoleRightAlt)) != 0;
  return {(Record.ControlKeys & kConsoleShift) != 0, Ctrl, Alt};
}

constexpr KeyCode Scan(std::uint8_t Code) { return static_cast<KeyCode>(Code << 8); }

// The keys that make no character: their codes plain, with Shift, with Ctrl and with Alt
// (0: none).
struct NamedKey {
  std::uint16_t VirtualKey;
  KeyCode Plain, Shifted, Ctrl, Alt;
};

constexpr NamedKey kNamedKeys[] = {
    {kVkEscape, 0x011B, 0x011B, 0x011B, 0x0100},
    {kVkBack, kKeyBackspace, kKeyBackspace, kKeyCtrlBackspace, 0x0E00},
    {kVkTab, kKeyTab, 0x0F00, 0x9400, 0xA500},
    {kVkReturn, kKeyEnter, kKeyEnter, 0x1C0A, 0x1C00},
    {kVkHome, kKeyHome, kKeyHome, kKeyCtrlHome, Scan(0x97)},
    {kVkUp, kKeyUp, kKeyUp, Scan(0x8D), Scan(0x98)},
    {kVkPrior, kKeyPgUp, kKeyPgUp, kKeyCtrlPgUp, Scan(0x99)},
    {kVkLeft, kKeyLeft, kKeyLeft, kKeyCtrlLeft, Scan(0x9B)},
    {kVkRight, kKeyRight, kKeyRight, kKeyCtrlRight, Scan(0x9D)},
    {kVkEnd, kKeyEnd, kKeyEnd, kKeyCtrlEnd, Scan(0x9F)},
    {kVkDown, kKeyDown, kKeyDown, Scan(0x91), Scan(0xA0)},
    {kVkNext, kKeyPgDn, kKeyPgDn, kKeyCtrlPgDn, Scan(0xA1)},
    {kVkInsert, kKeyIns, kKeyIns, Scan(0x92), Scan(0xA2)},
    {kVkDelete, kKeyDel, kKeyDel, Scan(0x93), Scan(0xA3)},
    {kVkF11, Scan(0x85), Scan(0x87), Scan(0x89), Scan(0x8B)},
    {kVkF12, Scan(0x86), Scan(0x88), Scan(0x8A), Scan(0x8C)},
};

bool FunctionKey(std::uint16_t VirtualKey, const Modifiers& Held, KeyCode& Key) {
  if (VirtualKey < kVkF1 || VirtualKey > kVkF10) return false;
  const int Index = VirtualKey - kVkF1;
  // F1..F10 are 0x3B..0x44; with Shift 0x54.., Ctrl 0x5E.., Alt 0x68...
  const int Base = Held.Alt ? 0x68 : Held.Ctrl ? 0x5E : Held.Shift ? 0x54 : 0x3B;
  Key = Scan(static_cast<std::uint8_t>(Base + Index));
  return true;
}

bool IsModifierOrLock(std::uint16_t VirtualKey) {
  return VirtualKey == kVkShift || VirtualKey == kVkControl || VirtualKey == kVkMenu || VirtualKey == kVkCapital ||
         VirtualKey == kVkNumLock || VirtualKey == kVkScroll || VirtualKey == kVkPause || VirtualKey == kVkCancel ||
         (VirtualKey >= 0xA0 && VirtualKey <= 0xA5);  // the left and right Shift, Ctrl and Alt keys
}

// A keypad key without the enhanced flag is one of the numeric pad's own keys (its grey twins
// carry the flag).
bool IsNumericPadKey(const ConsoleKeyRecord& Record) {
  if (Record.ControlKeys & kConsoleEnhancedKey) return false;
  const std::uint16_t Vk = Record.VirtualKey;
  return (Vk >= kVkNumpad0 && Vk <= kVkNumpad9) || Vk == kVkDecimal || Vk == kVkClear ||
         (Vk >= kVkPrior && Vk <= kVkDown) || Vk == kVkInsert || Vk == kVkDelete;
}

// Alt with a key of the main block: the scan code alone; the digit row's keys are 0x78..0x83.
KeyCode AltKeyOf(std::uint8_t ScanCode) {
  if (ScanCode >= 0x02 && ScanCode <= 0x0D) return Scan(static_cast<std::uint8_t>(ScanCode - 0x02 + 0x78));
  return Scan(ScanCode);
}

bool IsPasted(const ConsoleKeyRecord& Record) { return Record.VirtualKey == 0 || Record.VirtualKey == kVkPacket; }

bool PastedKey(ConsoleKeyState& State, const ConsoleKeyRecord& Record, KeyCode& Key) {
  const bool AfterCr = State.LastWasPastedCr;
  State.LastWasPastedCr = Record.Character == u'\r';
  if (Record.Character == u'\r' || Record.Character == u'\n') {
    if (Record.Character == u'\n' && AfterCr) return false;
    Key = kKeyEnter;
    return true;
  }
  if (Record.Character == u'\t') {
    Key = kKeyTab;
    return true;
  }
  const int Byte = UnicodeToCp437(Record.Character);
  if (Record.Character < 0x20 || Byte <= 0) return false;
  const std::uint8_t ScanCode = Byte < 0x80 ? CharacterScanCode(static_cast<char>(Byte)) : 0;
  Key = static_cast<KeyCode>(Scan(ScanCode) | Byte);
  return true;
}

}  // namespace

bool ConsoleRecordKey(ConsoleKeyState& State, const ConsoleKeyRecord& Record, KeyCode& Key) {
  const Modifiers Held = ModifiersOf(Record);
  if (!Record.KeyDown) {
    // The character composed with Alt and the keypad comes with the release of Alt.
    if (Record.VirtualKey != kVkMenu || Record.Character == 0) return false;
    const int Byte = UnicodeToCp437(Record.Character);
    if (Byte <= 0) return false;
    Key = static_cast<KeyCode>(Byte);
    return true;
  }
  if (IsPasted(Record)) return PastedKey(State, Record, Key);
  State.LastWasPastedCr = false;
  if (IsModifierOrLock(Record.VirtualKey)) return false;

  // A character the layout makes with AltGr or Ctrl-Alt is typed as it is.
  const bool AltGraph = Held.Alt && Held.Ctrl && Record.Character >= 0x20 && Record.Character != 0x7F;
  if (Held.Alt && !Held.Ctrl && IsNumericPadKey(Record)) return false;  // a digit of an Alt code

  if (FunctionKey(Record.VirtualKey, Held, Key)) return true;
  for (const NamedKey& Named : kNamedKeys) {
    if (Named.VirtualKey != Record.VirtualKey) continue;
    // The numeric pad with NumLock on types digits; with it off (or with Shift) it is the cursor
    // keys below.
    if (IsNumericPadKey(Record) && Record.Character >= u'0' && Record.Character <= u'9') break;
    if (IsNumericPadKey(Record) && Record.Character == u'.') break;
    Key = Held.Alt ? Named.Alt : Held.Ctrl ? Named.Ctrl : Held.Shift ? Named.Shifted : Named.Plain;
    return Key != 0;
  }

  const auto ScanCode = static_cast<std::uint8_t>(Record.ScanCode);
  if (Held.Alt && !AltGraph) {
    if (ScanCode == 0 || ScanCode > 0x58) return false;
    Key = AltKeyOf(ScanCode);
    return true;
  }
  if (Record.Character == 0) return false;
  const int Byte = UnicodeToCp437(Record.Character);
  if (Record.Character < 0x20) {
    // Ctrl with a letter or one of the few other keys that make a control character.
    Key = static_cast<KeyCode>(Scan(ScanCode) | Record.Character);
    return true;
  }
  if (Byte <= 0) return false;
  Key = static_cast<KeyCode>(Scan(ScanCode) | Byte);
  return true;
}
