#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <random>
#include <set>
#include <vector>

#include "lists/areas_file.h"
#include "lists/list_fixture.h"
#include "mailer/areafix.h"
#include "mailer/areas_rewrite.h"

namespace {

// Reads a line back through the AREAS.BBS reader's rules.
AreasLine ReadBack(const std::string& Text) {
  AreasLine* Made = MakeAreasLine(Text, false);
  AreasLine Copy = *Made;
  delete Made;
  return Copy;
}

AreasLine Area(const std::string& Conference, const std::string& Tag, const std::string& NodeList) {
  AreasLine Line;
  Line.Conference = Conference;
  Line.Tag = Tag;
  Line.NodeList = NodeList;
  return Line;
}

std::set<std::string> DirectoryEntries(const std::string& Path) {
  std::set<std::string> Names;
  if (DIR* Listing = opendir(Path.c_str())) {
    while (dirent* Entry = readdir(Listing)) {
      const std::string Name = Entry->d_name;
      if (Name != "." && Name != "..") Names.insert(Name);
    }
    closedir(Listing);
  }
  return Names;
}

TEST(AreasLineText, TheColumnLayout) {
  struct Case {
    AreasLine Line;
    std::string Text;
  };
  const std::vector<Case> Cases = {
      {ReadBack("12 NET_CHAT 1:100/200 1:100/201"),
       "12    NET_CHAT" + std::string(20, ' ') + "1:100/200    1:100/201 "},
      {Area("41", "NET_TECH", ReadBack("P NET_TECH 1:100/200").NodeList),
       "41    NET_TECH" + std::string(20, ' ') + "1:100/200    "},
      {Area("42", "NET_NEWS", "1:100/200"), "42    NET_NEWS" + std::string(20, ' ') + "1:100/200"},
      {ReadBack(""), std::string(34, ' ')},
      {ReadBack("12 TWOWORDS"), "12    TWOWORDS" + std::string(20, ' ')},
      // Fields that fill or pass their column get exactly one blank after them.
      {Area("12345", "T", ""), "12345 T" + std::string(27, ' ')},
      {Area("123456", "T", "1:1/1"), "123456 T" + std::string(27, ' ') + "1:1/1"},
      {Area("!c:\\fido\\msgbase\\golded", "GOLDED", "2:999/1      "),
       "!c:\\fido\\msgbase\\golded GOLDED" + std::string(22, ' ') + "2:999/1      "},
      {Area("1", std::string(27, 'T'), "1:1/1 "), "1     " + std::string(27, 'T') + " 1:1/1 "},
      {Area("1", std::string(28, 'T'), "1:1/1 "), "1     " + std::string(28, 'T') + " 1:1/1 "},
      {Area("1", std::string(40, 'T'), "1:1/1 "), "1     " + std::string(40, 'T') + " 1:1/1 "},
  };
  for (const Case& Each : Cases) {
    SCOPED_TRACE("expected \"" + Each.Text + "\"");
    EXPECT_EQ(AreasLineText(Each.Line), Each.Text);
  }
}

TEST(AreasLineText, RawLinesComeBackVerbatim) {
  AreasLine Raw;
  Raw.IsRaw = true;
  Raw.RawText = "  ;\tany text \x01 " + std::string(300, 'r');
  EXPECT_EQ(AreasLineText(Raw), Raw.RawText);
}

TEST(AreasLineText, ALinePast255CharactersKeepsEveryNode) {
  std::string Source = "7 BIGECHO";
  for (int I = 0; I < 50; ++I) Source += " 1:" + std::to_string(1000 + I) + "/" + std::to_string(I);
  const AreasLine Read = ReadBack(Source);
  const std::string Text = AreasLineText(Read);
  EXPECT_GT(Text.size(), 255u);
  const AreasLine Again = ReadBack(Text);
  EXPECT_EQ(Again.NodeList, Read.NodeList);
  EXPECT_EQ(Text.substr(34), Read.NodeList);
}

TEST(AreasLineText, EveryLineReadsBackAsTheSameWords) {
  std::mt19937 Random(7);
  const std::string Letters = "AZaz09_-!:/\\.;P\x01\xFF";
  auto Word = [&](std::size_t MaxLength) {
    std::string Text(1 + Random() % MaxLength, ' ');
    for (char& C : Text) C = Letters[Random() % Letters.size()];
    return Text;
  };
  for (int Round = 0; Round < 500; ++Round) {
    std::string Source = Word(9);
    const int Words = static_cast<int>(Random() % 6);
    for (int I = 0; I < Words; ++I) Source += std::string(1 + Random() % 3, Random() % 2 ? ' ' : '\t') + Word(I == 0 ? 40 : 20);
    const AreasLine Read = ReadBack(Source);
    const std::string Text = AreasLineText(Read);
    const AreasLine Again = ReadBack(Text);
    SCOPED_TRACE("line \"" + Source + "\"");
    EXPECT_NE(Text[0], ';') << "an area line must not come back as a comment";
    EXPECT_EQ(Again.Conference, Read.Conference);
    EXPECT_EQ(Again.Tag, Read.Tag);
    EXPECT_EQ(Again.NodeList, Read.NodeList);
  }
}

struct Rewrite : ListsTest {};

TEST_F(Rewrite, TheOldFileBecomesTheBackupAndTheNewOneTakesItsName) {
  const std::string Old =
      "System line, kept as it is\r\n"
      "; a comment\twith a tab\r\n"
      "12 NET_CHAT 1:100/200 1:100/201\r\n"
      "P NET_TECH 1:100/200\r\n"
      "\r\n"
      "P   NET_KEEP    1:100/200\r\n";
  WriteAreas(Old);
  WriteFileBytes(Dir.File("areas.acf"), "a backup of an earlier run\r\n");
  ReadAreasFile();
  UplinkAddress = "1:100/200";
  EchoEntry Tech, News;
  Tech.Tag = "NET_TECH";
  News.Tag = "NET_NEWS";
  AddEchoArea(Tech, 41);
  AddEchoArea(News, 42);
  RewriteAreasFile();

  EXPECT_EQ(ReadFileBytes(Dir.File("AREAS.BBS")),
            "System line, kept as it is\r\n"
            "; a comment\twith a tab\r\n"
            "12    NET_CHAT" + std::string(20, ' ') + "1:100/200    1:100/201 \r\n"
            "41    NET_TECH" + std::string(20, ' ') + "1:100/200    \r\n" +
                std::string(34, ' ') + "\r\n"
            "P     NET_KEEP" + std::string(20, ' ') + "1:100/200    \r\n"
            "42    NET_NEWS" + std::string(20, ' ') + "1:100/200\r\n");
  EXPECT_EQ(ReadFileBytes(Dir.File("areas.acf")), Old);
  // The new file took the old one's name and spelling; nothing else is left behind.
  EXPECT_EQ(DirectoryEntries(Dir.Path), (std::set<std::string>{"AREAS.BBS", "areas.acf", "areafix.req"}));
  EXPECT_EQ(ShownWindowCount(), 0);
  EXPECT_FALSE(OpeningEffect);
}

TEST_F(Rewrite, WithoutChangesTheFileIsStillRewrittenInTheColumnLayout) {
  const std::string Old = "first\r\n1 A 1:1/1\r\n";
  WriteAreas(Old);
  ReadAreasFile();
  RewriteAreasFile();
  EXPECT_EQ(ReadFileBytes(Dir.File("AREAS.BBS")), "first\r\n1     A" + std::string(27, ' ') + "1:1/1        \r\n");
  EXPECT_EQ(ReadFileBytes(Dir.File("areas.acf")), Old);
}

TEST_F(Rewrite, TheRewrittenFileReadsBackToTheSameList) {
  std::string Old = "first line\r\n;comment\r\n";
  Old += "123456 " + std::string(30, 'T') + " 1:1/1 1:1/2\r\n";
  Old += "7 " + std::string(28, 'U') + "\r\n";
  std::string Many = "8 MANY";
  for (int I = 0; I < 45; ++I) Many += " 2:" + std::to_string(200 + I) + "/" + std::to_string(I);
  Old += Many + "\r\n";
  WriteAreas(Old);
  ReadAreasFile();
  std::vector<AreasLine> Before;
  for (const AreasLine* Line = AreaList; Line != nullptr; Line = Line->Next) Before.push_back(*Line);
  RewriteAreasFile();

  ResetProgramState();
  MailerPath = Dir.Path + "/";
  ReadAreasFile();
  std::size_t I = 0;
  for (const AreasLine* Line = AreaList; Line != nullptr; Line = Line->Next, ++I) {
    ASSERT_LT(I, Before.size());
    EXPECT_EQ(Line->IsRaw, Before[I].IsRaw);
    EXPECT_EQ(Line->RawText, Before[I].RawText);
    EXPECT_EQ(Line->Conference, Before[I].Conference);
    EXPECT_EQ(Line->Tag, Before[I].Tag);
    EXPECT_EQ(Line->NodeList, Before[I].NodeList);
  }
  EXPECT_EQ(I, Before.size());
}

TEST_F(Rewrite, TheWindowShowsEachAreaAndAFailureLeavesAreasBbsAsItWas) {
  const std::string Old = "first\r\n1 FIRST_TAG 1:1/1\r\n2 LAST_TAG 1:1/1\r\n;closing comment\r\n";
  WriteAreas(Old);
  // A directory where the backup goes: the copy fails, fatally, after the new file is complete.
  MakeDirectories(Dir.File("areas.acf"));
  ReadAreasFile();
  const auto Exit = RunToExit([] { RewriteAreasFile(); });
  ASSERT_TRUE(Exit.has_value());
  EXPECT_NE(Exit->ExitCode, 0);
  EXPECT_EQ(ReadFileBytes(Dir.File("AREAS.BBS")), Old);
  EXPECT_EQ(ReadFileBytes(Dir.File("areas.$$$")),
            "first\r\n1     FIRST_TAG" + std::string(19, ' ') + "1:1/1        \r\n2     LAST_TAG" +
                std::string(20, ' ') + "1:1/1        \r\n;closing comment\r\n");
  // The window as the failure left it: the last area line's tag, the comment after it showing nothing.
  EXPECT_EQ(CharAt(22, 9), kFrameTopLeft);
  EXPECT_EQ(CharAt(58, 15), kFrameBottomRight);
  EXPECT_EQ(AttrAt(22, 9), 0x1F);
  EXPECT_EQ(TextAt(30, 9, 20), " Updating AREAS.BBS ");
  EXPECT_EQ(AttrAt(30, 9), 0x2F);
  const std::string Shown = "Area TAG: LAST_TAG";
  EXPECT_EQ(TextAt(31, 12, static_cast<int>(Shown.size())), Shown);
  EXPECT_EQ(AttrAt(31, 12), 0x1F);
  EXPECT_EQ(TextAt(23, 12, 8), std::string(8, ' '));
  EXPECT_EQ(TextAt(49, 12, 9), std::string(9, ' '));
}

TEST_F(Rewrite, AnAreasFileGoneSinceReadingLeavesNoBackup) {
  WriteAreas("first\r\n1 A 1:1/1\r\n");
  ReadAreasFile();
  ASSERT_EQ(unlink(Dir.File("AREAS.BBS").c_str()), 0);
  RewriteAreasFile();
  EXPECT_EQ(ReadFileBytes(Dir.File("areas.bbs")), "first\r\n1     A" + std::string(27, ' ') + "1:1/1        \r\n");
  EXPECT_EQ(DirectoryEntries(Dir.Path), (std::set<std::string>{"areas.bbs"}));
}

TEST_F(Rewrite, WithoutMemoryForTheWindowTheFileIsStillRewritten) {
  const std::string Old = "first\r\n1 A 1:1/1\r\n";
  WriteAreas(Old);
  ReadAreasFile();
  WindowsBeforeOutOfMemory = 0;
  RewriteAreasFile();
  EXPECT_EQ(ReadFileBytes(Dir.File("areas.acf")), Old);
  EXPECT_EQ(ReadFileBytes(Dir.File("AREAS.BBS")), "first\r\n1     A" + std::string(27, ' ') + "1:1/1        \r\n");
  EXPECT_FALSE(OpeningEffect);
}

}  // namespace
