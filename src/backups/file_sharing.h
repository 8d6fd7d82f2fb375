// What the sharing checks show and ask of the files another program may hold: the windows that
// refuse a run, who holds a file, and the undo's look at the files it would put back.
#pragma once

#include <string>
#include <vector>

#include "dos/dos.h"

struct FileUsers;

// "dosbox, process 4242" and how many more; who it is when no process can be named.
std::string UsersText(const FileUsers& Users);
// A " System Message " window with up to three centred lines and "Press any key to continue..";
// waits for a key.
void ShowSharingMessage(const std::vector<std::string>& Lines);
// The sharing message, then the end of the run with nothing changed (exit kExitOtherProgram).
[[noreturn]] void Refuse(const std::vector<std::string>& Lines);
// The same window with KeyLine in place of "Press any key to continue..": true for R (try
// again), false for ESC; other keys are not taken. Without a window: false.
bool AskToTryAgain(const std::vector<std::string>& Lines, const std::string& KeyLine);

// The undo's side. Before the undo puts anything back: refuses in a window, and ends the run with nothing put back
// and the journal kept, while another program holds one of the files.
void RefuseWhileInUse(const DriveMap& Drives, const std::vector<std::string>& HostPaths);
// After the undo: names the files left as they are because another program changed them, each
// with its backup where it has one (an empty Backup: none).
struct FileLeftAsItIs {
  std::string Name, Backup;
};
void ShowFilesLeftAsTheyAre(const std::vector<FileLeftAsItIs>& Files);
