// quorvel --requests: the requests this system made of its uplinks, from the record of requests,
// with what became of each: whether its netmail message still waits or was sent, and what the
// uplink's AreaFix answered. Plain lines; nothing is changed.
#pragma once

#include <string>
#include <vector>

#include "mailer/areafix_answers.h"
#include "mailer/netmail.h"
#include "mailer/request_record.h"

struct ConfigurationLocation;
struct SystemPaths;

// The report's text for the records, the messages of the netmail directory (empty: none is set)
// and the netmail settings. Pure: the tests give it what a system holds.
std::string RequestsReportText(const std::vector<RequestRecord>& Records, std::size_t Unreadable,
                               const std::vector<StoredMessage>& Messages, bool NetmailSet,
                               const NetmailSettings& Settings);

// Of Tags, those that the uplink's answer to the last request for them says were linked already
// before it: an undo leaves them linked.
std::vector<std::string> TagsLinkedBeforeTheRequest(const std::vector<RequestRecord>& Records,
                                                    const std::vector<StoredMessage>& Messages,
                                                    const NetmailSettings& Settings,
                                                    const std::vector<std::string>& Tags);

// The stored messages of the netmail directory (none when it is not set or cannot be found).
std::vector<StoredMessage> NetmailMessagesOf(const SystemPaths& Paths);

// Reads the configuration, the record and the netmail directory, and ends the program with the
// report (exit 0; 65 when the configuration cannot be read).
[[noreturn]] void RunRequestsReport(const ConfigurationLocation& Configuration);
