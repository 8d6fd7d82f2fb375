#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <limits>

#include "dos/dos.h"
#include "dos/dos_common.h"

namespace {

// A data or text file is a regular file. A directory, a FIFO or a device where one is expected is
// denied as DOS denies a directory: a read-only open of a directory succeeds on the host, the open
// of a FIFO waits for a writer, and a device would be read or written for ever. Such a name is
// not opened at all; one that becomes such a thing between the look and the open is opened without
// waiting (O_NONBLOCK, no controlling terminal) and turned away by what the descriptor is.
bool NotARegularFile(const std::string& HostPath) {
  struct stat Status;
  return stat(HostPath.c_str(), &Status) == 0 && !S_ISREG(Status.st_mode);
}

int OpenChecked(const std::string& HostPath, int Flags, mode_t Mode, int& Fd, bool Writing) {
  do {
    Fd = open(HostPath.c_str(), Flags | O_CLOEXEC | O_NONBLOCK | O_NOCTTY, Mode);
  } while (Fd < 0 && errno == EINTR);
  if (Fd < 0) return DosErrorFromErrno(errno, Writing);
  struct stat Status;
  int Error = kDosOk;
  // NOLINTNEXTLINE(bugprone-branch-clone): two calls that fail alike, by errno, either side of the type check
  if (fstat(Fd, &Status) != 0) {
    Error = DosErrorFromErrno(errno);
  } else if (!S_ISREG(Status.st_mode)) {
    Error = kDosAccessDenied;
  } else if (fcntl(Fd, F_SETFL, fcntl(Fd, F_GETFL) & ~O_NONBLOCK) != 0) {
    Error = DosErrorFromErrno(errno);
  }
  if (Error != kDosOk) {
    close(Fd);
    Fd = -1;
  }
  return Error;
}

int OpenExisting(const DriveMap& Drives, const std::string& DosName, DosFile& File, int Flags) {
  std::string HostPath;
  if (const int Error = ResolveDosName(Drives, DosName, HostPath)) return Error;
  if (NotARegularFile(HostPath)) return kDosAccessDenied;
  int Fd = -1;
  if (const int Error = OpenChecked(HostPath, Flags, 0, Fd, false)) return Error;
  File.Fd = Fd;
  File.Name = DosName;
  File.HostPath = std::move(HostPath);
  return kDosOk;
}

}  // namespace

int OpenShared(const DriveMap& Drives, const std::string& DosName, DosFile& File) {
  return OpenExisting(Drives, DosName, File, O_RDWR);
}

int OpenReadOnly(const DriveMap& Drives, const std::string& DosName, DosFile& File) {
  return OpenExisting(Drives, DosName, File, O_RDONLY);
}

// A new file is made only where nothing stands: never through a link another user planted under
// the name (O_EXCL refuses any link, dangling or not), never over a file, FIFO or device there.
int CreateFile(const DriveMap& Drives, const std::string& DosName, DosFile& File) {
  std::string HostPath;
  if (const int Error = ResolveDosName(Drives, DosName, HostPath)) return Error;
  int Fd = -1;
  if (const int Error = OpenChecked(HostPath, O_CREAT | O_EXCL | O_NOFOLLOW | O_RDWR, 0666, Fd, true)) return Error;
  File.Fd = Fd;
  File.Name = DosName;
  File.HostPath = std::move(HostPath);
  return kDosOk;
}

int ReadBlock(DosFile& File, void* Buffer, std::size_t Count, std::size_t& Got) {
  Got = 0;
  if (File.Fd < 0) return kDosFileNotOpen;
  auto* Bytes = static_cast<unsigned char*>(Buffer);
  while (Got < Count) {
    const ssize_t Done = read(File.Fd, Bytes + Got, Count - Got);
    if (Done < 0) {
      if (errno == EINTR) continue;
      return DosErrorFromErrno(errno);
    }
    if (Done == 0) break;
    Got += static_cast<std::size_t>(Done);
  }
  return kDosOk;
}

int WriteBlock(DosFile& File, const void* Buffer, std::size_t Count) {
  if (File.Fd < 0) return kDosFileNotOpen;
  const auto* Bytes = static_cast<const unsigned char*>(Buffer);
  std::size_t Done = 0;
  while (Done < Count) {
    const ssize_t Written = write(File.Fd, Bytes + Done, Count - Done);
    if (Written < 0) {
      if (errno == EINTR) continue;
      return DosErrorFromErrno(errno, true);
    }
    if (Written == 0) return kDosDiskWriteError;
    Done += static_cast<std::size_t>(Written);
  }
  return kDosOk;
}

int SeekFile(DosFile& File, std::uint64_t Position) {
  if (File.Fd < 0) return kDosFileNotOpen;
  if (Position > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max())) return kDosDiskReadError;
  if (lseek(File.Fd, static_cast<off_t>(Position), SEEK_SET) < 0) return DosErrorFromErrno(errno);
  return kDosOk;
}

int FilePosition(DosFile& File, std::uint64_t& Position) {
  if (File.Fd < 0) return kDosFileNotOpen;
  const off_t Where = lseek(File.Fd, 0, SEEK_CUR);
  if (Where < 0) return DosErrorFromErrno(errno);
  Position = static_cast<std::uint64_t>(Where);
  return kDosOk;
}

int FileSize(DosFile& File, std::uint64_t& Size) {
  if (File.Fd < 0) return kDosFileNotOpen;
  struct stat Status;
  if (fstat(File.Fd, &Status) != 0) return DosErrorFromErrno(errno);
  Size = static_cast<std::uint64_t>(Status.st_size);
  return kDosOk;
}

int TruncateFile(DosFile& File, std::uint64_t Size) {
  if (File.Fd < 0) return kDosFileNotOpen;
  if (Size > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max())) return kDosDiskWriteError;
  int Result;
  do {
    Result = ftruncate(File.Fd, static_cast<off_t>(Size));
  } while (Result != 0 && errno == EINTR);
  if (Result != 0) return DosErrorFromErrno(errno, true);
  return kDosOk;
}

int FlushFile(DosFile& File) {
  if (File.Fd < 0) return kDosFileNotOpen;
  int Result;
  do {
    Result = fsync(File.Fd);
  } while (Result != 0 && errno == EINTR);
  // EINVAL: a file that cannot be synced (a pipe, a device) has nothing on a disk to flush.
  if (Result != 0 && errno != EINVAL) return DosErrorFromErrno(errno, true);
  return kDosOk;
}

void StartWriteBack(DosFile& File, std::uint64_t Offset, std::uint64_t Length) {
#if defined(__linux__)
  if (File.Fd < 0 || Length == 0) return;
  (void)sync_file_range(File.Fd, static_cast<off_t>(Offset), static_cast<off_t>(Length), SYNC_FILE_RANGE_WRITE);
#else
  (void)File;
  (void)Offset;
  (void)Length;
#endif
}

int CopyInHost(DosFile& From, DosFile& To, std::uint64_t Count, std::uint64_t& Copied) {
  Copied = 0;
  if (From.Fd < 0 || To.Fd < 0) return kDosFileNotOpen;
#if defined(__linux__)
  const std::size_t Most =
      static_cast<std::size_t>(std::min<std::uint64_t>(Count, std::numeric_limits<ssize_t>::max()));
  ssize_t Done;
  do {
    Done = copy_file_range(From.Fd, nullptr, To.Fd, nullptr, Most, 0);
  } while (Done < 0 && errno == EINTR);
  if (Done < 0) {
    // The kernel or the file systems cannot copy between these files: the read and write loop
    // can. Any other error is the copy's own (a full disk, a failing one).
    if (errno == ENOSYS || errno == EXDEV || errno == EINVAL || errno == EOPNOTSUPP || errno == EBADF ||
        errno == ETXTBSY)
      return kDosInvalidFunction;
    return DosErrorFromErrno(errno, true);
  }
  // Nothing copied: the end of From, or a file the host copies nothing of although it holds bytes
  // (a file of /proc gives its size as 0): reading tells them apart.
  if (Done == 0) return kDosInvalidFunction;
  Copied = static_cast<std::uint64_t>(Done);
  return kDosOk;
#else
  (void)Count;
  return kDosInvalidFunction;
#endif
}

int CloseFile(DosFile& File) {
  if (File.Fd < 0) return kDosFileNotOpen;
  const int Fd = File.Fd;
  File.Fd = -1;
  // Linux frees the descriptor even when close reports EINTR; a retry could close another file.
  if (close(Fd) != 0 && errno != EINTR) return DosErrorFromErrno(errno, true);
  return kDosOk;
}

int FlushDirectoryOf(const DriveMap& Drives, const std::string& DosName) {
  std::string HostPath;
  if (const int Error = ResolveDosName(Drives, DosName, HostPath)) return Error;
  while (HostPath.size() > 1 && HostPath.back() == '/') HostPath.pop_back();
  const std::string Directory = HostDirectoryPart(HostPath);
  int Fd;
  do {
    Fd = open(Directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  } while (Fd < 0 && errno == EINTR);
  if (Fd < 0) return errno == ENOENT ? kDosPathNotFound : DosErrorFromErrno(errno);
  int Result;
  do {
    Result = fsync(Fd);
  } while (Result != 0 && errno == EINTR);
  const int SyncErrno = errno;
  close(Fd);
  if (Result != 0 && SyncErrno != EINVAL) return DosErrorFromErrno(SyncErrno, true);
  return kDosOk;
}
