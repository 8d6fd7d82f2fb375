// For a forked child about to exec a program under test: the parent's open files (a test reading
// a snapshot in another thread) must not pass on to it.
#pragma once

// Marks every descriptor from First on to be closed on exec. Safe between fork and exec.
void CloseOnExecFrom(int First);
