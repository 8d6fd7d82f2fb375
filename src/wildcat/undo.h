// The undo of the last finished run on the disk: reading the backups and the files into the
// values the plan is made from, and writing what the plan says. The main flow runs it as an
// update (the checks, its own backups, the journal).
#pragma once

#include <optional>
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

// The undo's steps, in their order; the main flow runs each as a change of the files it names.
//
// The user file without the run's conferences, written beside ALLUSERS.DAT from ALLUSERS.DAT and
// ALLUSERS.ACF (which must still be the run's backup) before the undo's own backup takes that
// name, and put in place in its turn; a run cut short between the two leaves it to the journal's
// clearing up.
struct UndoneUserFile {
  FileReplacement New;
  std::optional<TemporaryFileGuard> Guard;
};
void WriteUndoneUserFile(const SystemPaths& Paths, const UndoPlan& Plan, UndoneUserFile& Users,
                         SharedFileSet& SharedFiles);
void PutUndoneUserFile(const SystemPaths& Paths, UndoneUserFile& Users, SharedFileSet& SharedFiles,
                       const UpdateJournal& Journal);
// Writes Bytes over a file in place from its start and cuts it to their length, on the disk
// before it returns (the journal's backup puts it back if the run is cut short meanwhile).
void WriteWholeInPlace(const DriveMap& Drives, const std::string& DosName, const UndoBytes& Bytes);
// AREAS.BBS as the plan has it, in place of the old one (checked right before).
void WriteUndoneAreas(const SystemPaths& Paths, const UndoPlan& Plan, SharedFileSet& SharedFiles,
                      const UpdateJournal& Journal);
// areafix.req as the plan has it: written over, or made when there was none.
void WriteUndoneRequest(const DriveMap& Drives, const UndoPlan& Plan, bool RequestExisted);
// Once the journal has gone: an empty request left by the cut goes (it was not there before the
// run), and so do the run's backups (put back by hand, they would bring the run back).
void EndUndo(const SystemPaths& Paths, const UndoPlan& Plan);
