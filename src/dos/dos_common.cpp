// The part of the DOS layer that is the same on every host.
#include "dos/dos.h"


int ReadExact(DosFile& File, void* Buffer, std::size_t Count) {
  std::size_t Got = 0;
  if (const int Error = ReadBlock(File, Buffer, Count, Got)) return Error;
  return Got == Count ? kDosOk : kDosDiskReadError;
}

std::string DosErrorMeaning(int DosError) {
  switch (DosError) {
    case kDosFileNotFound:
      return "file not found";
    case kDosPathNotFound:
      return "path not found";
    case kDosTooManyOpenFiles:
      return "too many open files";
    case kDosAccessDenied:
      return "access denied";
    case kDosInvalidHandle:
      return "invalid file handle";
    case kDosInvalidDrive:
      return "invalid drive";
    case 17:
      return "not the same device";
    case kDosSharingViolation:
      return "sharing violation";
    case kDosLockViolation:
      return "lock violation";
    case kDosDiskReadError:
      return "disk read error";
    case kDosDiskWriteError:
      return "disk write error";
    case kDosFileNotOpen:
      return "file not open";
    default:
      return "error " + std::to_string(DosError);
  }
}
