// For a forked child about to exec a program under test: the parent's open files (a test reading
// a snapshot in another thread) must not pass on to it.
#pragma once

// Marks every descriptor from First on to be closed on exec. Safe between fork and exec.
void CloseOnExecFrom(int First);

// A child that fails before or at its exec says why through a pipe made with O_CLOEXEC, which
// closes unwritten when the exec succeeds. The child's side: writes Failure (an errno) to the
// pipe's writing end and ends the child.
[[noreturn]] void ReportExecFailure(int ReportFd, int Failure);
// The parent's side, after the fork: closes the writing end, waits for the report or the closing,
// and closes the reading end. 0 when the child got to its exec, else the errno it reported.
int AwaitExecReport(const int Report[2]);
