// The user file rebuilt with longer records and the new conferences' bits cleared.
#pragma once

#include <cstdint>

#include "backups/system_paths.h"
#include "lists/selection.h"

struct SharedFileSet;
struct UpdateJournal;

// The size of a user file of Size bytes once UpdateUserFile has made it anew: the header and every
// whole record, each longer by 4 bytes a conference (a piece of a record at the end is dropped; a
// file shorter than a record gets one of zeros).
std::uint64_t UserFileSizeAfter(std::uint64_t Size, const ConferenceCounters& Conferences);

void UpdateUserFile(const SystemPaths& Paths, const ConferenceCounters& Conferences, SharedFileSet& SharedFiles,
                    const UpdateJournal& Journal);
