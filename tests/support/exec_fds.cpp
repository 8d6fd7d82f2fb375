#include "exec_fds.h"

#include <fcntl.h>

#include <sys/syscall.h>
#include <unistd.h>
#include <cerrno>

#ifndef CLOSE_RANGE_CLOEXEC
#define CLOSE_RANGE_CLOEXEC (1U << 2)
#endif

void CloseOnExecFrom(int First) {
#ifdef SYS_close_range
  if (syscall(SYS_close_range, static_cast<unsigned>(First), ~0U, CLOSE_RANGE_CLOEXEC) == 0) return;
#endif
  // A kernel before 5.11: one descriptor at a time, as far as the usual limit goes.
  for (int Fd = First; Fd < 4096; ++Fd) {
    const int Flags = fcntl(Fd, F_GETFD);
    if (Flags >= 0) fcntl(Fd, F_SETFD, Flags | FD_CLOEXEC);
  }
}

void ReportExecFailure(int ReportFd, int Failure) {
  ssize_t Ignored = write(ReportFd, &Failure, sizeof Failure);
  (void)Ignored;
  _exit(127);
}

int AwaitExecReport(const int Report[2]) {
  close(Report[1]);
  int Failure = 0;
  ssize_t Got;
  do {
    Got = read(Report[0], &Failure, sizeof Failure);
  } while (Got < 0 && errno == EINTR);
  close(Report[0]);
  if (Got <= 0) return 0;
  return Failure != 0 ? Failure : EIO;  // a report is a failure, whatever it says
}
