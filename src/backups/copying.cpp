#include "backups/copying.h"

#include <unistd.h>

#include <cstdlib>
#include <vector>

#include "dos/dos.h"
#include "dos/sharing.h"
#include "screen/screen.h"

namespace {

// A copy moves blocks this large: a user file of hundreds of megabytes in a few hundred reads.
constexpr std::size_t kCopyBufferSize = 256 * 1024;
// A copy in the host moves this much at a call: between the calls the disk is told to write what
// came so far, and the screen may catch up.
constexpr std::uint64_t kHostCopyBlock = 8 * 1024 * 1024;

}  // namespace

void CopyFile(DosFile& From, DosFile& To) {
  // In the host where it can (copy_file_range), else through a buffer of the program's.
  bool InHost = true;
  std::vector<unsigned char> Buffer;
  std::uint64_t Copied = 0;
  for (;;) {
    std::uint64_t Got = 0;
    if (InHost) {
      const int Error = CopyInHost(From, To, kHostCopyBlock, Got);
      // Nothing copied in the host: a read finds the end, or the bytes the host could not copy.
      if (Error == kDosInvalidFunction) {
        InHost = false;
        continue;
      }
      FatalIfFailed(Error);
    } else {
      if (Buffer.empty()) Buffer.resize(kCopyBufferSize);
      std::size_t Read = 0;
      FatalIfFailed(ReadBlock(From, Buffer.data(), Buffer.size(), Read));
      if (Read > 0) FatalIfFailed(WriteBlock(To, Buffer.data(), Read));
      Got = Read;
    }
    if (Got == 0) break;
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

std::string ReplacementProblem(const DriveMap& Drives, const std::string& Name, const std::string& OwnBackup) {
  FileFacts Facts;
  if (LookAtFile(Drives, Name, Facts) != kDosOk || !Facts.Exists || !Facts.Regular) return "Error opening: " + Name;
  const bool SecondNameIsBackup = Facts.Links == 2 && !OwnBackup.empty() && NamesOneFile(Drives, Name, OwnBackup);
  if (Facts.Links > 1 && !SecondNameIsBackup)
    return "Error: " + Name + " has " + std::to_string(Facts.Links) + " names (hard links)";
  if (!Facts.OwnerKeepable) return "Error: the owner of " + Name + " cannot be kept";
  if (!CanCreateFilesBeside(Facts.TargetPath)) {
    std::string HostPath;
    const bool Linked = ResolveDosName(Drives, Name, HostPath) == kDosOk && HostPath != Facts.TargetPath;
    const std::string Directory = Linked ? Facts.TargetPath.substr(0, Facts.TargetPath.rfind('/') + 1)
                                         : DosDirectoryPrefix(Name);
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
