// The configuration file and the run prompts.
#pragma once

#include <string>

void LoadConfiguration();
void AskEchoListFile();
void AskUplink();

// Directory part of a path (separators: backslash, slash and colon).
std::string DirectoryPart(const std::string& Path);
// Empty, or ending in a separator or colon: unchanged; otherwise a backslash (a slash for a host
// path) is appended. Cut to 67 characters.
std::string NormalisePath(const std::string& Path);
// Name of the configuration file beside the executable.
std::string ConfigurationFileName();
// Reads "X: /host/dir" lines after line 2 into DriveMap.
void ParseDriveMapLine(const std::string& Line);
