// The terminal backend: the bytes the terminal sends, read with poll and read and fed to the
// key decoder, and the waits for them.
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string_view>

#include "screen/backend.h"
#include "screen/terminal_state.h"

namespace terminal_backend {

std::uint64_t NowMs() { return BackendClockMs(); }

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

}  // namespace terminal_backend
