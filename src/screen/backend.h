// The one seam between the screen kit and the outside world. The kit draws on a ScreenBackend:
// the device backend, unless main chooses another. The device backend is the Backend* functions
// below, linked in: the program links the terminal's (ncursesw, terminal_backend.cpp and its
// concerns) or, on Windows, the console's (console_backend.cpp); the tests link a scripted one
// (keys from a list, no delays). A run without a terminal draws on the plain backend
// (screen/plain_output.h), which main chooses at run time in place of BackendStart.
#pragma once

#include <cstdint>
#include <optional>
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

// What the kit draws on. Besides the cells, a backend is told what the windows say, so that one
// that shows lines rather than cells can write them; the device backend passes that by.
struct ScreenBackend {
  ScreenBackend() = default;
  ScreenBackend(const ScreenBackend&) = delete;
  ScreenBackend& operator=(const ScreenBackend&) = delete;
  virtual ~ScreenBackend() = default;

  // Brings the display up to date with Shown.
  virtual void Flush(const VirtualScreen& Shown) = 0;
  // Waits for one key press and returns its BIOS code.
  virtual KeyCode ReadKey() = 0;
  virtual void Delay(int Milliseconds) = 0;
  // The update phase begins: an ending signal from here on lets the update run to its end.
  virtual void UpdateBegins() = 0;
  // Whether drawing reaches the backend at most about 30 times a second, by the clock; one that
  // takes every step has no clock to keep (FlushDue is then always true).
  virtual bool PacedByClock() const = 0;
  // Whether keys are read: a message's key line ("Press any key to continue..") is drawn only
  // where a key is awaited.
  virtual bool ReadsKeys() const = 0;

  // A window shown, with its title (empty for none).
  virtual void WindowShown(std::string_view /*Title*/) {}
  // A line WriteCentred writes on Row of Window, the top window (nullptr: the screen itself).
  virtual void CentredLine(const void* /*Window*/, int /*Row*/, std::string_view /*Text*/) {}
  // The top window's interior cleared (ClearWindow).
  virtual void WindowCleared() {}
  // A line WriteLine writes.
  virtual void Line(std::string_view /*Text*/) {}
  // The answer to the yes/no question Prompt (shown as Text) when the backend gives it without a
  // key; nullopt: the prompt reads keys.
  virtual std::optional<bool> Answer(std::string_view /*Text*/, std::string_view /*Prompt*/) { return std::nullopt; }
};

// The backend the kit draws on from here on; it must outlive its use.
void UseBackend(ScreenBackend& Chosen);
ScreenBackend& CurrentBackend();
