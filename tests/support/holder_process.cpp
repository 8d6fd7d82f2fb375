/*
 * Forks a child that opens and locks the file itself, then execs sleep. The parent blocks on a
 * pipe until that exec or an error, so success means the lock is already held. The stored pid
 * links start, stop and destructor.
 */
#include "holder_process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "exec_fds.h"

HolderProcess::~HolderProcess() { StopHolder(*this); }

bool StartHolder(HolderProcess& Holder, const std::string& HostPath, int OpenFlags, HolderLock Lock,
                 std::string& Error) {
  StopHolder(Holder);
  // The child writes its errno here when it fails; the pipe closes unwritten when sleep starts.
  int Report[2];
  if (pipe2(Report, O_CLOEXEC) != 0) {
    Error = std::string("pipe: ") + std::strerror(errno);
    return false;
  }
  const pid_t Pid = fork();
  if (Pid < 0) {
    Error = std::string("fork: ") + std::strerror(errno);
    close(Report[0]);
    close(Report[1]);
    return false;
  }
  if (Pid == 0) {
    close(Report[0]);
    // Must precede the open below: marked afterwards, the held descriptor would close at exec and
    // its lock would go.
    CloseOnExecFrom(3);
    int Failure = 0;
    const int Fd = open(HostPath.c_str(), OpenFlags);
    struct flock Region {};
    // A read lock needs a readable descriptor, a write lock a writable one; the zeroed length
    // covers the whole file.
    Region.l_type = (OpenFlags & O_ACCMODE) == O_RDONLY ? F_RDLCK : F_WRLCK;
    Region.l_whence = SEEK_SET;
    if (Fd < 0) {
      Failure = errno;
    } else if ((Lock == HolderLock::OpenFileDescription && fcntl(Fd, F_OFD_SETLK, &Region) != 0) ||
               (Lock == HolderLock::Fcntl && fcntl(Fd, F_SETLK, &Region) != 0) ||
               (Lock == HolderLock::Flock && flock(Fd, LOCK_EX | LOCK_NB) != 0)) {
      Failure = errno;
    } else {
      execl("/bin/sleep", "sleep", "600", static_cast<char*>(nullptr));
      Failure = errno;
    }
    ReportExecFailure(Report[1], Failure);
  }
  const int Failure = AwaitExecReport(Report);
  // Stored before the check so that StopHolder also reaps a failed child.
  Holder.Pid = Pid;
  if (Failure != 0) {
    Error = "the helper could not hold " + HostPath + ": " + std::strerror(Failure);
    StopHolder(Holder);
    return false;
  }
  return true;
}

void StopHolder(HolderProcess& Holder) {
  // Keeps -1 from kill, which would signal every process it may.
  if (Holder.Pid <= 0) return;
  kill(Holder.Pid, SIGKILL);
  int Status = 0;
  while (waitpid(Holder.Pid, &Status, 0) < 0 && errno == EINTR) {
  }
  Holder.Pid = -1;
}
