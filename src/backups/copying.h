// Copying, moving and replacing files.
#pragma once

#include <string>

#include "dos/dos.h"

// Copies the open file From from its start into the new file To, puts To on the disk and closes
// both. Fatal on failure.
void CopyFile(DosFile& From, DosFile& To);
// Deletes Target when it can be opened, then renames Source to Target when it can be opened.
void MoveFile(const DriveMap& Drives, const std::string& Source, const std::string& Target);

// The error log's message when Name (a DOS name, shown as given) cannot be replaced whole keeping
// what it is: not a regular file, more than one name, an owner this process cannot give, no room
// to make its temporary file beside it. Empty when it can be. OwnBackup: a second name that is the
// file's own backup (the run's, made as a second name of the file) does not count.
std::string ReplacementProblem(const DriveMap& Drives, const std::string& Name, const std::string& OwnBackup = {});
// The host path of the current directory ("." when it cannot be told), for messages.
std::string CurrentDirectory();
