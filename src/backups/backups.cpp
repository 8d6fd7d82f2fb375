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

bool ScanBackups(const SystemPaths& Paths, bool Delete) {
  const std::string Names[] = {
      "areafix.acf",
      Paths.WildcatPath + "makewild.acf",
      Paths.NodeInfoPath + "NODEINFO.acf",
      Paths.WildcatPath + "confdesc.acf",
      Paths.WildcatPath + "seclevel.acf",
      Paths.UserPath + "allusers.acf",
  };
  for (const std::string& Name : Names) {
    if (!FileExists(Paths.Drives, Name)) continue;
    if (!Delete) return true;
    // A backup that cannot be deleted stays; the next run asks again.
    (void)DeleteFile(Paths.Drives, Name);
  }
  return false;
}

std::vector<BackupOfFile> WildcatBackups(const SystemPaths& Paths) {
  const std::string& Wildcat = Paths.WildcatPath;
  const std::string& Node = Paths.NodeInfoPath;
  const std::string& User = Paths.UserPath;
  return {
      {Wildcat + "makewild.dat", Wildcat + "makewild.acf"}, {Node + "NODEINFO.dat", Node + "NODEINFO.acf"},
      {Wildcat + "confdesc.dat", Wildcat + "confdesc.acf"}, {Wildcat + "seclevel.dat", Wildcat + "seclevel.acf"},
      {User + "allusers.dat", User + "allusers.acf"},
  };
}

// The user file's backup is a copy, like the others, so that ALLUSERS.DAT never goes missing
// under its own name; UpdateUserFile later swaps the new file in with one rename.
void BackupFiles(const SystemPaths& Paths, const UpdateJournal& Journal) {
  std::unique_ptr<Window> Progress = OpenProgressWindow(WindowLook::BackupInfo);
  constexpr std::string_view kLines[] = {"Backup:  MAKEWILD.DAT", "Backup:  NODEINFO.DAT", "Backup:  CONFDESC.DAT",
                                         "Backup:  SECLEVEL.DAT", "Backup:  ALLUSERS.DAT"};
  const std::vector<BackupOfFile> Backups = WildcatBackups(Paths);
  for (std::size_t At = 0; At < Backups.size(); ++At) {
    ShowProgressLine(Progress, kLines[At], 3, false);
    MakeBackup(Paths, Journal, Backups[At].Source, Backups[At].Backup);
  }
  CloseProgressWindow(Progress);
}
