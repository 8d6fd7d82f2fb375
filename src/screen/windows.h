// Framed pop-up windows on a stack, and centred lines.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "screen/screen.h"

// Test seam: when above 0, that many further MakeWindow calls succeed and the next one fails as if
// memory were short (then the seam switches itself off). -1 (the default) never fails.
// NOLINTNEXTLINE(cppcoreguidelines-avoid-non-const-global-variables): the kit's test seam, set by tests only
extern int WindowsBeforeOutOfMemory;

// What a window does besides standing in its place in its colours; given when it is made.
struct WindowOptions {
  bool Framed = true;
  bool ClearOnShow = true;
  bool KeepContents = false;  // shown again, it shows what it held when it was last removed
  bool Explodes = false;      // opens (and closes) with the animation
  bool Shadowed = false;      // casts a shadow
};

// Owned by the code that shows it (a local, or a std::unique_ptr from MakeWindow). Destroyed while
// still shown, as when the run ends by an exception, it leaves the stack and the cells as they
// stand: what the screen showed at that moment is what the run leaves on it.
struct Window {
  Window() = default;
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;
  ~Window();

  int Left = 0, Top = 0, Right = 0, Bottom = 0;  // outer edges, frame included
  bool Framed = true;
  bool ClearOnShow = true;
  bool KeepContents = false;
  std::uint8_t WindowAttr = 0x07, FrameAttr = 0x07, TitleAttr = 0x07;
  std::string Title;
  bool Explodes = false;
  bool Shadowed = false;
  bool Shown = false;
  // What the window and its shadow cover, and the output state, saved when it is shown.
  std::vector<Cell> Covered;
  int SavedAreaLeft = 1, SavedAreaTop = 1, SavedAreaRight = kScreenWidth, SavedAreaBottom = kScreenHeight;
  std::uint8_t SavedTextAttr = 0x07;
  int SavedCursorColumn = 1, SavedCursorRow = 1;
  CursorShape SavedShape = CursorShape::Normal;
  // The interior as it was at the last removal, for a KeepContents window shown again.
  std::vector<Cell> KeptInterior;
};

// Makes a window (not yet shown). nullptr when there is not enough memory, or when its corners
// lie off the screen.
std::unique_ptr<Window> MakeWindow(int Left, int Top, int Right, int Bottom, std::uint8_t WindowAttr,
                                   std::uint8_t FrameAttr, std::uint8_t TitleAttr, std::string_view Title,
                                   const WindowOptions& Options = {});
// Shows it on top of the stack: saves what it covers and the output state, hides the cursor, runs
// the opening effect, draws frame, title, cleared interior and shadow, makes the interior the
// output area with WindowAttr as the text attribute. False when already shown or short of memory.
bool DisplayWindow(Window* Handle);
// Removes the top window (closing effect, restores what it covered and the output state).
// Returns its handle (its owner still holds it), or nullptr when no window is shown.
Window* EraseTopWindow();
Window* TopWindow();  // nullptr when none is shown
int ShownWindowCount();

// Writes Text centred on window row Row of the top window (or of the whole screen when no window
// is shown), in Attr, without moving the cursor and without cutting at the window's edge.
void WriteCentred(std::string_view Text, int Row, std::uint8_t Attr);
// The same for the line that asks for a key ("Press any key to continue.."): without a terminal no
// key is awaited, so a plain run leaves it out.
void WriteCentredKeyLine(std::string_view Text, int Row, std::uint8_t Attr);
// Fills the current window's interior with blanks in the current text attribute.
void ClearWindow();

// Number of steps of the opening effect for a window of the given outer size.
int OpeningEffectSteps(int Width, int Height);

// Frame characters of code page 437.
inline constexpr std::uint8_t kFrameTopLeft = 0xD5, kFrameTopRight = 0xB8, kFrameBottomLeft = 0xD4,
                              kFrameBottomRight = 0xBE, kFrameHorizontal = 0xCD, kFrameVertical = 0xB3;
