#include "backups/backups.h"

#include <string_view>
#include <vector>

#include "backups/copying.h"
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

// The user file's backup is a copy, like the others, so that ALLUSERS.DAT never goes missing
// under its own name; UpdateUserFile later swaps the new file in with one rename.
void BackupFiles(const SystemPaths& Paths, const UpdateJournal& Journal) {
  std::unique_ptr<Window> Progress = OpenProgressWindow(WindowLook::BackupInfo);
  for (const SystemFile& Each : kSystemFiles) {
    if ((Each.Uses & kBackedUpFirst) == 0) continue;
    ShowProgressLine(Progress, std::string("Backup:  ") + Each.Shown, 3, false);
    MakeBackup(Paths, Journal, SystemFileCopiedName(Paths, Each.Id), SystemBackupName(Paths, Each.Id));
  }
  CloseProgressWindow(Progress);
}

void BackupFilesForUndo(const SystemPaths& Paths, const UpdateJournal& Journal) {
  BackupFiles(Paths, Journal);
  for (const SystemFile& Each : kSystemFiles)
    if ((Each.Uses & kBackedUpInStep) != 0)
      MakeBackup(Paths, Journal, SystemFileCopiedName(Paths, Each.Id), SystemBackupName(Paths, Each.Id));
}
