#include "backups/copying.h"

#include <unistd.h>

#include <cstdlib>
#include <vector>

#include "dos/dos.h"
#include "screen/screen.h"

namespace {

std::string DirectoryPartOf(const std::string& Name) {
  const std::size_t Last = Name.find_last_of("\\/:");
  return Last == std::string::npos ? std::string() : Name.substr(0, Last + 1);
}

// A copy moves blocks this large: a user file of hundreds of megabytes in a few hundred reads.
constexpr std::size_t kCopyBufferSize = 256 * 1024;

}  // namespace

void CopyFile(DosFile& From, DosFile& To) {
  std::vector<unsigned char> Buffer(kCopyBufferSize);
  std::uint64_t Copied = 0;
  for (;;) {
    std::size_t Got = 0;
    FatalIfFailed(ReadBlock(From, Buffer.data(), Buffer.size(), Got));
    if (Got == 0) break;
    FatalIfFailed(WriteBlock(To, Buffer.data(), Got));
    // The disk writes the copy while the next blocks are read, not all of it at the flush below.
    StartWriteBack(To, Copied, Got);
    Copied += Got;
    // The line that announced this copy reaches the terminal while a large file is copied.
    CatchUpScreen();
  }
  FatalIfFailed(FlushFile(To));
  FatalIfFailed(CloseFile(To));
  FatalIfFailed(CloseFile(From));
}

void MoveFile(const DriveMap& Drives, const std::string& Source, const std::string& Target) {
  DosFile Probe;
  if (OpenShared(Drives, Target, Probe) == kDosOk) {
    FatalIfFailed(CloseFile(Probe));
    FatalIfFailed(DeleteFile(Drives, Target));
  }
  if (OpenShared(Drives, Source, Probe) == kDosOk) {
    FatalIfFailed(CloseFile(Probe));
    FatalIfFailed(RenameFile(Drives, Source, Target));
  }
}

std::string ReplacementProblem(const DriveMap& Drives, const std::string& Name) {
  FileFacts Facts;
  if (LookAtFile(Drives, Name, Facts) != kDosOk || !Facts.Exists || !Facts.Regular) return "Error opening: " + Name;
  if (Facts.Links > 1) return "Error: " + Name + " has " + std::to_string(Facts.Links) + " names (hard links)";
  if (!Facts.OwnerKeepable) return "Error: the owner of " + Name + " cannot be kept";
  if (!CanCreateFilesBeside(Facts.TargetPath)) {
    std::string HostPath;
    const bool Linked = ResolveDosName(Drives, Name, HostPath) == kDosOk && HostPath != Facts.TargetPath;
    const std::string Directory = Linked ? Facts.TargetPath.substr(0, Facts.TargetPath.rfind('/') + 1)
                                         : DirectoryPartOf(Name);
    return "Error: cannot create files in " + (Directory.empty() ? CurrentDirectory() : Directory);
  }
  return {};
}

std::string CurrentDirectory() {
  char* Here = getcwd(nullptr, 0);
  if (Here == nullptr) return ".";
  std::string Path = Here;
  std::free(Here);
  return Path;
}
