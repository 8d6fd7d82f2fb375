// The backup set: a backup of every WildCat file the update changes, made before the first change.
#pragma once

#include <string>

#include "backups/system_paths.h"

struct UpdateJournal;

void BackupFiles(const SystemPaths& Paths, const UpdateJournal& Journal);
// Makes Backup a copy of Source that never stands half written under its own name (copied under a
// temporary name in its directory, flushed, renamed), with Source's owner, group and mode (never
// wider), and records it in the update journal.
void MakeBackup(const SystemPaths& Paths, const UpdateJournal& Journal, const std::string& Source,
                const std::string& Backup);
// Whether any file of the backup set exists.
bool AnyBackupExists(const SystemPaths& Paths);
// Deletes the files of the backup set that exist; one that cannot be deleted stays.
void DeleteBackups(const SystemPaths& Paths);
