// The terminal backend on ncursesw: the only code that talks to the terminal. It copies the
// changed cells of the virtual screen to the terminal (code page 437 glyphs, DOS attributes as
// colours), shows the cursor in its shape, and turns the bytes the terminal sends into BIOS key
// codes with the key decoder. The backend reads the terminal itself (poll and read), never through
// ncurses' key decoding, so that ESC answers within the decoder's 25 ms and ESC + letter arrives
// as Alt-letter.
#define NCURSES_WIDECHAR 1

#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <ctime>
#include <string>
#include <vector>

#include "screen/backend.h"
#include "screen/backend_text.h"
#include "screen/cp437.h"
#include "screen/key_decoder.h"

#include <curses.h>
#include <term.h>  // last: it defines many lower-case macros

namespace {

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
  int ShownVisibility = -1;  // the last curs_set value
  int ShownStyle = -1;       // the last cursor style sent with Ss
  const char* SetCursorStyle = nullptr;    // terminfo Ss (DECSCUSR), when the terminal has it
  const char* ResetCursorStyle = nullptr;  // terminfo Se
  KeyDecoder Decoder;
  int AskedRows = 0, AskedColumns = 0;  // the size the terminal took when asked for it
  int GivenRows = 0, GivenColumns = 0;  // its size before, given back at the end
};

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

constexpr int kDosToAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};

const char* Capability(const char* Name) {
  char* Value = tigetstr(Name);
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
    if (ResizePending && TerminalSize(NowRows, NowColumns) && NowRows >= kScreenHeight && NowColumns >= kScreenWidth) break;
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
  struct sigaction Default {};
  Default.sa_handler = SIG_DFL;
  sigemptyset(&Default.sa_mask);
  sigaction(Signal, &Default, nullptr);
  sigset_t Only;
  sigemptyset(&Only);
  sigaddset(&Only, Signal);
  sigprocmask(SIG_UNBLOCK, &Only, nullptr);
  raise(Signal);
  _exit(128 + Signal);  // the signal was ignored after all
}

extern "C" void RestoreTerminalAtExit() { LeaveCursesMode(); }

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

// The self-pipe, made before any handler that writes into it is set.
bool MakeWakePipe() { return WakePipe[0] >= 0 || pipe2(WakePipe, O_NONBLOCK | O_CLOEXEC) == 0; }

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

std::string Utf8Text(char32_t CodePoint) {
  std::string Text;
  if (CodePoint < 0x80) {
    Text += static_cast<char>(CodePoint);
  } else if (CodePoint < 0x800) {
    Text += static_cast<char>(0xC0 | (CodePoint >> 6));
    Text += static_cast<char>(0x80 | (CodePoint & 0x3F));
  } else {
    Text += static_cast<char>(0xE0 | (CodePoint >> 12));
    Text += static_cast<char>(0x80 | ((CodePoint >> 6) & 0x3F));
    Text += static_cast<char>(0x80 | (CodePoint & 0x3F));
  }
  return Text;
}

// The character in the locale's own encoding when it has one and it takes one column.
bool LocaleText(char32_t CodePoint, std::string& Text) {
  char Buffer[MB_LEN_MAX];
  std::mbstate_t State{};
  const std::size_t Length = std::wcrtomb(Buffer, static_cast<wchar_t>(CodePoint), &State);
  if (Length == static_cast<std::size_t>(-1) || wcwidth(static_cast<wchar_t>(CodePoint)) != 1) return false;
  Text.assign(Buffer, Length);
  return true;
}

chtype LineDrawingGlyph(std::uint8_t Byte) {
  switch (Cp437BoxArms(Byte)) {
    case kBoxUp | kBoxDown: return ACS_VLINE;
    case kBoxLeft | kBoxRight: return ACS_HLINE;
    case kBoxDown | kBoxRight: return ACS_ULCORNER;
    case kBoxDown | kBoxLeft: return ACS_URCORNER;
    case kBoxUp | kBoxRight: return ACS_LLCORNER;
    case kBoxUp | kBoxLeft: return ACS_LRCORNER;
    case kBoxUp | kBoxDown | kBoxRight: return ACS_LTEE;
    case kBoxUp | kBoxDown | kBoxLeft: return ACS_RTEE;
    case kBoxUp | kBoxLeft | kBoxRight: return ACS_BTEE;
    case kBoxDown | kBoxLeft | kBoxRight: return ACS_TTEE;
    case kBoxUp | kBoxDown | kBoxLeft | kBoxRight: return ACS_PLUS;
    default: break;
  }
  if (Byte >= 0xB0 && Byte <= 0xB2) return ACS_CKBOARD;
  if (Byte == 0xDB) return ACS_BLOCK;
  return 0;
}

// Decided once at start: a glyph the terminal can show for every byte, never raw bytes.
void ChooseGlyphs() {
  for (int Byte = 0; Byte < 256; ++Byte) {
    const auto Index = static_cast<std::uint8_t>(Byte);
    const char32_t CodePoint = Cp437ToUnicode(Index);
    const char StandIn = Cp437AsciiStandIn(Index);
    Glyph& Shown = Terminal.Glyphs[Byte];
    std::string& Plain = Terminal.PlainGlyphs[Byte];
    std::string Local;
    if (Terminal.Utf8 && wcwidth(static_cast<wchar_t>(CodePoint)) == 1) {
      Shown.Wide = static_cast<wchar_t>(CodePoint);
      Plain = Utf8Text(CodePoint);
      continue;
    }
    if (!Terminal.Utf8 && LocaleText(CodePoint, Local)) {
      Shown.Wide = static_cast<wchar_t>(CodePoint);
      Plain = Local;
      continue;
    }
    Plain.assign(1, StandIn);
    Shown.Wide = static_cast<wchar_t>(StandIn);
    if (!Terminal.Utf8) {
      if (chtype LineDrawing = LineDrawingGlyph(Index)) {
        Shown.Wide = static_cast<wchar_t>(LineDrawing & A_CHARTEXT);
        Shown.Extra = static_cast<attr_t>(LineDrawing & A_ATTRIBUTES);
      }
    }
  }
}

short PairFor(int Foreground, int Background) {
  short& Pair = Terminal.Pairs[Foreground][Background];
  if (Pair == 0 && Terminal.NextPair < COLOR_PAIRS) {
    if (init_pair(Terminal.NextPair, static_cast<short>(Foreground), static_cast<short>(Background)) == OK) {
      Pair = Terminal.NextPair++;
    }
  }
  return Pair;
}

void AttributeLook(std::uint8_t Attr, attr_t& Flags, short& Pair) {
  const int Foreground = Attr & 0x0F;
  const int Background = (Attr >> 4) & 0x07;
  Flags = (Attr & 0x80) ? A_BLINK : A_NORMAL;
  Pair = 0;
  if (Terminal.HasColour) {
    int AnsiForeground = kDosToAnsi[Foreground & 7];
    if (Foreground & 8) {
      if (Terminal.SixteenColours) {
        AnsiForeground += 8;
      } else {
        Flags |= A_BOLD;
      }
    }
    Pair = PairFor(AnsiForeground, kDosToAnsi[Background]);
  } else {
    if (Foreground & 8) Flags |= A_BOLD;
    if (Background != 0) Flags |= A_REVERSE;
  }
}

std::uint64_t NowMs() { return BackendClockMs(); }

// How to get 80 x 25 here, in one line. tmux takes no window-size request for its panes, but its
// own command sizes the window.
std::string EnlargeHint() {
  if (std::getenv("TMUX") != nullptr) {
    std::string Command = "tmux resize-window";
    if (COLS < kScreenWidth) Command += " -x 80";
    if (LINES < kScreenHeight) Command += " -y 25";
    return "In tmux: " + Command;
  }
  return "Make the window bigger, or start xterm with -geometry 80x25";
}

void ShowEnlargeRequest() {
  werase(stdscr);
  const std::vector<std::string> Lines = EnlargeRequestLines("terminal", COLS, LINES, EnlargeHint());
  const int Top = LINES > static_cast<int>(Lines.size()) ? (LINES - static_cast<int>(Lines.size())) / 2 : 0;
  for (std::size_t Index = 0; Index < Lines.size() && Top + static_cast<int>(Index) < LINES; ++Index) {
    const int Length = static_cast<int>(Lines[Index].size());
    const int Left = COLS > Length ? (COLS - Length) / 2 : 0;
    mvwaddnstr(stdscr, Top + static_cast<int>(Index), Left, Lines[Index].c_str(), COLS - Left);
  }
  if (Terminal.ShownVisibility != 0) {
    curs_set(0);
    Terminal.ShownVisibility = 0;
  }
  wnoutrefresh(stdscr);
  doupdate();
  Terminal.ShownValid = false;
}

void ShowCursor(const VirtualScreen& Screen) {
  const int Row = Screen.CursorRow < 1 ? 0 : Screen.CursorRow > kScreenHeight ? kScreenHeight - 1 : Screen.CursorRow - 1;
  const int Column =
      Screen.CursorColumn < 1 ? 0 : Screen.CursorColumn > kScreenWidth ? kScreenWidth - 1 : Screen.CursorColumn - 1;
  wmove(stdscr, Row, Column);
  // With DECSCUSR the block shape is a cursor style and the cursor stays at the normal
  // visibility; without it the block is the "very visible" cursor. That one is always reached
  // through the normal one, since some terminals' cvvis does not undo civis.
  int Visibility = Screen.Shape == CursorShape::Hidden ? 0 : Screen.Shape == CursorShape::Normal ? 1 : 2;
  if (Visibility == 2 && Terminal.SetCursorStyle) Visibility = 1;
  if (Visibility == Terminal.ShownVisibility) return;
  if (Visibility == 2 && Terminal.ShownVisibility != 1) curs_set(1);
  curs_set(Visibility);
  Terminal.ShownVisibility = Visibility;
}

// DECSCUSR styles: 3 blinking underline, 1 blinking block.
void ShowCursorStyle(const VirtualScreen& Screen) {
  if (!Terminal.SetCursorStyle || Screen.Shape == CursorShape::Hidden) return;
  const int Style = Screen.Shape == CursorShape::Normal ? 3 : 1;
  if (Style == Terminal.ShownStyle) return;
  WriteAll(Terminal.OutputFd, tiparm(Terminal.SetCursorStyle, Style));
  Terminal.ShownStyle = Style;
}

void DrawChanges(const VirtualScreen& Screen) {
  cchar_t Run[kScreenWidth];
  for (int Row = 0; Row < kScreenHeight; ++Row) {
    int Column = 0;
    while (Column < kScreenWidth) {
      if (Terminal.ShownValid && Terminal.Shown[Row][Column] == Screen.Cells[Row][Column]) {
        ++Column;
        continue;
      }
      const int Start = Column;
      while (Column < kScreenWidth && (!Terminal.ShownValid || !(Terminal.Shown[Row][Column] == Screen.Cells[Row][Column]))) {
        const Cell& New = Screen.Cells[Row][Column];
        const Glyph& Look = Terminal.Glyphs[New.Char];
        attr_t Flags = A_NORMAL;
        short Pair = 0;
        AttributeLook(New.Attr, Flags, Pair);
        const wchar_t Text[2] = {Look.Wide, L'\0'};
        setcchar(&Run[Column - Start], Text, Flags | Look.Extra, Pair, nullptr);
        Terminal.Shown[Row][Column] = New;
        ++Column;
      }
      mvwadd_wchnstr(stdscr, Row, Start, Run, Column - Start);
    }
  }
  Terminal.ShownValid = true;
  ShowCursor(Screen);
  wnoutrefresh(stdscr);
  doupdate();
  ShowCursorStyle(Screen);
}

void RedrawAfterResize() {
  Terminal.TooSmall = LINES < kScreenHeight || COLS < kScreenWidth;
  Terminal.ShownValid = false;
  clearok(curscr, TRUE);
  if (Terminal.TooSmall) {
    ShowEnlargeRequest();
    return;
  }
  werase(stdscr);
  if (Terminal.HaveLatest) {
    DrawChanges(Terminal.Latest);
  } else {
    wnoutrefresh(stdscr);
    doupdate();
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

void TakeBytes(const char* Bytes, std::size_t Count) {
  if (Terminal.TooSmall) {
    // Keys typed at the request would act on a screen nobody sees; only Ctrl-C is taken, so that
    // a terminal that cannot grow is not stuck.
    if (std::memchr(Bytes, 0x03, Count)) EndBySignal(SIGINT);
    return;
  }
  FeedKeyBytes(Terminal.Decoder, std::string_view(Bytes, Count), NowMs());
}

// Waits at most TimeoutMs (-1: as long as it takes) for input, a resize or a signal and takes
// what came. False when nothing came in time. Once the terminal is gone only the signals are
// waited for.
bool WaitForInput(int TimeoutMs) {
  pollfd Waits[2] = {{WakePipe[0], POLLIN, 0}, {Terminal.InputFd, POLLIN, 0}};
  const nfds_t Count = TerminalGone ? 1 : 2;
  const int Ready = poll(Waits, Count, TimeoutMs);
  if (Ready < 0 && errno != EINTR) TakeTerminalGone();  // no terminal to read
  if (Ready <= 0) {
    TakeEndingSignals();
    if (!Quiet) TakeResize();  // an interrupted wait may have been a resize
    return Ready < 0 && !TerminalGone;
  }
  if (Waits[0].revents) {
    char Drain[64];
    while (read(WakePipe[0], Drain, sizeof Drain) > 0) {
    }
    TakeEndingSignals();
    if (!Quiet) TakeResize();
  }
  if (Count > 1 && Waits[1].revents) {
    char Bytes[256];
    const ssize_t Got = read(Terminal.InputFd, Bytes, sizeof Bytes);
    if (Got > 0) {
      if (!Quiet) TakeBytes(Bytes, static_cast<std::size_t>(Got));
    } else if (Got == 0 || (errno != EINTR && errno != EAGAIN)) {
      TakeTerminalGone();
    }
  }
  return true;
}

// Takes what the terminal has sent without waiting: type-ahead for the decoder, resizes, signals.
void PollInput() {
  TakeEndingSignals();
  if (!Quiet) TakeResize();
  while (WaitForInput(0) && !TerminalGone) {
  }
  if (!Quiet) CheckKeyTimeout(Terminal.Decoder, NowMs());
}

std::string* CapabilityTarget = nullptr;
int AppendToTarget(int Ch) {
  CapabilityTarget->push_back(static_cast<char>(Ch));
  return Ch;
}
void PutCapability(std::string& Out, const char* Text) {
  if (!Text) return;
  CapabilityTarget = &Out;
  tputs(Text, 1, AppendToTarget);
  CapabilityTarget = nullptr;
}

void PutAttribute(std::string& Out, std::uint8_t Attr, std::uint8_t DefaultAttr) {
  PutCapability(Out, Capability("sgr0"));
  if (Attr == DefaultAttr) return;
  const int Foreground = Attr & 0x0F;
  const int Background = (Attr >> 4) & 0x07;
  const char* SetForeground = Capability("setaf");
  const char* SetBackground = Capability("setab");
  if (Terminal.HasColour && SetForeground && SetBackground) {
    int AnsiForeground = kDosToAnsi[Foreground & 7];
    if ((Foreground & 8) && Terminal.SixteenColours) AnsiForeground += 8;
    if ((Foreground & 8) && !Terminal.SixteenColours) PutCapability(Out, Capability("bold"));
    PutCapability(Out, tiparm(SetForeground, AnsiForeground));
    PutCapability(Out, tiparm(SetBackground, kDosToAnsi[Background]));
  } else {
    if (Foreground & 8) PutCapability(Out, Capability("bold"));
    if (Background != 0) PutCapability(Out, Capability("rev"));
  }
  if (Attr & 0x80) PutCapability(Out, Capability("blink"));
}

// The screen the program leaves standing, written to the console after curses mode has ended.
// With CursorBelow the cursor ends on a line of its own below the last row written, for a message
// that follows; otherwise where Final has it.
std::string FinalScreenText(const VirtualScreen& Final, std::uint8_t DefaultAttr, bool CursorBelow) {
  std::string Out;
  PutCapability(Out, Capability("clear"));
  int LastRow = -1;
  int RowEnd[kScreenHeight] = {};
  for (int Row = 0; Row < kScreenHeight; ++Row) {
    int End = kScreenWidth;
    while (End > 0 && IsDefaultBlank(Final.Cells[Row][End - 1], DefaultAttr)) --End;
    RowEnd[Row] = End;
    if (End > 0) LastRow = Row;
  }
  for (int Row = 0; Row <= LastRow; ++Row) {
    if (Row > 0) Out += "\r\n";
    int Current = DefaultAttr;
    bool LineDrawing = false;
    for (int Column = 0; Column < RowEnd[Row]; ++Column) {
      const Cell& Each = Final.Cells[Row][Column];
      if (Each.Attr != Current) {
        PutAttribute(Out, Each.Attr, DefaultAttr);
        Current = Each.Attr;
        if (LineDrawing) PutCapability(Out, Capability("rmacs"));  // sgr0 may do it too, or not
        LineDrawing = false;
      }
      const Glyph& Look = Terminal.Glyphs[Each.Char];
      const bool FromLineDrawing = (Look.Extra & A_ALTCHARSET) != 0;
      if (FromLineDrawing != LineDrawing) {
        PutCapability(Out, Capability(FromLineDrawing ? "smacs" : "rmacs"));
        LineDrawing = FromLineDrawing;
      }
      if (FromLineDrawing) {
        Out += static_cast<char>(Look.Wide);
      } else {
        Out += Terminal.PlainGlyphs[Each.Char];
      }
    }
    if (LineDrawing) PutCapability(Out, Capability("rmacs"));
    if (Current != DefaultAttr) PutCapability(Out, Capability("sgr0"));
  }
  if (CursorBelow) {
    if (LastRow >= 0) Out += "\r\n";
  } else if (const char* Move = Capability("cup"); Move && Final.CursorRow >= 1 && Final.CursorRow <= LINES) {
    PutCapability(Out, tiparm(Move, Final.CursorRow - 1, Final.CursorColumn - 1));
  }
  PutCapability(Out, Capability("cnorm"));
  return Out;
}

}  // namespace

void BackendStart() {
  if (Terminal.Started) return;
  std::setlocale(LC_ALL, "");
  Terminal.Utf8 = std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
  CatchEndingSignals();
  CatchResizes();

  Terminal.Tty = std::fopen("/dev/tty", "r+e");
  FILE* Output = Terminal.Tty ? Terminal.Tty : stdout;
  FILE* Input = Terminal.Tty ? Terminal.Tty : stdin;
  if (!Terminal.Tty && !(isatty(STDIN_FILENO) && isatty(STDOUT_FILENO))) {
    std::fputs("quorvel: this program needs a terminal\n", stderr);
    std::exit(1);
  }
  termios StartingModes{};
  const bool HaveModes = tcgetattr(fileno(Output), &StartingModes) == 0;
  // A terminal type the program cannot draw on ends the run before anything is drawn, with the
  // terminal's modes as they were. The process ends at once: nothing has been started that needs
  // an end, and the terminal library's half-made entry is left to the system to free.
  auto Refuse = [&](const char* Before, const char* After) {
    if (HaveModes) tcsetattr(fileno(Output), TCSANOW, &StartingModes);
    const char* Type = std::getenv("TERM");
    std::fprintf(stderr, "quorvel: %s\"%s\"%s\n", Before, Type ? Type : "", After);
    std::fflush(stderr);
    _exit(1);
  };
  Terminal.Term = newterm(nullptr, Output, Input);
  if (!Terminal.Term) Refuse("cannot use the terminal type ", "");
  set_term(Terminal.Term);
  // Without cursor addressing no screen of the program can be drawn.
  if (!Capability("cup")) Refuse("the terminal type ", " cannot place the cursor");
  Terminal.OutputFd = fileno(Output);
  Terminal.InputFd = fileno(Input);
  Terminal.Started = true;
  std::atexit(RestoreTerminalAtExit);

  raw();
  noecho();
  nonl();
  keypad(stdscr, FALSE);
  meta(stdscr, TRUE);
  intrflush(stdscr, FALSE);
  typeahead(-1);  // a flush is never cut short by keys waiting to be read
  if (has_colors() && start_color() == OK) {
    use_default_colors();
    Terminal.HasColour = COLORS >= 8;
    Terminal.SixteenColours = COLORS >= 16;
  }
  Terminal.SetCursorStyle = Capability("Ss");
  Terminal.ResetCursorStyle = Capability("Se");
  Terminal.Decoder.EraseChar = static_cast<std::uint8_t>(erasechar());
  Terminal.Decoder.Utf8Input = Terminal.Utf8;
  ChooseGlyphs();

  // Until the screen has once been left and taken back, ncurses takes the program for a plain
  // terminfo user and writes its output out at every cursor move, so that one frame leaves in
  // dozens of small writes. One round trip now, before anything is drawn, lets every frame
  // leave in one write.
  endwin();
  doupdate();

  curs_set(0);
  Terminal.ShownVisibility = 0;
  AskForTheSize();
  TakeEndingSignals();
  Terminal.TooSmall = LINES < kScreenHeight || COLS < kScreenWidth;
  if (Terminal.TooSmall) {
    ShowEnlargeRequest();
  } else {
    werase(stdscr);
    wnoutrefresh(stdscr);
    doupdate();
  }
}

void BackendFlush(const VirtualScreen& Shown) {
  if (!Terminal.Started || Terminal.Ended) return;
  Terminal.Latest = Shown;
  Terminal.HaveLatest = true;
  PollInput();
  if (Quiet) return;
  // While the terminal is too small the request stays up and the work goes on; the screen is
  // drawn whole once the terminal is big enough.
  if (Terminal.TooSmall) return;
  DrawChanges(Shown);
}

KeyCode BackendReadKey() {
  if (!Terminal.Started || Terminal.Ended) return kKeyEsc;
  for (;;) {
    TakeEndingSignals();
    // Nobody can answer: the run ends as the held signal (or the hangup) asks.
    if (Quiet) EndBySignal(HeldSignal != 0 ? static_cast<int>(HeldSignal) : SIGHUP);
    KeyCode Key = 0;
    if (!Terminal.TooSmall && TakeDecodedKey(Terminal.Decoder, Key)) return Key;
    if (!WaitForInput(Terminal.TooSmall ? -1 : KeyWaitMs(Terminal.Decoder, NowMs()))) {
      CheckKeyTimeout(Terminal.Decoder, NowMs());
    }
  }
}

void BackendDelay(int Milliseconds) {
  TakeEndingSignals();
  if (Milliseconds <= 0 || Quiet) return;  // a pause for the eye, with nothing drawn
  timespec Left{Milliseconds / 1000, static_cast<long>(Milliseconds % 1000) * 1000000L};
  while (nanosleep(&Left, &Left) != 0 && errno == EINTR) {
    TakeEndingSignals();
    if (Quiet) return;
  }
}

std::uint64_t BackendClockMs() {
  timespec Now{};
  clock_gettime(CLOCK_MONOTONIC, &Now);
  return static_cast<std::uint64_t>(Now.tv_sec) * 1000u + static_cast<std::uint64_t>(Now.tv_nsec / 1000000);
}

void BackendUpdateBegins() {
  if (!Terminal.Started || Terminal.Ended) return;
  TakeEndingSignals();
  UpdateUnderway = 1;
}

void BackendStop(const VirtualScreen& Final, std::uint8_t DefaultAttr, std::string_view ConsoleText) {
  const bool WasStarted = Terminal.Started;
  if (Terminal.Started && !Terminal.Ended) TakeEndingSignals();
  if (Quiet) {
    // The run has done its work with nothing drawn; the terminal, where it still exists, gets its
    // modes back, and the program ends with the held signal. A terminal that went while the
    // hangup signal is ignored (nohup) ends the run as it ended.
    LeaveCursesMode();
    if (!TerminalGone && !ConsoleText.empty()) WriteAll(STDOUT_FILENO, std::string(ConsoleText) + "\n");
    if (HeldSignal != 0) EndBySignal(HeldSignal);
    struct sigaction Hangup {};
    if (sigaction(SIGHUP, nullptr, &Hangup) == 0 && Hangup.sa_handler != SIG_IGN) EndBySignal(SIGHUP);
    return;
  }
  LeaveCursesMode();
  std::string Out;
  if (WasStarted && isatty(STDOUT_FILENO)) Out = FinalScreenText(Final, DefaultAttr, !ConsoleText.empty());
  if (!ConsoleText.empty()) {
    Out.append(ConsoleText);
    Out += '\n';
  }
  std::fflush(stdout);
  WriteAll(STDOUT_FILENO, Out);
  GiveBackSize();
}
