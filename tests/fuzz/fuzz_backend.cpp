// The terminal backend of the fuzz targets: keys come from a script that the target fills from its
// input, delays take no time, and a key wait with nothing left in the script unwinds the run
// instead of waiting.
#include <deque>

#include "fuzz_support.h"
#include "screen/backend.h"

namespace {

std::deque<KeyCode> Keys;
std::uint64_t ClockMs = 0;

}  // namespace

void BackendStart() {}
void BackendFlush(const VirtualScreen&) {}

KeyCode BackendReadKey() {
  if (Keys.empty()) throw FuzzKeysExhausted{};
  const KeyCode Key = Keys.front();
  Keys.pop_front();
  return Key;
}

void BackendDelay(int Milliseconds) {
  if (Milliseconds > 0) ClockMs += static_cast<std::uint64_t>(Milliseconds);
}

std::uint64_t BackendClockMs() { return ++ClockMs; }

void BackendUpdateBegins() {}
void BackendStop(const VirtualScreen&, std::uint8_t, std::string_view) {}

void FuzzScriptKey(KeyCode Key) { Keys.push_back(Key); }

void FuzzScriptText(std::string_view Text) {
  for (const char Character : Text) {
    const auto Byte = static_cast<std::uint8_t>(Character);
    Keys.push_back(static_cast<KeyCode>((LetterScanCode(Character) << 8) | Byte));
  }
}

void FuzzClearKeys() { Keys.clear(); }
