// Active-conference bitmaps of MAKEWILD.DAT and NODEINFO.DAT, and the bitmap numbering.
#pragma once

#include <cstdint>

#include "backups/system_paths.h"
#include "lists/selection.h"
#include "wildcat/records.h"

// Conference n is bit n: byte n div 8 under the mask 1 shl (n mod 8).
void SetConferenceBit(std::uint8_t* Bitmap, std::uint16_t N);
void ClearConferenceBit(std::uint8_t* Bitmap, std::uint16_t N);
// Read record 0 again into Records (WildCat may have changed it since start-up), switch the new
// conferences on in its bitmap and write it back; MAKEWILD.DAT also gets the new count.
void MarkMakewildConferences(const SystemPaths& Paths, SystemRecords& Records, const ConferenceCounters& Conferences);
void MarkNodeInfoConferences(const SystemPaths& Paths, SystemRecords& Records, const ConferenceCounters& Conferences);
