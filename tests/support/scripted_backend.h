// The terminal backend of the tests: keys come from a script, delays take no time, flushes are
// counted and the last flushed screen is kept for inspection.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "screen/keys.h"
#include "screen/screen.h"

// Thrown by BackendReadKey when the script has no key left (after recording a test failure), so
// that the code under test unwinds instead of waiting for ever.
struct ScriptExhausted {};

// Empties the key script and zeroes the clock, the counters and the recorded screens.
void ResetScriptedBackend();
// Also takes every window off the stack, disarms the out-of-memory seam, and resets the screen
// and then the backend: a clean screen kit for a test.
void ResetScreenKit();

void ScriptKeys(std::initializer_list<KeyCode> Keys);
// Appends one key per character, each with its key's scan code on a US keyboard (0 when none).
void ScriptText(std::string_view Text);
std::size_t PendingKeyCount();
// Number of keys BackendReadKey has handed out.
std::size_t KeysRead();

void AdvanceClock(std::uint64_t Milliseconds);
std::uint64_t TotalDelayMs();
int DelayCalls();

int StartCalls();
int FlushCount();
const VirtualScreen& LastFlushedScreen();
// Every screen flushed since the last reset, oldest first (the frames of an animation).
const std::vector<VirtualScreen>& FlushedScreens();

int StopCalls();
const std::string& LastStopConsoleText();
std::uint8_t LastStopDefaultAttr();
const VirtualScreen& LastStopScreen();

// The 80 characters of a screen row (1-based) of Screen, or of another screen.
std::string RowText(int Row);
std::string RowText(const VirtualScreen& Of, int Row);
std::uint8_t AttrAt(int Column, int Row);
std::uint8_t CharAt(int Column, int Row);
