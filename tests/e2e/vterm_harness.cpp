/*
 * Runs a program on a pseudo-terminal and keeps a libvterm screen in step with what it writes.
 * PumpOutput reads the controlling side and feeds the emulator; the waiting functions loop over
 * it, so the screen moves on only while one of them or SendKeys is running. libvterm calls back
 * with a pointer to the session, which must therefore stay at one address while its terminal
 * exists. StartSession fills the session, StopSession empties it, and the functions that look at
 * the screen change nothing.
 */
#include "e2e/vterm_harness.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vterm.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>

#include "support/exec_fds.h"

namespace {

using Clock = std::chrono::steady_clock;

// Never negative, because poll takes a negative timeout as no limit. Less than a millisecond left
// counts as 0.
int MsUntil(Clock::time_point Deadline) {
  const auto Left = std::chrono::duration_cast<std::chrono::milliseconds>(Deadline - Clock::now()).count();
  return Left > 0 ? static_cast<int>(Left) : 0;
}

// Answers the program's terminal queries (cursor position reports and the like).
void WriteBack(const char* Bytes, std::size_t Length, void* User) {
  auto* Session = static_cast<TerminalSession*>(User);
  while (Length > 0 && Session->Master >= 0) {
    const ssize_t Written = write(Session->Master, Bytes, Length);
    if (Written < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (Written <= 0) return;
    Bytes += Written;
    Length -= static_cast<std::size_t>(Written);
  }
}

int SetTerminalProperty(VTermProp Property, VTermValue* Value, void* User) {
  auto* Session = static_cast<TerminalSession*>(User);
  if (Property == VTERM_PROP_CURSORVISIBLE) Session->CursorVisible = Value->boolean != 0;
  if (Property == VTERM_PROP_CURSORSHAPE) Session->CursorShape = Value->number;
  // libvterm stores a new property value only when the callback returns nonzero.
  return 1;
}

// xterm's window-size request, CSI 8 ; rows ; cols t, which libvterm leaves to its user. Taken
// after the bytes at hand have been fed in.
int TakeUnknownCsi(const char* Leader, const long Args[], int ArgCount, const char* Intermediates, char Command,
                   void* User) {
  auto* Session = static_cast<TerminalSession*>(User);
  if (Command != 't' || Leader != nullptr || Intermediates != nullptr || ArgCount != 3 || CSI_ARG(Args[0]) != 8)
    return 0;
  // A size left out becomes 0 and is recorded so, then stands for the present one: CSI 8 ; ; 132 t
  // on 25 rows records (0, 132) and requests 25 by 132.
  const int Rows = CSI_ARG_IS_MISSING(Args[1]) ? 0 : static_cast<int>(CSI_ARG(Args[1]));
  const int Columns = CSI_ARG_IS_MISSING(Args[2]) ? 0 : static_cast<int>(CSI_ARG(Args[2]));
  Session->SizeRequests.emplace_back(Rows, Columns);
  // This runs inside vterm_input_write, so the size is only noted here and PumpOutput applies it
  // once that call has returned.
  if (Session->HonourSizeRequests) {
    Session->RequestedRows = Rows > 0 ? Rows : Session->Rows;
    Session->RequestedColumns = Columns > 0 ? Columns : Session->Columns;
  }
  return 1;
}

// The slots go by position, the fourth being the CSI handler. libvterm keeps the pointer to this
// table and the next, so both must outlive every session.
const VTermParserCallbacks kFallbacks = {nullptr, nullptr, nullptr, TakeUnknownCsi, nullptr, nullptr, nullptr};

const VTermScreenCallbacks kScreenCallbacks = {
    nullptr, nullptr, nullptr, SetTerminalProperty, nullptr, nullptr, nullptr, nullptr,
};

// Splits the code point into six-bit groups behind a lead byte that tells the length: U+2592
// becomes E2 96 92.
void AppendUtf8(std::string& Text, char32_t CodePoint) {
  if (CodePoint < 0x80) {
    Text += static_cast<char>(CodePoint);
  } else if (CodePoint < 0x800) {
    Text += static_cast<char>(0xC0 | (CodePoint >> 6));
    Text += static_cast<char>(0x80 | (CodePoint & 0x3F));
  } else if (CodePoint < 0x10000) {
    Text += static_cast<char>(0xE0 | (CodePoint >> 12));
    Text += static_cast<char>(0x80 | ((CodePoint >> 6) & 0x3F));
    Text += static_cast<char>(0x80 | (CodePoint & 0x3F));
  } else {
    Text += static_cast<char>(0xF0 | (CodePoint >> 18));
    Text += static_cast<char>(0x80 | ((CodePoint >> 12) & 0x3F));
    Text += static_cast<char>(0x80 | ((CodePoint >> 6) & 0x3F));
    Text += static_cast<char>(0x80 | (CodePoint & 0x3F));
  }
}

// Gives one element per character, so that text can be matched against screen columns: C3 A9
// becomes (3 << 6) | 0x29 = E9. Expects well-formed UTF-8; a sequence cut off at the end is
// decoded from the bytes there are.
std::u32string DecodeUtf8(std::string_view Text) {
  std::u32string Out;
  for (std::size_t At = 0; At < Text.size();) {
    const auto Lead = static_cast<unsigned char>(Text[At]);
    const int Length = Lead < 0x80 ? 1 : Lead < 0xE0 ? 2 : Lead < 0xF0 ? 3 : 4;
    char32_t CodePoint = Length == 1 ? Lead : Length == 2 ? (Lead & 0x1F) : Length == 3 ? (Lead & 0x0F) : (Lead & 0x07);
    for (int Index = 1; Index < Length && At + Index < Text.size(); ++Index) {
      CodePoint = (CodePoint << 6) | (static_cast<unsigned char>(Text[At + Index]) & 0x3F);
    }
    Out += CodePoint;
    At += static_cast<std::size_t>(Length);
  }
  return Out;
}

// One character for each column, so column C always stands at index C - 1.
std::u32string RowCharacters(const TerminalSession& Session, int Row) {
  std::u32string Chars;
  for (int Column = 1; Column <= Session.Columns; ++Column) Chars += CellAt(Session, Column, Row).Char;
  return Chars;
}

int ColourIndex(const VTermColor& Colour, bool Foreground) {
  // Asked first, since a default colour also carries an indexed or direct type and would otherwise
  // pass for a chosen one.
  if (Foreground ? VTERM_COLOR_IS_DEFAULT_FG(&Colour) : VTERM_COLOR_IS_DEFAULT_BG(&Colour)) return kDefaultColour;
  if (VTERM_COLOR_IS_INDEXED(&Colour)) return Colour.indexed.idx;
  return kDirectColour;
}

}  // namespace

TerminalSession::~TerminalSession() { StopSession(*this); }

// Arguments and environment are built before the fork, because in the child a lock held by another
// thread of the test would never be released. After the fork the session is filled in even if the
// program could not be run, so that the child is reaped and the terminal freed in the usual way.
bool StartSession(TerminalSession& Session, const SessionOptions& Options, std::string& Error) {
  // Must come before the resets below: ending an earlier program still reads its output and sets
  // Exited and ExitCode.
  StopSession(Session);
  Session.BytesReceived = 0;
  Session.Output.clear();
  Session.OutputClosed = false;
  Session.Exited = false;
  Session.ExitCode = -1;
  Session.CursorVisible = true;
  Session.CursorShape = 1;
  std::vector<std::string> Environment;
  for (const char* Name : {"PATH", "HOME"}) {
    // With the equals sign in the prefix, a given PATHEXT=x does not count as PATH.
    const std::string Prefix = std::string(Name) + "=";
    bool Given = false;
    for (const std::string& Each : Options.Environment) Given |= Each.starts_with(Prefix);
    if (const char* Value = std::getenv(Name); Value != nullptr && !Given) Environment.push_back(Prefix + Value);
  }
  Environment.insert(Environment.end(), Options.Environment.begin(), Options.Environment.end());
  // The pointers are taken only once the vector of strings is complete, since growing it would
  // move the strings and leave earlier pointers dangling. The same holds for Argv.
  std::vector<char*> Envp;
  for (std::string& Each : Environment) Envp.push_back(Each.data());
  Envp.push_back(nullptr);
  std::vector<std::string> Arguments{Options.Program};
  Arguments.insert(Arguments.end(), Options.Arguments.begin(), Options.Arguments.end());
  std::vector<char*> Argv;
  for (std::string& Each : Arguments) Argv.push_back(Each.data());
  Argv.push_back(nullptr);

  // The child reports a failed chdir or exec through this pipe; it closes unused on exec.
  int Report[2];
  if (pipe2(Report, O_CLOEXEC) != 0) {
    Error = std::string("pipe: ") + std::strerror(errno);
    return false;
  }
  winsize Size{};
  Size.ws_row = static_cast<unsigned short>(Options.Rows);
  Size.ws_col = static_cast<unsigned short>(Options.Columns);
  int Master = -1;
  // The size is passed in here so that the program finds it at its first query.
  const pid_t Pid = forkpty(&Master, nullptr, nullptr, &Size);
  if (Pid < 0) {
    Error = std::string("forkpty: ") + std::strerror(errno);
    close(Report[0]);
    close(Report[1]);
    return false;
  }
  if (Pid == 0) {
    close(Report[0]);
    // The test may have other files open, in this thread or another (a snapshot being read): the
    // program must not inherit them, or it would find them held open by a process of its own kind.
    CloseOnExecFrom(3);
    int Failure = 0;
    // The first step that fails leaves its errno and skips the rest. The directory changes first,
    // so relative paths of the error file and the program start from it. Without an error file,
    // dup2 puts descriptor 2 onto itself, which changes nothing.
    if (!Options.WorkingDirectory.empty() && chdir(Options.WorkingDirectory.c_str()) != 0) {
      Failure = errno;
    } else if (const int Err = Options.StandardErrorFile.empty()
                                   ? STDERR_FILENO
                                   : open(Options.StandardErrorFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
               Err < 0 || dup2(Err, STDERR_FILENO) < 0) {
      Failure = errno;
    } else {
      // Returns only on failure. It does not search PATH, so Program must be a path.
      execve(Options.Program.c_str(), Argv.data(), Envp.data());
      Failure = errno;
    }
    ReportExecFailure(Report[1], Failure);
  }
  const int Failure = AwaitExecReport(Report);

  Session.Pid = Pid;
  Session.Master = Master;
  Session.Columns = Options.Columns;
  Session.Rows = Options.Rows;
  // PumpOutput reads until EAGAIN; on a blocking descriptor its last read would hang.
  fcntl(Master, F_SETFL, fcntl(Master, F_GETFL) | O_NONBLOCK);
  Session.Term = vterm_new(Options.Rows, Options.Columns);
  vterm_set_utf8(Session.Term, Options.Utf8 ? 1 : 0);
  vterm_output_set_callback(Session.Term, WriteBack, &Session);
  Session.Screen = vterm_obtain_screen(Session.Term);
  vterm_screen_set_callbacks(Session.Screen, &kScreenCallbacks, &Session);
  vterm_screen_set_unrecognised_fallbacks(Session.Screen, &kFallbacks, &Session);
  Session.HonourSizeRequests = Options.HonourSizeRequests;
  Session.SizeRequests.clear();
  Session.RequestedRows = Session.RequestedColumns = 0;
  // Without this libvterm refuses the switch to the alternate screen. The reset must precede the
  // first input, and follows the callbacks so that they hear of the properties it sets.
  vterm_screen_enable_altscreen(Session.Screen, 1);
  vterm_screen_reset(Session.Screen, 1);
  if (Failure != 0) {
    Error = "cannot start " + Options.Program + ": " + std::strerror(Failure);
    // Reaps the child that reported the failure.
    WaitForExit(Session, 2000);
    return false;
  }
  return true;
}

// The timeout covers only the wait for the first bytes; after that it takes whatever is there
// without waiting. A hang-up also wakes poll, and the read that follows then marks the output
// closed.
void PumpOutput(TerminalSession& Session, int TimeoutMs) {
  if (Session.Master < 0 || Session.OutputClosed) return;
  pollfd Wait{Session.Master, POLLIN, 0};
  const int Ready = poll(&Wait, 1, TimeoutMs);
  if (Ready <= 0) return;
  char Buffer[8192];
  for (;;) {
    const ssize_t Got = read(Session.Master, Buffer, sizeof Buffer);
    if (Got > 0) {
      Session.BytesReceived += static_cast<std::size_t>(Got);
      if (Session.KeepOutput) Session.Output.append(Buffer, static_cast<std::size_t>(Got));
      vterm_input_write(Session.Term, Buffer, static_cast<std::size_t>(Got));
      // TakeUnknownCsi sets both numbers together, so testing one is enough. Of several requests
      // in one buffer the last wins.
      if (Session.RequestedRows > 0) {
        ResizeSession(Session, Session.RequestedColumns, Session.RequestedRows);
        Session.RequestedRows = Session.RequestedColumns = 0;
      }
      continue;
    }
    if (Got < 0 && errno == EINTR) continue;
    // EIO (or end of file) once every holder of the terminal's other side has closed it.
    if (Got == 0 || errno != EAGAIN) Session.OutputClosed = true;
    break;
  }
  vterm_screen_flush_damage(Session.Screen);
}

// Gives up after five seconds or on a write error and drops the rest without a word, so a test
// should wait for the effect of its keys on the screen.
void SendKeys(TerminalSession& Session, std::string_view Bytes) {
  const auto Deadline = Clock::now() + std::chrono::seconds(5);
  while (!Bytes.empty() && Session.Master >= 0 && Clock::now() < Deadline) {
    const ssize_t Written = write(Session.Master, Bytes.data(), Bytes.size());
    if (Written > 0) {
      Bytes.remove_prefix(static_cast<std::size_t>(Written));
    } else if (Written < 0 && errno != EINTR && errno != EAGAIN) {
      return;
    } else {
      PumpOutput(Session, 10);  // the program may be waiting for its own output to be read
    }
  }
}

bool WaitUntil(TerminalSession& Session, const std::function<bool(const TerminalSession&)>& Holds, int TimeoutMs) {
  const auto Deadline = Clock::now() + std::chrono::milliseconds(TimeoutMs);
  for (;;) {
    // Tested before the deadline and the closed flag, so it is asked at least once, even with a
    // timeout of 0, and once more after the last output came in.
    if (Holds(Session)) return true;
    if (Session.OutputClosed || Clock::now() >= Deadline) return false;
    PumpOutput(Session, std::min(20, MsUntil(Deadline)));
  }
}

// Text that wraps onto the next row is not found. With a Column, the text must start exactly
// there, column 5 being index 4; a Column more than one past the row's end makes compare throw.
bool WaitForText(TerminalSession& Session, std::string_view Text, int Row, int Column, int TimeoutMs) {
  const std::u32string Wanted = DecodeUtf8(Text);
  return WaitUntil(
      Session,
      [&](const TerminalSession& Shown) {
        for (int Each = Row > 0 ? Row : 1; Each <= (Row > 0 ? Row : Shown.Rows); ++Each) {
          const std::u32string Chars = RowCharacters(Shown, Each);
          if (Column <= 0 && Chars.find(Wanted) != std::u32string::npos) return true;
          if (Column > 0 && Chars.compare(static_cast<std::size_t>(Column - 1), Wanted.size(), Wanted) == 0)
            return true;
        }
        return false;
      },
      TimeoutMs);
}

// Every arrival starts the quiet period anew: with 100 ms, bytes after 60 ms put the return at 160
// ms or later. The caller is not told whether quiet or the timeout ended the wait.
void WaitForQuiet(TerminalSession& Session, int QuietMs, int TimeoutMs) {
  const auto Deadline = Clock::now() + std::chrono::milliseconds(TimeoutMs);
  while (!Session.OutputClosed && Clock::now() < Deadline) {
    const std::size_t Before = Session.BytesReceived;
    PumpOutput(Session, std::min(QuietMs, MsUntil(Deadline)));
    if (Session.BytesReceived == Before) return;
  }
}

// A place off the screen, or a session without a terminal, gives a default blank cell.
TerminalCell CellAt(const TerminalSession& Session, int Column, int Row) {
  TerminalCell Shown;
  if (!Session.Screen || Column < 1 || Row < 1 || Column > Session.Columns || Row > Session.Rows) return Shown;
  VTermScreenCell Cell{};
  VTermPos Position{Row - 1, Column - 1};
  vterm_screen_get_cell(Session.Screen, Position, &Cell);
  // libvterm marks the second column of a wide character with -1; it reads as a blank, as an empty
  // cell does, which keeps one character to a column. Combining marks are left out.
  Shown.Char = (Cell.chars[0] == 0 || Cell.chars[0] == static_cast<uint32_t>(-1)) ? U' ' : Cell.chars[0];
  Shown.Foreground = ColourIndex(Cell.fg, true);
  Shown.Background = ColourIndex(Cell.bg, false);
  Shown.Bold = Cell.attrs.bold != 0;
  Shown.Blink = Cell.attrs.blink != 0;
  Shown.Reverse = Cell.attrs.reverse != 0;
  return Shown;
}

std::string ScreenRowText(const TerminalSession& Session, int Row) {
  std::string Text;
  for (char32_t Char : RowCharacters(Session, Row)) AppendUtf8(Text, Char);
  return Text;
}

std::string ScreenText(const TerminalSession& Session) {
  std::string Text;
  for (int Row = 1; Row <= Session.Rows; ++Row) {
    if (Row > 1) Text += '\n';
    Text += ScreenRowText(Session, Row);
  }
  return Text;
}

// Without a terminal this gives 1, 1.
void CursorPosition(const TerminalSession& Session, int& Column, int& Row) {
  VTermPos Position{0, 0};
  if (Session.Term) vterm_state_get_cursorpos(vterm_obtain_state(Session.Term), &Position);
  Column = Position.col + 1;
  Row = Position.row + 1;
}

bool TerminalModes(const TerminalSession& Session, termios& Modes) {
  // On Linux, asking the controlling side gives the modes of the program's side.
  return Session.Master >= 0 && tcgetattr(Session.Master, &Modes) == 0;
}

// CellAt checks against Columns and Rows, so they change together with the emulator. The kernel
// signals the program only if the size really differs.
void ResizeSession(TerminalSession& Session, int Columns, int Rows) {
  if (!Session.Term) return;
  Session.Columns = Columns;
  Session.Rows = Rows;
  vterm_set_size(Session.Term, Rows, Columns);
  winsize Size{};
  Size.ws_row = static_cast<unsigned short>(Rows);
  Size.ws_col = static_cast<unsigned short>(Columns);
  ioctl(Session.Master, TIOCSWINSZ, &Size);
}

// Looks at least once, so a timeout of 0 just asks whether the program has ended. Output is read
// meanwhile, as a program blocked on a full terminal would never end.
bool WaitForExit(TerminalSession& Session, int TimeoutMs) {
  if (Session.Exited) return true;
  // waitpid would take 0 or -1 to mean other children of the test.
  if (Session.Pid <= 0) return false;
  const auto Deadline = Clock::now() + std::chrono::milliseconds(TimeoutMs);
  for (;;) {
    int Status = 0;
    const pid_t Done = waitpid(Session.Pid, &Status, WNOHANG);
    if (Done == Session.Pid) {
      Session.Exited = true;
      // A program that exits with 3 gives 3; one ended by SIGKILL (9) gives 137.
      Session.ExitCode = WIFEXITED(Status) ? WEXITSTATUS(Status) : 128 + WTERMSIG(Status);
      // What it wrote just before it ended is still to be read.
      for (std::size_t Before = ~std::size_t{0}; Before != Session.BytesReceived && !Session.OutputClosed;) {
        Before = Session.BytesReceived;
        PumpOutput(Session, 20);
      }
      return true;
    }
    if (Clock::now() >= Deadline) return false;
    if (Session.OutputClosed) {
      // PumpOutput returns at once when the output is closed, so without this pause the loop would
      // spin.
      usleep(5000);
    } else {
      PumpOutput(Session, std::min(20, MsUntil(Deadline)));
    }
  }
}

// May be called again at any time, and can take about four seconds if the program ignores SIGTERM.
// The program is waited for first, since that still reads through Master and Term. The exit code
// and kept output stay, but the screen is gone, so read it before.
void StopSession(TerminalSession& Session) {
  if (Session.Pid > 0 && !Session.Exited) {
    kill(Session.Pid, SIGTERM);
    if (!WaitForExit(Session, 2000)) {
      kill(Session.Pid, SIGKILL);
      WaitForExit(Session, 2000);
    }
  }
  Session.Pid = -1;
  if (Session.Master >= 0) close(Session.Master);
  Session.Master = -1;
  // Frees the screen too, which belongs to it.
  if (Session.Term) vterm_free(Session.Term);
  Session.Term = nullptr;
  Session.Screen = nullptr;
}

// Cuts the output before each ESC, so that "A ESC[1m B" is shown after A and again at the end.
// Empty output never calls Look. No callbacks are set, so the cursor's visibility and shape keep
// their defaults and size requests are not followed. The terminal lives only until the return.
void ReplayOutput(std::string_view Output, int Columns, int Rows,
                  const std::function<void(const TerminalSession&)>& Look) {
  TerminalSession Replay;
  Replay.Columns = Columns;
  Replay.Rows = Rows;
  Replay.Term = vterm_new(Rows, Columns);
  vterm_set_utf8(Replay.Term, 1);
  Replay.Screen = vterm_obtain_screen(Replay.Term);
  vterm_screen_enable_altscreen(Replay.Screen, 1);
  vterm_screen_reset(Replay.Screen, 1);
  std::size_t From = 0;
  while (From < Output.size()) {
    // Searching from From + 1 skips the ESC that opens this piece; otherwise the piece would be
    // empty and the loop would never advance.
    std::size_t To = Output.find('\x1b', From + 1);
    if (To == std::string_view::npos) To = Output.size();
    vterm_input_write(Replay.Term, Output.data() + From, To - From);
    vterm_screen_flush_damage(Replay.Screen);
    Look(Replay);
    From = To;
  }
}
