#include "backups/backups.h"

#include <string_view>
#include <vector>

#include "backups/copying.h"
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

namespace {

// The backup set's names, in the directories the paths give at the time of the call.
std::vector<std::string> BackupSetNames(const SystemPaths& Paths) {
  return {
      "areafix.acf",
      Paths.WildcatPath + "makewild.acf",
      Paths.NodeInfoPath + "NODEINFO.acf",
      Paths.WildcatPath + "confdesc.acf",
      Paths.WildcatPath + "seclevel.acf",
      Paths.UserPath + "allusers.acf",
  };
}

}  // namespace

bool AnyBackupExists(const SystemPaths& Paths) {
  for (const std::string& Name : BackupSetNames(Paths))
    if (FileExists(Paths.Drives, Name)) return true;
  return false;
}

void DeleteBackups(const SystemPaths& Paths) {
  for (const std::string& Name : BackupSetNames(Paths)) {
    if (!FileExists(Paths.Drives, Name)) continue;
    // A backup that cannot be deleted stays; the next run asks again.
    (void)DeleteFile(Paths.Drives, Name);
  }
}

// The user file's backup is a copy, like the others, so that ALLUSERS.DAT never goes missing
// under its own name; UpdateUserFile later swaps the new file in with one rename.
void BackupFiles(const SystemPaths& Paths, const UpdateJournal& Journal) {
  std::unique_ptr<Window> Progress = OpenProgressWindow(WindowLook::BackupInfo);
  const std::string& Wildcat = Paths.WildcatPath;
  const std::string& Node = Paths.NodeInfoPath;
  const std::string& User = Paths.UserPath;
  const struct {
    std::string_view Line;
    std::string Source, Backup;
  } Entries[] = {
      {"Backup:  MAKEWILD.DAT", Wildcat + "makewild.dat", Wildcat + "makewild.acf"},
      {"Backup:  NODEINFO.DAT", Node + "NODEINFO.dat", Node + "NODEINFO.acf"},
      {"Backup:  CONFDESC.DAT", Wildcat + "confdesc.dat", Wildcat + "confdesc.acf"},
      {"Backup:  SECLEVEL.DAT", Wildcat + "seclevel.dat", Wildcat + "seclevel.acf"},
      {"Backup:  ALLUSERS.DAT", User + "allusers.dat", User + "allusers.acf"},
  };
  for (const auto& Entry : Entries) {
    ShowProgressLine(Progress, Entry.Line, 3, false);
    MakeBackup(Paths, Journal, Entry.Source, Entry.Backup);
  }
  CloseProgressWindow(Progress);
}
