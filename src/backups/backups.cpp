#include "backups/backups.h"

#include <unistd.h>

#include <cstdlib>
#include <string_view>
#include <vector>

#include "app/globals.h"
#include "backups/update_journal.h"
#include "dos/dos.h"
#include "messages/progress_window.h"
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

// The backup is made new under quorvel.$$$ (nothing planted under that name is written through),
// with its file's owner, group and mode as far as they can be given and never wider, and is on the
// disk, name and all, before the file it keeps is changed.
void MakeBackup(const std::string& Source, const std::string& Backup) {
  std::size_t Last = Backup.find_last_of("\\/:");
  const std::string Temporary = (Last == std::string::npos ? std::string() : Backup.substr(0, Last + 1)) + "quorvel.$$$";
  DosFile From;
  FatalIfFailed(OpenShared(Source, From));
  DosFile To;
  FatalIfFailed(CreateNewFile(Temporary, To));
  FatalIfFailed(TakeOwnerAndMode(To, Source, false));
  CopyFile(From, To);
  FatalIfFailed(RenameFile(Temporary, Backup));
  FatalIfFailed(FlushDirectoryOf(Backup));
  JournalBackup(Source, Backup);
}

void MoveFile(const std::string& Source, const std::string& Target) {
  DosFile Probe;
  if (OpenShared(Target, Probe) == kDosOk) {
    FatalIfFailed(CloseFile(Probe));
    FatalIfFailed(DeleteFile(Target));
  }
  if (OpenShared(Source, Probe) == kDosOk) {
    FatalIfFailed(CloseFile(Probe));
    FatalIfFailed(RenameFile(Source, Target));
  }
}

bool ScanBackups(bool Delete) {
  // The directories are taken now: UserPath and NodeInfoPath come from the current MakewildRecord.
  const std::string Names[] = {
      "areafix.acf",
      WildcatPath + "makewild.acf",
      NodeInfoPath() + "NODEINFO.acf",
      WildcatPath + "confdesc.acf",
      WildcatPath + "seclevel.acf",
      UserPath() + "allusers.acf",
  };
  for (const std::string& Name : Names) {
    if (!FileExists(Name)) continue;
    if (!Delete) return true;
    // A backup that cannot be deleted stays; the next run asks again.
    (void)DeleteFile(Name);
  }
  return false;
}

// The user file's backup is a copy, like the others, so that ALLUSERS.DAT never goes missing
// under its own name; UpdateUserFile later swaps the new file in with one rename.
void BackupFiles() {
  Window* Progress = OpenProgressWindow(WindowLook::BackupInfo);
  const std::string Node = NodeInfoPath();
  const std::string User = UserPath();
  const struct {
    std::string_view Line;
    std::string Source, Backup;
  } Entries[] = {
      {"Backup:  MAKEWILD.DAT", WildcatPath + "makewild.dat", WildcatPath + "makewild.acf"},
      {"Backup:  NODEINFO.DAT", Node + "NODEINFO.dat", Node + "NODEINFO.acf"},
      {"Backup:  CONFDESC.DAT", WildcatPath + "confdesc.dat", WildcatPath + "confdesc.acf"},
      {"Backup:  SECLEVEL.DAT", WildcatPath + "seclevel.dat", WildcatPath + "seclevel.acf"},
      {"Backup:  ALLUSERS.DAT", User + "allusers.dat", User + "allusers.acf"},
  };
  for (const auto& Entry : Entries) {
    ShowProgressLine(Progress, Entry.Line, 3, false);
    MakeBackup(Entry.Source, Entry.Backup);
  }
  CloseProgressWindow(Progress);
}

std::string ReplacementProblem(const std::string& Name) {
  FileFacts Facts;
  if (LookAtFile(Name, Facts) != kDosOk || !Facts.Exists || !Facts.Regular) return "Error opening: " + Name;
  if (Facts.Links > 1) return "Error: " + Name + " has " + std::to_string(Facts.Links) + " names (hard links)";
  if (!Facts.OwnerKeepable) return "Error: the owner of " + Name + " cannot be kept";
  if (!CanCreateFilesBeside(Facts.TargetPath)) {
    std::string HostPath;
    const bool Linked = ResolveDosName(Name, HostPath) == kDosOk && HostPath != Facts.TargetPath;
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
