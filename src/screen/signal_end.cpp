#include "screen/signal_end.h"

#include <atomic>

#ifndef _WIN32
#include <signal.h>
#include <unistd.h>
#endif

namespace {
// Lock-free, so that a handler may take it.
// NOLINTNEXTLINE(cppcoreguidelines-avoid-non-const-global-variables): a signal handler reaches only what is global
std::atomic<SignalEndHook> Hook{nullptr};
}  // namespace

void SetSignalEndHook(SignalEndHook NewHook) { Hook.store(NewHook); }

void RunSignalEndHook() {
  if (const SignalEndHook Held = Hook.exchange(nullptr)) Held();
}

#ifndef _WIN32
void RaiseWithDefaultAction(int Signal) {
  RunSignalEndHook();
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
#endif
