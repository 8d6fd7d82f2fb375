// Backups of the WildCat files, and copying and moving files.
#pragma once

#include <string>

void BackupFiles();
struct DosFile;

// Copies the open file From from its start into the new file To, puts To on the disk and closes
// both. Fatal on failure.
void CopyFile(DosFile& From, DosFile& To);
// Makes Backup a copy of Source that never stands half written under its own name (copied under a
// temporary name in its directory, flushed, renamed), with Source's owner, group and mode (never
// wider), and records it in the update journal.
void MakeBackup(const std::string& Source, const std::string& Backup);
// Deletes Target when it can be opened, then renames Source to Target when it can be opened.
void MoveFile(const std::string& Source, const std::string& Target);
// Delete false: whether any file of the backup set exists. Delete true: deletes them, false.
bool ScanBackups(bool Delete);

// The error log's message when Name (a DOS name, shown as given) cannot be replaced whole keeping
// what it is: not a regular file, more than one name, an owner this process cannot give, no room
// to make its temporary file beside it. Empty when it can be.
std::string ReplacementProblem(const std::string& Name);
// The host path of the current directory ("." when it cannot be told), for messages.
std::string CurrentDirectory();
