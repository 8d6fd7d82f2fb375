/*
 * Checks how the lines of AREAS.BBS are split and how the index over them answers whether a tag is
 * new and where it first stands. The file tests write bytes, read them into State and then look at
 * the lines and ask the index; the random test appends lines to a list of its own instead. Its
 * expected answers come from two plain walks over the lines that bypass the index. A file has to
 * be written before it is read, and a line changed through Set needs the index rebuilt before the
 * next question.
 */
#include <random>
#include <vector>

#include "lists/areas_file.h"
#include "lists/list_fixture.h"
#include "lists/words.h"
#include "messages/program_end.h"

namespace {

// The answers of the plain walk over the list, to hold the index against.
bool WalkIsNewTag(const AreaList& Areas, const std::string& Tag) {
  // Raw lines are not passed over here, so the empty tag of a raw first line is enough to make ""
  // no new tag. The conference is trimmed before it is compared: "P\x01" counts as passthrough and
  // leaves the tag new, while "p" or "PP" makes it carried.
  for (const AreasLine& Line : Areas.Lines)
    if (Line.Tag == Tag && TrimControlAndBlanks(Line.Conference) != "P") return false;
  return true;
}
std::uint32_t WalkFirstLineOfTag(const AreaList& Areas, const std::string& Tag) {
  // This walk does pass over raw lines, unlike the one above. For "" it gives the first area line
  // without a tag, such as an empty line, and kNoLine where the empty tags are on raw lines alone.
  for (std::uint32_t Number = 0; Number < Areas.Lines.size(); ++Number)
    if (!Areas.Lines[Number].IsRaw && Areas.Lines[Number].Tag == Tag) return Number;
  return kNoLine;
}

// Every field of a line, one after another.
std::string Fields(const AreasLine& Line) {
  // The line "12 ECHO" gives "12|ECHO||", so a text that slid into a neighbouring field no longer
  // compares equal.
  return std::string(Line.Conference) + "|" + std::string(Line.Tag) + "|" + std::string(Line.NodeList) + "|" +
         std::string(Line.RawText);
}

struct AreasFile : ListsTest {
  const AreaLines& Lines() const { return State.Areas.Lines; }
  bool IsNewTag(const std::string& Tag) const { return ::IsNewTag(State.Areas, Tag); }
};

TEST_F(AreasFile, FirstLineAndCommentsAreRawEveryOtherLineIsAnAreaLine) {
  // The first line is a well-formed area line and the third has its semicolon behind a blank. The
  // first is raw for its place alone, and a comment is known by its very first character, with no
  // blanks skipped before it.
  WriteAreas("12 FIRST 1:1/1\r\n; comment\r\n ;notcomment TAG 1:1/1\r\n\r\n;\r\n12 ECHO 1:1/1 1:1/2\r\n");
  ReadAreasFile();
  const auto& All = Lines();
  ASSERT_EQ(All.size(), 6u);
  EXPECT_TRUE(All[0].IsRaw);
  EXPECT_EQ(All[0].RawText, "12 FIRST 1:1/1");
  EXPECT_EQ(All[0].Tag, "");
  EXPECT_TRUE(All[1].IsRaw);
  EXPECT_EQ(All[1].RawText, "; comment");
  EXPECT_FALSE(All[2].IsRaw);
  EXPECT_EQ(All[2].Conference, ";notcomment");
  EXPECT_EQ(All[2].Tag, "TAG");
  EXPECT_FALSE(All[3].IsRaw);  // the empty line after a comment
  EXPECT_EQ(Fields(All[3]), "|||");
  EXPECT_TRUE(All[4].IsRaw);
  EXPECT_EQ(All[4].RawText, ";");
  EXPECT_EQ(All[5].Conference, "12");
  EXPECT_EQ(All[5].Tag, "ECHO");
  EXPECT_EQ(All[5].NodeList, "1:1/1 1:1/2");  // as the line holds them; the rewrite lays them out
  EXPECT_FALSE(All[5].Made);
  // Every field is a view into the file as read.
  const std::string_view Text = State.Areas.Text.View();
  for (const AreasLine& Line : All) {
    for (const std::string_view Field : {Line.Conference, Line.Tag, Line.NodeList, Line.RawText}) {
      // An empty field may point nowhere in particular, so its address tells nothing about where
      // it came from.
      if (Field.empty()) continue;
      EXPECT_TRUE(Field.data() >= Text.data() && Field.data() + Field.size() <= Text.data() + Text.size());
    }
  }
}

TEST_F(AreasFile, AnEmptyFileGivesOneEmptyRawLine) {
  WriteAreas("");
  ReadAreasFile();
  const auto& All = Lines();
  ASSERT_EQ(All.size(), 1u);
  EXPECT_TRUE(All[0].IsRaw);
  EXPECT_EQ(All[0].RawText, "");
  EXPECT_TRUE(IsNewTag("ANY"));
  EXPECT_FALSE(IsNewTag(""));  // the raw line's empty tag
  // So does a text that was never given a block.
  const AreaList Empty = AreaListOf(TextBuffer{});
  ASSERT_EQ(Empty.Lines.size(), 1u);
  EXPECT_TRUE(Empty.Lines[0].IsRaw);
  EXPECT_EQ(Empty.Lines[0].RawText, "");
}

TEST_F(AreasFile, AOneLineFileCarriesNothing) {
  WriteAreas("12 MYECHO 1:1/1\r\n");
  ReadAreasFile();
  ASSERT_EQ(Lines().size(), 1u);
  EXPECT_TRUE(Lines()[0].IsRaw);
  EXPECT_TRUE(IsNewTag("MYECHO"));
}

TEST_F(AreasFile, IsNewTagPassthroughCaseAndOrder) {
  struct Case {
    std::string Lines;  // after the first line
    std::string Tag;
    bool New;
  };
  const std::vector<Case> Cases = {
      {"P MYECHO 1:1/1\n", "MYECHO", true},
      {"12 MYECHO 1:1/1\n", "MYECHO", false},
      {"p MYECHO 1:1/1\n", "MYECHO", false},
      {"PP MYECHO 1:1/1\n", "MYECHO", false},
      {"P\x01 MYECHO 1:1/1\n", "MYECHO", true},  // trimmed of control characters, it is "P"
      {"12 MYECHO 1:1/1\n", "MyEcho", true},
      {"12 MYECHO 1:1/1\n", "MYECH", true},
      {"P MYECHO 1:1/1\n12 MYECHO 1:1/2\n", "MYECHO", false},
      {"12 MYECHO 1:1/2\nP MYECHO 1:1/1\n", "MYECHO", false},
      {"P MYECHO 1:1/1\nP MYECHO 1:1/2\n", "MYECHO", true},
      {"12 MYECHO\n", "MYECHO", false},        // no nodes still carries it
      {"P\tMYECHO\t1:1/1\n", "MYECHO", true},  // a tab separates words
      {"; 12 MYECHO 1:1/1\n", "MYECHO", true},
      {"12 " + std::string(40, 'L') + " 1:1/1\n", std::string(40, 'L'), false},
      {"12 " + std::string(40, 'L') + " 1:1/1\n", std::string(30, 'L'), true},
  };
  for (const Case& Each : Cases) {
    SCOPED_TRACE("lines \"" + Each.Lines + "\" tag \"" + Each.Tag + "\"");
    // A line is put in front because the first one is kept raw whatever it holds; without it "12
    // MYECHO 1:1/1" would carry nothing and the tag would come out as new.
    WriteAreas(WithCrLf("First line\n" + Each.Lines));
    ReadAreasFile();
    EXPECT_EQ(IsNewTag(Each.Tag), Each.New);
  }
}

TEST_F(AreasFile, LongLinesAndFieldsAreKeptWhole) {
  const std::string First(400, 'F');
  const std::string Comment = ";" + std::string(150, 'c');
  std::string Area = "1234 " + std::string(40, 'T');
  // The forty nodes run from 1:1000/0 to 1:1039/39 and bring the line to 435 characters: 45 before
  // them, then ten nodes of nine characters with their blank and thirty of ten.
  for (int I = 0; I < 40; ++I) Area += " 1:" + std::to_string(1000 + I) + "/" + std::to_string(I);
  ASSERT_GT(Area.size(), 255u);
  WriteAreas(First + "\r\n" + Comment + "\r\n" + Area + "\r\n");
  ReadAreasFile();
  const auto& All = Lines();
  ASSERT_EQ(All.size(), 3u);
  EXPECT_EQ(All[0].RawText, First);
  EXPECT_EQ(All[1].RawText, Comment);
  EXPECT_EQ(All[2].Conference, "1234");
  EXPECT_EQ(All[2].Tag, std::string(40, 'T'));
  EXPECT_EQ(WordCount(All[2].NodeList), 40);
  EXPECT_EQ(ExtractWord(40, All[2].NodeList), "1:1039/39");
}

// A line is held in sixteen bytes of offsets while its fields fit them, whole otherwise: either
// way it gives the fields of the line itself, and the index finds its tag.
TEST_F(AreasFile, FieldsAtAndPastTheWidthsOfALineRecordComeBackAsTheLineHoldsThem) {
  // The lengths come in pairs on both sides of what 16 bits and 8 bits can hold: 65535 and 65536
  // for the long fields and the gap before the nodes, 255 and 256 for the gap before the tag.
  const std::vector<std::string> Source = {
      "first line",
      std::string(65535, 'C') + " WIDE_CONFERENCE 1:1/1",
      std::string(65536, 'C') + " WIDER_CONFERENCE 1:1/1",
      "12" + std::string(255, ' ') + "GAP_255 1:1/1",
      "12" + std::string(256, '\t') + "GAP_256 1:1/1",
      "12 " + std::string(65535, 'T'),
      "12 " + std::string(65536, 'T') + " 1:1/1",
      "12 NODE_GAP_65535" + std::string(65535, ' ') + "1:1/1",
      "12 NODE_GAP_65536" + std::string(65536, ' ') + "1:1/1   ",
      ";" + std::string(70000, 'c'),
      "   ",
      "13 AFTER 1:1/3",
  };
  std::string Bytes;
  for (const std::string& Line : Source) Bytes += Line + "\r\n";
  WriteAreas(Bytes);
  ReadAreasFile();
  ASSERT_EQ(Lines().size(), Source.size());
  for (std::size_t N = 0; N < Source.size(); ++N) {
    SCOPED_TRACE("line " + std::to_string(N + 1));
    // The expected fields are split from the source line by itself, without the file or the list's
    // stored form. The raw flag has to follow the reader's rule, first line or leading semicolon,
    // or the two would differ for that reason alone.
    const AreasLine Expected = MakeAreasLine(Source[N], N == 0 || Source[N][0] == ';');
    const AreasLine Read = Lines()[N];
    EXPECT_EQ(Read.IsRaw, Expected.IsRaw);
    EXPECT_EQ(Fields(Read), Fields(Expected));
    if (!Read.IsRaw && !Read.Tag.empty()) {
      EXPECT_EQ(FirstLineOfTag(State.Areas, Read.Tag), N);
    }
  }
  // Renumbered, a line of either kind keeps its other fields.
  SetConference(State.Areas, 3, "999");
  // This is the line with 65536 characters of conference; three now stand in their place, and the
  // tag and nodes behind them must still be found.
  SetConference(State.Areas, 2, "998");
  EXPECT_EQ(Fields(Lines()[3]), "999|GAP_255|1:1/1|");
  EXPECT_EQ(Fields(Lines()[2]), "998|WIDER_CONFERENCE|1:1/1|");
  EXPECT_FALSE(IsNewTag("GAP_255"));
  EXPECT_EQ(FirstLineOfTag(State.Areas, "GAP_255"), 3u);
}

TEST_F(AreasFile, TheRealFmailFileWithLfAndWithCrLf) {
  const std::string Lf = ReadTestData("fmail-areas.bbs");
  ASSERT_FALSE(Lf.empty());
  for (const std::string& Bytes : {Lf, WithCrLf(Lf)}) {
    WriteAreas(Bytes);
    ReadAreasFile();
    const auto& All = Lines();
    ASSERT_EQ(All.size(), 4u);
    EXPECT_EQ(All[0].RawText, "2:999/456 ! Your name, e.g. John Doe");
    EXPECT_TRUE(All[1].IsRaw);
    EXPECT_EQ(All[1].RawText, "; Created by FConfig-W32-2.0.1.2 - Fri May 14 00:35:44 2021");
    EXPECT_EQ(All[2].Conference, "!c:\\fido\\msgbase\\fmail_help");
    EXPECT_EQ(All[2].Tag, "FMAIL_HELP");
    EXPECT_EQ(All[2].NodeList, "2:999/1");
    EXPECT_EQ(All[3].Tag, "GOLDED");
    EXPECT_FALSE(IsNewTag("GOLDED"));
    EXPECT_FALSE(IsNewTag("FMAIL_HELP"));
    EXPECT_TRUE(IsNewTag("FSX_GEN"));
  }
}

TEST_F(AreasFile, TheIndexGivesTheWalksAnswersOnRandomLists) {
  const std::vector<std::string> Conferences = {"P", "p", "12", "P\x01", "", "999", "!c:\\base"};
  const std::vector<std::string> Tags = {"", "A", "a", "B", "NET_CHAT", "P"};
  // The fixed seed gives the same lists on each run, so a round named in a failure can be run
  // again.
  std::mt19937 Random(20250101);
  for (int Round = 0; Round < 200; ++Round) {
    AreaList Areas;
    const int Count = static_cast<int>(Random() % 12);
    for (int I = 0; I < Count; ++I) {
      AreasLine Line;
      if (Random() % 4 == 0) {
        Line = MakeAreasLine(";raw", true);
      } else {
        // These are references into the two pools because the line's fields are views: strings
        // local to the loop body could be gone before the list is asked.
        const std::string& Conference = Conferences[Random() % Conferences.size()];
        const std::string& Tag = Tags[Random() % Tags.size()];
        // Built directly: a line of AREAS.BBS cannot hold an empty first word before a tag.
        Line.Conference = Conference;
        Line.Tag = Conference.empty() ? std::string_view() : std::string_view(Tag);
      }
      AppendAreasLine(Areas, Line);
    }
    for (const std::string& Tag : Tags) {
      SCOPED_TRACE("round " + std::to_string(Round) + " tag \"" + Tag + "\"");
      EXPECT_EQ(::IsNewTag(Areas, Tag), WalkIsNewTag(Areas, Tag));
      EXPECT_EQ(FirstLineOfTag(Areas, Tag), WalkFirstLineOfTag(Areas, Tag));
    }
    // A change made behind the index's back is taken in by a rebuild.
    for (std::size_t Number = 0; Number < Areas.Lines.size(); ++Number) {
      AreasLine Line = Areas.Lines[Number];
      if (Line.IsRaw || Random() % 2 != 0) continue;
      Line.Conference = Conferences[Random() % Conferences.size()];
      Areas.Lines.Set(Number, Line);
    }
    // A conference going from "12" to "P" can make a carried tag new again, so the rebuild has to
    // drop old answers as well as take in new ones.
    RebuildAreaIndex(Areas);
    for (const std::string& Tag : Tags) {
      SCOPED_TRACE("rebuilt, round " + std::to_string(Round) + " tag \"" + Tag + "\"");
      EXPECT_EQ(::IsNewTag(Areas, Tag), WalkIsNewTag(Areas, Tag));
      EXPECT_EQ(FirstLineOfTag(Areas, Tag), WalkFirstLineOfTag(Areas, Tag));
    }
  }
}

TEST_F(AreasFile, AMissingFileGoesToTheErrorLogWithItsComma) {
  ScriptKeys({kKeyEnter});  // the error window's key
  const auto Exit = RunToExit([&] { ReadAreasFile(); });
  ASSERT_TRUE(Exit.has_value());
  EXPECT_EQ(Exit->ExitCode, kExitErrorWindow);
  const std::string Log = ReadFileBytes(Dir.File("QUORVEL.ERR"));
  const std::string Expected = "  Error opening: " + State.Paths.MailerPath + "AREAS,BBS\r\n";
  // The check stops here on a short log, as the unsigned difference below would wrap and substr
  // would throw. Just the end of the log is compared, whatever stands before the message.
  ASSERT_GE(Log.size(), Expected.size());
  EXPECT_EQ(Log.substr(Log.size() - Expected.size()), Expected);
  EXPECT_TRUE(Lines().empty());
}

TEST_F(AreasFile, TheProgressWindowStandsWhileTheFileIsReadAndAReadErrorIsFatal) {
#if defined(_WIN32)
  GTEST_SKIP() << "Linux only: /proc/self/mem is a file that opens but cannot be read";
#else
  // The process's own memory file opens but its first byte cannot be read: a read error, fatal,
  // which leaves the window standing.
  ASSERT_EQ(symlink("/proc/self/mem", Dir.File("AREAS.BBS").c_str()), 0);
  const auto Exit = RunToExit([&] { ReadAreasFile(); });
  ASSERT_TRUE(Exit.has_value());
  EXPECT_EQ(Exit->ExitCode, kDosDiskReadError);
  // Columns come before rows: the frame spans columns 22 to 58 and rows 10 to 14. The 25
  // characters of text start at column 28, which leaves five blanks inside the frame on either
  // side.
  EXPECT_EQ(CharAt(22, 10), kFrameTopLeft);
  EXPECT_EQ(CharAt(58, 14), kFrameBottomRight);
  EXPECT_EQ(AttrAt(22, 10), 0x1F);
  EXPECT_EQ(TextAt(33, 10, 14), " Reading Data ");
  EXPECT_EQ(AttrAt(33, 10), 0x2F);
  EXPECT_EQ(TextAt(28, 12, 25), "Accessing AREAS.BBS file.");
  EXPECT_EQ(AttrAt(28, 12), 0x1F);
  EXPECT_GT(TotalDelayMs(), 0u);  // it opened with the effect
#endif
}

TEST_F(AreasFile, AfterReadingTheWindowIsGone) {
  WriteAreas("first\r\n12 A 1:1/1\r\n");
  ReadAreasFile();
  EXPECT_EQ(ShownWindowCount(), 0);
}

TEST_F(AreasFile, WithoutMemoryForTheWindowTheFileIsStillRead) {
  WriteAreas("first\r\n12 A 1:1/1\r\n");
  // With zero the next window already fails to open. The total delay of zero below shows that the
  // opening effect was left out with it.
  WindowsBeforeOutOfMemory = 0;
  ReadAreasFile();
  ASSERT_EQ(Lines().size(), 2u);
  EXPECT_FALSE(IsNewTag("A"));
  EXPECT_EQ(TotalDelayMs(), 0u);
}

}  // namespace
