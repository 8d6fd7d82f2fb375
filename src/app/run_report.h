// The report printed once a run that changed the system has ended: what it did, in words the
// sysop can check against the files.
#pragma once

#include <string>
#include <vector>

#include "wildcat/undo_plan.h"

// Where the lines of a run's request to the uplink went.
struct RequestsWent {
  std::string Uplink;
  std::vector<std::string> Lines;  // as written to areafix.req ("TAG", or "-TAG" for an unlink)
  bool InRequestFile = true;       // false: the lines were taken off the end of areafix.req instead
  std::string NetmailName;         // the message that also carries them ("": none)
  std::string NetmailTo;           // its addressee ("AreaFix at 2:280/464")
  std::string WithdrawnName;       // the run's own message, taken back before it was sent ("": none)
};
// The report's lines on the requests ("" when there are none).
std::string RequestsWentText(const RequestsWent& Went);

// "conference 36", "conferences 40 to 42": the last run's conferences, as the undo names them.
std::string RunConferencesText(const UndoPlan& Plan);
// "Conference 36 taken away", "Conferences 40 to 42 taken away": what the undo did with them.
std::string ConferencesTakenAwayText(const UndoPlan& Plan);

// What a finished undo took away, and where its unlink requests went.
std::string UndoReportText(const UndoPlan& Plan, const RequestsWent& Went);
