#include "backups/backups.h"

#include <string_view>
#include <vector>

#include "backups/copying.h"
#include "backups/shared_files.h"
#include "backups/system_files.h"
#include "backups/update_journal.h"
#include "dos/dos.h"
#include "messages/progress_window.h"
#include "screen/screen.h"

// The backup is made new under quorvel.$$$ (nothing planted under that name is written through),
// with its file's owner, group and mode as far as they can be given and never wider, and is on the
// disk, name and all, before the file it keeps is changed.
void MakeBackup(const SystemPaths& Paths, const UpdateJournal& Journal, const std::string& Source,
                const std::string& Backup) {
  const std::string Temporary = DosDirectoryPrefix(Backup) + "quorvel.$$$";
  DosFile From;
  FatalIfFailed(OpenShared(Paths.Drives, Source, From));
  DosFile To;
  FatalIfFailed(CreateNewFile(Paths.Drives, Temporary, To));
  TemporaryFileGuard Guard(To);
  FatalIfFailed(TakeOwnerAndMode(Paths.Drives, To, Source, false));
  CopyFile(From, To);
  FatalIfFailed(RenameFile(Paths.Drives, Temporary, Backup));
  Guard.Commit();
  FatalIfFailed(FlushDirectoryOf(Paths.Drives, Backup));
  JournalBackup(Paths, Journal, Source, Backup);
}

bool ScanBackups(const SystemPaths& Paths, bool Delete) {
  for (const SystemFile& Each : kSystemFiles) {
    if ((Each.Uses & kLeftoverAsked) == 0) continue;
    const std::string Name = SystemBackupName(Paths, Each.Id);
    if (!FileExists(Paths.Drives, Name)) continue;
    if (!Delete) return true;
    // A backup that cannot be deleted stays; the next run asks again.
    (void)DeleteFile(Paths.Drives, Name);
  }
  // The record of the run's netmail message stands beside the backups and goes with them.
  if (FileExists(Paths.Drives, RunMessageRecordName(Paths))) {
    if (!Delete) return true;
    (void)DeleteFile(Paths.Drives, RunMessageRecordName(Paths));
  }
  return false;
}

namespace {

// A file that its step replaces whole (a new file renamed over it) keeps its bytes in the file it
// is until then: its backup is that file under a second name, given as quorvel.$$$ and renamed to
// the backup's, and on the disk, name and all, before the run goes on. No byte is copied, and
// ALLUSERS.DAT never goes missing under its own name; once the new file has taken the name, the
// backup is the old file's only name, as a copy would be. False (nothing made) where the host
// cannot give a file a second name there: the caller copies.
bool MakeBackupAsSecondName(const SystemPaths& Paths, const UpdateJournal& Journal, SharedFileSet& SharedFiles,
                            SharedFile Which) {
  const DriveMap& Drives = Paths.Drives;
  const std::string Source = SystemFileCopiedName(Paths, Which), Backup = SystemBackupName(Paths, Which);
  const std::string Temporary = DosDirectoryPrefix(Backup) + "quorvel.$$$";
  if (LinkFile(Drives, Source, Temporary) != kDosOk) return false;
  if (const int Error = RenameFile(Drives, Temporary, Backup); Error != kDosOk) {
    (void)DeleteFile(Drives, Temporary);
    FatalFailure(Error);
  }
  FatalIfFailed(FlushDirectoryOf(Drives, Backup));
  NoteOwnNameChange(SharedFiles, Paths, Which);
  JournalBackup(Paths, Journal, Source, Backup);
  return true;
}

}  // namespace

void BackupFiles(const SystemPaths& Paths, const UpdateJournal& Journal, SharedFileSet& SharedFiles) {
  std::unique_ptr<Window> Progress = OpenProgressWindow(WindowLook::BackupInfo);
  for (const SystemFile& Each : kSystemFiles) {
    if ((Each.Uses & kBackedUpFirst) == 0) continue;
    ShowProgressLine(Progress, std::string("Backup:  ") + Each.Shown, 3, false);
    if ((Each.Uses & kReplacedWhole) != 0 && MakeBackupAsSecondName(Paths, Journal, SharedFiles, Each.Id)) continue;
    MakeBackup(Paths, Journal, SystemFileCopiedName(Paths, Each.Id), SystemBackupName(Paths, Each.Id));
  }
  CloseProgressWindow(Progress);
}

void BackupFilesForUndo(const SystemPaths& Paths, const UpdateJournal& Journal, SharedFileSet& SharedFiles) {
  BackupFiles(Paths, Journal, SharedFiles);
  for (const SystemFile& Each : kSystemFiles)
    if ((Each.Uses & kBackedUpInStep) != 0)
      MakeBackup(Paths, Journal, SystemFileCopiedName(Paths, Each.Id), SystemBackupName(Paths, Each.Id));
}
