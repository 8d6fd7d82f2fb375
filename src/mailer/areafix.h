// Area lines for new conferences and the AreaFix request file (areafix.req in the current
// directory).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "dos/dos.h"

struct AreaList;
struct EchoEntry;
struct EchoList;

// The request file's state in this run.
struct AreafixRequest {
  bool Unflushed = false;         // lines written that are not on the disk yet
  std::vector<std::string> Tags;  // the tags requested in this run, in the order written
};

// Where the area line of a new conference went: the line of the list, and whether the run made it
// (a passthrough line of the tag got the number otherwise).
struct EchoAreaPlace {
  std::uint32_t Line = 0;
  bool Made = false;
};
// The area line of a new conference N for Echo, in the list alone: a passthrough line of its tag
// gets the number; otherwise a new line linked to UplinkAddress is appended.
EchoAreaPlace PlaceEchoArea(AreaList& Areas, const EchoEntry& Echo, std::uint16_t N, std::string_view UplinkAddress);
// PlaceEchoArea, and a line it made has its tag requested from the uplink in areafix.req.
void AddEchoArea(const DriveMap& Drives, AreaList& Areas, AreafixRequest& Request, const EchoEntry& Echo,
                 std::uint16_t N, std::string_view UplinkAddress);
// True when AddEchoArea will write a request for one of the tagged echos of the list: one that no
// area line carries yet.
bool RequestsAnyEcho(const EchoList& Echos, const AreaList& Areas);
// Puts the request lines written since the last call on the disk (fatal on failure): once, after
// the last AddEchoArea of the update, rather than once per line.
void FlushAreafixRequest(const DriveMap& Drives, AreafixRequest& Request);
// areafix.req, in the current directory.
const std::string& AreafixRequestName();
