// The former name of backups/system_paths.h, still included by files that have not moved to the
// new name yet; it goes once none does.
#pragma once

#include "backups/system_paths.h"
