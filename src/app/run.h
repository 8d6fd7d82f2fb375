// The run: everything that passes between the phases, owned by main and handed to each phase in
// the parts it reads and writes.
#pragma once

#include <string>

#include "app/configuration.h"
#include "backups/shared_files.h"
#include "backups/system_paths.h"
#include "backups/update_journal.h"
#include "lists/areas_file.h"
#include "lists/echo_list.h"
#include "lists/selection.h"
#include "mailer/areafix.h"
#include "mailer/netmail.h"
#include "wildcat/records.h"

struct Run {
  ConfigurationLocation Configuration;               // where the configuration file is
  SystemPaths Paths;                                 // the directories and the drive map
  NetmailSettings Netmail;                           // the settings of the netmail request
  std::string EchoListFile;                          // as entered
  std::string UplinkAddress = std::string(13, ' ');  // 13 blanks until the uplink prompt
  FidoAddress Uplink;                                // the uplink as an address, when the netmail request is made
  SystemRecords Records;
  ConferenceCounters Conferences;
  AreaList Areas;
  EchoList Echos;
  UpdateJournal Journal;
  AreafixRequest Request;
  SharedFileSet SharedFiles;  // the files shared with the BBS: their state as read, the write locks
};
