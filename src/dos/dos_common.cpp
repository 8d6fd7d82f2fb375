// The part of the DOS layer that is the same on every host.
#include "dos/dos_common.h"

#include "dos/sharing.h"

// Gathers small name, file and error-text helpers that lean on host calls such as ReadBlock,
// CloseFile and CreateNewFile for the real work. DosFile's moves and destructor pass one
// descriptor from owner to owner, closing through CloseQuietly where no error can be returned.
// BeginReplacement checks the target before it makes anything, then leaves an open temporary file
// and both paths in the FileReplacement for FinishReplacement to use. No state is kept between
// calls.
bool SameNameIgnoringCase(std::string_view A, std::string_view B) {
  if (A.size() != B.size()) return false;
  for (std::size_t I = 0; I < A.size(); ++I) {
    if (AsciiUpper(A[I]) != AsciiUpper(B[I])) return false;
  }
  return true;
}

bool HasDriveLetter(std::string_view Name) {
  return Name.size() >= 2 && Name[1] == ':' &&
         ((Name[0] >= 'A' && Name[0] <= 'Z') || (Name[0] >= 'a' && Name[0] <= 'z'));
}

// Null means either no drive letter or a drive without a directory; HasDriveLetter tells the two
// apart. The pointer leads into Drives, so it lasts only as long as that map entry.
const std::string* MappedDrive(const DriveMap& Drives, std::string_view Name) {
  if (!HasDriveLetter(Name)) return nullptr;
  const auto Mapped = Drives.find(AsciiUpper(Name[0]));
  if (Mapped == Drives.end() || Mapped->second.empty()) return nullptr;
  return &Mapped->second;
}

std::string WithSlashes(std::string Name) {
  for (char& C : Name) {
    if (C == '\\') C = '/';
  }
  return Name;
}

// Splits at slashes only, so a name with backslashes must go through WithSlashes first; a path
// ending in a slash gives an empty name.
std::string HostNamePart(const std::string& HostPath) {
  const auto Slash = HostPath.find_last_of('/');
  return Slash == std::string::npos ? HostPath : HostPath.substr(Slash + 1);
}

DosFile::DosFile(DosFile&& Other) noexcept
    : Fd(Other.Fd), Name(std::move(Other.Name)), HostPath(std::move(Other.HostPath)) {
  // Without this both objects would close the same descriptor.
  Other.Fd = -1;
}

DosFile& DosFile::operator=(DosFile&& Other) noexcept {
  if (this != &Other) {
    // The file held so far must be closed before Fd is overwritten, or its descriptor would leak.
    CloseQuietly(*this);
    Fd = Other.Fd;
    Name = std::move(Other.Name);
    HostPath = std::move(Other.HostPath);
    Other.Fd = -1;
  }
  return *this;
}

DosFile::~DosFile() { CloseQuietly(*this); }

int BeginReplacement(const DriveMap& Drives, const std::string& DosName, const std::string& TemporaryName,
                     FileReplacement& Replacement, const std::string& OwnBackup) {
  Replacement = FileReplacement{};
  FileFacts Facts;
  if (const int Error = LookAtFile(Drives, DosName, Facts)) return Error;
  // Exactly two links, one of them the backup: with a third name, the rename would leave that name
  // on the old content.
  const bool OnlyItsBackup = Facts.Links == 2 && !OwnBackup.empty() && NamesOneFile(Drives, DosName, OwnBackup);
  if (Facts.Exists && (!Facts.Regular || (Facts.Links > 1 && !OnlyItsBackup))) return kDosAccessDenied;
  // Placed beside the link's target, not the link, so that the later rename stays within one
  // directory.
  if (const int Error = CreateNewFile(Drives, HostPathBeside(Facts.TargetPath, TemporaryName), Replacement.Temporary))
    return Error;
  Replacement.TargetPath = Facts.TargetPath;
  Replacement.TemporaryPath = Replacement.Temporary.HostPath;
  Replacement.HadTarget = Facts.Exists;
  if (Facts.Exists) {
    // Done while the file is still empty; a failure removes it, so the caller has nothing to clean
    // up.
    if (const int Error = TakeOwnerAndMode(Drives, Replacement.Temporary, Facts.TargetPath, true)) {
      CloseQuietly(Replacement.Temporary);
      RemoveQuietly(Replacement.TemporaryPath);
      return Error;
    }
  }
  return kDosOk;
}

void CloseQuietly(DosFile& File) {
  // The close's own error is of no use here (see the header); CloseFile still frees the descriptor.
  if (File.Fd >= 0) (void)CloseFile(File);
}

int ReadExact(DosFile& File, void* Buffer, std::size_t Count) {
  std::size_t Got = 0;
  if (const int Error = ReadBlock(File, Buffer, Count, Got)) return Error;
  // ReadBlock reports success at the end of the file, so only the count reveals a short read.
  return Got == Count ? kDosOk : kDosDiskReadError;
}

std::string ControlBytesEscaped(std::string_view Text) { return BytesEscaped(Text, EscapedBytes::Control); }

std::string BytesEscaped(std::string_view Text, EscapedBytes Range) {
  std::string Shown;
  Shown.reserve(Text.size());
  for (const char C : Text) {
    // Where char is signed, 0xE9 would be negative, pass as a control byte and index Digits out of
    // range.
    const auto Byte = static_cast<unsigned char>(C);
    const bool Escaped = Byte < 0x20 || Byte == 0x7F || (Range != EscapedBytes::Control && Byte > 0x7F) ||
                         (Range == EscapedBytes::BeyondPrintableAscii && Byte == 0x20);
    if (!Escaped) {
      Shown += C;
      continue;
    }
    const char Digits[] = "0123456789ABCDEF";
    Shown += "\\x";
    // High half first: 0x1B gives digits 1 and 11, shown as "\x1B".
    Shown += Digits[Byte >> 4];
    Shown += Digits[Byte & 15];
  }
  return Shown;
}

std::string DosErrorMeaning(int DosError) {
  switch (DosError) {
    case kDosFileNotFound: return "file not found";
    case kDosPathNotFound: return "path not found";
    case kDosTooManyOpenFiles: return "too many open files";
    case kDosAccessDenied: return "access denied";
    case kDosInvalidHandle: return "invalid file handle";
    case kDosInvalidDrive: return "invalid drive";
    case 17: return "not the same device";
    case kDosSharingViolation: return "sharing violation";
    case kDosLockViolation: return "lock violation";
    case kDosDiskReadError: return "disk read error";
    case kDosDiskWriteError: return "disk write error";
    case kDosFileNotOpen: return "file not open";
    case kDosLinkInTheWay: return "a symbolic link in the way";
    // Numbers without a case keep their value: kDosInvalidFunction reads "error 1".
    default: return "error " + std::to_string(DosError);
  }
}
