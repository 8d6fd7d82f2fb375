/*
 * Stands in for the terminal by keeping everything in one file-wide State: the script functions
 * queue keys, the Backend functions consume them and record what the program did, and the query
 * functions read the record back. Since State outlives a single test, a test that needs a clean
 * start must reset it first. Time moves only through BackendDelay and AdvanceClock, which keeps
 * timed code repeatable.
 */
#include "scripted_backend.h"

#include <gtest/gtest.h>

#include <deque>

#include "screen/backend.h"
#include "screen/windows.h"

namespace {

struct ScriptedState {
  std::deque<KeyCode> Keys;
  std::size_t KeysRead = 0;
  std::uint64_t ClockMs = 0;
  std::uint64_t TotalDelayMs = 0;
  int DelayCalls = 0;
  int StartCalls = 0;
  int FlushCount = 0;
  std::vector<VirtualScreen> Flushed;
  int StopCalls = 0;
  std::string LastConsoleText;
  std::uint8_t LastDefaultAttr = 0;
  VirtualScreen LastStopped;
};

ScriptedState State;

}  // namespace

void BackendStart() { ++State.StartCalls; }

void BackendFlush(const VirtualScreen& Shown) {
  ++State.FlushCount;
  State.Flushed.push_back(Shown);
}

KeyCode BackendReadKey() {
  if (State.Keys.empty()) {
    // ADD_FAILURE records the failure but does not leave the function, hence the throw after it.
    ADD_FAILURE() << "the program waited for a key, but the key script is exhausted";
    throw ScriptExhausted{};
  }
  KeyCode Key = State.Keys.front();
  State.Keys.pop_front();
  ++State.KeysRead;
  return Key;
}

void BackendDelay(int Milliseconds) {
  ++State.DelayCalls;
  // The call is counted even for 0, but a negative value cast to unsigned would throw the clock
  // far ahead. After BackendDelay(50) and AdvanceClock(20) the clock has gained 70 and
  // TotalDelayMs 50.
  if (Milliseconds > 0) {
    State.TotalDelayMs += static_cast<std::uint64_t>(Milliseconds);
    State.ClockMs += static_cast<std::uint64_t>(Milliseconds);
  }
}

std::uint64_t BackendClockMs() { return State.ClockMs; }

void BackendUpdateBegins() {}

void BackendStop(const VirtualScreen& Final, std::uint8_t DefaultAttr, std::string_view ConsoleText) {
  ++State.StopCalls;
  State.LastStopped = Final;
  State.LastDefaultAttr = DefaultAttr;
  State.LastConsoleText = std::string(ConsoleText);
}

void ResetScriptedBackend() { State = ScriptedState{}; }

void ResetScreenKit() {
  while (EraseTopWindow() != nullptr) {
  }
  WindowsBeforeOutOfMemory = -1;
  ResetScreen();
  // Comes last, so that whatever the steps above send to the backend is wiped too.
  ResetScriptedBackend();
}

void ScriptKeys(std::initializer_list<KeyCode> Keys) { State.Keys.insert(State.Keys.end(), Keys); }

void ScriptText(std::string_view Text) {
  // The scan code goes in the high byte and the character in the low one: 0x1E and 'a' (0x61) give
  // 0x1E61. The unsigned cast stops a character above 127 from spilling sign bits into the high
  // byte.
  for (char Character : Text)
    State.Keys.push_back(
        static_cast<KeyCode>((CharacterScanCode(Character) << 8) | static_cast<std::uint8_t>(Character)));
}

std::size_t PendingKeyCount() { return State.Keys.size(); }
std::size_t KeysRead() { return State.KeysRead; }

void AdvanceClock(std::uint64_t Milliseconds) { State.ClockMs += Milliseconds; }
std::uint64_t TotalDelayMs() { return State.TotalDelayMs; }
int DelayCalls() { return State.DelayCalls; }

int StartCalls() { return State.StartCalls; }
int FlushCount() { return State.FlushCount; }
// The reference holds only until the next flush or reset, as the vector may move its screens.
const VirtualScreen& LastFlushedScreen() {
  static const VirtualScreen kNothingFlushed{};
  return State.Flushed.empty() ? kNothingFlushed : State.Flushed.back();
}
const std::vector<VirtualScreen>& FlushedScreens() { return State.Flushed; }

int StopCalls() { return State.StopCalls; }
const std::string& LastStopConsoleText() { return State.LastConsoleText; }
std::uint8_t LastStopDefaultAttr() { return State.LastDefaultAttr; }
const VirtualScreen& LastStopScreen() { return State.LastStopped; }

std::string RowText(const VirtualScreen& Of, int Row) {
  std::string Text;
  if (Row < 1 || Row > kScreenHeight) return Text;
  for (const Cell& Each : Of.Cells[Row - 1]) Text += static_cast<char>(Each.Char);
  return Text;
}

std::string RowText(int Row) { return RowText(Screen, Row); }

std::uint8_t AttrAt(int Column, int Row) { return CellAt(Column, Row).Attr; }
std::uint8_t CharAt(int Column, int Row) { return CellAt(Column, Row).Char; }
