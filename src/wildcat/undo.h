// The undo of the last finished run on the disk: reading the backups and the files into the
// values the plan is made from, and writing what the plan says. The main flow runs it as an
// update (the checks, its own backups, the journal).
#pragma once

#include <string>

#include "backups/shared_files.h"
#include "backups/system_paths.h"
#include "dos/dos.h"
#include "wildcat/undo_plan.h"

struct UpdateJournal;

// The backups of the last run, each with its file: all of them are needed.
bool AnyRunBackupExists(const SystemPaths& Paths);
// Refuses through the error log, naming it, when one of them is missing.
void RefuseMissingRunBackups(const SystemPaths& Paths);
// The backups and the files, read whole (the user files' headers only).
UndoFiles ReadUndoFiles(const SystemPaths& Paths);

// The user file without the run's conferences, written beside ALLUSERS.DAT (New.Temporary, on the
// disk, not yet in place) from ALLUSERS.DAT and ALLUSERS.ACF, which must still be the run's backup.
// The digest of what it wrote goes to SharedFiles for the journal.
void WriteUndoneUserFile(const SystemPaths& Paths, const UndoPlan& Plan, FileReplacement& New,
                         SharedFileSet& SharedFiles);
// Writes Bytes over a file in place from its start and cuts it to their length, on the disk
// before it returns (the journal's backup puts it back if the run is cut short meanwhile).
void WriteWholeInPlace(const DriveMap& Drives, const std::string& DosName, const void* Bytes, std::size_t Size);
// The new AREAS.BBS beside the old one (New.Temporary, on the disk, not yet in place).
void WriteUndoneAreas(const SystemPaths& Paths, const UndoPlan& Plan, FileReplacement& New);
// Deletes the backups of the run undone (they hold the system with the run in it).
void DeleteRunBackups(const SystemPaths& Paths);
