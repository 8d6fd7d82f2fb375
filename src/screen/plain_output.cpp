#include "screen/plain_output.h"

#include "screen/backend.h"
#include "screen/cp437.h"
#include "screen/signal_end.h"

#include <atomic>
#include <csignal>
#include <cstdio>
#include <string>
#include <utility>

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace {

std::string_view Trimmed(std::string_view Text) {
  const std::size_t First = Text.find_first_not_of(' ');
  if (First == std::string_view::npos) return {};
  return Text.substr(First, Text.find_last_not_of(' ') - First + 1);
}

// Program-wide on purpose: the plain backend's hold on standard output: what it wrote last, its
// answerer, the signals its handler notes.
// NOLINTBEGIN(cppcoreguidelines-avoid-non-const-global-variables)
PlainAnswerer GivenAnswerer;
std::string LastLine;      // the line written or held last, without its line end
std::string HeldLine;      // the last line of a run of rewritten lines, not written yet
std::size_t RunLines = 0;  // the lines of that run so far, its first included
// The window and row of the last centred line, and whether the window was cleared since. A line
// cleared and written again on the same row is a progress ticker's.
const void* LastWindow = nullptr;
int LastRow = 0;
bool ClearedSince = false;

// The ending signals: held once the files begin to change (a lock-free atomic, safe in a handler).
std::atomic<bool> UpdateUnderway{false};
std::atomic<int> HeldSignal{0};
// NOLINTEND(cppcoreguidelines-avoid-non-const-global-variables)

#ifdef _WIN32

constexpr UINT kEndedByCtrlC = 0xC000013A;  // how Windows ends a program at Ctrl-C

[[noreturn]] void EndBySignal(int) {
  RunSignalEndHook();
  ExitProcess(kEndedByCtrlC);
}

BOOL WINAPI OnControlEvent(DWORD Event) {
  if (!UpdateUnderway.load()) return FALSE;  // Windows ends the program, as it ends any
  int Expected = 0;
  const bool First = HeldSignal.compare_exchange_strong(Expected, static_cast<int>(Event) + 1);
  if (Event == CTRL_C_EVENT || Event == CTRL_BREAK_EVENT) {
    if (First) return TRUE;
    EndBySignal(0);
  }
  // The console closes or the user logs off: the update goes on while Windows lets it.
  Sleep(INFINITE);
  return TRUE;
}

void CatchEndingSignals() { SetConsoleCtrlHandler(OnControlEvent, TRUE); }

#else

// Ends the program with Signal as that signal ends it; safe in a handler.
[[noreturn]] void EndBySignal(int Signal) { RaiseWithDefaultAction(Signal); }

extern "C" void NotePlainEndingSignal(int Signal) {
  int Expected = 0;
  if (UpdateUnderway.load() && HeldSignal.compare_exchange_strong(Expected, Signal)) return;
  EndBySignal(Signal);
}

void CatchEndingSignals() {
  for (int Signal : {SIGINT, SIGTERM}) {
    struct sigaction Old {};
    if (sigaction(Signal, nullptr, &Old) != 0 || Old.sa_handler != SIG_DFL) continue;
    struct sigaction New {};
    New.sa_handler = NotePlainEndingSignal;
    sigemptyset(&New.sa_mask);
    // The file calls go on after the handler: a held signal does not cut them short.
    New.sa_flags = SA_RESTART;
    sigaction(Signal, &New, nullptr);
  }
}

#endif

// The screen's text is code page 437 (a tag, a user's name): it goes out as the glyphs the screen
// would show, never as raw bytes.
void WriteOut(const std::string& Line) {
  std::fputs((Cp437TextAsUtf8(Line) + '\n').c_str(), stdout);
  // Each line is out before the work it stands for begins: a log read while the run goes on, or
  // one cut short by a kill, shows how far it came.
  std::fflush(stdout);
}

void EndRun() {
  if (!HeldLine.empty()) WriteOut(HeldLine + " (last of " + std::to_string(RunLines) + ")");
  HeldLine.clear();
  RunLines = 0;
}

}  // namespace

void PlainLine(std::string_view Text) {
  const std::string_view Shown = Trimmed(Text);
  if (Shown.empty()) return;
  // A window that writes the same line again over itself shows nothing new.
  if (Shown == LastLine) return;
  EndRun();
  LastLine = Shown;
  WriteOut(LastLine);
}

namespace {

// A line that a window writes over its line before on the same row (a progress ticker: a user, an
// area, a security level each). The first of such a run of lines comes out at once; the last is
// held until the run ends (any other line or title, or EndPlainOutput) and then comes out with
// how many lines the run had: "Area TAG: ASM (last of 1234)". A line the same as the one before
// counts once.
void RewrittenLine(std::string_view Text) {
  const std::string_view Shown = Trimmed(Text);
  if (Shown.empty() || Shown == LastLine) return;
  // The line written over, the run's first, came out as an ordinary line.
  if (RunLines == 0) RunLines = 1;
  LastLine = Shown;
  HeldLine = LastLine;
  ++RunLines;
}

struct PlainBackend final : ScreenBackend {
  void Flush(const VirtualScreen& /*Shown*/) override {}
  // No key comes: ESC leaves a message and ends a "check again".
  KeyCode ReadKey() override { return kKeyEsc; }
  void Delay(int /*Milliseconds*/) override {}
  void UpdateBegins() override { UpdateUnderway.store(true); }
  // Every step reaches the plain output, which keeps a ticker's first and last line and counts the
  // rest: its lines do not depend on the clock.
  bool PacedByClock() const override { return false; }
  bool ReadsKeys() const override { return false; }

  // A window's title as its own line, "== Title ==" (nothing for a window without one).
  void WindowShown(std::string_view Title) override {
    const std::string_view Shown = Trimmed(Title);
    if (!Shown.empty()) PlainLine("== " + std::string(Shown) + " ==");
    LastWindow = nullptr;
  }
  void CentredLine(const void* Window, int Row, std::string_view Text) override {
    if (Window != nullptr && Window == LastWindow && Row == LastRow && ClearedSince)
      RewrittenLine(Text);
    else
      PlainLine(Text);
    LastWindow = Window;
    LastRow = Row;
    ClearedSince = false;
  }
  void WindowCleared() override { ClearedSince = true; }
  void Line(std::string_view Text) override { PlainLine(Text); }
  std::optional<bool> Answer(std::string_view Text, std::string_view Prompt) override {
    PlainLine(Text);
    EndRun();
    const bool Yes = GivenAnswerer ? GivenAnswerer(Prompt) : false;
    PlainLine(Yes ? "Y" : "N");
    return Yes;
  }
};

// NOLINTNEXTLINE(cppcoreguidelines-avoid-non-const-global-variables): the one plain backend, drawn on from its start
PlainBackend Backend;

}  // namespace

void StartPlainOutput(PlainAnswerer Answerer) {
  GivenAnswerer = std::move(Answerer);
  CatchEndingSignals();
  UseBackend(Backend);
}

void EndPlainOutput() {
  EndRun();
  if (const int Held = HeldSignal.load(); Held != 0) {
    std::fflush(stdout);
    EndBySignal(Held);
  }
}
