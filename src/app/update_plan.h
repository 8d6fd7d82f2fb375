// What an update would do, found without changing anything: the plan that a dry run prints in
// place of the update.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "lists/echo_list.h"

struct Run;

struct PlannedConference {
  std::uint16_t Number = 0;
  std::string Name;  // as it will stand in CONFDESC.DAT (code page 437)
  std::string Tag;
  bool Passthrough = false;  // a passthrough line of AREAS.BBS gets the number
  std::uint32_t Line = 0;    // that line (counted from 1), or the line added
};

// A file the update writes: its size now and after the update (0 and Exists false: made new).
struct PlannedFile {
  std::string Name;
  bool Exists = false;
  std::uint64_t Size = 0;
  std::uint64_t SizeAfter = 0;
};

// The most disk space the update takes at once in one directory (its backups, and a replaced
// file's new copy beside the old one), against what is free on its disk (-1: cannot be told).
struct PlannedSpace {
  std::string Directory;
  std::uint64_t Needed = 0;
  std::int64_t Free = -1;
};

struct UpdatePlan {
  std::vector<PlannedConference> Conferences;
  std::vector<std::string> AddedLines;   // the AREAS.BBS lines added, as written
  std::vector<std::string> RequestTags;  // the lines added to areafix.req
  std::string Uplink;
  bool Netmail = false;  // the request also goes as a netmail message
  std::string NetmailName;
  std::string NetmailTo;
  std::uint64_t NetmailSize = 0;
  std::vector<PlannedFile> Files;
  std::vector<PlannedFile> Backups;
  std::vector<PlannedSpace> Space;
  bool EarlierBackups = false;  // a real run asks first to delete the backups of an earlier run
  std::uint64_t NotTags = 0;    // lines of the echo list passed over: no echo tag first
  std::vector<PassedOverLine> FirstNotTags;
};

// The plan of the update of State's tagged echos, made on a copy of its area list: nothing in
// State, and nothing on the disk, is changed. Sends netmail: the update writes the netmail request.
UpdatePlan PlanUpdate(const Run& State, bool SendsNetmail, bool EarlierBackups);

// The uplink as the record of requests names it: its FidoNet address when the request also goes
// as netmail, else as the sysop typed it.
std::string RequestUplinkOf(const Run& State, bool SendsNetmail);

// The plan as the lines a dry run prints (code page 437 text as UTF-8).
std::string UpdatePlanText(const UpdatePlan& Plan);

// What a finished update did, from the plan it was made by: the report printed after the run.
std::string UpdateReportText(const UpdatePlan& Plan);
