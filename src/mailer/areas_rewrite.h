// The AREAS.BBS rewrite.
#pragma once

#include <string>

#include "app/globals.h"

// The text of one line as it is written back (raw lines verbatim, area lines in the column layout).
std::string AreasLineText(const AreasLine& Line);
void RewriteAreasFile();
