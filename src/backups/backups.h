// The backup set: a backup of every WildCat file the update changes, made before the first change.
#pragma once

#include <string>
#include <vector>

#include "backups/system_paths.h"

struct SharedFileSet;
struct UpdateJournal;

// The files backed up before the update's first change, each with its line in the window. The
// user file, which its step replaces whole, is kept under its backup's name as a second name of
// the file itself where the host can (SharedFiles learns that its change time moved), else copied.
void BackupFiles(const SystemPaths& Paths, const UpdateJournal& Journal, SharedFileSet& SharedFiles);
// The undo's own backups of the files as they stand: those, then the ones the update backs up in
// the step that changes them.
void BackupFilesForUndo(const SystemPaths& Paths, const UpdateJournal& Journal, SharedFileSet& SharedFiles);
// Makes Backup a copy of Source that never stands half written under its own name (copied under a
// temporary name in its directory, flushed, renamed), with Source's owner, group and mode (never
// wider), and records it in the update journal.
void MakeBackup(const SystemPaths& Paths, const UpdateJournal& Journal, const std::string& Source,
                const std::string& Backup);
// Delete false: whether any file of the backup set (or the record of the run's netmail message
// beside it) exists. Delete true: deletes those that exist (one that cannot be deleted stays, and
// the next run asks again), false.
bool ScanBackups(const SystemPaths& Paths, bool Delete);
