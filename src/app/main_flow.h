// The main flow: start-up, the main screen, the phases in their order, the end of the run.
#pragma once

#include "app/command_line.h"
#include "app/configuration.h"
#include "messages/error_log.h"

// Start-up settings, main screen and every phase. Ends by throwing ProgramExit. With Scripted the
// echo list, the echos and the uplink are taken from it: no prompt and no pick list. A dry run
// writes nothing (main has set the error log's mode): it ends with the plan as its report.
[[noreturn]] void RunProgram(const ConfigurationLocation& Configuration, const ScriptedChoices* Scripted = nullptr,
                             RunMode Mode = RunMode::Update);
// quorvel --undo: takes the last finished run's additions away, keeping what the BBS wrote since.
[[noreturn]] void RunUndo(const ConfigurationLocation& Configuration);
void StartUp();
void DrawMainScreen();
