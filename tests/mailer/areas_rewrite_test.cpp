/*
 * Covers the way area records go back into AREAS.BBS. The AreasLineText tests turn single records
 * into text and check the columns, the untouched raw lines and that the text parses back to the
 * same words. The Rewrite tests take the whole path: ReadAreasFile fills State.Areas, AddEchoArea
 * may change it, and RewriteAreasFile writes the list out, keeps the old file as areas.acf and
 * puts the new one in its place. They also check what is left in the directory and on the screen,
 * including after a failed backup.
 */
#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <random>
#include <set>
#include <vector>

#include "fixture/fixture.h"
#include "lists/areas_file.h"
#include "lists/list_fixture.h"
#include "mailer/areafix.h"
#include "mailer/areas_rewrite.h"
#include "support/text_buffers.h"

namespace {

// Returns a set, so a comparison does not depend on the order in which readdir lists the names. A
// directory that cannot be opened gives an empty set.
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
  // Lines as read: the node list laid out, each address followed by a blank, the first padded to 13.
  struct ReadCase {
    std::string Source, Text;
  };
  // The conference is padded to 6 characters and the tag to 28, so the node list starts at offset
  // 34 when both fit: "12" gets 4 blanks, NET_CHAT gets 20. The tag's width counts from where the
  // tag starts, so a long conference shifts the rest of the line and GOLDED still gets its 22
  // blanks.
  const std::vector<ReadCase> Read = {
      {"12 NET_CHAT 1:100/200 1:100/201", "12    NET_CHAT" + std::string(20, ' ') + "1:100/200    1:100/201 "},
      {"12  NET_CHAT\t1:100/200\t \t1:100/201  ", "12    NET_CHAT" + std::string(20, ' ') + "1:100/200    1:100/201 "},
      {"", std::string(34, ' ')},
      {"12 TWOWORDS", "12    TWOWORDS" + std::string(20, ' ')},
      // Fields that fill or pass their column get exactly one blank after them.
      {"12345 T", "12345 T" + std::string(27, ' ')},
      {"!c:\\fido\\msgbase\\golded GOLDED 2:999/1",
       "!c:\\fido\\msgbase\\golded GOLDED" + std::string(22, ' ') + "2:999/1      "},
      {"1 " + std::string(27, 'T') + " 1:1/1", "1     " + std::string(27, 'T') + " 1:1/1        "},
      {"1 " + std::string(28, 'T') + " 1:1/1", "1     " + std::string(28, 'T') + " 1:1/1        "},
      {"1 " + std::string(40, 'T') + " 1:1/1", "1     " + std::string(40, 'T') + " 1:1/1        "},
  };
  for (const ReadCase& Each : Read) {
    SCOPED_TRACE("line \"" + Each.Source + "\"");
    EXPECT_EQ(AreasLineText(MakeAreasLine(Each.Source, false)), Each.Text);
  }

  // Lines the run made carry the uplink as typed.
  struct MadeCase {
    // Unlike a node list that was read, the uplink is neither padded to 13 nor followed by a
    // blank, and blanks inside it or around it stay.
    std::string Conference, Tag, Uplink, Text;
  };
  const std::vector<MadeCase> Made = {
      {"42", "NET_NEWS", "1:100/200", "42    NET_NEWS" + std::string(20, ' ') + "1:100/200"},
      {"123456", "T", "1:1/1", "123456 T" + std::string(27, ' ') + "1:1/1"},
      {"1", std::string(28, 'T'), "", "1     " + std::string(28, 'T') + " "},
      {"7", "T", " 1:1/1  2:2/2 ", "7     T" + std::string(27, ' ') + " 1:1/1  2:2/2 "},
  };
  for (const MadeCase& Each : Made) {
    SCOPED_TRACE("made \"" + Each.Text + "\"");
    AreaList Areas;
    AppendMadeLine(Areas, Each.Conference, Each.Tag, Each.Uplink);
    EXPECT_EQ(AreasLineText(Areas.Lines.back()), Each.Text);
  }

  // A passthrough line given its conference number keeps its node list's layout.
  AreaList Areas = AreaListOf(TextBufferOf("first\r\nP NET_TECH 1:100/200"));
  // Index 1 is the second line of the text; the first, at index 0, is the file's system line.
  SetConference(Areas, 1, "41");
  EXPECT_EQ(AreasLineText(Areas.Lines[1]), "41    NET_TECH" + std::string(20, ' ') + "1:100/200    ");
}

TEST(AreasLineText, RawLinesComeBackVerbatim) {
  const std::string Text = "  ;\tany text \x01 " + std::string(300, 'r');
  EXPECT_EQ(AreasLineText(MakeAreasLine(Text, true)), Text);
}

TEST(AreasLineText, ALinePast255CharactersKeepsEveryNode) {
  std::string Source = "7 BIGECHO";
  for (int I = 0; I < 50; ++I) Source += " 1:" + std::to_string(1000 + I) + "/" + std::to_string(I);
  const AreasLine Read = MakeAreasLine(Source, false);
  const std::string Text = AreasLineText(Read);
  EXPECT_GT(Text.size(), 255u);
  const AreasLine Again = MakeAreasLine(Text, false);
  EXPECT_EQ(NodeListText(Again), NodeListText(Read));
  // Both "7" and BIGECHO fit their columns, so the node list begins at 6 + 28 = 34.
  EXPECT_EQ(Text.substr(34), NodeListText(Read));
}

TEST(AreasLineText, EveryLineReadsBackAsTheSameWords) {
  // The fixed seed gives the same sequence of numbers in each run, so a failing round can be
  // repeated.
  std::mt19937 Random(7);
  const std::string Letters = "AZaz09_-!:/\\.;P\x01\xFF";
  auto Word = [&](std::size_t MaxLength) {
    std::string Text(1 + Random() % MaxLength, ' ');
    for (char& C : Text) C = Letters[Random() % Letters.size()];
    return Text;
  };
  for (int Round = 0; Round < 500; ++Round) {
    // The lengths are chosen to pass the columns at times: up to 9 characters for the conference's
    // 6, up to 40 for the tag's 28 and up to 20 for the first node's 13. With no further words the
    // tag and the node list are empty.
    std::string Source = Word(9);
    const int Words = static_cast<int>(Random() % 6);
    for (int I = 0; I < Words; ++I)
      Source += std::string(1 + Random() % 3, Random() % 2 ? ' ' : '\t') + Word(I == 0 ? 40 : 20);
    const AreasLine Read = MakeAreasLine(Source, false);
    const std::string Text = AreasLineText(Read);
    const AreasLine Again = MakeAreasLine(Text, false);
    SCOPED_TRACE("line \"" + Source + "\"");
    // A random conference may begin with ';'. Since it must also read back unchanged, the text
    // needs a separator in front of it, which the word splitting then skips.
    EXPECT_NE(Text[0], ';') << "an area line must not come back as a comment";
    EXPECT_EQ(Again.Conference, Read.Conference);
    EXPECT_EQ(Again.Tag, Read.Tag);
    EXPECT_EQ(NodeListText(Again), NodeListText(Read));
    // Rendering is stable: text that is already in the column layout comes out byte for byte the
    // same, so repeated rewrites do not shift the columns.
    EXPECT_EQ(AreasLineText(Again), Text);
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
  // A backup is already there, so the run has to replace its content and not fail on it or add to
  // it.
  WriteFileBytes(Dir.File("areas.acf"), "a backup of an earlier run\r\n");
  ReadAreasFile();
  State.UplinkAddress = "1:100/200";
  EchoList Echos;
  AddEcho(Echos, "NET_TECH", "");
  AddEcho(Echos, "NET_NEWS", "");
  AddEchoArea(Echos.Entries[0], 41);
  // NET_NEWS has no line in the old file, so it is appended after the last one, while NET_TECH
  // above keeps its place and only changes P to 41.
  AddEchoArea(Echos.Entries[1], 42);
  RewriteAreasFile();

  EXPECT_EQ(ReadFileBytes(Dir.File("AREAS.BBS")),
            "System line, kept as it is\r\n"
            "; a comment\twith a tab\r\n"
            "12    NET_CHAT" +
                std::string(20, ' ') +
                "1:100/200    1:100/201 \r\n"
                "41    NET_TECH" +
                std::string(20, ' ') + "1:100/200    \r\n" + std::string(34, ' ') +
                "\r\n"
                "P     NET_KEEP" +
                std::string(20, ' ') +
                "1:100/200    \r\n"
                "42    NET_NEWS" +
                std::string(20, ' ') + "1:100/200\r\n");
  EXPECT_EQ(ReadFileBytes(Dir.File("areas.acf")), Old);
  // The new file took the old one's name and spelling; nothing else is left behind.
  EXPECT_EQ(DirectoryEntries(Dir.Path), (std::set<std::string>{"AREAS.BBS", "areas.acf", "areafix.req"}));
  // The progress window has to be taken down again before RewriteAreasFile returns.
  EXPECT_EQ(ShownWindowCount(), 0);
}

TEST_F(Rewrite, WithoutChangesTheFileIsStillRewrittenInTheColumnLayout) {
  const std::string Old = "first\r\n1 A 1:1/1\r\n";
  WriteAreas(Old);
  ReadAreasFile();
  RewriteAreasFile();
  // The nodes are laid out too: 1:1/1 has 5 characters and gets 8 blanks to make 13.
  EXPECT_EQ(ReadFileBytes(Dir.File("AREAS.BBS")), "first\r\n1     A" + std::string(27, ' ') + "1:1/1        \r\n");
  EXPECT_EQ(ReadFileBytes(Dir.File("areas.acf")), Old);
}

TEST_F(Rewrite, TheRewrittenFileReadsBackToTheSameList) {
  std::string Old = "first line\r\n;comment\r\n";
  // These lines overrun their columns: six characters of conference and 30 of tag here, then a tag
  // of exactly 28 without nodes, then a line with 45 nodes. A missing blank between two fields
  // would join them into one word on the second read.
  Old += "123456 " + std::string(30, 'T') + " 1:1/1 1:1/2\r\n";
  Old += "7 " + std::string(28, 'U') + "\r\n";
  std::string Many = "8 MANY";
  for (int I = 0; I < 45; ++I) Many += " 2:" + std::to_string(200 + I) + "/" + std::to_string(I);
  Old += Many + "\r\n";
  WriteAreas(Old);
  ReadAreasFile();
  const std::vector<LineFields> Before = FieldsOf(State.Areas);
  RewriteAreasFile();

  // Starting from an empty state makes sure the second list comes from the rewritten file and not
  // from the one still in memory.
  State = ::Run{};
  State.Paths.MailerPath = Dir.Path + "/";
  ReadAreasFile();
  EXPECT_EQ(FieldsOf(State.Areas), Before);
}

TEST_F(Rewrite, TheWindowShowsEachAreaAndAFailureLeavesAreasBbsAsItWas) {
  const std::string Old = "first\r\n1 FIRST_TAG 1:1/1\r\n2 LAST_TAG 1:1/1\r\n;closing comment\r\n";
  WriteAreas(Old);
  // A directory where the backup goes: the copy fails, fatally, after the new file is complete.
  MakeDirectories(Dir.File("areas.acf"));
  ReadAreasFile();
  const auto Exit = RunToExit([&] { RewriteAreasFile(); });
  ASSERT_TRUE(Exit.has_value());
  EXPECT_NE(Exit->ExitCode, 0);
  // The old file gives up its name only after the backup has been made, so a failed backup leaves
  // its bytes as they were.
  EXPECT_EQ(ReadFileBytes(Dir.File("AREAS.BBS")), Old);
  // The new file, complete by then, goes with the failure: nothing is left for a restore to clear.
  EXPECT_FALSE(HostFileExists(Dir.File("areas.$$$")));
  EXPECT_FALSE(HostFileExists(Dir.File("quorvel.$$$")));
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
  // The inside of the window is columns 23 to 57, and the 18 characters of the last text take 31
  // to 48. The text for FIRST_TAG is one longer and, centred, reaches column 49, so a row that was
  // not cleared between tags would show a leftover letter here.
  EXPECT_EQ(TextAt(49, 12, 9), std::string(9, ' '));
}

TEST_F(Rewrite, AnAreasFileGoneSinceReadingLeavesNoBackup) {
  WriteAreas("first\r\n1 A 1:1/1\r\n");
  ReadAreasFile();
  ASSERT_EQ(unlink(Dir.File("AREAS.BBS").c_str()), 0);
  RewriteAreasFile();
  // The content comes from the list in memory. With no old file whose spelling could be taken
  // over, the new one is named areas.bbs in lower case, and there is nothing to copy to areas.acf.
  EXPECT_EQ(ReadFileBytes(Dir.File("areas.bbs")), "first\r\n1     A" + std::string(27, ' ') + "1:1/1        \r\n");
  EXPECT_EQ(DirectoryEntries(Dir.Path), (std::set<std::string>{"areas.bbs"}));
}

TEST_F(Rewrite, WithoutMemoryForTheWindowTheFileIsStillRewritten) {
  const std::string Old = "first\r\n1 A 1:1/1\r\n";
  WriteAreas(Old);
  ReadAreasFile();
  // With the count at 0 the first request for a window fails. The window only shows progress, so
  // the rewrite has to go on without it.
  WindowsBeforeOutOfMemory = 0;
  RewriteAreasFile();
  EXPECT_EQ(ReadFileBytes(Dir.File("areas.acf")), Old);
  EXPECT_EQ(ReadFileBytes(Dir.File("AREAS.BBS")), "first\r\n1     A" + std::string(27, ' ') + "1:1/1        \r\n");
}

}  // namespace
