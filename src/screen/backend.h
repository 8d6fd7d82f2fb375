// The one seam between the screen kit and the outside world. The program links the ncurses
// backend (terminal_backend.cpp); the tests link a scripted one (keys from a list, no delays).
#pragma once

#include <cstdint>
#include <string_view>

#include "screen/keys.h"
#include "screen/screen.h"

// Takes the terminal (raw keys, no echo, hidden cursor). Called once before the first drawing.
void BackendStart();
// Brings the terminal up to date with Screen: changed cells only, cursor position and shape.
void BackendFlush(const VirtualScreen& Shown);
// Waits for one key press and returns its BIOS code.
KeyCode BackendReadKey();
// Sleeps (or, in the tests, only counts) Milliseconds.
void BackendDelay(int Milliseconds);
// Milliseconds on a monotonic clock (flush throttling).
std::uint64_t BackendClockMs();
// Hands the terminal back in its normal mode, leaving Final standing on the display: cells whose
// attribute is DefaultAttr are drawn in the terminal's own colours, the cursor is placed where
// Final has it and shown. ConsoleText, when not empty, is then written as a line to the console.
void BackendStop(const VirtualScreen& Final, std::uint8_t DefaultAttr, std::string_view ConsoleText);
// The update phase begins: from here on a hangup, a first SIGTERM or a terminal that is gone lets
// the update run to its end with nothing drawn, and BackendStop then ends the program with it.
void BackendUpdateBegins();
