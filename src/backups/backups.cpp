#include "backups/backups.h"

#include <string_view>
#include <vector>

#include "app/globals.h"
#include "backups/copying.h"
#include "backups/update_journal.h"
#include "dos/dos.h"
#include "messages/progress_window.h"
#include "screen/screen.h"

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
