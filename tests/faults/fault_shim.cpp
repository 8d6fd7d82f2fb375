// A preloaded library that counts the file operations a program makes under one directory and
// makes one of them fail, or kills the program there.
//
//   QUORVEL_FAULT_DIR    the directory watched (everything below it counts)
//   QUORVEL_FAULT_AT     N: the N-th operation fails (0 or unset: none, only counting)
//   QUORVEL_FAULT_ERRNO  the error of the failure: ENOSPC, EIO or a number (default EIO)
//   QUORVEL_FAULT_KILL   1: the program is killed with SIGKILL at the N-th operation instead
//   QUORVEL_FAULT_COUNT  file that receives, at exit, the number of operations seen; the line
//                        naming the N-th operation is written there when it is reached
//   QUORVEL_FAULT_TRACE  file that receives one line per operation (for finding out what N is)
//   QUORVEL_FAULT_SLEEP  0: sleeps take their time (by default they return at once)
//   QUORVEL_FAULT_STOP   file names, comma-separated: the program stops itself (SIGSTOP) right
//                        before its first operation on a file of each name (any case), so that a
//                        test can do something while it stands there and then let it go on
//                        (SIGCONT)
//
// Operations: an open, openat or creat with write access of a file there; write, pwrite,
// copy_file_range (to it), fsync, fdatasync, ftruncate and close on a descriptor so opened; fsync
// on a directory there; rename, renameat, unlink and unlinkat of a name there. A failed close still frees the descriptor, as
// Linux does; every other failed operation has not been done.
//
// The library must not be built with sanitizers: it stands in front of their interceptors.
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

namespace {

constexpr int kMaxFds = 65536;
enum FdKind : unsigned char { kUntracked = 0, kWritable = 1, kDirectory = 2 };

FdKind Tracked[kMaxFds];
char WatchedDir[PATH_MAX];
std::size_t WatchedLength = 0;
long FaultAt = 0;
int FaultErrno = EIO;
bool KillAtFault = false;
bool SkipSleeps = true;
long Seen = 0;
char CountFile[PATH_MAX];
char TraceFile[PATH_MAX];
constexpr int kMaxStops = 8;
char StopNames[kMaxStops][NAME_MAX + 1];
bool Stopped[kMaxStops];
int Stops = 0;
bool Ready = false;

template <typename Function>
Function Real(const char* Name) {
  return reinterpret_cast<Function>(dlsym(RTLD_NEXT, Name));
}

// Writes through the system call itself, so that the library's own output is never counted.
void WriteWholeFile(const char* Path, const char* Text, bool Append) {
  const int Flags = O_WRONLY | O_CREAT | O_CLOEXEC | (Append ? O_APPEND : O_TRUNC);
  const int Fd = static_cast<int>(syscall(SYS_openat, AT_FDCWD, Path, Flags, 0644));
  if (Fd < 0) return;
  std::size_t Left = strlen(Text);
  while (Left > 0) {
    const long Done = syscall(SYS_write, Fd, Text, Left);
    if (Done <= 0) break;
    Text += Done;
    Left -= static_cast<std::size_t>(Done);
  }
  syscall(SYS_close, Fd);
}

void WriteCount() {
  if (!Ready || CountFile[0] == '\0') return;
  char Line[64];
  snprintf(Line, sizeof Line, "%ld\n", Seen);
  WriteWholeFile(CountFile, Line, true);
}

__attribute__((constructor)) void StartShim() {
  const char* Dir = getenv("QUORVEL_FAULT_DIR");
  if (Dir == nullptr || realpath(Dir, WatchedDir) == nullptr) return;
  WatchedLength = strlen(WatchedDir);
  if (const char* At = getenv("QUORVEL_FAULT_AT")) FaultAt = atol(At);
  if (const char* Error = getenv("QUORVEL_FAULT_ERRNO")) {
    if (strcmp(Error, "ENOSPC") == 0) {
      FaultErrno = ENOSPC;
    } else if (strcmp(Error, "EIO") == 0) {
      FaultErrno = EIO;
    } else if (atoi(Error) > 0) {
      FaultErrno = atoi(Error);
    }
  }
  if (const char* Kill = getenv("QUORVEL_FAULT_KILL")) KillAtFault = strcmp(Kill, "1") == 0;
  if (const char* Sleep = getenv("QUORVEL_FAULT_SLEEP")) SkipSleeps = strcmp(Sleep, "0") != 0;
  if (const char* Count = getenv("QUORVEL_FAULT_COUNT")) snprintf(CountFile, sizeof CountFile, "%s", Count);
  if (const char* Trace = getenv("QUORVEL_FAULT_TRACE")) snprintf(TraceFile, sizeof TraceFile, "%s", Trace);
  if (const char* Stop = getenv("QUORVEL_FAULT_STOP")) {
    for (const char* At = Stop; *At != '\0' && Stops < kMaxStops;) {
      const char* Comma = strchr(At, ',');
      const std::size_t Length = Comma == nullptr ? strlen(At) : static_cast<std::size_t>(Comma - At);
      if (Length > 0 && Length <= NAME_MAX) snprintf(StopNames[Stops++], NAME_MAX + 1, "%.*s", static_cast<int>(Length), At);
      if (Comma == nullptr) break;
      At = Comma + 1;
    }
  }
  Ready = true;
}

__attribute__((destructor)) void EndShim() { WriteCount(); }

// The absolute path of Path taken from DirFd, with its directory part resolved (the name itself
// need not exist yet). False when it cannot be worked out, which leaves the call uncounted.
bool AbsolutePath(int DirFd, const char* Path, char* Out) {
  if (Path == nullptr || Path[0] == '\0') return false;
  char Joined[PATH_MAX * 2];
  if (Path[0] == '/') {
    snprintf(Joined, sizeof Joined, "%s", Path);
  } else {
    char Base[PATH_MAX];
    if (DirFd == AT_FDCWD) {
      if (getcwd(Base, sizeof Base) == nullptr) return false;
    } else {
      char Link[64];
      snprintf(Link, sizeof Link, "/proc/self/fd/%d", DirFd);
      const ssize_t Length = readlink(Link, Base, sizeof Base - 1);
      if (Length <= 0) return false;
      Base[Length] = '\0';
    }
    snprintf(Joined, sizeof Joined, "%s/%s", Base, Path);
  }
  std::size_t Length = strlen(Joined);
  while (Length > 1 && Joined[Length - 1] == '/') Joined[--Length] = '\0';
  char* Slash = strrchr(Joined, '/');
  if (Slash == nullptr) return false;
  char Directory[PATH_MAX];
  if (Slash == Joined) {
    strcpy(Directory, "/");
  } else {
    *Slash = '\0';
    if (realpath(Joined, Directory) == nullptr) return false;
  }
  const int Written = snprintf(Out, PATH_MAX, "%s/%s", strcmp(Directory, "/") == 0 ? "" : Directory, Slash + 1);
  return Written > 0 && Written < PATH_MAX;
}

bool Watched(const char* Absolute) {
  return WatchedLength > 0 && strncmp(Absolute, WatchedDir, WatchedLength) == 0 &&
         (Absolute[WatchedLength] == '/' || Absolute[WatchedLength] == '\0');
}

bool WatchedPath(int DirFd, const char* Path, char* Absolute) {
  return Ready && AbsolutePath(DirFd, Path, Absolute) && Watched(Absolute);
}

FdKind KindOf(int Fd) { return Ready && Fd >= 0 && Fd < kMaxFds ? Tracked[Fd] : kUntracked; }

void Track(int Fd, FdKind Kind) {
  if (Fd >= 0 && Fd < kMaxFds) Tracked[Fd] = Kind;
}

void FdName(int Fd, char* Buffer) {
  char Link[64];
  snprintf(Link, sizeof Link, "/proc/self/fd/%d", Fd);
  const ssize_t Length = readlink(Link, Buffer, PATH_MAX - 1);
  Buffer[Length > 0 ? Length : 0] = '\0';
}

// Counts one operation; true when it is the one to fail (errno is then set). At the kill point
// the program ends here.
bool CountOperation(const char* What, const char* Name) {
  for (int Stop = 0; Stop < Stops; ++Stop) {
    if (Stopped[Stop]) continue;
    const char* Slash = strrchr(Name, '/');
    if (strcasecmp(Slash == nullptr ? Name : Slash + 1, StopNames[Stop]) == 0) {
      Stopped[Stop] = true;
      raise(SIGSTOP);
    }
  }
  const long Number = __atomic_add_fetch(&Seen, 1, __ATOMIC_SEQ_CST);
  char Line[PATH_MAX + 64];
  if (TraceFile[0] != '\0') {
    snprintf(Line, sizeof Line, "%ld %s %s\n", Number, What, Name);
    WriteWholeFile(TraceFile, Line, true);
  }
  if (Number != FaultAt) return false;
  if (CountFile[0] != '\0') {
    snprintf(Line, sizeof Line, "at %ld %s %s\n", Number, What, Name);
    WriteWholeFile(CountFile, Line, true);
  }
  if (KillAtFault) raise(SIGKILL);
  errno = FaultErrno;
  return true;
}

bool CountFdOperation(const char* What, int Fd) {
  char Name[PATH_MAX];
  FdName(Fd, Name);
  return CountOperation(What, Name);
}

bool WantsWrite(int Flags) { return (Flags & (O_WRONLY | O_RDWR | O_CREAT | O_TRUNC)) != 0; }

// Every open comes here. A counted open that is to fail is not made at all.
int OpenAt(int DirFd, const char* Path, int Flags, mode_t Mode) {
  using OpenAtFunction = int (*)(int, const char*, int, ...);
  static const auto RealOpenAt = Real<OpenAtFunction>("openat");
  char Absolute[PATH_MAX];
  const bool Watch = WatchedPath(DirFd, Path, Absolute);
  const bool Writable = Watch && WantsWrite(Flags);
  if (Writable && CountOperation("open", Absolute)) return -1;
  const int Fd = RealOpenAt(DirFd, Path, Flags, Mode);
  if (Fd >= 0 && Watch) Track(Fd, Writable ? kWritable : ((Flags & O_DIRECTORY) ? kDirectory : kUntracked));
  if (Fd >= 0 && !Watch) Track(Fd, kUntracked);
  return Fd;
}

mode_t ModeArgument(int Flags, va_list Arguments) {
  return (Flags & (O_CREAT | O_TMPFILE)) != 0 ? static_cast<mode_t>(va_arg(Arguments, int)) : 0;
}

}  // namespace

extern "C" {

int open(const char* Path, int Flags, ...) {
  va_list Arguments;
  va_start(Arguments, Flags);
  const mode_t Mode = ModeArgument(Flags, Arguments);
  va_end(Arguments);
  return OpenAt(AT_FDCWD, Path, Flags, Mode);
}

int open64(const char* Path, int Flags, ...) {
  va_list Arguments;
  va_start(Arguments, Flags);
  const mode_t Mode = ModeArgument(Flags, Arguments);
  va_end(Arguments);
  return OpenAt(AT_FDCWD, Path, Flags, Mode);
}

int openat(int DirFd, const char* Path, int Flags, ...) {
  va_list Arguments;
  va_start(Arguments, Flags);
  const mode_t Mode = ModeArgument(Flags, Arguments);
  va_end(Arguments);
  return OpenAt(DirFd, Path, Flags, Mode);
}

int openat64(int DirFd, const char* Path, int Flags, ...) {
  va_list Arguments;
  va_start(Arguments, Flags);
  const mode_t Mode = ModeArgument(Flags, Arguments);
  va_end(Arguments);
  return OpenAt(DirFd, Path, Flags, Mode);
}

// The fortified forms a compiler may call in place of open without a mode.
int __open_2(const char* Path, int Flags) { return OpenAt(AT_FDCWD, Path, Flags, 0); }
int __open64_2(const char* Path, int Flags) { return OpenAt(AT_FDCWD, Path, Flags, 0); }
int __openat_2(int DirFd, const char* Path, int Flags) { return OpenAt(DirFd, Path, Flags, 0); }
int __openat64_2(int DirFd, const char* Path, int Flags) { return OpenAt(DirFd, Path, Flags, 0); }

int creat(const char* Path, mode_t Mode) { return OpenAt(AT_FDCWD, Path, O_CREAT | O_WRONLY | O_TRUNC, Mode); }
int creat64(const char* Path, mode_t Mode) { return OpenAt(AT_FDCWD, Path, O_CREAT | O_WRONLY | O_TRUNC, Mode); }

ssize_t write(int Fd, const void* Buffer, size_t Count) {
  static const auto RealWrite = Real<ssize_t (*)(int, const void*, size_t)>("write");
  if (KindOf(Fd) == kWritable && CountFdOperation("write", Fd)) return -1;
  return RealWrite(Fd, Buffer, Count);
}

ssize_t pwrite(int Fd, const void* Buffer, size_t Count, off_t Offset) {
  static const auto RealPwrite = Real<ssize_t (*)(int, const void*, size_t, off_t)>("pwrite");
  if (KindOf(Fd) == kWritable && CountFdOperation("pwrite", Fd)) return -1;
  return RealPwrite(Fd, Buffer, Count, Offset);
}

ssize_t pwrite64(int Fd, const void* Buffer, size_t Count, off_t Offset) {
  static const auto RealPwrite = Real<ssize_t (*)(int, const void*, size_t, off_t)>("pwrite64");
  if (KindOf(Fd) == kWritable && CountFdOperation("pwrite", Fd)) return -1;
  return RealPwrite(Fd, Buffer, Count, Offset);
}

// A copy in the kernel writes to its target as a write does: counted there, and failed the same
// way (nothing copied).
ssize_t copy_file_range(int FromFd, off64_t* FromOffset, int ToFd, off64_t* ToOffset, size_t Count,
                        unsigned int Flags) {
  static const auto RealCopy =
      Real<ssize_t (*)(int, off64_t*, int, off64_t*, size_t, unsigned int)>("copy_file_range");
  if (KindOf(ToFd) == kWritable && CountFdOperation("copy", ToFd)) return -1;
  return RealCopy(FromFd, FromOffset, ToFd, ToOffset, Count, Flags);
}

int fsync(int Fd) {
  static const auto RealFsync = Real<int (*)(int)>("fsync");
  if (KindOf(Fd) != kUntracked && CountFdOperation("fsync", Fd)) return -1;
  return RealFsync(Fd);
}

int fdatasync(int Fd) {
  static const auto RealFdatasync = Real<int (*)(int)>("fdatasync");
  if (KindOf(Fd) != kUntracked && CountFdOperation("fdatasync", Fd)) return -1;
  return RealFdatasync(Fd);
}

int ftruncate(int Fd, off_t Length) {
  static const auto RealFtruncate = Real<int (*)(int, off_t)>("ftruncate");
  if (KindOf(Fd) == kWritable && CountFdOperation("ftruncate", Fd)) return -1;
  return RealFtruncate(Fd, Length);
}

int ftruncate64(int Fd, off_t Length) {
  static const auto RealFtruncate = Real<int (*)(int, off_t)>("ftruncate64");
  if (KindOf(Fd) == kWritable && CountFdOperation("ftruncate", Fd)) return -1;
  return RealFtruncate(Fd, Length);
}

int close(int Fd) {
  static const auto RealClose = Real<int (*)(int)>("close");
  const bool Fail = KindOf(Fd) == kWritable && CountFdOperation("close", Fd);
  Track(Fd, kUntracked);
  const int Result = RealClose(Fd);
  if (Fail) {
    errno = FaultErrno;
    return -1;
  }
  return Result;
}

int renameat2(int FromDir, const char* From, int ToDir, const char* To, unsigned int Flags) {
  static const auto RealRenameAt2 = Real<int (*)(int, const char*, int, const char*, unsigned int)>("renameat2");
  char FromPath[PATH_MAX] = "", ToPath[PATH_MAX] = "";
  const bool Watch = WatchedPath(FromDir, From, FromPath) | WatchedPath(ToDir, To, ToPath);
  if (Watch && CountOperation("rename", Watched(FromPath) ? FromPath : ToPath)) return -1;
  return RealRenameAt2(FromDir, From, ToDir, To, Flags);
}

int renameat(int FromDir, const char* From, int ToDir, const char* To) {
  static const auto RealRenameAt = Real<int (*)(int, const char*, int, const char*)>("renameat");
  char FromPath[PATH_MAX] = "", ToPath[PATH_MAX] = "";
  const bool Watch = WatchedPath(FromDir, From, FromPath) | WatchedPath(ToDir, To, ToPath);
  if (Watch && CountOperation("rename", Watched(FromPath) ? FromPath : ToPath)) return -1;
  return RealRenameAt(FromDir, From, ToDir, To);
}

int rename(const char* From, const char* To) {
  static const auto RealRename = Real<int (*)(const char*, const char*)>("rename");
  char FromPath[PATH_MAX] = "", ToPath[PATH_MAX] = "";
  const bool Watch = WatchedPath(AT_FDCWD, From, FromPath) | WatchedPath(AT_FDCWD, To, ToPath);
  if (Watch && CountOperation("rename", Watched(FromPath) ? FromPath : ToPath)) return -1;
  return RealRename(From, To);
}

int unlinkat(int DirFd, const char* Path, int Flags) {
  static const auto RealUnlinkAt = Real<int (*)(int, const char*, int)>("unlinkat");
  char Absolute[PATH_MAX];
  if (WatchedPath(DirFd, Path, Absolute) && CountOperation("unlink", Absolute)) return -1;
  return RealUnlinkAt(DirFd, Path, Flags);
}

int unlink(const char* Path) {
  static const auto RealUnlink = Real<int (*)(const char*)>("unlink");
  char Absolute[PATH_MAX];
  if (WatchedPath(AT_FDCWD, Path, Absolute) && CountOperation("unlink", Absolute)) return -1;
  return RealUnlink(Path);
}

// The window-opening effect waits 15 ms a step; a run under test need not.
int nanosleep(const struct timespec* Wanted, struct timespec* Left) {
  static const auto RealNanosleep = Real<int (*)(const struct timespec*, struct timespec*)>("nanosleep");
  if (Ready && SkipSleeps) {
    if (Left != nullptr) *Left = timespec{0, 0};
    return 0;
  }
  return RealNanosleep(Wanted, Left);
}

int clock_nanosleep(clockid_t Clock, int Flags, const struct timespec* Wanted, struct timespec* Left) {
  static const auto RealClockNanosleep =
      Real<int (*)(clockid_t, int, const struct timespec*, struct timespec*)>("clock_nanosleep");
  if (Ready && SkipSleeps) return 0;
  return RealClockNanosleep(Clock, Flags, Wanted, Left);
}

int usleep(useconds_t Microseconds) {
  static const auto RealUsleep = Real<int (*)(useconds_t)>("usleep");
  if (Ready && SkipSleeps) return 0;
  return RealUsleep(Microseconds);
}

}  // extern "C"
