// The record of the requests this system made of its uplinks: QUORVEL.REQ in the WildCat
// directory, one line per way a run's request left the system (areafix.req, or a netmail message
// "N.msg"), appended as a step of the update and journalled, so that an update put back takes its
// lines away again. quorvel --requests reads it back with what became of each request.
//
// A line: "<YYYY-MM-DD HH:MM:SS>\t<+ or ->\t<uplink>\t<areafix.req or N.msg>\t<TAG TAG ...>", the
// time the local time of the run, "-" an undo's unlinks. The password is never in it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

struct SystemPaths;
struct UpdateJournal;

struct RequestRecord {
  std::string When;    // "2027-01-03 21:12:05", local time
  char Sign = '+';     // '+' links the tags, '-' unlinks them
  std::string Uplink;  // as the run named it
  std::string Via;     // "areafix.req", or the netmail message's file name
  std::vector<std::string> Tags;
  bool operator==(const RequestRecord&) const = default;
};

inline constexpr char kRequestFileVia[] = "areafix.req";
// An undo's unlinks of requests it cut off areafix.req before they were sent.
inline constexpr char kWithdrawnVia[] = "withdrawn";

// The local time now as a record holds it.
std::string RecordTimeNow();
// The records of a request for Tags made now: one for areafix.req, one for the netmail message
// Message (a DOS name; empty: none was written); none without tags.
std::vector<RequestRecord> RequestRecordsOf(char Sign, const std::vector<std::string>& Tags, const std::string& Uplink,
                                            const std::string& Message);
// The line of a record, without its line end; blanks stand for any tab or line end in the uplink.
std::string RequestRecordLine(const RequestRecord& Record);
// False for a line RequestRecordLine did not write.
bool ParseRequestRecordLine(std::string_view Line, RequestRecord& Record);

// Appends Records (none: nothing is done) to the record file, on the disk before it returns. The
// journal learns the file's length before and how the step left it.
void AppendRequestRecords(const SystemPaths& Paths, const UpdateJournal& Journal,
                          const std::vector<RequestRecord>& Records);
// The records of the file in order (none when there is no file); lines it cannot read are passed
// over, and counted in Unreadable.
std::vector<RequestRecord> ReadRequestRecords(const SystemPaths& Paths, std::size_t& Unreadable);
