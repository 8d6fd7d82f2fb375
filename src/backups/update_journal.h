// The update journal: a small file that stands beside MAKEWILD.DAT while an update phase runs. It
// names every backup that is complete and on the disk, and how long areafix.req was before the
// run, so that the next start can tell that an update did not finish and put every file back.
#pragma once

#include <functional>
#include <string>

#include "dos/sharing.h"

struct SystemPaths;

// This run's journal.
struct UpdateJournal {
  bool UnderWay = false;  // the update phase keeps it (the steps record into it)
};

// WildcatPath + "quorvel.upd".
std::string UpdateJournalName(const SystemPaths& Paths);
bool UpdateJournalExists(const SystemPaths& Paths);

// Written and flushed before the first backup. RequestCutFrom (an undo that cuts the last lines
// off areafix.req): where the cut begins, so that the restore puts the lines back.
void BeginUpdateJournal(const SystemPaths& Paths, UpdateJournal& Journal, long long RequestCutFrom = -1);
// Records a backup once it is complete under its own name and on the disk (when a journal is
// under way in this run).
void JournalBackup(const SystemPaths& Paths, const UpdateJournal& Journal, const std::string& Original,
                   const std::string& Backup);
// The run lists the files it changes ("changes listed"): an undo then puts back only those. A
// journal without the line (a run that did not list them) has every backup put back.
void JournalListsChanges(const SystemPaths& Paths, const UpdateJournal& Journal);
// DosName is about to be changed by this run; then it has been, and State (a digest of every
// byte) says how the run left it.
void JournalFileChanging(const SystemPaths& Paths, const UpdateJournal& Journal, const std::string& DosName);
void JournalFileChanged(const SystemPaths& Paths, const UpdateJournal& Journal, const std::string& DosName,
                        const FileState& State);
// Kind "made": DosName, a file this run makes new (the netmail message), is about to be made
// (Size -1) or has been made and flushed with Size bytes; the restore deletes it.
void JournalFileMade(const SystemPaths& Paths, const UpdateJournal& Journal, const std::string& DosName,
                     long long Size = -1);
// WildcatPath + "QUORVEL.REQ": the record of the requests made of the uplinks, a text file that
// updates append to.
std::string RequestRecordName(const SystemPaths& Paths);
// Beside the run's backups, going with them: the record of the run's netmail message (its name,
// size and digest, for the undo), and the copy the undo keeps of the message while it takes it
// back, so that the restore can put it back.
std::string RunMessageRecordName(const SystemPaths& Paths);
std::string RunMessageCopyName(const SystemPaths& Paths);
// The record of requests is about to be appended to: the journal keeps its length now (and that
// it is being changed), so that the restore cuts off what the run appends. Then JournalFileChanged.
void JournalRecordAppend(const SystemPaths& Paths, const UpdateJournal& Journal);
// Removed after the last step of the update phase.
void EndUpdateJournal(const SystemPaths& Paths, UpdateJournal& Journal);

// The user and node directories as MAKEWILD.DAT names them (or its backup, when the file cannot
// be read whole); Known is false when neither can be. The restore asks for them only when it
// runs, to tell the system's own files from others.
struct RecordedDirectories {
  bool Known = false;
  std::string UserPath, NodeInfoPath;
};
using RecordedDirectoriesQuery = std::function<RecordedDirectories()>;

// At start-up, when a journal is found: asks whether to put every file back from its backup. Yes:
// restores them byte for byte, removes the journal, and the run goes on. No: the run ends and
// everything stays as it is (the question comes again next time).
void OfferRestore(const SystemPaths& Paths, const RecordedDirectoriesQuery& Directories);
// Puts every recorded file back (no questions): the work behind a yes. Where the run listed its
// changes, a file it never changed stays as it is, and so does one that another program changed
// since the run left it, judged on its bytes alone (named with its backup in a window, and the
// run ends there); while another program holds one of the files, nothing is put back and the run
// ends, journal kept. Every temporary file the run can have made goes, and the journal last: a
// restore cut short (killed, or the power gone) is done again by the next start.
void RestoreFromJournal(const SystemPaths& Paths, const RecordedDirectoriesQuery& Directories);
