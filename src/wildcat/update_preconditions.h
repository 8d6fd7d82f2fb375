// What the update needs of the system before it changes anything.
#pragma once

#include "backups/system_paths.h"
#include "lists/selection.h"

struct EchoList;

// Refuses the update through the error log, before anything is changed, when it cannot succeed:
// no conference to copy settings from, no security level, no user file, a count above 1000.
void CheckUpdatePreconditions(const SystemPaths& Paths, const ConferenceCounters& Conferences, const EchoList& Echos);
