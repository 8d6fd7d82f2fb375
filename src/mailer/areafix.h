// Area lines for new conferences and the AreaFix request file.
#pragma once

#include <cstdint>

#include "app/globals.h"

void AddEchoArea(EchoEntry& Echo, std::uint16_t N);
