// WildCat system records, the conference counters and the disk-space check.
#pragma once

#include <cstdint>

void LoadSystemRecords();
// True when the warning is due: FreeBytes - 2 x UserFileSize below 1,000,000.
bool DiskSpaceShort(std::int64_t FreeBytes, std::uint64_t UserFileSize);
// Shows the "Insufficient Disk Space" window when DiskSpaceShort says so.
void CheckDiskSpace(std::uint64_t UserFileSize);
