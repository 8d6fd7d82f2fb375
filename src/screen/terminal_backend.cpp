// The terminal backend on ncursesw: the only code that talks to the terminal. It copies the
// changed cells of the virtual screen to the terminal (code page 437 glyphs, DOS attributes as
// colours), shows the cursor in its shape, and turns the bytes the terminal sends into BIOS key
// codes with the key decoder. The backend reads the terminal itself (poll and read), never through
// ncurses' key decoding, so that ESC answers within the decoder's 25 ms and ESC + letter arrives
// as Alt-letter. Its concerns have a file each; terminal_state.h names them.
#include <langinfo.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "screen/backend.h"
#include "screen/terminal_state.h"

#include <term.h>  // last: it defines many lower-case macros

using namespace terminal_backend;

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
