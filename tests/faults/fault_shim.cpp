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
//   QUORVEL_FAULT_POWER  "lost" or "kept": at the N-th operation the power fails (below)
//   QUORVEL_FAULT_TORN   1: with a power failure, each file written since its last flush also
//                        gets the first sector (512 bytes) of what was written since
//   QUORVEL_FAULT_STORE  a directory outside the watched one, for the bytes as of each flush
//   QUORVEL_FAULT_SKIP   a folder right below the watched one that a power failure leaves alone
//
// A power failure. From the start the library keeps the disk as it would stand after a power
// loss: every file's bytes as of its last flush (fsync or fdatasync; the files there at the start
// count as flushed), and each folder's names as of its last flush (the start, or an fsync of the
// folder). At the N-th operation, which is not done, the watched tree is made that disk and the
// program is killed: each file goes back to its flushed bytes (a file never flushed is empty);
// "lost": every create, rename and unlink since the folder's last flush is undone, "kept": all of
// them stand. Every file whose bytes go back is written anew (another inode), and every file gets
// the time of the failure, as after a reboot. Left out of the model: a data write that reached
// the disk though not flushed (other than the torn sector), a rename kept while the create before
// it is lost (each folder's names go back as one), the order of the writes inside one flush,
// folders made or removed, the attributes (mode, owner) of a file as of its flush, and another
// device number (the tests copy the tree to another file system for that).
//
// Operations: an open, openat or creat with write access of a file there; write, pwrite,
// copy_file_range (to it), fsync, fdatasync, ftruncate and close on a descriptor so opened; fsync
// on a directory there; rename, renameat, unlink and unlinkat of a name there. A failed close still frees the descriptor, as
// Linux does; every other failed operation has not been done.
//
// The library must not be built with sanitizers: it stands in front of their interceptors.
#include <dirent.h>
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

#include <map>
#include <set>
#include <string>

namespace {

constexpr int kMaxFds = 65536;
// kReadOnly: a file there opened only to be read (its flush still counts for a power failure).
enum FdKind : unsigned char { kUntracked = 0, kWritable = 1, kDirectory = 2, kReadOnly = 3 };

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

// The power failure's model: each file (by a number for the life of its inode) and its bytes as
// of its last flush, kept in the store; each folder's names as of its last flush.
enum class PowerMode { None, NamesLost, NamesKept };
PowerMode Power = PowerMode::None;
bool TornSector = false;
char StoreDir[PATH_MAX];
char SkipName[NAME_MAX + 1];
std::map<ino_t, long>* FileIds;
long NextFileId = 1;
std::set<long>* FlushedIds;
std::map<std::string, std::map<std::string, long>>* FlushedNames;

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

// The library's own file work goes to the system calls themselves: never counted, never seen by
// a sanitizer's interceptors.
int RawOpen(const char* Path, int Flags, mode_t Mode = 0) {
  return static_cast<int>(syscall(SYS_openat, AT_FDCWD, Path, Flags | O_CLOEXEC, Mode));
}
void RawClose(int Fd) { syscall(SYS_close, Fd); }
bool RawStat(const char* Path, struct stat& Status) {
  return syscall(SYS_newfstatat, AT_FDCWD, Path, &Status, AT_SYMLINK_NOFOLLOW) == 0;
}
bool RawFdStat(int Fd, struct stat& Status) { return syscall(SYS_fstat, Fd, &Status) == 0; }

bool ReadFd(int Fd, std::string& Bytes) {
  Bytes.clear();
  char Block[65536];
  for (off_t At = 0;;) {
    const long Got = syscall(SYS_pread64, Fd, Block, sizeof Block, At);
    if (Got < 0) return false;
    if (Got == 0) return true;
    Bytes.append(Block, static_cast<std::size_t>(Got));
    At += Got;
  }
}

bool ReadPath(const std::string& Path, std::string& Bytes) {
  const int Fd = RawOpen(Path.c_str(), O_RDONLY);
  if (Fd < 0) return false;
  const bool Read = ReadFd(Fd, Bytes);
  RawClose(Fd);
  return Read;
}

bool WritePath(const std::string& Path, const std::string& Bytes, mode_t Mode) {
  const int Fd = RawOpen(Path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, Mode);
  if (Fd < 0) return false;
  std::size_t Done = 0;
  while (Done < Bytes.size()) {
    const long Wrote = syscall(SYS_write, Fd, Bytes.data() + Done, Bytes.size() - Done);
    if (Wrote <= 0) break;
    Done += static_cast<std::size_t>(Wrote);
  }
  syscall(SYS_fchmod, Fd, Mode);
  RawClose(Fd);
  return Done == Bytes.size();
}

std::string StorePath(long Id) { return std::string(StoreDir) + "/" + std::to_string(Id); }

long IdOfInode(ino_t Inode) {
  const auto Found = FileIds->find(Inode);
  if (Found != FileIds->end()) return Found->second;
  return (*FileIds)[Inode] = NextFileId++;
}

// The regular files of a folder: name and inode.
std::map<std::string, struct stat> FilesOf(const std::string& Directory) {
  std::map<std::string, struct stat> Files;
  DIR* Listing = opendir(Directory.c_str());
  if (Listing == nullptr) return Files;
  while (const dirent* Entry = readdir(Listing)) {
    struct stat Status;
    const std::string Path = Directory + "/" + Entry->d_name;
    if (RawStat(Path.c_str(), Status) && S_ISREG(Status.st_mode)) Files[Entry->d_name] = Status;
  }
  closedir(Listing);
  return Files;
}

// Every folder of the watched tree but the one left alone.
void FoldersOf(const std::string& Directory, std::set<std::string>& Folders) {
  Folders.insert(Directory);
  DIR* Listing = opendir(Directory.c_str());
  if (Listing == nullptr) return;
  while (const dirent* Entry = readdir(Listing)) {
    if (strcmp(Entry->d_name, ".") == 0 || strcmp(Entry->d_name, "..") == 0) continue;
    if (Directory == WatchedDir && SkipName[0] != '\0' && strcmp(Entry->d_name, SkipName) == 0) continue;
    struct stat Status;
    const std::string Path = Directory + "/" + Entry->d_name;
    if (RawStat(Path.c_str(), Status) && S_ISDIR(Status.st_mode)) FoldersOf(Path, Folders);
  }
  closedir(Listing);
}

void FlushFileBytes(int Fd) {
  struct stat Status;
  std::string Bytes;
  if (!RawFdStat(Fd, Status) || !S_ISREG(Status.st_mode) || !ReadFd(Fd, Bytes)) return;
  const long Id = IdOfInode(Status.st_ino);
  if (WritePath(StorePath(Id), Bytes, 0600)) FlushedIds->insert(Id);
}

void FlushFolderNames(const std::string& Directory) {
  std::map<std::string, long>& Names = (*FlushedNames)[Directory];
  Names.clear();
  for (const auto& [Name, Status] : FilesOf(Directory)) Names[Name] = IdOfInode(Status.st_ino);
}

void StartPowerModel() {
  FileIds = new std::map<ino_t, long>;
  FlushedIds = new std::set<long>;
  FlushedNames = new std::map<std::string, std::map<std::string, long>>;
  std::set<std::string> Folders;
  FoldersOf(WatchedDir, Folders);
  for (const std::string& Folder : Folders) {
    FlushFolderNames(Folder);
    for (const auto& [Name, Id] : (*FlushedNames)[Folder]) {
      std::string Bytes;
      if (FlushedIds->count(Id) == 0 && ReadPath(Folder + "/" + Name, Bytes) && WritePath(StorePath(Id), Bytes, 0600))
        FlushedIds->insert(Id);
    }
  }
}

// The flushed bytes with the first sector of what was written since laid over them.
std::string WithTornSector(const std::string& OnDisk, const std::string& Now) {
  std::size_t Differs = 0;
  while (Differs < OnDisk.size() && Differs < Now.size() && OnDisk[Differs] == Now[Differs]) ++Differs;
  if (Differs == OnDisk.size() && Differs == Now.size()) return OnDisk;
  const std::size_t Sector = Differs / 512 * 512;
  std::string Torn = OnDisk;
  const std::size_t End = std::min(Now.size(), Sector + 512);
  if (End > Torn.size()) Torn.resize(End, '\0');
  if (End > Sector) Torn.replace(Sector, End - Sector, Now, Sector, End - Sector);
  return Torn;
}

// The watched tree made the disk as a power failure leaves it (see the top of the file). The count
// file gets "power <files whose bytes went back> <names undone>".
void FailPower() {
  long BytesBack = 0, NamesUndone = 0;
  timespec Reboot;
  clock_gettime(CLOCK_REALTIME, &Reboot);
  Reboot.tv_sec += 1;
  const timespec Times[2] = {Reboot, Reboot};
  std::set<std::string> Folders;
  FoldersOf(WatchedDir, Folders);
  // The bytes of each file as it stands, by its number, wherever its name is now.
  std::map<long, std::string> Written;
  std::map<std::string, std::map<std::string, struct stat>> Now;
  for (const std::string& Folder : Folders) {
    Now[Folder] = FilesOf(Folder);
    for (const auto& [Name, Status] : Now[Folder]) {
      std::string Bytes;
      if (ReadPath(Folder + "/" + Name, Bytes)) Written[IdOfInode(Status.st_ino)] = Bytes;
    }
  }
  for (const std::string& Folder : Folders) {
    std::map<std::string, long> Names;
    if (Power == PowerMode::NamesLost) {
      Names = (*FlushedNames)[Folder];
    } else {
      for (const auto& [Name, Status] : Now[Folder]) Names[Name] = IdOfInode(Status.st_ino);
    }
    for (const auto& [Name, Status] : Now[Folder]) {
      if (Names.count(Name) != 0) continue;
      syscall(SYS_unlinkat, AT_FDCWD, (Folder + "/" + Name).c_str(), 0);
      ++NamesUndone;
    }
    for (const auto& [Name, Id] : Names) {
      const std::string Path = Folder + "/" + Name;
      std::string Bytes;
      if (FlushedIds->count(Id) != 0) ReadPath(StorePath(Id), Bytes);
      const auto Current = Written.find(Id);
      if (TornSector && Current != Written.end()) Bytes = WithTornSector(Bytes, Current->second);
      const auto Standing = Now[Folder].find(Name);
      const bool Same = Standing != Now[Folder].end() && IdOfInode(Standing->second.st_ino) == Id &&
                        Current != Written.end() && Current->second == Bytes;
      if (!Same) {
        if (Standing == Now[Folder].end()) {
          ++NamesUndone;
        } else {
          ++BytesBack;
        }
        const mode_t Mode = Standing != Now[Folder].end() ? (Standing->second.st_mode & 07777) : 0644;
        const std::string Fresh = Folder + "/.power-failure";
        WritePath(Fresh, Bytes, Mode);
        syscall(SYS_renameat, AT_FDCWD, Fresh.c_str(), AT_FDCWD, Path.c_str());
      }
      syscall(SYS_utimensat, AT_FDCWD, Path.c_str(), Times, AT_SYMLINK_NOFOLLOW);
    }
  }
  if (CountFile[0] != '\0') {
    char Line[64];
    snprintf(Line, sizeof Line, "power %ld %ld\n", BytesBack, NamesUndone);
    WriteWholeFile(CountFile, Line, true);
  }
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
      if (Length > 0 && Length <= NAME_MAX)
        snprintf(StopNames[Stops++], NAME_MAX + 1, "%.*s", static_cast<int>(Length), At);
      if (Comma == nullptr) break;
      At = Comma + 1;
    }
  }
  if (const char* Mode = getenv("QUORVEL_FAULT_POWER")) {
    if (strcmp(Mode, "lost") == 0) Power = PowerMode::NamesLost;
    if (strcmp(Mode, "kept") == 0) Power = PowerMode::NamesKept;
  }
  if (const char* Torn = getenv("QUORVEL_FAULT_TORN")) TornSector = strcmp(Torn, "1") == 0;
  if (const char* Store = getenv("QUORVEL_FAULT_STORE")) snprintf(StoreDir, sizeof StoreDir, "%s", Store);
  if (const char* Skip = getenv("QUORVEL_FAULT_SKIP")) snprintf(SkipName, sizeof SkipName, "%s", Skip);
  if (Power != PowerMode::None && StoreDir[0] == '\0') Power = PowerMode::None;
  if (Power != PowerMode::None) StartPowerModel();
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
  if (Power != PowerMode::None) {
    FailPower();
    raise(SIGKILL);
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
  struct stat Before;
  const bool Existed = Power == PowerMode::None || !Watch || RawStat(Absolute, Before);
  const int Fd = RealOpenAt(DirFd, Path, Flags, Mode);
  if (Fd >= 0 && Watch) Track(Fd, Writable ? kWritable : ((Flags & O_DIRECTORY) ? kDirectory : kReadOnly));
  if (Fd >= 0 && !Watch) Track(Fd, kUntracked);
  // A new file is a new inode, whatever number the system hands it: never flushed so far.
  struct stat Made;
  if (Fd >= 0 && !Existed && RawFdStat(Fd, Made)) (*FileIds)[Made.st_ino] = NextFileId++;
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
  static const auto RealCopy = Real<ssize_t (*)(int, off64_t*, int, off64_t*, size_t, unsigned int)>("copy_file_range");
  if (KindOf(ToFd) == kWritable && CountFdOperation("copy", ToFd)) return -1;
  return RealCopy(FromFd, FromOffset, ToFd, ToOffset, Count, Flags);
}

// What a flush puts on the disk, for a power failure later: a file's bytes, a folder's names.
void NoteFlush(int Fd) {
  if (Power == PowerMode::None || KindOf(Fd) == kUntracked) return;
  if (KindOf(Fd) == kDirectory) {
    char Name[PATH_MAX];
    FdName(Fd, Name);
    FlushFolderNames(Name);
  } else {
    FlushFileBytes(Fd);
  }
}

bool CountedFlush(FdKind Kind) { return Kind == kWritable || Kind == kDirectory; }

int fsync(int Fd) {
  static const auto RealFsync = Real<int (*)(int)>("fsync");
  if (CountedFlush(KindOf(Fd)) && CountFdOperation("fsync", Fd)) return -1;
  const int Result = RealFsync(Fd);
  if (Result == 0) NoteFlush(Fd);
  return Result;
}

int fdatasync(int Fd) {
  static const auto RealFdatasync = Real<int (*)(int)>("fdatasync");
  if (CountedFlush(KindOf(Fd)) && CountFdOperation("fdatasync", Fd)) return -1;
  const int Result = RealFdatasync(Fd);
  if (Result == 0) NoteFlush(Fd);
  return Result;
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
