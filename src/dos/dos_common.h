// What the POSIX and the Windows files of the DOS layer share inside the layer: the DOS rules on
// names, the parts of a host path, and the pieces of files and replacements that are the same on
// every host (defined in dos_common.cpp), with the few helpers each host writes its own way. Only
// the layer's own files include this.
#pragma once

#include <string>
#include <string_view>

#include "dos/dos.h"

// True when Name starts with a drive letter and a colon ("C:", "c:\WC\").
bool HasDriveLetter(std::string_view Name);
// The host directory the drive map gives for the drive letter Name starts with; nullptr when Name
// has no drive letter or the map has no (or an empty) line for its drive.
const std::string* MappedDrive(const DriveMap& Drives, std::string_view Name);
// Name with every backslash made a slash: both separate in a DOS name, and host paths are written
// with slashes inside the program.
std::string WithSlashes(std::string Name);

// The last part of a slash-separated host path: the name of the entry in its directory.
std::string HostNamePart(const std::string& HostPath);

// Defined by each host's layer (in its dos_replace.cpp; HostDirectoryPart on Windows in
// host_paths.cpp).
// The directory part of a slash-separated host path, without its final slash ("." for a bare
// name, "/" for the root; on Windows the root of a drive keeps its slash, "C:/").
std::string HostDirectoryPart(const std::string& HostPath);
// The host path of Name in the directory that holds HostPath.
std::string HostPathBeside(const std::string& HostPath, const std::string& Name);
// Removes a host file the program made and is giving up on; where it cannot be removed it stays,
// and the caller, already failing with an error of its own, could do no more about it.
void RemoveQuietly(const std::string& HostPath);

// Closes File, when open, where a failed close leaves nothing to act on: a file given up after an
// error (a temporary that is removed next) or one whose holder goes without closing it. A file
// whose bytes matter is flushed with FlushFile and closed with CloseFile, whose errors are looked
// at; what comes here is given up or already done with.
void CloseQuietly(DosFile& File);
