// The answers of the uplinks' AreaFix robots, read back: the netmail messages (*.MSG) a robot
// sends to the sysop after a request, found in the netmail directory and read line by line for
// what they say of each tag. Nothing in the directory is changed.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "mailer/netmail.h"

// One stored message as read: its header's fields, the addresses with the INTL, FMPT and TOPT
// lines taken in, and its text up to its NUL.
struct StoredMessage {
  std::string Name;  // "5.msg"
  std::string From, To, DateTime;
  FidoAddress Origin, Destination;
  std::uint16_t Attribute = 0;
  std::string Text;
};
// False when Bytes hold no whole header.
bool ParseStoredMessage(const std::vector<std::uint8_t>& Bytes, StoredMessage& Message);
// The stored messages "N.msg" of a host directory, in the order of their numbers; files that are
// no message are passed over.
std::vector<StoredMessage> ReadStoredMessages(const std::string& HostDirectory);

// "DD Mon YY  HH:MM:SS" (the date field of a stored message) as "YYYY-MM-DD HH:MM:SS", a year
// below 80 taken as 20YY; empty for a date of another shape.
std::string SortableMessageDate(std::string_view DateTime);

// What an answer says of a tag.
enum class AnswerKind : std::uint8_t {
  NotMentioned,
  Linked,
  AlreadyLinked,
  Unlinked,
  NotLinked,  // an unlink of an echo the system was not linked to
  Unknown,    // the uplink does not carry it
  Refused,    // no access, a wrong password, a node the uplink does not know
  Forwarded,  // asked of the uplink's own uplink
};
// How the answer is shown: "linked", "unknown at the uplink", ...
std::string_view AnswerKindText(AnswerKind Kind);
// What a line of an answer says, by the phrases of the robots' answers (the table in the .cpp);
// NotMentioned when it holds none.
AnswerKind KindOfAnswerLine(std::string_view Line);
// A line that refuses the whole request (a wrong password, a node not configured).
bool IsRefusalLine(std::string_view Line);

struct TagAnswer {
  std::string Tag;
  AnswerKind Kind = AnswerKind::NotMentioned;
  std::string Line;  // the answer's line, blanks trimmed
};
// What Text (an answer's) says of each of Tags: the first line that names the tag as a word,
// whatever its case. A refusal of the whole request refuses every tag, quoting its line.
std::vector<TagAnswer> ReadAnswer(std::string_view Text, const std::vector<std::string>& Tags);
// True when ReadAnswer found anything in it: a tag it reads, or a refusal.
bool AnswerIsRead(const std::vector<TagAnswer>& Answers);
