// Area lines for new conferences and the AreaFix request file.
#pragma once

#include <cstdint>

#include "app/globals.h"

void AddEchoArea(EchoEntry& Echo, std::uint16_t N);
// True when AddEchoArea will write a request for one of the tagged echos of the list: one that no
// area line carries yet.
bool RequestsAnyEcho(const EchoEntry* Echos);
// Puts the request lines written since the last call on the disk (fatal on failure): once, after
// the last AddEchoArea of the update, rather than once per line.
void FlushAreafixRequest();
