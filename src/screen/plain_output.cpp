#include "screen/plain_output.h"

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
bool Plain = false;
PlainAnswerer Answer;
std::string LastLine;      // the line written or held last, without its line end
std::string HeldLine;      // the last line of a run of rewritten lines, not written yet
std::size_t RunLines = 0;  // the lines of that run so far, its first included

// The ending signals: held once the files begin to change (a lock-free atomic, safe in a handler).
std::atomic<bool> UpdateUnderway{false};
std::atomic<int> HeldSignal{0};
// NOLINTEND(cppcoreguidelines-avoid-non-const-global-variables)

#ifdef _WIN32

constexpr UINT kEndedByCtrlC = 0xC000013A;  // how Windows ends a program at Ctrl-C

[[noreturn]] void EndBySignal(int) { ExitProcess(kEndedByCtrlC); }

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

void StartPlainOutput(PlainAnswerer Answerer) {
  Plain = true;
  Answer = std::move(Answerer);
  CatchEndingSignals();
}

void PlainUpdateBegins() { UpdateUnderway.store(true); }

bool PlainOutput() { return Plain; }

void PlainLine(std::string_view Text) {
  const std::string_view Shown = Trimmed(Text);
  if (Shown.empty()) return;
  // A window that writes the same line again over itself shows nothing new.
  if (Shown == LastLine) return;
  EndRun();
  LastLine = Shown;
  WriteOut(LastLine);
}

void PlainRewrittenLine(std::string_view Text) {
  const std::string_view Shown = Trimmed(Text);
  if (Shown.empty() || Shown == LastLine) return;
  // The line written over, the run's first, came out as an ordinary line.
  if (RunLines == 0) RunLines = 1;
  LastLine = Shown;
  HeldLine = LastLine;
  ++RunLines;
}

void PlainTitle(std::string_view Title) {
  const std::string_view Shown = Trimmed(Title);
  if (!Shown.empty()) PlainLine("== " + std::string(Shown) + " ==");
}

bool PlainAnswer(std::string_view Prompt) {
  EndRun();
  return Answer ? Answer(Prompt) : false;
}

void EndPlainOutput() {
  EndRun();
  if (const int Held = HeldSignal.load(); Held != 0) {
    std::fflush(stdout);
    EndBySignal(Held);
  }
}
