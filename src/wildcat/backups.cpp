#include "wildcat/backups.h"

#include <string_view>
#include <vector>

#include "app/globals.h"
#include "dos/dos.h"
#include "messages/error_log.h"
#include "messages/progress_window.h"
#include "lists/selection.h"
#include "screen/screen.h"
#include "wildcat/update_journal.h"

namespace {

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

namespace {

// The size of a file in WildcatPath; one that cannot be opened goes to the error log.
std::uint64_t WildcatFileSize(const char* Name) {
  DosFile File;
  if (OpenShared(WildcatPath + Name, File) != kDosOk) LogError("Error opening: " + WildcatPath + Name);
  std::uint64_t Size = 0;
  FatalIfFailed(FileSize(File, Size));
  FatalIfFailed(CloseFile(File));
  return Size;
}

}  // namespace

void CheckUpdatePreconditions() {
  const std::uint16_t Count = FirstNewConference;
  if (Count > kConferenceLimit) {
    LogError("Error: MAKEWILD.DAT counts " + std::to_string(Count) +
             " conferences, more than the limit of 1000");
  }

  // A new conference copies the settings of the one before it; only needed when one is added.
  bool AnyTagged = false;
  for (EchoEntry* Echo = EchoList; Echo != nullptr; Echo = Echo->Next) AnyTagged |= Echo->Tagged;
  if (AnyTagged) {
    if (Count == 0) {
      LogError("Error: the system has no conference to copy new conferences from");
    }
    if (WildcatFileSize("CONFDESC.DAT") < static_cast<std::uint64_t>(Count) * kConfDescRecordSize) {
      LogError("Error: CONFDESC.DAT holds no record for conference " + std::to_string(Count - 1));
    }
  }

  if (WildcatFileSize("SECLEVEL.DAT") < kSecLevelRecordSize) {
    LogError("Error: SECLEVEL.DAT holds no whole security level record");
  }

  if (!FileExists(UserPath() + "ALLUSERS.DAT")) {
    LogError("Error: user file missing: " + UserPath() + "ALLUSERS.DAT");
  }

  // AREAS.BBS is copied to areas.acf at the very end, opened for reading and writing as every
  // existing file is; one that cannot be (a read-only file) would stop the run only after the
  // WildCat files were changed.
  DosFile Areas;
  if (OpenShared(MailerPath + "AREAS.BBS", Areas) != kDosOk) {
    LogError("Error opening: " + MailerPath + "AREAS.BBS");
  }
  FatalIfFailed(CloseFile(Areas));
}
