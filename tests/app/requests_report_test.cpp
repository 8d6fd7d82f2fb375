// The report of quorvel --requests from what a system holds: the record's requests, the messages
// of the netmail directory, the settings.
#include "app/requests_report.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Own is the same address as kHere, so a message sent to kHere counts as addressed to this system.
// The password is set so that a case can check it is masked when an answer quotes it.
NetmailSettings Settings() {
  NetmailSettings Made;
  Made.AddressSet = true;
  Made.Own = {2, 280, 464, 0};
  Made.Password = "Sekr3t";
  return Made;
}

// From is the same name in each message, so the cases tell a request from an answer by addresses,
// dates and text. Attribute stays 0 in the calls here, and a request still in the directory with
// it is reported as not sent yet.
StoredMessage Message(const std::string& Name, const std::string& To, FidoAddress From, FidoAddress Dest,
                      const std::string& Date, const std::string& Text, std::uint16_t Attribute = 0) {
  StoredMessage Made;
  Made.Name = Name;
  Made.From = "AreaFix";
  Made.To = To;
  Made.Origin = From;
  Made.Destination = Dest;
  Made.DateTime = Date;
  Made.Text = Text;
  Made.Attribute = Attribute;
  return Made;
}

const FidoAddress kUplink{2, 280, 1, 0}, kHere{2, 280, 464, 0};
// One request that went out two ways: time, sign, node and tags are equal and only the way
// differs. The report joins such records under one heading with a line for each way. "2:280/1" is
// kUplink written without its zero point.
const std::vector<RequestRecord> kRequest = {
    {"2027-01-03 21:00:00", '+', "2:280/1", "areafix.req", {"NEW_ECHO"}},
    {"2027-01-03 21:00:00", '+', "2:280/1", "2.msg", {"NEW_ECHO"}},
};

TEST(RequestsReport, WhatBecameOfEachRequest) {
  const struct {
    const char* What;
    std::vector<StoredMessage> Messages;
    std::vector<std::string> Lines;  // each in the report, in this order
    // Text that may stand nowhere in the report, such as words from a message that must not be
    // taken for the answer.
    std::vector<std::string> Never;
  } Cases[] = {
      {"nothing sent yet",
       {Message("2.msg", "AreaFix", kHere, kUplink, "03 Jan 27  21:00:00", "+NEW_ECHO\r")},
       {"2027-01-03 21:00:00  link at 2:280/1: NEW_ECHO\n", "  areafix.req: written for the mailer to send\n",
        "  2.msg: waits in the netmail directory, not sent yet\n", "  no answer yet\n"},
       {}},
      {"sent and killed, an answer no phrase reads",
       {Message("7.msg", "Sysop", kUplink, kHere, "03 Jan 27  21:05:00", "Thank you, NEW_ECHO is on its way\r")},
       {"  2.msg: sent (gone from the netmail directory)\n", "  answered: see 7.msg\n"},
       {"linked"}},
      {"the number taken by another message since; an answer before the request; one to another node",
       {Message("2.msg", "Bob", kUplink, kHere, "02 Jan 27  10:00:00", "+NEW_ECHO   Attached\r"),
        Message("3.msg", "Sysop", kUplink, {2, 280, 465, 0}, "03 Jan 27  21:01:00", "Sorry, wrong password.\r")},
       {"  2.msg: sent (gone from the netmail directory)\n", "  no answer yet\n"},
       {"Attached", "refused"}},
      {"an answer that quotes the password",
       {Message("5.msg", "Sysop", kUplink, kHere, "03 Jan 27  21:01:00", "Wrong password \"Sekr3t\"\r")},
       {"  answer 5.msg (03 Jan 27  21:01:00):\n", "    NEW_ECHO  refused: \"Wrong password \"********\"\"\n"},
       {"Sekr3t"}},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.What);
    const std::string Text = RequestsReportText(kRequest, 0, Case.Messages, true, Settings());
    // At moves past each line found, so the next one must follow it. A missing line leaves At
    // where it was, and the remaining lines are still checked.
    std::size_t At = 0;
    for (const std::string& Line : Case.Lines) {
      const std::size_t Found = Text.find(Line, At);
      EXPECT_NE(Found, std::string::npos) << Line << "\n" << Text;
      if (Found != std::string::npos) At = Found + Line.size();
    }
    for (const std::string& Never : Case.Never) EXPECT_EQ(Text.find(Never), std::string::npos) << Never << "\n" << Text;
  }
}

// An undo that took the run's requests back before they left: the run's ways say so, and no
// answer is awaited for either.
TEST(RequestsReport, RequestsTakenBackBeforeTheyLeft) {
  std::vector<RequestRecord> Records = kRequest;
  // The way "withdrawn" takes back areafix.req and "withdrawn 2.msg" takes back that message.
  Records.push_back({"2027-01-03 21:10:00", '-', "2:280/1", "withdrawn", {"NEW_ECHO"}});
  Records.push_back({"2027-01-03 21:10:00", '-', "2:280/1", "withdrawn 2.msg", {"NEW_ECHO"}});
  // The message list is empty, so without the withdrawal 2.msg would be reported as sent, being
  // gone from the directory.
  const std::string Text = RequestsReportText(Records, 0, {}, true, Settings());
  // Adjacent literals join into two strings, one for the request and one for the undo, so the
  // lines of each must stand together without a gap.
  for (const char* Line : {"  areafix.req: taken back out by the undo before the mailer sent it\n"
                           "  2.msg: taken back by the undo before the tosser sent it\n"
                           "  (none of it left the system: no answer is awaited)\n",
                           "  unlink at 2:280/1: NEW_ECHO\n"
                           "  areafix.req: taken back out before the mailer sent it\n"
                           "  2.msg: taken back before the tosser sent it\n"
                           "  (none of it left the system: no answer is awaited)\n"})
    EXPECT_NE(Text.find(Line), std::string::npos) << Line << "\n" << Text;
}

TEST(RequestsReport, WithoutRecordsOrNetmailSettings) {
  EXPECT_EQ(RequestsReportText({}, 0, {}, false, NetmailSettings{}), "No requests recorded yet.\n");
  // The 2 is the count of unreadable record lines, told at the end of the check below. The escape
  // character in the node must come out as the visible text \x1B, so a damaged record cannot send
  // control codes to a terminal.
  const std::string Text =
      RequestsReportText({{"2027-01-03 21:00:00", '+', "up\x1B[2Jlink", "areafix.req", {"A"}}}, 2, {}, false, {});
  EXPECT_NE(Text.find("link at up\\x1B[2Jlink: A\n"), std::string::npos) << Text;
  EXPECT_NE(Text.find("(the answer is looked for once the netmail settings are made)"), std::string::npos) << Text;
  EXPECT_NE(Text.find("2 lines of the record could not be read."), std::string::npos) << Text;
}

}  // namespace
