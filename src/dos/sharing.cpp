#include "dos/sharing.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#if defined(__linux__)
#include <sys/sysmacros.h>
#endif
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "dos/file_digest.h"

namespace {

bool AllDigits(const char* Text) {
  if (*Text == '\0') return false;
  for (; *Text != '\0'; ++Text)
    if (*Text < '0' || *Text > '9') return false;
  return true;
}

int DigestOf(const std::string& HostPath, std::uint64_t& Digest) {
  int Fd;
  do {
    Fd = open(HostPath.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  } while (Fd < 0 && errno == EINTR);
  if (Fd < 0) return DosErrorFromErrno(errno);
  std::vector<unsigned char> Buffer(64 * 1024);
  Digester Hash;
  int Error = kDosOk;
  for (;;) {
    const ssize_t Got = read(Fd, Buffer.data(), Buffer.size());
    if (Got < 0 && errno == EINTR) continue;
    if (Got < 0) {
      Error = DosErrorFromErrno(errno);
      break;
    }
    if (Got == 0) break;
    Hash.Add(Buffer.data(), static_cast<std::size_t>(Got));
  }
  close(Fd);
  Digest = Hash.Finish();
  return Error;
}

// "/proc/locks": the processes that hold a lock on the file (Device, Inode). An open file
// description lock names no process (-1); fcntl and flock locks name the one that took it.
std::vector<int> LockHolders(std::uint64_t Device, std::uint64_t Inode) {
  std::vector<int> Pids;
  FILE* Locks = std::fopen("/proc/locks", "re");
  if (Locks == nullptr) return Pids;
  char Line[512];
  char Wanted[96];
  std::snprintf(Wanted, sizeof Wanted, "%02x:%02x:%llu", major(static_cast<dev_t>(Device)),
                minor(static_cast<dev_t>(Device)), static_cast<unsigned long long>(Inode));
  while (std::fgets(Line, sizeof Line, Locks) != nullptr) {
    // "1: POSIX  ADVISORY  WRITE 4242 fe:00:1234 0 EOF"; a waiter's line has "->" after the number.
    char Number[16], Kind[16], Mode[16], Access[16], Where[96];
    int Pid = 0;
    if (std::sscanf(Line, "%15s %15s %15s %15s %d %95s", Number, Kind, Mode, Access, &Pid, Where) != 6) continue;
    if (std::strcmp(Where, Wanted) == 0 && Pid > 0 && Pid != getpid()) Pids.push_back(Pid);
  }
  std::fclose(Locks);
  return Pids;
}

// The inode number an entry of /proc/PID/fdinfo gives ("ino:"), read without touching the file
// itself, so that a file on a network share that no longer answers cannot hold up the scan.
// False when the kernel gives none (then the entry is looked at through the file).
bool FdInfoInode(int FdInfoDir, const char* Name, std::uint64_t& Inode) {
  const int Fd = openat(FdInfoDir, Name, O_RDONLY | O_CLOEXEC);
  if (Fd < 0) return false;
  char Text[1024];
  const ssize_t Got = read(Fd, Text, sizeof Text - 1);
  close(Fd);
  if (Got <= 0) return false;
  Text[Got] = '\0';
  const char* At = std::strstr(Text, "\nino:");
  if (At == nullptr) return false;
  Inode = std::strtoull(At + 5, nullptr, 10);
  return true;
}

// Whether process Pid has the file (Device, Inode) open. Another user's process may not be looked
// into (unless this one is root): it is passed over.
bool ProcessHasFile(const char* Pid, std::uint64_t Device, std::uint64_t Inode) {
  const std::string Base = std::string("/proc/") + Pid;
  DIR* Fds = opendir((Base + "/fd").c_str());
  if (Fds == nullptr) return false;
  const int FdInfo = open((Base + "/fdinfo").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  bool Found = false;
  while (const dirent* Entry = readdir(Fds)) {
    if (!AllDigits(Entry->d_name)) continue;
    std::uint64_t EntryInode = 0;
    if (FdInfo >= 0 && FdInfoInode(FdInfo, Entry->d_name, EntryInode) && EntryInode != Inode) continue;
    struct stat Status;
    if (fstatat(dirfd(Fds), Entry->d_name, &Status, 0) == 0 && static_cast<std::uint64_t>(Status.st_dev) == Device &&
        static_cast<std::uint64_t>(Status.st_ino) == Inode) {
      Found = true;
      break;
    }
  }
  if (FdInfo >= 0) close(FdInfo);
  closedir(Fds);
  return Found;
}

// The command name of a process ("" when it cannot be told); readable for any user's process.
std::string ProgramOfProcess(int Pid) {
  const std::string Path = "/proc/" + std::to_string(Pid) + "/comm";
  FILE* Comm = std::fopen(Path.c_str(), "re");
  if (Comm == nullptr) return {};
  char Name[64] = {};
  const bool Read = std::fgets(Name, sizeof Name, Comm) != nullptr;
  std::fclose(Comm);
  if (!Read) return {};
  std::string Text = Name;
  while (!Text.empty() && (Text.back() == '\n' || Text.back() == '\r')) Text.pop_back();
  return Text;
}

void AddHolder(FileUsers& Users, int Pid) {
  for (const FileHolder& Known : Users.Holders)
    if (Known.Pid == Pid) return;
  Users.Holders.push_back({Pid, ProgramOfProcess(Pid)});
}

// The processes that hold a lock on the file or have it open, found through /proc.
void AddHolders(std::uint64_t Device, std::uint64_t Inode, FileUsers& Users) {
  for (int Pid : LockHolders(Device, Inode)) AddHolder(Users, Pid);
  DIR* Proc = opendir("/proc");
  if (Proc == nullptr) return;
  const std::string Self = std::to_string(getpid());
  while (const dirent* Entry = readdir(Proc)) {
    if (!AllDigits(Entry->d_name) || Self == Entry->d_name) continue;
    if (ProcessHasFile(Entry->d_name, Device, Inode)) AddHolder(Users, std::atoi(Entry->d_name));
  }
  closedir(Proc);
}

// A write lease can be had only while no other descriptor of the file is open anywhere. It is
// given back at once; the signal that would tell of a lease break is held off meanwhile.
void TryLease(DosFile& File, FileUsers& Users) {
#if defined(F_SETLEASE)
  struct sigaction Ignore {
  }, Old{};
  Ignore.sa_handler = SIG_IGN;
  sigaction(SIGIO, &Ignore, &Old);
  if (fcntl(File.Fd, F_SETLEASE, F_WRLCK) == 0) {
    fcntl(File.Fd, F_SETLEASE, F_UNLCK);
    Users.LeaseTried = true;
  } else if (errno == EAGAIN) {
    Users.LeaseTried = true;
    Users.OpenElsewhere = true;
  }
  // EACCES, EPERM: neither the file's owner nor allowed leases; EINVAL: not where leases are kept.
  sigaction(SIGIO, &Old, nullptr);
#else
  (void)File;
  (void)Users;
#endif
}

struct flock WholeFile(short Type) {
  struct flock Region {};
  Region.l_type = Type;
  Region.l_whence = SEEK_SET;
  Region.l_start = 0;
  Region.l_len = 0;
  return Region;
}

// Locks of others: fcntl and open file description locks through F_OFD_GETLK (or by placing the
// write lock to keep), flock locks by trying one.
void FindLocks(DosFile& File, bool KeepWriteLock, FileUsers& Users) {
  if (KeepWriteLock) {
    Users.Locked |= PlaceWriteLock(File) == kDosLockViolation;
  } else {
    // F_GETLK would do on a host without open file description locks: it only asks.
#if defined(F_OFD_GETLK)
    const int Ask = F_OFD_GETLK;
#else
    const int Ask = F_GETLK;
#endif
    struct flock Region = WholeFile(F_WRLCK);
    if (fcntl(File.Fd, Ask, &Region) == 0 && Region.l_type != F_UNLCK) Users.Locked = true;
  }
  if (flock(File.Fd, LOCK_EX | LOCK_NB) == 0) {
    flock(File.Fd, LOCK_UN);
  } else if (errno == EWOULDBLOCK) {
    Users.Locked = true;
  }
}

}  // namespace

int TakeFileState(const DriveMap& Drives, const std::string& DosName, FileState& State, DigestReach Reach) {
  State = FileState{};
  std::string HostPath;
  const int Resolved = ResolveDosName(Drives, DosName, HostPath);
  if (Resolved == kDosPathNotFound || Resolved == kDosFileNotFound) return kDosOk;
  if (Resolved != kDosOk) return Resolved;
  struct stat Status;
  if (stat(HostPath.c_str(), &Status) != 0) {
    if (errno == ENOENT || errno == ENOTDIR) return kDosOk;
    return DosErrorFromErrno(errno);
  }
  State.Exists = true;
  State.Device = static_cast<std::uint64_t>(Status.st_dev);
  State.Inode = static_cast<std::uint64_t>(Status.st_ino);
  State.Size = static_cast<std::uint64_t>(Status.st_size);
  State.ModifiedSeconds = Status.st_mtim.tv_sec;
  State.ModifiedNanoseconds = Status.st_mtim.tv_nsec;
  State.ChangedSeconds = Status.st_ctim.tv_sec;
  State.ChangedNanoseconds = Status.st_ctim.tv_nsec;
  if (S_ISREG(Status.st_mode) && (Reach == DigestReach::EveryFile || State.Size <= kDigestLimit)) {
    State.HasDigest = true;
    return DigestOf(HostPath, State.Digest);
  }
  return kDosOk;
}

bool IsSameFile(DosFile& File, const FileState& State) {
  struct stat Status;
  return File.Fd >= 0 && fstat(File.Fd, &Status) == 0 && State.Exists &&
         static_cast<std::uint64_t>(Status.st_dev) == State.Device &&
         static_cast<std::uint64_t>(Status.st_ino) == State.Inode;
}

int TakeLockFile(const DriveMap& Drives, const std::string& DosName, LockFile& Lock, int& HolderPid) {
  HolderPid = 0;
  Lock = LockFile{};
  std::string HostPath;
  if (const int Error = ResolveDosName(Drives, DosName, HostPath)) return Error;
  // A run that ends removes the file while it holds the lock; one that opened the old file just
  // before then gets its lock on a file without a name, sees that, and tries again.
  for (int Attempt = 0; Attempt < 20; ++Attempt) {
    bool Writable = true;
    int Fd = open(HostPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0666);
    const int CreateErrno = errno;
    if (Fd < 0 && (CreateErrno == EACCES || CreateErrno == EPERM || CreateErrno == EROFS)) {
      // A directory or file this user may not write: the lock is taken all the same where the
      // file is there to be read.
      Fd = open(HostPath.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
      Writable = false;
      if (Fd < 0 && errno == ENOENT) return DosErrorFromErrno(CreateErrno, true);
    }
    if (Fd < 0) {
      if (errno == ENOENT || errno == ENOTDIR) return kDosPathNotFound;
      return DosErrorFromErrno(errno, true);
    }
    struct stat Held;
    if (fstat(Fd, &Held) != 0 || !S_ISREG(Held.st_mode)) {
      close(Fd);
      return kDosAccessDenied;
    }
    if (flock(Fd, LOCK_EX | LOCK_NB) != 0) {
      const int LockErrno = errno;
      if (LockErrno == EWOULDBLOCK) {
        for (int Pid : LockHolders(Held.st_dev, Held.st_ino)) HolderPid = Pid;
        if (HolderPid == 0) {
          // Where /proc does not tell, the holder's own word: the process id it wrote.
          char Text[32] = {};
          if (pread(Fd, Text, sizeof Text - 1, 0) > 0) HolderPid = std::atoi(Text);
          if (HolderPid <= 0 || (kill(HolderPid, 0) != 0 && errno != EPERM)) HolderPid = 0;
        }
        close(Fd);
        return kDosLockViolation;
      }
      close(Fd);
      // A file system that keeps no locks (ENOLCK, EOPNOTSUPP, EINVAL): no run can be kept out.
      return kDosOk;
    }
    struct stat Named;
    if (lstat(HostPath.c_str(), &Named) != 0 || Named.st_dev != Held.st_dev || Named.st_ino != Held.st_ino) {
      close(Fd);
      continue;
    }
    if (Writable) {
      // The process id is a courtesy to the run kept out (where /proc cannot name the holder): the
      // kernel lock is what counts. A disk too full for the id takes the lock all the same.
      const std::string Text = std::to_string(getpid()) + "\r\n";
      if (ftruncate(Fd, 0) == 0) (void)!pwrite(Fd, Text.data(), Text.size(), 0);
    }
    Lock.Fd = Fd;
    Lock.HostPath = HostPath;
    return kDosOk;
  }
  return kDosLockViolation;
}

void ReleaseLockFile(LockFile& Lock) {
  if (Lock.Fd < 0) return;
  struct stat Held, Named;
  if (fstat(Lock.Fd, &Held) == 0 && lstat(Lock.HostPath.c_str(), &Named) == 0 && Held.st_dev == Named.st_dev &&
      Held.st_ino == Named.st_ino)
    (void)unlink(Lock.HostPath.c_str());
  (void)close(Lock.Fd);
  Lock.Fd = -1;
}

int PlaceWriteLock(DosFile& File) {
  if (File.Fd < 0) return kDosFileNotOpen;
#if defined(F_OFD_SETLK)
  struct flock Region = WholeFile(F_WRLCK);
  if (fcntl(File.Fd, F_OFD_SETLK, &Region) == 0) return kDosOk;
  if (errno == EAGAIN || errno == EACCES) return kDosLockViolation;
#endif
  // A file system without such locks: nothing to keep, nobody to keep out. (A host without open
  // file description locks places none: an fcntl lock belongs to the process and would go with
  // the first of its descriptors of the file that the process closes.)
  return kDosOk;
}

void FindFileUsers(DosFile& File, bool KeepWriteLock, FileUsers& Users) {
  Users = FileUsers{};
  struct stat Status;
  if (File.Fd < 0 || fstat(File.Fd, &Status) != 0) return;
  const auto Device = static_cast<std::uint64_t>(Status.st_dev);
  const auto Inode = static_cast<std::uint64_t>(Status.st_ino);

  // A lease had means nobody else has the file open, and so nobody can hold a lock on it either:
  // there is nothing for /proc to show.
  TryLease(File, Users);
  if (Users.LeaseTried && !Users.OpenElsewhere) {
    if (KeepWriteLock) Users.Locked = PlaceWriteLock(File) == kDosLockViolation;
    if (!Users.Locked) return;
  }
  FindLocks(File, KeepWriteLock, Users);
  AddHolders(Device, Inode, Users);
}

void FindUsersOfName(const DriveMap& Drives, const std::string& DosName, int Error, FileUsers& Users) {
  Users = FileUsers{};
  (Error == kDosLockViolation ? Users.Locked : Users.OpenElsewhere) = true;
  std::string HostPath;
  struct stat Status;
  if (ResolveDosName(Drives, DosName, HostPath) != kDosOk || stat(HostPath.c_str(), &Status) != 0) return;
  AddHolders(static_cast<std::uint64_t>(Status.st_dev), static_cast<std::uint64_t>(Status.st_ino), Users);
}
