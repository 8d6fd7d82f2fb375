// The update journal: a small file that stands beside MAKEWILD.DAT while an update phase runs. It
// names every backup that is complete and on the disk, and how long areafix.req was before the
// run, so that the next start can tell that an update did not finish and put every file back.
#pragma once

#include <string>

// WildcatPath + "quorvel.upd".
std::string UpdateJournalName();
bool UpdateJournalExists();

// Written and flushed before the first backup.
void BeginUpdateJournal();
// Records a backup once it is complete under its own name and on the disk (when a journal is
// under way in this run).
void JournalBackup(const std::string& Original, const std::string& Backup);
// Removed after the last step of the update phase.
void EndUpdateJournal();

// At start-up, when a journal is found: asks whether to put every file back from its backup. Yes:
// restores them byte for byte, removes the journal, and the run goes on. No: the run ends and
// everything stays as it is (the question comes again next time).
void OfferRestore();
// Puts every recorded file back (no questions): the work behind a yes.
void RestoreFromJournal();
