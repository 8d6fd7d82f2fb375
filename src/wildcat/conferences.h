// Conference descriptions: one CONFDESC.DAT record per tagged echo, and its area line.
#pragma once

#include <cstdint>
#include <string_view>

#include "backups/system_paths.h"
#include "lists/selection.h"

struct AreaList;
struct AreafixRequest;
struct EchoEntry;
struct EchoList;

// The size of CONFDESC.DAT of Size bytes once AppendConferences has written the records of the
// conferences below NextConference.
std::uint64_t ConfDescSizeAfter(std::uint64_t Size, const ConferenceCounters& Conferences);
// The name of conference record for Echo as it stands in CONFDESC.DAT: its description, cut to
// the record's name field.
std::string_view ConferenceNameOf(const EchoEntry& Echo);

// Appends a record for every tagged echo, numbered on from NextConference, each a copy of the one
// before it named after the echo's description, and gives each its area line (AddEchoArea).
void AppendConferences(const SystemPaths& Paths, const EchoList& Echos, ConferenceCounters& Conferences,
                       AreaList& Areas, AreafixRequest& Request, std::string_view UplinkAddress);
