// The text screen: an 80 x 25 array of character + attribute cells, a cursor, a current text
// attribute and a current output area. Every drawing operation of the program writes here and only
// here; the terminal backend copies it to the terminal.
//
// Positions are 1-based. Attributes are DOS text attributes: background in the high nibble (bit 7
// blink), foreground in the low nibble.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "screen/keys.h"

inline constexpr int kScreenWidth = 80;
inline constexpr int kScreenHeight = 25;

struct Cell {
  std::uint8_t Char = 0;  // code page 437
  std::uint8_t Attr = 0;
  bool operator==(const Cell&) const = default;
};

enum class CursorShape : std::uint8_t {
  Hidden,
  Normal,     // the underline cursor; also the overtype cursor of the line editor
  HalfBlock,  // the insert-mode cursor of the line editor
  Block,
};

struct VirtualScreen {
  Cell Cells[kScreenHeight][kScreenWidth];  // [row - 1][column - 1]
  int CursorColumn = 1;                     // absolute screen position
  int CursorRow = 1;
  CursorShape Shape = CursorShape::Normal;
  std::uint8_t TextAttr = 0x07;
  // Current output area (a window's interior), absolute and inclusive.
  int AreaLeft = 1, AreaTop = 1, AreaRight = kScreenWidth, AreaBottom = kScreenHeight;
  std::uint8_t FillChar = ' ';  // character that ClearArea fills with
};

// NOLINTNEXTLINE(cppcoreguidelines-avoid-non-const-global-variables): the one physical screen the kit models
extern VirtualScreen Screen;

// Resets the screen to its power-on state (blank cells in 0x07, full-screen area, cursor 1,1).
void ResetScreen();

Cell& CellAt(int Column, int Row);  // absolute 1-based position

// Text output at the cursor, in TextAttr, relative to the output area like a CRT window:
// the cursor moves on, wraps at the area's right edge and the area scrolls up at its bottom.
// Control characters are not interpreted except by WriteLine's line end.
void GotoXY(int Column, int Row);  // relative to the output area
int WhereX();                      // relative to the output area
int WhereY();
void WriteText(std::string_view Text);
void WriteLine(std::string_view Text = {});  // Text, then column 1 of the next row (scrolling)
void ClearArea();                            // fill the output area with FillChar in TextAttr; cursor to its top left
// The whole screen becomes the output area, as when no window is shown (the windows stay drawn).
void WholeScreenArea();
void ClearToEndOfLine();  // blanks in TextAttr from the cursor to the area's right edge
// The same in Attr (and ClearArea's fill in Fill), TextAttr left as it is: code outside the kit
// gives the colours of what it writes, and sets no attribute for the next call to write in.
void WriteText(std::string_view Text, std::uint8_t Attr);
void WriteLine(std::string_view Text, std::uint8_t Attr);
void ClearArea(std::uint8_t Attr, std::uint8_t Fill = ' ');
void ClearToEndOfLine(std::uint8_t Attr);
void SetCursorShape(CursorShape Shape);

// Writes Text at an absolute position in Attr without moving the cursor; cut at the screen edge.
void FastWrite(std::string_view Text, int Row, int Column, std::uint8_t Attr);

// The flush rule. Drawing reaches the terminal at most about 30 times a second, never once per
// record of long work, and nothing drawn is lost to that limit: the first line of a progress
// window goes out at once (FlushNextFrame), whatever is still held back goes out before a window
// is removed, and long work lets held-back drawing out between its steps once the interval has
// passed.

// Frees the terminal to catch up: the backend is flushed when about 1/30 s has passed since the
// last flush (or when the frame is a new window's first). Every drawing operation calls this.
void ScreenChanged();
// True when ScreenChanged would flush now: long work draws a progress line only when it will be
// seen.
bool FlushDue();
// The next frame goes out at once: a progress window has just been shown, and its first line
// must be on the terminal before the work it stands for begins.
void FlushNextFrame();
// Flushes now when something drawn has not reached the terminal yet (a window's last line, held
// back by the flush rate, before the window is removed).
void FlushPending();
// Long work calls this between its steps (the blocks of a copy): drawing held back by the flush
// rate reaches the terminal once the interval has passed, while the work goes on.
void CatchUpScreen();
// The drawing between BeginFrame and EndFrame reaches the terminal as one frame: ScreenChanged
// does not flush in between (a window cleared for its next line is never shown empty), and
// EndFrame calls it once. Frames nest; FlushScreen and ReadKey flush as ever.
void BeginFrame();
void EndFrame();
// Flushes the backend now.
void FlushScreen();

// Waits for a key (flushing first) and returns its BIOS code.
KeyCode ReadKey();
// A delay in milliseconds (the opening effect's step).
void Delay(int Milliseconds);
// The files begin to change: from here on an ending signal (a terminal that goes, a first SIGTERM;
// without a terminal, a first SIGTERM or SIGINT) lets the update run to its end.
void UpdateBegins();

// The bytes the program holds from the C library's allocator: every block it was given, the large
// ones that the library maps from the system as blocks of their own included (the lists' text and
// lines are such blocks).
std::size_t HeapBytesInUse();
// Free figure for the memory status line, in kilobytes: what would be left of a DOS program's
// 640 KiB after HeapBytesInUse(), never below 0.
long FreeHeapKilobytes();
