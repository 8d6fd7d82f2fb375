// The configuration file and the run prompts.
#pragma once

#include <string>

// Reads the two directories (or asks for them and writes the file) and the drive map. A DOS
// directory over 67 characters, once normalised, is refused through the error log.
void LoadConfiguration();
void AskEchoListFile();
void AskUplink();

// Directory part of a path (separators: backslash, slash and colon).
std::string DirectoryPart(const std::string& Path);
// Empty, or ending in a separator or colon: unchanged; otherwise a backslash (a slash for a host
// path, written with slashes only) is appended.
std::string NormalisePath(const std::string& Path);
// Name of the configuration file beside the executable.
std::string ConfigurationFileName();
// Reads "X: /host/dir" lines after line 2 into DriveMap.
void ParseDriveMapLine(const std::string& Line);
