// Files on a Windows host. Every open shares reading, writing and deleting with every other
// program (DOS's deny-none mode): WildCat's nodes keep their files open while the program works.
#include <algorithm>
#include <limits>

#include "dos/dos.h"
#include "dos/win32/file_size_limit.h"
#include "dos/win32/win32_host.h"

namespace {

// The process's file size limit, as the host would keep it for the process.
std::uint64_t& FileSizeLimitOfProcess() {
  static std::uint64_t Limit = kNoFileSizeLimitSet;
  return Limit;
}

}  // namespace

std::uint64_t ProcessFileSizeLimit() { return FileSizeLimitOfProcess(); }

std::uint64_t SetProcessFileSizeLimit(std::uint64_t Limit) {
  const std::uint64_t Before = FileSizeLimitOfProcess();
  FileSizeLimitOfProcess() = Limit;
  return Before;
}

namespace {

// The most one ReadFile or WriteFile call is asked to move.
constexpr std::size_t kLargestTransfer = 1u << 30;

int Open(const DriveMap& Drives, const std::string& DosName, DosFile& File, DWORD Access, DWORD Disposition,
         bool Writing) {
  std::string HostPath;
  if (const int Error = ResolveDosName(Drives, DosName, HostPath)) return Error;
  // A new file is made only where nothing stands: CREATE_NEW fails on any entry of the name, and
  // a reparse point (a symbolic link or a junction, dangling or not) is taken as itself, never
  // followed to make a file where it leads.
  const DWORD Flags = FILE_ATTRIBUTE_NORMAL | (Disposition == CREATE_NEW ? FILE_FLAG_OPEN_REPARSE_POINT : 0);
  // A directory cannot be opened this way (no FILE_FLAG_BACKUP_SEMANTICS): access denied, as in DOS.
  const HANDLE Handle = CreateFileW(ApiPath(HostPath).c_str(), Access, kShareAll, nullptr, Disposition, Flags, nullptr);
  if (Handle == INVALID_HANDLE_VALUE) return DosErrorFromWindowsError(GetLastError(), Writing);
  // A data or text file is a file on a disk: a device or a pipe under the name ("//./COM1") is
  // denied as a directory is, never read or written for ever.
  if (GetFileType(Handle) != FILE_TYPE_DISK) {
    CloseHandle(Handle);
    return kDosAccessDenied;
  }
  File.Fd = DescriptorOfHandle(Handle);
  File.Name = DosName;
  File.HostPath = std::move(HostPath);
  return kDosOk;
}

HANDLE HandleOf(const DosFile& File) { return HandleOfDescriptor(File.Fd); }

}  // namespace

int OpenShared(const DriveMap& Drives, const std::string& DosName, DosFile& File) {
  return Open(Drives, DosName, File, GENERIC_READ | GENERIC_WRITE, OPEN_EXISTING, false);
}

int OpenReadOnly(const DriveMap& Drives, const std::string& DosName, DosFile& File) {
  return Open(Drives, DosName, File, GENERIC_READ, OPEN_EXISTING, false);
}

int CreateFile(const DriveMap& Drives, const std::string& DosName, DosFile& File) {
  return Open(Drives, DosName, File, GENERIC_READ | GENERIC_WRITE, CREATE_NEW, true);
}

int ReadBlock(DosFile& File, void* Buffer, std::size_t Count, std::size_t& Got) {
  Got = 0;
  if (File.Fd < 0) return kDosFileNotOpen;
  auto* Bytes = static_cast<unsigned char*>(Buffer);
  while (Got < Count) {
    DWORD Done = 0;
    const DWORD Asked = static_cast<DWORD>(std::min(Count - Got, kLargestTransfer));
    if (!ReadFile(HandleOf(File), Bytes + Got, Asked, &Done, nullptr)) {
      const DWORD Code = GetLastError();
      if (Code == ERROR_HANDLE_EOF || Code == ERROR_BROKEN_PIPE) break;
      return DosErrorFromWindowsError(Code);
    }
    if (Done == 0) break;
    Got += Done;
  }
  return kDosOk;
}

int WriteBlock(DosFile& File, const void* Buffer, std::size_t Count) {
  if (File.Fd < 0) return kDosFileNotOpen;
  const auto* Bytes = static_cast<const unsigned char*>(Buffer);
  bool PastLimit = false;
  if (const std::uint64_t Limit = ProcessFileSizeLimit(); Limit != kNoFileSizeLimitSet) {
    std::uint64_t Position = 0;
    if (const int Error = FilePosition(File, Position)) return Error;
    const std::uint64_t Room = Position < Limit ? Limit - Position : 0;
    if (Count > Room) {
      Count = static_cast<std::size_t>(Room);
      PastLimit = true;
    }
  }
  std::size_t Done = 0;
  while (Done < Count) {
    DWORD Written = 0;
    const DWORD Asked = static_cast<DWORD>(std::min(Count - Done, kLargestTransfer));
    if (!WriteFile(HandleOf(File), Bytes + Done, Asked, &Written, nullptr)) {
      return DosErrorFromWindowsError(GetLastError(), true);
    }
    if (Written == 0) return kDosDiskWriteError;
    Done += Written;
  }
  return PastLimit ? kDosDiskWriteError : kDosOk;
}

int SeekFile(DosFile& File, std::uint64_t Position) {
  if (File.Fd < 0) return kDosFileNotOpen;
  if (Position > static_cast<std::uint64_t>(std::numeric_limits<LONGLONG>::max())) return kDosDiskReadError;
  LARGE_INTEGER To;
  To.QuadPart = static_cast<LONGLONG>(Position);
  if (!SetFilePointerEx(HandleOf(File), To, nullptr, FILE_BEGIN)) return DosErrorFromWindowsError(GetLastError());
  return kDosOk;
}

int FilePosition(DosFile& File, std::uint64_t& Position) {
  if (File.Fd < 0) return kDosFileNotOpen;
  LARGE_INTEGER Nowhere, Where;
  Nowhere.QuadPart = 0;
  if (!SetFilePointerEx(HandleOf(File), Nowhere, &Where, FILE_CURRENT)) {
    return DosErrorFromWindowsError(GetLastError());
  }
  Position = static_cast<std::uint64_t>(Where.QuadPart);
  return kDosOk;
}

int FileSize(DosFile& File, std::uint64_t& Size) {
  if (File.Fd < 0) return kDosFileNotOpen;
  LARGE_INTEGER Bytes;
  if (!GetFileSizeEx(HandleOf(File), &Bytes)) return DosErrorFromWindowsError(GetLastError());
  Size = static_cast<std::uint64_t>(Bytes.QuadPart);
  return kDosOk;
}

int TruncateFile(DosFile& File, std::uint64_t Size) {
  if (File.Fd < 0) return kDosFileNotOpen;
  if (Size > static_cast<std::uint64_t>(std::numeric_limits<LONGLONG>::max())) return kDosDiskWriteError;
  // Sets the end without moving the file position, as ftruncate does.
  FILE_END_OF_FILE_INFO End;
  End.EndOfFile.QuadPart = static_cast<LONGLONG>(Size);
  if (!SetFileInformationByHandle(HandleOf(File), FileEndOfFileInfo, &End, sizeof End)) {
    return DosErrorFromWindowsError(GetLastError(), true);
  }
  return kDosOk;
}

int FlushFile(DosFile& File) {
  if (File.Fd < 0) return kDosFileNotOpen;
  if (!FlushFileBuffers(HandleOf(File))) {
    const DWORD Code = GetLastError();
    // A console or a pipe has nothing on a disk to flush.
    if (Code != ERROR_INVALID_HANDLE && Code != ERROR_INVALID_FUNCTION) return DosErrorFromWindowsError(Code, true);
  }
  return kDosOk;
}

void StartWriteBack(DosFile& File, std::uint64_t Offset, std::uint64_t Length) {
  // Windows has no call that starts writing a range without waiting; FlushFile does it all.
  (void)File;
  (void)Offset;
  (void)Length;
}

int CopyInHost(DosFile& From, DosFile& To, std::uint64_t Count, std::uint64_t& Copied) {
  // Windows has no call that copies between two open files inside the system (block cloning is
  // for ReFS volumes only): the read and write loop copies.
  (void)From;
  (void)To;
  (void)Count;
  Copied = 0;
  return kDosInvalidFunction;
}

int CloseFile(DosFile& File) {
  if (File.Fd < 0) return kDosFileNotOpen;
  const HANDLE Handle = HandleOf(File);
  File.Fd = -1;
  if (!CloseHandle(Handle)) return DosErrorFromWindowsError(GetLastError(), true);
  return kDosOk;
}

int FlushDirectoryOf(const DriveMap& Drives, const std::string& DosName) {
  // A program cannot flush a directory on Windows (FlushFileBuffers takes a file, or a whole
  // volume with administrator rights). Renames are written through (RenameFile), and the file
  // system's own journal keeps the directory's entries whole. What is left to check is that the
  // directory is there, as on every host.
  std::string HostPath;
  return ResolveDosName(Drives, DosName, HostPath);
}
