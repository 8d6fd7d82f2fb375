// Everything the update phase will write, checked before its first change: the files it replaces
// (ALLUSERS.DAT, AREAS.BBS, and every file its undo puts back), the files it changes in place or
// appends to, and the directories it makes files in. A system set up by hand over years holds
// links into other trees, files of the BBS's own user, stray copies under other spellings; the
// update either can do all of its work on them keeping what they are, or refuses through the error
// log, naming the file, with nothing changed.
#pragma once

#include <cstdint>

#include "backups/system_paths.h"

// Refuses the update through the error log when any of its writes would fail or would change
// what a file is, for the system's four directories, its conference count as read, and whether
// areafix.req will be written to. Never returns then.
void CheckUpdateTargets(const SystemPaths& Paths, std::uint16_t ConferenceCount, bool WritesRequest);
