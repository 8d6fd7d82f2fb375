// The terminal backend's state, and its plain writes to the terminal.
#include <unistd.h>

#include <cerrno>

#include "screen/terminal_state.h"

#include <term.h>  // last: it defines many lower-case macros

namespace terminal_backend {

// Program-wide on purpose: the terminal backend's hold on the terminal, and what its signal
// handlers note for the main flow to take.
// NOLINTBEGIN(cppcoreguidelines-avoid-non-const-global-variables)
TerminalState Terminal;

// Written by the SIGWINCH handler: the flag, and a byte into the pipe to end a wait in poll. The
// handlers of the ending signals write into the same pipe.
volatile sig_atomic_t ResizePending = 0;
int WakePipe[2] = {-1, -1};

// The ending signals (hangup, SIGTERM, SIGINT, SIGQUIT) are only noted by their handler; the main
// flow takes them at its next look at the terminal (each screen update, each wait for a key, each
// delay), where leaving curses mode is safe. Before the update phase a signal ends the run there.
// Once the update phase has begun, a hangup or a first SIGTERM is held: the update runs to its end
// with nothing drawn, and the program then ends with that signal. SIGINT, SIGQUIT or a second
// SIGTERM end it at once all the same (the update journal puts the files back at the next start).
volatile sig_atomic_t UpdateUnderway = 0;
volatile sig_atomic_t HeldSignal = 0;    // the first signal held during the update phase
volatile sig_atomic_t EndNowSignal = 0;  // a signal that ends the run at the next look
volatile sig_atomic_t TermsSeen = 0;
bool TerminalGone = false;  // the terminal can no longer be read or written (during the update)
bool Quiet = false;         // nothing more is drawn: a signal is held or the terminal is gone
// NOLINTEND(cppcoreguidelines-avoid-non-const-global-variables)

const char* Capability(const char* Name) {
  char* Value = tigetstr(Name);
  // NOLINTNEXTLINE(performance-no-int-to-ptr): (char*)-1 is how tigetstr says "not a string capability"
  return (Value == nullptr || Value == reinterpret_cast<char*>(-1)) ? nullptr : Value;
}

void WriteAll(int Fd, const std::string& Text) {
  std::size_t Done = 0;
  while (Done < Text.size()) {
    ssize_t Written = write(Fd, Text.data() + Done, Text.size() - Done);
    if (Written < 0 && errno == EINTR) continue;
    if (Written <= 0) return;
    Done += static_cast<std::size_t>(Written);
  }
}

void LeaveCursesMode() {
  if (!Terminal.Started || Terminal.Ended) return;
  Terminal.Ended = true;
  if (TerminalGone) return;  // nothing to hand back, and no write to a terminal that is gone
  endwin();
  if (Terminal.ShownStyle >= 0) {
    if (Terminal.ResetCursorStyle) {
      WriteAll(Terminal.OutputFd, Terminal.ResetCursorStyle);
    } else if (Terminal.SetCursorStyle) {
      WriteAll(Terminal.OutputFd, tiparm(Terminal.SetCursorStyle, 0));
    }
  }
}

}  // namespace terminal_backend
