/*
 * Ends the process by the signal's default action, so that the parent sees a death by signal.
 */
#include "screen/signal_end.h"

#ifndef _WIN32
#include <signal.h>
#include <unistd.h>

void RaiseWithDefaultAction(int Signal) {
  struct sigaction Default {};
  Default.sa_handler = SIG_DFL;
  sigemptyset(&Default.sa_mask);
  sigaction(Signal, &Default, nullptr);
  sigset_t Only;
  sigemptyset(&Only);
  sigaddset(&Only, Signal);
  // A signal is normally blocked inside its own handler; left blocked, it would only stay pending.
  sigprocmask(SIG_UNBLOCK, &Only, nullptr);
  raise(Signal);
  _exit(128 + Signal);  // the signal was ignored after all
}
#endif
