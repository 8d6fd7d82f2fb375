#include <cerrno>

#include "dos/dos.h"

int DosErrorFromErrno(int Errno, bool Writing) {
  switch (Errno) {
    case 0: return kDosOk;
    case ENOENT: return kDosFileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG: return kDosPathNotFound;
    case ELOOP: return kDosLinkInTheWay;
    case EMFILE:
    case ENFILE: return kDosTooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case ETXTBSY:
    case EBUSY:
    case EEXIST:
    case ENOTEMPTY: return kDosAccessDenied;
    case EBADF: return kDosInvalidHandle;
    case ENODEV:
    case ENXIO: return kDosInvalidDrive;
    case EXDEV: return 17;  // "not same device": DOS cannot move a file across drives either
    case ENOSPC:
    case EFBIG:
    case EDQUOT: return kDosDiskWriteError;
    default:
      // EIO and whatever else the host reports: a failure of the transfer in progress.
      return Writing ? kDosDiskWriteError : kDosDiskReadError;
  }
}
