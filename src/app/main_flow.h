// The main flow: start-up, the main screen, the phases in their order, the end of the run.
#pragma once

#include "app/configuration.h"

// Start-up settings, main screen and every phase. Ends by throwing ProgramExit.
[[noreturn]] void RunProgram(const ConfigurationLocation& Configuration);
// quorvel --undo: takes the last finished run's additions away, keeping what the BBS wrote since.
[[noreturn]] void RunUndo(const ConfigurationLocation& Configuration);
void StartUp();
void DrawMainScreen();
