/*
 * Checks how AddEchoArea gives an echo its conference number in the area list. A tag that already
 * has a line is renumbered in place; an unknown tag gets a new line at the end, addressed to the
 * uplink, and is added to areafix.req. A test loads the list with ReadAreas, sets
 * State.UplinkAddress where it matters, passes an entry from Echo to AddEchoArea, then looks at
 * Records and Request. The list is held in State, the request file in the directory Dir.
 */
#include <vector>

#include "fixture/fixture.h"
#include "lists/areas_file.h"
#include "lists/list_fixture.h"
#include "mailer/areafix.h"

namespace {

struct AreaFix : ListsTest {
  EchoList Echos;  // the echos given to AddEchoArea, each tagged

  // The system line put in front becomes record 0, so the first line of Lines is record 1, and
  // ReadAreas("") still leaves one record.
  void ReadAreas(const std::string& Lines) {
    WriteAreas(WithCrLf("System line\n" + Lines));
    ReadAreasFile();
  }
  // The reference is to the newest entry of Echos. The tests hand it straight to AddEchoArea,
  // before another entry is added.
  const EchoEntry& Echo(const std::string& Tag) {
    AddEcho(Echos, Tag, "");
    Echos.Entries.back().Tagged = true;
    return Echos.Entries.back();
  }
  const AreaLines& Records() const { return State.Areas.Lines; }
  // The :: is needed because this member hides the free function of the same name; without it the
  // call would not compile.
  bool IsNewTag(const std::string& Tag) const { return ::IsNewTag(State.Areas, Tag); }
  std::string Request() const { return ReadFileBytes(Dir.File("areafix.req")); }
};

TEST_F(AreaFix, APassthroughLineIsRenumberedWithoutARequest) {
  ReadAreas("P NET_TECH 1:100/200\n");
  AddEchoArea(Echo("NET_TECH"), 41);
  const auto& All = Records();
  ASSERT_EQ(All.size(), 2u);
  EXPECT_EQ(All[1].Conference, "41");
  EXPECT_EQ(All[1].Tag, "NET_TECH");
  EXPECT_EQ(All[1].NodeList, "1:100/200");
  EXPECT_FALSE(All[1].Made);
  EXPECT_FALSE(HostFileExists(Dir.File("areafix.req")));
  EXPECT_FALSE(IsNewTag("NET_TECH"));
}

TEST_F(AreaFix, ANewEchoGetsALineToTheUplinkAndARequest) {
  ReadAreas("12 NET_CHAT 1:100/200\n");
  State.UplinkAddress = "1:100/200";
  AddEchoArea(Echo("NET_NEWS"), 42);
  const auto& All = Records();
  ASSERT_EQ(All.size(), 3u);
  EXPECT_FALSE(All[2].IsRaw);
  EXPECT_TRUE(All[2].Made);
  EXPECT_EQ(All[2].Conference, "42");
  EXPECT_EQ(All[2].Tag, "NET_NEWS");
  EXPECT_EQ(All[2].NodeList, "1:100/200");
  EXPECT_EQ(Request(), "NET_NEWS\r\n");
  EXPECT_FALSE(IsNewTag("NET_NEWS"));
}

TEST_F(AreaFix, ThreeEchosOnePassthroughTwoRequestsInNumberingOrder) {
  ReadAreas("P NET_TECH 1:100/200\n");
  State.UplinkAddress = "1:100/200";
  AddEchoArea(Echo("NET_NEWS"), 40);
  AddEchoArea(Echo("NET_TECH"), 41);
  AddEchoArea(Echo("NET_ADS"), 42);
  EXPECT_EQ(Request(), "NET_NEWS\r\nNET_ADS\r\n");
  const auto& All = Records();
  ASSERT_EQ(All.size(), 4u);
  EXPECT_EQ(All[1].Conference, "41");
  EXPECT_EQ(All[2].Tag, "NET_NEWS");
  EXPECT_EQ(All[2].Conference, "40");
  EXPECT_EQ(All[3].Tag, "NET_ADS");
  EXPECT_EQ(All[3].Conference, "42");
}

TEST_F(AreaFix, RequestsOfEarlierRunsStayAndAnEndMarkIsCut) {
  WriteFileBytes(Dir.File("areafix.req"), "OLD_ONE\r\n\x1A");
  ReadAreas("");
  AddEchoArea(Echo("FIRST_RUN"), 40);
  // A second run: a fresh program state, the same request file.
  State = ::Run{};
  // The fresh state has lost the mailer path, so it is set again before ReadAreas; Dir itself,
  // with the request file, carries over.
  State.Paths.MailerPath = Dir.Path + "/";
  ReadAreas("");
  AddEchoArea(Echo("SECOND_RUN"), 41);
  EXPECT_EQ(Request(), "OLD_ONE\r\nFIRST_RUN\r\nSECOND_RUN\r\n");
}

TEST_F(AreaFix, AnEmptyUplinkGivesAnEmptyNodeListAndStillARequest) {
  ReadAreas("");
  State.UplinkAddress = "";
  AddEchoArea(Echo("NET_NEWS"), 7);
  ASSERT_EQ(Records().size(), 2u);
  EXPECT_EQ(Records().back().Conference, "7");
  EXPECT_EQ(Records().back().NodeList, "");
  EXPECT_EQ(Request(), "NET_NEWS\r\n");
}

TEST_F(AreaFix, TagsAreComparedExactly) {
  ReadAreas("P net_chat 1:100/200\n");
  State.UplinkAddress = "1:100/200";
  AddEchoArea(Echo("NET_CHAT"), 40);
  const auto& All = Records();
  ASSERT_EQ(All.size(), 3u);
  EXPECT_EQ(All[1].Conference, "P");
  EXPECT_EQ(All[2].Tag, "NET_CHAT");
  EXPECT_EQ(Request(), "NET_CHAT\r\n");
}

TEST_F(AreaFix, OfTwoLinesForATagOnlyTheFirstIsRenumbered) {
  for (const std::string& Lines :
       {std::string("P ECHO 1:1/1\n12 ECHO 1:1/2\n"), std::string("12 ECHO 1:1/2\nP ECHO 1:1/1\n")}) {
    SCOPED_TRACE(Lines);
    State = ::Run{};
    State.Paths.MailerPath = Dir.Path + "/";
    ReadAreas(Lines);
    // Copied before AddEchoArea can change the list. In the first round record 1 goes from P to 40
    // and record 2 keeps 12; in the second record 1 goes from 12 to 40 and record 2 keeps P.
    const std::string SecondBefore(Records()[2].Conference);
    AddEchoArea(Echo("ECHO"), 40);
    const auto& All = Records();
    ASSERT_EQ(All.size(), 3u);
    EXPECT_EQ(All[1].Conference, "40");
    EXPECT_EQ(All[2].Conference, SecondBefore);
  }
  EXPECT_FALSE(HostFileExists(Dir.File("areafix.req")));
}

TEST_F(AreaFix, ARepeatedEchoTagIsListedOnceUnderTheHigherNumber) {
  ReadAreas("");
  State.UplinkAddress = "1:100/200";
  // This call makes the line and the request. The next one finds that line and only changes 40 to
  // 41, so the tag is requested once.
  AddEchoArea(Echo("TWICE"), 40);
  AddEchoArea(Echo("TWICE"), 41);
  const auto& All = Records();
  ASSERT_EQ(All.size(), 2u);
  EXPECT_EQ(All[1].Conference, "41");
  EXPECT_EQ(Request(), "TWICE\r\n");
}

TEST_F(AreaFix, ARequestFileThatCannotBeWrittenIsFatal) {
  // A directory under the request file's name makes opening it for writing fail.
  MakeDirectories(Dir.File("areafix.req"));
  ReadAreas("");
  const auto Exit = RunToExit([&] { AddEchoArea(Echo("NET_NEWS"), 40); });
  ASSERT_TRUE(Exit.has_value());
  EXPECT_EQ(Exit->ExitCode, kDosAccessDenied);
  EXPECT_NE(Exit->ConsoleText.find("Runtime error 5 at "), std::string::npos);
}

}  // namespace
