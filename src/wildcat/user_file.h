// The user file rebuilt with longer records and the new conferences' bits cleared.
#pragma once

#include "backups/system_paths.h"
#include "lists/selection.h"

struct SharedFileSet;
struct UpdateJournal;

void UpdateUserFile(const SystemPaths& Paths, const ConferenceCounters& Conferences, SharedFileSet& SharedFiles,
                    const UpdateJournal& Journal);
