#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <limits>

#include "dos/dos.h"

namespace {

int OpenExisting(const std::string& DosName, DosFile& File, int Flags) {
  std::string HostPath;
  if (const int Error = ResolveDosName(DosName, HostPath)) return Error;
  int Fd;
  do {
    Fd = open(HostPath.c_str(), Flags | O_CLOEXEC);
  } while (Fd < 0 && errno == EINTR);
  if (Fd < 0) return DosErrorFromErrno(errno);
  // A read-only open of a directory succeeds on the host; DOS denies it.
  struct stat Status;
  int Error = kDosOk;
  if (fstat(Fd, &Status) != 0) {
    Error = DosErrorFromErrno(errno);
  } else if (S_ISDIR(Status.st_mode)) {
    Error = kDosAccessDenied;
  }
  if (Error != kDosOk) {
    close(Fd);
    return Error;
  }
  File.Fd = Fd;
  File.Name = DosName;
  File.HostPath = std::move(HostPath);
  return kDosOk;
}

}  // namespace

int OpenShared(const std::string& DosName, DosFile& File) {
  return OpenExisting(DosName, File, O_RDWR);
}

int OpenReadOnly(const std::string& DosName, DosFile& File) {
  return OpenExisting(DosName, File, O_RDONLY);
}

int CreateFile(const std::string& DosName, DosFile& File) {
  std::string HostPath;
  if (const int Error = ResolveDosName(DosName, HostPath)) return Error;
  int Fd;
  do {
    Fd = open(HostPath.c_str(), O_CREAT | O_TRUNC | O_RDWR | O_CLOEXEC, 0666);
  } while (Fd < 0 && errno == EINTR);
  if (Fd < 0) return DosErrorFromErrno(errno, true);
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

int CloseFile(DosFile& File) {
  if (File.Fd < 0) return kDosFileNotOpen;
  const int Fd = File.Fd;
  File.Fd = -1;
  // Linux frees the descriptor even when close reports EINTR; a retry could close another file.
  if (close(Fd) != 0 && errno != EINTR) return DosErrorFromErrno(errno, true);
  return kDosOk;
}

int FlushDirectoryOf(const std::string& DosName) {
  std::string HostPath;
  if (const int Error = ResolveDosName(DosName, HostPath)) return Error;
  while (HostPath.size() > 1 && HostPath.back() == '/') HostPath.pop_back();
  const auto Slash = HostPath.rfind('/');
  const std::string Directory =
      Slash == std::string::npos ? std::string(".") : (Slash == 0 ? std::string("/") : HostPath.substr(0, Slash));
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
