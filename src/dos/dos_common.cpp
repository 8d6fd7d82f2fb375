// The part of the DOS layer that is the same on every host.
#include "dos/dos.h"

std::map<char, std::string> DriveMap;
std::string ProgramPathOverride;

int ReadExact(DosFile& File, void* Buffer, std::size_t Count) {
  std::size_t Got = 0;
  if (const int Error = ReadBlock(File, Buffer, Count, Got)) return Error;
  return Got == Count ? kDosOk : kDosDiskReadError;
}
