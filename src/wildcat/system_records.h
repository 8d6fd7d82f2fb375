// WildCat system records, the conference counters and the disk-space check.
#pragma once

#include <cstdint>
#include <string>

#include "backups/system_paths.h"
#include "backups/update_journal.h"
#include "lists/selection.h"
#include "wildcat/records.h"

// Reads record 0 of MAKEWILD.DAT and of NODEINFO.DAT, takes the user and node directories and the
// conference count from MAKEWILD.DAT, and warns when the disk of the user file is short of space.
void LoadSystemRecords(SystemPaths& Paths, SystemRecords& Records, ConferenceCounters& Conferences);
// True when the warning is due: FreeBytes - 2 x UserFileSize below 1,000,000.
bool DiskSpaceShort(std::int64_t FreeBytes, std::uint64_t UserFileSize);
// Shows the "Insufficient Disk Space" window when DiskSpaceShort says so.
void CheckDiskSpace(const SystemPaths& Paths, std::uint64_t UserFileSize);
// The directories MAKEWILD.DAT names now (or its backup, when it cannot be read whole), for the
// restore of an update that did not finish.
RecordedDirectories DirectoriesInMakewild(const SystemPaths& Paths);

// Ends the run through the error log: "Error opening: " Directory + Name, and when the file is
// not merely in use, the configuration file's line the directory came from.
[[noreturn]] void OpenFailure(const SystemPaths& Paths, const std::string& Directory, const std::string& Name,
                              int DosError);
