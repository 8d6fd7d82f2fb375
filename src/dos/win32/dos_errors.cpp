#include "dos/dos.h"
#include "dos/win32/win32_host.h"

namespace {

constexpr DWORD kErrorDiskQuotaExceeded = 1295;  // ERROR_DISK_QUOTA_EXCEEDED, not in every SDK

}  // namespace

int DosErrorFromWindowsError(DWORD Code, bool Writing) {
  switch (Code) {
    case ERROR_SUCCESS: return kDosOk;
    case ERROR_FILE_NOT_FOUND: return kDosFileNotFound;
    case ERROR_PATH_NOT_FOUND:
    case ERROR_BAD_PATHNAME:
    case ERROR_INVALID_NAME:
    case ERROR_FILENAME_EXCED_RANGE:
    case ERROR_DIRECTORY:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME: return kDosPathNotFound;
    case ERROR_CANT_RESOLVE_FILENAME: return kDosLinkInTheWay;
    case ERROR_TOO_MANY_OPEN_FILES: return kDosTooManyOpenFiles;
    case ERROR_ACCESS_DENIED:
    case ERROR_WRITE_PROTECT:
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
    case ERROR_DIR_NOT_EMPTY:
    case ERROR_CURRENT_DIRECTORY:
    case ERROR_PRIVILEGE_NOT_HELD:
    case ERROR_DELETE_PENDING:
    // ReplaceFileW could not put the new file in place, or take the old one away: the old one
    // stands as it was.
    case ERROR_UNABLE_TO_REMOVE_REPLACED:
    case ERROR_UNABLE_TO_MOVE_REPLACEMENT:
    case ERROR_UNABLE_TO_MOVE_REPLACEMENT_2: return kDosAccessDenied;
    case ERROR_INVALID_HANDLE: return kDosInvalidHandle;
    case ERROR_INVALID_DRIVE:
    case ERROR_NOT_READY:
    case ERROR_DEV_NOT_EXIST: return kDosInvalidDrive;
    case ERROR_NOT_SAME_DEVICE: return kDosNotSameDevice;
    // Another program holds the file in a way that keeps this open or transfer out: what DOS's
    // SHARE reported with the same two numbers.
    case ERROR_SHARING_VIOLATION: return kDosSharingViolation;
    case ERROR_LOCK_VIOLATION: return kDosLockViolation;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
    case ERROR_FILE_TOO_LARGE:
    case kErrorDiskQuotaExceeded: return kDosDiskWriteError;
    default:
      // ERROR_CRC, ERROR_READ_FAULT, ERROR_WRITE_FAULT, ERROR_IO_DEVICE and the rest: a failure of
      // the transfer in progress.
      return Writing ? kDosDiskWriteError : kDosDiskReadError;
  }
}
