// The AREAS.BBS rewrite.
#pragma once

#include <cstdint>
#include <string>

#include "backups/system_paths.h"
#include "lists/areas_file.h"

struct SharedFileSet;
struct UpdateJournal;

// The text of one line as it is written back: raw lines verbatim, area lines in the column layout
// (conference number in columns 1 to 6, tag from 7 to 34, the node list from 35: each address
// followed by a blank, the first padded to 13 columns; a line the run made carries the uplink as
// typed).
std::string AreasLineText(const AreasLine& Line);
// The node list of an area line as it is written back.
std::string NodeListText(const AreasLine& Line);
// The size of AREAS.BBS as RewriteAreasFile writes Areas: each line's text with its CR LF, then
// what stood after an end-of-file mark.
std::uint64_t RewrittenAreasSize(const AreaList& Areas);
void RewriteAreasFile(const SystemPaths& Paths, const AreaList& Areas, SharedFileSet& SharedFiles,
                      const UpdateJournal& Journal);
