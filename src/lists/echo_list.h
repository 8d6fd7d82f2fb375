// Echo list file reader.
#pragma once

#include <cstdint>
#include <string>

#include "app/globals.h"

// Reads EchoListFile into EchoList, EchoIndex and EchoCount, skipping blank lines and echos that
// AREAS.BBS already carries. An open failure goes to the error log as "Error opening: " + name.
// The list holds at most 65535 echos; returns how many more the file offered (0 when all fit).
std::uint64_t ReadEchoList();
// The Description of an echo list line: words 2.. each followed by one blank, cut to 30.
std::string EchoDescription(const std::string& Line);
