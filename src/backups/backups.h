// The backup set: a backup of every WildCat file the update changes, made before the first change.
#pragma once

#include <string>
#include <vector>

#include "backups/system_paths.h"

struct UpdateJournal;

// A file of the backup set and its backup, by the names they are opened and made with.
struct BackupOfFile {
  std::string Source, Backup;
};
// The WildCat files' backups, in the order BackupFiles makes them: MAKEWILD, NODEINFO, CONFDESC,
// SECLEVEL, ALLUSERS.
std::vector<BackupOfFile> WildcatBackups(const SystemPaths& Paths);

void BackupFiles(const SystemPaths& Paths, const UpdateJournal& Journal);
// Makes Backup a copy of Source that never stands half written under its own name (copied under a
// temporary name in its directory, flushed, renamed), with Source's owner, group and mode (never
// wider), and records it in the update journal.
void MakeBackup(const SystemPaths& Paths, const UpdateJournal& Journal, const std::string& Source,
                const std::string& Backup);
// Delete false: whether any file of the backup set exists. Delete true: deletes them, false.
bool ScanBackups(const SystemPaths& Paths, bool Delete);
