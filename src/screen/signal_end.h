// The end of the program by a signal, as the signal itself ends it: for the backends, once they
// have handed back what they hold.
#pragma once

// What must be undone before the program ends by a signal: called once, in the handler or at the
// safe point that ends the program, before the signal is raised. It must be safe in a handler.
// nullptr: nothing.
using SignalEndHook = void (*)();
void SetSignalEndHook(SignalEndHook Hook);
// Calls the hook set, if any (once).
void RunSignalEndHook();

#ifndef _WIN32
// Takes the default action back for Signal, unblocks it and raises it; safe in a handler. Should
// the signal be ignored after all, the program ends with 128 + Signal.
[[noreturn]] void RaiseWithDefaultAction(int Signal);
#endif
