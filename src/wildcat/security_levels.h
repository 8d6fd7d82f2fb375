// Security levels: the new conferences' bits cleared in every SECLEVEL.DAT record.
#pragma once

#include "backups/system_paths.h"
#include "lists/selection.h"

void UpdateSecurityLevels(const SystemPaths& Paths, const ConferenceCounters& Conferences);
