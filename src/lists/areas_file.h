// AREAS.BBS reader and the area list.
#pragma once

#include <string>

#include "app/globals.h"

// Reads MailerPath + "AREAS.BBS" into AreaList (and its index). An open failure goes to the error
// log as "Error opening: " + MailerPath + "AREAS,BBS".
void ReadAreasFile();
// Builds the record for one line; Raw lines are kept verbatim.
AreasLine* MakeAreasLine(const std::string& Line, bool Raw);
// Appends a record to AreaList and keeps the index up to date.
void AppendAreasLine(AreasLine* Line);
// True when Tag is not yet carried as a conference (no area line with that exact tag and a first
// word other than "P").
bool IsNewTag(const std::string& Tag);
// The first area line (never a raw line) whose Tag is exactly Tag, in list order; nullptr if none.
AreasLine* FirstLineOfTag(const std::string& Tag);
// Takes in a line of AreaList whose Conference has just become a conference number.
void UpdateAreaIndex(AreasLine& Line);
// Rebuilds AreaIndex from AreaList.
void RebuildAreaIndex();
