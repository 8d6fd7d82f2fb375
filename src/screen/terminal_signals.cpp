// The terminal backend: the ending signals, the resizes, and the size asked of the terminal.
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>

#include "screen/backend.h"
#include "screen/signal_end.h"
#include "screen/terminal_state.h"

namespace terminal_backend {

namespace {

// The terminal's size now, or false.
bool TerminalSize(int& Rows, int& Columns) {
  winsize Size{};
  if (ioctl(Terminal.OutputFd, TIOCGWINSZ, &Size) != 0 || Size.ws_row == 0 || Size.ws_col == 0) return false;
  Rows = Size.ws_row;
  Columns = Size.ws_col;
  return true;
}

void SendSizeRequest(int Rows, int Columns) {
  WriteAll(Terminal.OutputFd, "\x1b[8;" + std::to_string(Rows) + ";" + std::to_string(Columns) + "t");
}

}  // namespace

// A terminal that took the size it was asked for at the start gets its own size back, unless it
// has been given another since.
void GiveBackSize() {
  if (Terminal.AskedRows == 0 || TerminalGone) return;
  int Rows = 0, Columns = 0;
  if (TerminalSize(Rows, Columns) && Rows == Terminal.AskedRows && Columns == Terminal.AskedColumns) {
    SendSizeRequest(Terminal.GivenRows, Terminal.GivenColumns);
  }
  Terminal.AskedRows = 0;
}

// A terminal smaller than 80 x 25 is asked for the size (xterm's window-size request, which
// xterm and others honour where allowed): 25 rows and 80 columns at least, never less than it
// has. Nothing is drawn meanwhile; a terminal that does not answer within a moment gets the
// request to enlarge it. tmux is not asked: it takes no such request for its panes.
void AskForTheSize() {
  if ((LINES >= kScreenHeight && COLS >= kScreenWidth) || std::getenv("TMUX") != nullptr) return;
  const int OldRows = LINES, OldColumns = COLS;
  const int Rows = std::max(LINES, kScreenHeight), Columns = std::max(COLS, kScreenWidth);
  SendSizeRequest(Rows, Columns);
  constexpr int kAnswerWaitMs = 400;
  const std::uint64_t Until = BackendClockMs() + kAnswerWaitMs;
  int NowRows = OldRows, NowColumns = OldColumns;
  for (std::uint64_t Now = BackendClockMs(); Now < Until; Now = BackendClockMs()) {
    pollfd Wait{WakePipe[0], POLLIN, 0};
    if (poll(&Wait, 1, static_cast<int>(Until - Now)) > 0) {
      char Drain[64];
      while (read(WakePipe[0], Drain, sizeof Drain) > 0) {
      }
    }
    if (EndNowSignal != 0) return;
    if (ResizePending && TerminalSize(NowRows, NowColumns) && NowRows >= kScreenHeight && NowColumns >= kScreenWidth)
      break;
  }
  if (!ResizePending) return;
  ResizePending = 0;
  if (!TerminalSize(NowRows, NowColumns)) return;
  resize_term(NowRows, NowColumns);
  if (NowRows == Rows && NowColumns == Columns) {
    Terminal.AskedRows = Rows;
    Terminal.AskedColumns = Columns;
    Terminal.GivenRows = OldRows;
    Terminal.GivenColumns = OldColumns;
  }
}

// Hands the terminal back and ends the program with Signal, as the signal would have ended it.
[[noreturn]] void EndBySignal(int Signal) {
  LeaveCursesMode();
  GiveBackSize();
  std::fflush(stdout);
  RaiseWithDefaultAction(Signal);
}

void RestoreTerminalAtExit() { LeaveCursesMode(); }

namespace {

extern "C" void NoteEndingSignal(int Signal) {
  const int SavedErrno = errno;
  if (Signal == SIGTERM) TermsSeen = TermsSeen + 1;
  const bool Held = UpdateUnderway && (Signal == SIGHUP || (Signal == SIGTERM && TermsSeen == 1));
  if (!Held) {
    if (EndNowSignal == 0) EndNowSignal = Signal;
  } else if (HeldSignal == 0) {
    HeldSignal = Signal;
  }
  const ssize_t Ignored = write(WakePipe[1], "", 1);
  (void)Ignored;
  errno = SavedErrno;
}

extern "C" void NoteResize(int) {
  const int SavedErrno = errno;
  ResizePending = 1;
  const ssize_t Ignored = write(WakePipe[1], "", 1);
  (void)Ignored;
  errno = SavedErrno;
}

}  // namespace

// The signals noted since the last look: one that ends the run ends it here; one that is held
// stops the drawing.
void TakeEndingSignals() {
  if (EndNowSignal != 0) EndBySignal(EndNowSignal);
  if (HeldSignal != 0) Quiet = true;
}

// The terminal can no longer be read: before the update phase the run ends as at a hangup; during
// it the update goes on with nothing drawn.
void TakeTerminalGone() {
  if (!UpdateUnderway) EndBySignal(SIGHUP);
  TerminalGone = true;
  Quiet = true;
}

namespace {

// The self-pipe, made before any handler that writes into it is set.
bool MakeWakePipe() { return WakePipe[0] >= 0 || pipe2(WakePipe, O_NONBLOCK | O_CLOEXEC) == 0; }

}  // namespace

// Our own resize handler, set before ncurses would set its own: ncurses reports a resize only
// when it happens during one of its reads, and this backend reads the terminal itself.
void CatchResizes() {
  if (!MakeWakePipe()) return;
  struct sigaction New {};
  New.sa_handler = NoteResize;
  sigemptyset(&New.sa_mask);
  sigaction(SIGWINCH, &New, nullptr);
}

// A signal that is ignored when the program starts (SIGHUP under nohup) stays ignored.
void CatchEndingSignals() {
  if (!MakeWakePipe()) return;
  for (int Signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
    struct sigaction Old {};
    if (sigaction(Signal, nullptr, &Old) != 0 || Old.sa_handler != SIG_DFL) continue;
    struct sigaction New {};
    New.sa_handler = NoteEndingSignal;
    sigemptyset(&New.sa_mask);
    sigaction(Signal, &New, nullptr);
  }
}

// A resize is noted by the signal handler and taken here, at a safe point.
void TakeResize() {
  if (!ResizePending) return;
  ResizePending = 0;
  winsize Size{};
  if (ioctl(Terminal.OutputFd, TIOCGWINSZ, &Size) == 0 && Size.ws_row > 0 && Size.ws_col > 0) {
    resize_term(Size.ws_row, Size.ws_col);
  }
  RedrawAfterResize();
}

}  // namespace terminal_backend
