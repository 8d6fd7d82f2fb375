// A fresh run for every test, and the program's phases called on it as the main flow calls them,
// so that a test says "ReadAreasFile(); SelectEchos();" and looks at State afterwards.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "app/configuration.h"
#include "app/run.h"
#include "backups/backups.h"
#include "backups/copying.h"
#include "backups/shared_files.h"
#include "backups/update_journal.h"
#include "lists/areas_file.h"
#include "lists/echo_list.h"
#include "lists/selection.h"
#include "mailer/areafix.h"
#include "mailer/areas_rewrite.h"
#include "wildcat/active_bits.h"
#include "wildcat/conferences.h"
#include "wildcat/security_levels.h"
#include "wildcat/system_records.h"
#include "wildcat/update_preconditions.h"
#include "wildcat/update_targets.h"
#include "wildcat/user_file.h"

// Runs the program's phases one at a time against a single State: each member hands the free
// function of the same name its arguments from there, so a phase sees what earlier ones left
// behind. ReadAreasFile fills State.Areas, ReadEchoList builds State.Echos with it, and
// SelectEchos and the update phase work on those. The leading :: in the bodies is essential, since
// without it the name would find the member instead of the free function.
struct RunPhases : testing::Test {
  ::Run State;  // made afresh for every test

  // The configuration and the prompts.
  void LoadConfiguration(const ConfigurationLocation& Where) { ::LoadConfiguration(Where, State.Paths, State.Netmail); }
  void AskEchoListFile() { ::AskEchoListFile(State.EchoListFile); }
  bool AskUplink() { return ::AskUplink(State.UplinkAddress); }

  // Start-up and the lists.
  void LoadSystemRecords() { ::LoadSystemRecords(State.Paths, State.Records, State.Conferences); }
  void CheckDiskSpace(std::uint64_t UserFileSize) { ::CheckDiskSpace(State.Paths, UserFileSize); }
  bool AnyBackupExists() { return ::AnyBackupExists(State.Paths); }
  void DeleteBackups() { ::DeleteBackups(State.Paths); }
  void NoteFilesRead() {
    ::NoteFilesRead(State.SharedFiles, State.Paths, State.Records.MakewildRecord, State.Records.NodeInfoRecord);
  }
  void ReadAreasFile() { State.Areas = ::ReadAreasFile(State.Paths); }
  // Takes State.Areas as it stands, so ReadAreasFile goes first. The result replaces State.Echos
  // whole, and with it anything SelectEchos did there.
  void ReadEchoList() { State.Echos = ::ReadEchoList(State.Paths.Drives, State.EchoListFile, State.Areas); }
  bool SelectEchos() { return ::SelectEchos(State.Echos, State.Conferences); }

  // The update phase and its journal.
  void CheckUpdatePreconditions() { ::CheckUpdatePreconditions(State.Paths, State.Conferences, State.Echos); }
  // RequestsAnyEcho is worked out at the moment of the call, so the echos must already be
  // selected.
  void CheckUpdateTargets() {
    ::CheckUpdateTargets(State.Paths, State.Conferences.FirstNewConference, RequestsAnyEcho(State.Echos, State.Areas));
  }
  // The same State.Journal goes on to BackupFiles, MakeBackup, UpdateUserFile, RewriteAreasFile
  // and EndUpdateJournal; UpdateJournalExists is given only the paths and so answers independently
  // of it.
  void BeginUpdateJournal() { ::BeginUpdateJournal(State.Paths, State.Journal); }
  void EndUpdateJournal() { ::EndUpdateJournal(State.Paths, State.Journal); }
  bool UpdateJournalExists() { return ::UpdateJournalExists(State.Paths); }
  void BackupFiles() { ::BackupFiles(State.Paths, State.Journal); }
  void MakeBackup(const std::string& Source, const std::string& Backup) {
    ::MakeBackup(State.Paths, State.Journal, Source, Backup);
  }
  // Gets the drives but no journal, so a move made here leaves State.Journal as it was.
  void MoveFile(const std::string& Source, const std::string& Target) {
    ::MoveFile(State.Paths.Drives, Source, Target);
  }
  void AppendConferences() {
    ::AppendConferences(State.Paths, State.Echos, State.Conferences, State.Areas, State.Request, State.UplinkAddress);
  }
  // N is the test's own choice and holds 16 bits: 65537 would arrive as 1.
  void AddEchoArea(const EchoEntry& Echo, std::uint16_t N) {
    ::AddEchoArea(State.Paths.Drives, State.Areas, State.Request, Echo, N, State.UplinkAddress);
  }
  void MarkMakewildConferences() { ::MarkMakewildConferences(State.Paths, State.Records, State.Conferences); }
  void MarkNodeInfoConferences() { ::MarkNodeInfoConferences(State.Paths, State.Records, State.Conferences); }
  void UpdateSecurityLevels() { ::UpdateSecurityLevels(State.Paths, State.Conferences); }
  void UpdateUserFile() { ::UpdateUserFile(State.Paths, State.Conferences, State.SharedFiles, State.Journal); }
  void RewriteAreasFile() { ::RewriteAreasFile(State.Paths, State.Areas, State.SharedFiles, State.Journal); }
  // The next start's restore, on the system's files as they are.
  void OfferRestore() {
    ::OfferRestore(State.Paths, [this] { return DirectoriesInMakewild(State.Paths); });
  }
  // The directories are passed as a callback, so DirectoriesInMakewild runs only if and when the
  // restore asks for them, and from State.Paths, not from State.Records.
  void RestoreFromJournal() {
    ::RestoreFromJournal(State.Paths, [this] { return DirectoriesInMakewild(State.Paths); });
  }
};
