// The AreaFix answers read back: each robot's wording of each outcome, the stored message's header
// and kludges, its date, and the record of requests.
#include "mailer/areafix_answers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dos/records.h"
#include "mailer/request_record.h"

namespace {

// The lines each robot answers with (CrashMail II's as it sends them, Husky hpt's report lines).
TEST(AreafixAnswers, EachRobotsWordingOfEachOutcome) {
  const struct {
    const char* Line;
    AnswerKind Kind;
  } Cases[] = {
      {"+NEW_ECHO                      Attached", AnswerKind::Linked},
      {"+HAD_ECHO                      You are already attached to that area", AnswerKind::AlreadyLinked},
      {"+NO_ECHO                       Unknown area", AnswerKind::Unknown},
      {"-NEW_ECHO                      Detached", AnswerKind::Unlinked},
      {"-NEW_ECHO                      You are not attached to that area", AnswerKind::NotLinked},
      {"-NEW_ECHO                      You are not allowed to detach from that area", AnswerKind::Refused},
      {" NEW_ECHO ......................................  added", AnswerKind::Linked},
      {" NEW_ECHO ......................................  already linked", AnswerKind::AlreadyLinked},
      {" NEW_ECHO ......................................  Not found", AnswerKind::Unknown},
      {" NEW_ECHO ......................................  no access", AnswerKind::Refused},
      {" NEW_ECHO ......................................  unlinked", AnswerKind::Unlinked},
      {" NEW_ECHO ......................................  not linked", AnswerKind::NotLinked},
      {" NEW_ECHO ......................................  request forwarded", AnswerKind::Forwarded},
      {" NEW_ECHO ......................................  no uplinks to forward", AnswerKind::Unknown},
      {"Area NEW_ECHO has been subscribed", AnswerKind::Linked},
      {"NEW_ECHO", AnswerKind::NotMentioned},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Line);
    EXPECT_EQ(KindOfAnswerLine(Case.Line), Case.Kind);
  }
  for (const char* Refusal : {"Sorry, wrong password.", "Sorry, your node is not configured here.", " password error",
                              " your system is unknown", " areafix is turned off"})
    EXPECT_TRUE(IsRefusalLine(Refusal)) << Refusal;
  EXPECT_FALSE(IsRefusalLine("+NO_ECHO                       Unknown area"));
}

// A tag is read from the first line that names it as a word and says something of it: not from a
// longer tag that holds it, nor from the phrase inside a tag, nor from a list line.
TEST(AreafixAnswers, ATagIsReadFromTheLineThatNamesIt) {
  const std::string Text =
      "\x01MSGID: 2:280/1 1234\r"
      "+FIDO-TEST                     Attached\r"
      "+FSX_LINKED                    Unknown area\r"
      "Detached from ALT.BBS.\r"
      "\r"
      "Linked areas:\r"
      "TEST\r"
      "\x01Via 2:280/1 CrashMail II/Linux 1.7\r";
  const std::vector<TagAnswer> Answers = ReadAnswer(Text, {"TEST", "fsx_linked", "ALT.BBS", "FIDO-TEST"});
  ASSERT_EQ(Answers.size(), 4u);
  EXPECT_EQ(Answers[0].Kind, AnswerKind::NotMentioned);  // only FIDO-TEST and a list line name it
  EXPECT_EQ(Answers[1].Kind, AnswerKind::Unknown);
  EXPECT_EQ(Answers[1].Line, "+FSX_LINKED                    Unknown area");
  EXPECT_EQ(Answers[2].Kind, AnswerKind::Unlinked);
  EXPECT_EQ(Answers[3].Kind, AnswerKind::Linked);
  EXPECT_TRUE(AnswerIsRead(Answers));
  EXPECT_FALSE(AnswerIsRead(ReadAnswer("Hello, how are you?\r", {"TEST"})));
}

TEST(AreafixAnswers, ARefusalOfTheRequestRefusesEveryTag) {
  const std::vector<TagAnswer> Answers = ReadAnswer("\x01INTL 2:280/464 2:280/1\rSorry, wrong password.\r", {"A", "B"});
  ASSERT_EQ(Answers.size(), 2u);
  for (const TagAnswer& Answer : Answers) {
    EXPECT_EQ(Answer.Kind, AnswerKind::Refused);
    EXPECT_EQ(Answer.Line, "Sorry, wrong password.");
  }
}

TEST(AreafixAnswers, TheDateFieldSortsAsItsTime) {
  EXPECT_EQ(SortableMessageDate("03 Jan 27  21:19:41"), "2027-01-03 21:19:41");
  EXPECT_EQ(SortableMessageDate("31 Dec 99  23:59:59"), "1999-12-31 23:59:59");
  EXPECT_EQ(SortableMessageDate(" 5 Feb 80  01:02:03"), "1980-02-05 01:02:03");
  for (const char* Other :
       {"", "Sun 03 Jan 27 21:19", "03 Jam 27  21:19:41", "03 Jan 27 21:19:41", "xx Jan 27  21:19:41"})
    EXPECT_EQ(SortableMessageDate(Other), "") << Other;
}

// The header's addresses, with the INTL line's zones and the FMPT and TOPT points taken in.
TEST(AreafixAnswers, AStoredMessageIsReadWithItsKludges) {
  NetmailMessage Made;
  Made.From = "AreaFix";
  Made.To = "Jane Sysop";
  Made.DateTime = "03 Jan 27  21:19:41";
  Made.Origin = {2, 280, 1, 0};
  Made.Destination = {3, 634, 464, 7};
  Made.Tags = {"NEW_ECHO"};
  std::vector<std::uint8_t> Bytes = NetmailMessageBytes(Made);
  PutWord(Bytes.data(), kMessageDestZone, 0);  // as many tossers leave it
  StoredMessage Read;
  ASSERT_TRUE(ParseStoredMessage(Bytes, Read));
  EXPECT_EQ(Read.From, "AreaFix");
  EXPECT_EQ(Read.To, "Jane Sysop");
  EXPECT_EQ(Read.DateTime, Made.DateTime);
  EXPECT_EQ(Read.Origin, Made.Origin);
  EXPECT_EQ(Read.Destination, Made.Destination);
  EXPECT_NE(Read.Text.find("+NEW_ECHO\r"), std::string::npos);
  EXPECT_FALSE(ParseStoredMessage(std::vector<std::uint8_t>(189, 0), Read));
}

TEST(RequestRecord, ALineIsWrittenAndReadBackOrRefused) {
  const RequestRecord Record{"2027-01-03 21:19:41", '+', "2:280/1", "2.msg", {"NEW_ECHO", "ALT.BBS"}};
  const std::string Line = RequestRecordLine(Record);
  EXPECT_EQ(Line, "2027-01-03 21:19:41\t+\t2:280/1\t2.msg\tNEW_ECHO ALT.BBS");
  RequestRecord Read;
  ASSERT_TRUE(ParseRequestRecordLine(Line, Read));
  EXPECT_EQ(Read, Record);
  // An uplink typed with a tab keeps the fields apart.
  ASSERT_TRUE(ParseRequestRecordLine(RequestRecordLine({Record.When, '-', "up\tlink", "areafix.req", {"A"}}), Read));
  EXPECT_EQ(Read.Uplink, "up link");
  for (const char* Bad : {"", "2027-01-03 21:19:41\t+\t2:280/1\t2.msg", "2027-01-03\t+\t2:280/1\t2.msg\tA",
                          "2027-01-03 21:19:41\t*\t2:280/1\t2.msg\tA", "2027-01-03 21:19:41\t+\t2:280/1\t\tA",
                          "2027-01-03 21:19:41\t+\t2:280/1\t2.msg\tA  B"})
    EXPECT_FALSE(ParseRequestRecordLine(Bad, Read)) << Bad;
}

}  // namespace
