// The end of the program by a signal, as the signal itself ends it: for the backends, once they
// have handed back what they hold.
#pragma once

#ifndef _WIN32
// Takes the default action back for Signal, unblocks it and raises it; safe in a handler. Should
// the signal be ignored after all, the program ends with 128 + Signal.
[[noreturn]] void RaiseWithDefaultAction(int Signal);
#endif
