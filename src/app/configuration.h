// The configuration file and the run prompts.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

#include "backups/system_paths.h"
#include "mailer/netmail.h"

// Where the configuration file is: the file, and whether its directory is the user's own
// configuration directory, which is made (mode 0700) when the file is first written.
struct ConfigurationLocation {
  std::string File;
  bool MakeDirectory = false;
};

// The configuration file when none is named on the command line: quorvel.cfg beside the
// executable when it is there, or when the executable's directory may be written and is not a
// system one (under /usr); otherwise quorvel/quorvel.cfg in the user's configuration directory
// ($XDG_CONFIG_HOME, ~/.config). ProgramPath: the executable's real path (dos.h's ProgramPath()).
ConfigurationLocation FindConfigurationFile(const std::string& ProgramPath);
// The file named on the command line, used as it is.
ConfigurationLocation NamedConfigurationFile(const std::string& File);

// A line of the configuration file is read whole up to this many characters, past any path a host
// takes; a longer line is refused through the error log, never cut.
inline constexpr std::size_t kConfigurationLineLimit = 64 * 1024;

// One setting of lines 3 and on ("Key = value"): its key as the README writes it (matched without
// regard to case), the most characters its value may have (0: none of its own), what takes its
// value into the run's settings, and its meaning and default as the README's table of settings
// gives them, word for word.
struct SettingContext;
struct ConfigurationSetting {
  std::string_view Key;
  std::size_t Limit;
  void (*Take)(SettingContext& Line);
  std::string_view Meaning, Default;
};
// The settings, in the README's order.
std::span<const ConfigurationSetting> ConfigurationSettings();

// Reads the two directories (and the drive map) from the configuration file into Paths, or asks
// for them and writes the file when it does not exist. A DOS directory over 67 characters, once
// normalised, is refused through the error log.
//
// Lines 3 and on: blank lines, comments (";" first), drive map lines ("C: /srv/dosbox/c"; "~" is
// the home directory, a relative directory is the configuration file's own directory's) and
// settings ("Key = value": Address, Netmail, AreaFixPassword, AreaFixName, SysopName, of any case).
// A line that is none of these, a line over kConfigurationLineLimit, a control byte in any line, a map directory that does not exist,
// a setting that cannot be used: the run is refused through the error log, naming the line. A
// UTF-8 byte-order mark before line 1 is passed over.
void LoadConfiguration(const ConfigurationLocation& Where, SystemPaths& Paths, NetmailSettings& Netmail);
// The same, the settings read and checked but not kept.
void LoadConfiguration(const ConfigurationLocation& Where, SystemPaths& Paths);
// The echo list file's name, as typed; ESC ends the program.
void AskEchoListFile(std::string& EchoListFile);
// The uplink's address; false when ESC left the prompt (the run ends without a change).
bool AskUplink(std::string& UplinkAddress);
// The uplink prompt; with the netmail request set (Netmail not null) the uplink must be a FidoNet
// address (the zone may be left out: the system's own), asked again after a message until it is
// one. Uplink receives it. False when ESC left the prompt.
bool AskUplinkAddress(std::string& UplinkAddress, const NetmailSettings* Netmail, FidoAddress& Uplink);
// Refuses the update (error log) when the netmail directory cannot take the message.
void RefuseUnwritableNetmail(const SystemPaths& Paths, const NetmailSettings& Netmail);

// Directory part of a path (separators: backslash, slash and colon).
std::string DirectoryPart(const std::string& Path);
// Empty, or ending in a separator or colon: unchanged; otherwise a backslash (a slash for a host
// path, written with slashes only) is appended.
std::string NormalisePath(const std::string& Path);
// Name of the configuration file beside the executable.
std::string ConfigurationFileBesideProgram(const std::string& ProgramPath);
// A directory of the system's own (under /usr), where the program never writes.
bool IsSystemDirectory(const std::string& HostPath);
// Reads a "X: /host/dir" line (those after line 2) into Drives; any other line is passed over.
void ParseDriveMapLine(const std::string& Line, DriveMap& Drives);
