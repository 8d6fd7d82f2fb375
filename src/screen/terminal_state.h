// The terminal backend's own state and the calls its files make of each other. The backend is the
// only code that talks to the terminal; its files take one concern each: the signals and resizes
// (terminal_signals.cpp), the glyphs (terminal_glyphs.cpp), the colours (terminal_colours.cpp),
// the cursor (terminal_cursor.cpp), the drawing (terminal_drawing.cpp), the input
// (terminal_input.cpp), the screen left at the end (terminal_final_screen.cpp), and the backend's
// calls (terminal_backend.cpp). All of its state is defined in terminal_state.cpp.
#pragma once

#define NCURSES_WIDECHAR 1

#include <signal.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "screen/key_decoder.h"
#include "screen/screen.h"

#include <curses.h>

namespace terminal_backend {

struct Glyph {
  wchar_t Wide = L' ';
  attr_t Extra = A_NORMAL;  // A_ALTCHARSET when the glyph comes from the line-drawing set
};

struct TerminalState {
  bool Started = false;
  bool Ended = false;  // curses mode has been left (BackendStop, a signal, exit)
  FILE* Tty = nullptr;
  int OutputFd = -1;
  int InputFd = -1;
  SCREEN* Term = nullptr;
  bool Utf8 = false;
  bool HasColour = false;
  bool SixteenColours = false;  // bright foregrounds as colours 8..15, else as bold
  short Pairs[16][8] = {};      // colour pair of (foreground, background) in ANSI order, 0: not made
  short NextPair = 1;
  Glyph Glyphs[256];
  std::string PlainGlyphs[256];  // the glyphs as text for the screen left after the end
  bool TooSmall = false;
  bool ShownValid = false;
  Cell Shown[kScreenHeight][kScreenWidth] = {};  // what the terminal shows
  VirtualScreen Latest;                          // the last screen handed in, for redraws
  bool HaveLatest = false;
  int ShownVisibility = -1;                // the last curs_set value
  int ShownStyle = -1;                     // the last cursor style sent with Ss
  const char* SetCursorStyle = nullptr;    // terminfo Ss (DECSCUSR), when the terminal has it
  const char* ResetCursorStyle = nullptr;  // terminfo Se
  KeyDecoder Decoder;
  int AskedRows = 0, AskedColumns = 0;  // the size the terminal took when asked for it
  int GivenRows = 0, GivenColumns = 0;  // its size before, given back at the end
};

// Program-wide on purpose: the terminal backend's hold on the terminal, and what its signal
// handlers note for the main flow to take.
// NOLINTBEGIN(cppcoreguidelines-avoid-non-const-global-variables)
extern TerminalState Terminal;

// Written by the SIGWINCH handler: the flag, and a byte into the pipe to end a wait in poll. The
// handlers of the ending signals write into the same pipe.
extern volatile sig_atomic_t ResizePending;
extern int WakePipe[2];

// The ending signals (hangup, SIGTERM, SIGINT, SIGQUIT) are only noted by their handler; the main
// flow takes them at its next look at the terminal (each screen update, each wait for a key, each
// delay), where leaving curses mode is safe. Before the update phase a signal ends the run there.
// Once the update phase has begun, a hangup or a first SIGTERM is held: the update runs to its end
// with nothing drawn, and the program then ends with that signal. SIGINT, SIGQUIT or a second
// SIGTERM end it at once all the same (the update journal puts the files back at the next start).
extern volatile sig_atomic_t UpdateUnderway;
extern volatile sig_atomic_t HeldSignal;    // the first signal held during the update phase
extern volatile sig_atomic_t EndNowSignal;  // a signal that ends the run at the next look
extern volatile sig_atomic_t TermsSeen;
extern bool TerminalGone;  // the terminal can no longer be read or written (during the update)
extern bool Quiet;         // nothing more is drawn: a signal is held or the terminal is gone
// NOLINTEND(cppcoreguidelines-avoid-non-const-global-variables)

// The state: terminal_state.cpp.
// A terminfo string capability, or nullptr when the terminal has none.
const char* Capability(const char* Name);
void WriteAll(int Fd, const std::string& Text);
// Ends curses mode (once) and gives the cursor its style back.
void LeaveCursesMode();

// The signals and resizes: terminal_signals.cpp.
void GiveBackSize();
void AskForTheSize();
[[noreturn]] void EndBySignal(int Signal);
void TakeEndingSignals();
void TakeTerminalGone();
void CatchResizes();
void CatchEndingSignals();
void TakeResize();
extern "C" void RestoreTerminalAtExit();

// The glyphs: terminal_glyphs.cpp.
void ChooseGlyphs();

// The colours: terminal_colours.cpp.
// How a DOS attribute is shown: with colours (Colour) the ANSI colours of its foreground and
// background, else bold and reverse; bold also for a bright foreground where the terminal has no
// sixteen colours.
struct DosLook {
  int Foreground = 0;  // ANSI colour numbers, with Colour
  int Background = 0;
  bool Colour = false;
  bool Bold = false;
  bool Reverse = false;
  bool Blink = false;
};
DosLook LookOf(std::uint8_t Attr, bool Colour);
// The curses flags and colour pair of a DOS attribute.
void AttributeLook(std::uint8_t Attr, attr_t& Flags, short& Pair);

// The cursor: terminal_cursor.cpp.
void ShowCursor(const VirtualScreen& Screen);
void ShowCursorStyle(const VirtualScreen& Screen);

// The drawing: terminal_drawing.cpp.
void ShowEnlargeRequest();
void DrawChanges(const VirtualScreen& Screen);
void RedrawAfterResize();

// The input: terminal_input.cpp.
std::uint64_t NowMs();
bool WaitForInput(int TimeoutMs);
void PollInput();

// The screen left at the end: terminal_final_screen.cpp.
std::string FinalScreenText(const VirtualScreen& Final, std::uint8_t DefaultAttr, bool CursorBelow);

}  // namespace terminal_backend
