// Conference descriptions: one CONFDESC.DAT record per tagged echo, and its area line.
#pragma once

#include <string_view>

#include "backups/system_paths.h"
#include "lists/selection.h"

struct AreaList;
struct AreafixRequest;
struct EchoList;

// Appends a record for every tagged echo, numbered on from NextConference, each a copy of the one
// before it named after the echo's description, and gives each its area line (AddEchoArea).
void AppendConferences(const SystemPaths& Paths, const EchoList& Echos, ConferenceCounters& Conferences,
                       AreaList& Areas, AreafixRequest& Request, std::string_view UplinkAddress);
