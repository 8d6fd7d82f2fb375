// Area lines for new conferences and the AreaFix request file.
#pragma once

#include <cstdint>

#include "app/globals.h"

void AddEchoArea(EchoEntry& Echo, std::uint16_t N);
// Puts the request lines written since the last call on the disk (fatal on failure): once, after
// the last AddEchoArea of the update, rather than once per line.
void FlushAreafixRequest();
