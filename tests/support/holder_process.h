// A helper process that holds a file the way a node of the BBS does: it opens the file, takes a
// lock on it if asked, and then becomes sleep(1) with the descriptor (and the lock) kept, so that
// /proc shows it as "sleep" with the file open.
#pragma once

#include <sys/types.h>

#include <string>

enum class HolderLock { None, OpenFileDescription, Fcntl, Flock };

struct HolderProcess {
  pid_t Pid = -1;

  HolderProcess() = default;
  HolderProcess(const HolderProcess&) = delete;
  HolderProcess& operator=(const HolderProcess&) = delete;
  ~HolderProcess();  // ends it
};

// Starts it and returns once the file is open (and locked). OpenFlags as for open(2). False, with
// the reason in Error, when the file cannot be opened or locked.
bool StartHolder(HolderProcess& Holder, const std::string& HostPath, int OpenFlags, HolderLock Lock,
                 std::string& Error);
// Ends it (SIGKILL) and waits for it.
void StopHolder(HolderProcess& Holder);
