/*
 * Writes an AREAS.BBS and an echo list into a scratch directory, reads both through the program's
 * readers, and checks which echos are offered, in what order and with what text. The areas are
 * read first, because the echo reader leaves out the tags they carry; both results land in the one
 * State that the checks look at. A test that needs a clean start between reads replaces State and
 * sets the mailer path again. Small cases have answers worked out by hand, while the long random
 * lists are compared with a plain line-by-line model kept in the test itself.
 */
#include <unistd.h>

#include <algorithm>
#include <random>
#include <set>
#include <string_view>
#include <utility>
#include <vector>

#include "lists/areas_file.h"
#include "lists/echo_list.h"
#include "lists/list_fixture.h"
#include "lists/words.h"
#include "messages/program_end.h"

namespace {

// Adds no data to ListsTest: its helpers work on the inherited State, so what they return
// describes the latest read only.
struct EchoListTest : ListsTest {
  // Reads AREAS.BBS (its first line added here) and then the echo list; the echos left out.
  std::uint64_t Read(const std::string& AreasLines, const std::string& EchoBytes) {
    WriteAreas("System line\r\n" + WithCrLf(AreasLines));
    ReadAreasFile();
    State.EchoListFile = Dir.File("ECHOS.NA");
    WriteFileBytes(State.EchoListFile, EchoBytes);
    ReadEchoList();
    // Counts only the echos that found no room past 65535. Blank, carried, repeated and
    // passed-over lines do not add to it, so ordinary lists give 0.
    return State.Echos.LeftOut;
  }
  // Copies the tags into strings of their own, since an entry's tag points into the list's text
  // block and would not outlive a change of State.
  std::vector<std::string> Tags() const {
    std::vector<std::string> All;
    for (const EchoEntry& Echo : State.Echos.Entries) All.emplace_back(Echo.Tag);
    return All;
  }
  // Numbers items from 1, as the pick list does. N = 0 wraps to a huge index, so at() throws for
  // it just as it does for a number past the end.
  const EchoEntry& Item(std::size_t N) const { return State.Echos.Entries.at(N - 1); }
};

TEST(EchoDescription, WordsTwoToLastEachWithOneBlankCutTo30) {
  struct Case {
    std::string Line, Description;
  };
  // Each word after the tag brings its own blank, the last one included, and the cut comes after
  // that. "Commodore " is 10 characters, "Computers/" makes 20 and "Software/" 29, so only the H
  // of "Hardware" still fits. With no second word the result is empty, not a single blank.
  const std::vector<Case> Cases = {
      {"MYECHO Area for   my echo", "Area for my echo "},
      {"MYECHO", ""},
      {"MYECHO    ", ""},
      {"MYECHO Word", "Word "},
      {"MYECHO\tTabbed\tdescription\t", "Tabbed description "},
      {"  MYECHO  Leading blanks", "Leading blanks "},
      // 29 characters and the blank make 30: the final blank stays.
      {"MYECHO " + std::string(29, 'w'), std::string(29, 'w') + " "},
      // Cut in the middle of a word.
      {"MYECHO Commodore Computers/Software/Hardware", "Commodore Computers/Software/H"},
      // Character 30 is the blank after a word.
      {"MYECHO " + std::string(14, 'a') + " " + std::string(14, 'b') + " more",
       std::string(14, 'a') + " " + std::string(14, 'b') + " "},
      {"MYECHO " + std::string(100, 'x'), std::string(30, 'x')},
  };
  for (const Case& Each : Cases) {
    SCOPED_TRACE("line \"" + Each.Line + "\"");
    EXPECT_EQ(EchoDescription(Each.Line), Each.Description);
  }
}

// The tags and descriptions live in the list's one block of text: it may move to a larger block
// as echos are added (a file that grew while it was read), and it moves with the list.
TEST(EchoListText, EveryEchoKeepsItsTextAsTheBlockGrowsAndTheListMoves) {
  EchoList Echos;
  // The running number makes every text different, so an entry that ends up pointing at a
  // neighbour's text is noticed.
  for (int I = 0; I < 3000; ++I) AddEcho(Echos, "TAG" + std::to_string(I), "Description " + std::to_string(I) + " ");
  auto ExpectWhole = [](const EchoList& List) {
    ASSERT_EQ(EchoCount(List), 3000);
    // Taken afresh for each list checked, as a block that has grown or moved may lie at another
    // address.
    const char* const Start = List.Text.data();
    for (int I = 0; I < 3000; ++I) {
      const EchoEntry& Echo = List.Entries[static_cast<std::size_t>(I)];
      EXPECT_EQ(Echo.Tag, "TAG" + std::to_string(I));
      EXPECT_EQ(Echo.Description, "Description " + std::to_string(I) + " ");
      // Equal text is not proof enough: a view into a block already given up may still show the
      // old bytes. The addresses must lie inside the block the list holds now.
      EXPECT_TRUE(Echo.Tag.data() >= Start &&
                  Echo.Description.data() + Echo.Description.size() <= Start + List.Text.size());
    }
  };
  ExpectWhole(Echos);
  const EchoList Moved = std::move(Echos);
  ExpectWhole(Moved);
}

TEST_F(EchoListTest, BlankLinesCarriedTagsAndNoTagsAreSkippedEverythingElseOffered) {
  // PASSTHRU is offered because a "P" line does not carry its tag, and "carried" because tags are
  // compared with their letter case. The second ECHO_A is dropped, and the first one's description
  // stays.
  Read("12 CARRIED 1:1/1\nP PASSTHRU 1:1/1\n",
       "ECHO_A First echo\r\n"
       "\r\n"
       "   \t \r\n"
       "\x01\x02 \t\r\n"
       "CARRIED Already here\r\n"
       "PASSTHRU Only passing through\r\n"
       "carried Other letter case\r\n"
       ";NOTACOMMENT semicolon\r\n"
       "ECHO_A Again\r\n"
       "ECHO_B\tTabbed\tline\r\n");
  EXPECT_EQ(Tags(), (std::vector<std::string>{"ECHO_A", "PASSTHRU", "carried", "ECHO_B"}));
  EXPECT_EQ(EchoCount(State.Echos), 4);
  for (const EchoEntry& Echo : State.Echos.Entries) EXPECT_FALSE(Echo.Tagged);
  EXPECT_EQ(Item(1).Description, "First echo ");
  EXPECT_EQ(Item(2).Description, "Only passing through ");
  EXPECT_EQ(Item(4).Description, "Tabbed line ");
  // Only the semicolon line counts. The line of control characters has a first word too, but a
  // line with nothing above character 32 is blank and is skipped without being counted.
  EXPECT_EQ(State.Echos.NotTags, 1u);
  ASSERT_EQ(State.Echos.FirstNotTags.size(), 1u);
  // The number is the line's place in the file, with blank and carried lines counted in.
  EXPECT_EQ(State.Echos.FirstNotTags[0].Number, 8u);
  EXPECT_EQ(State.Echos.FirstNotTags[0].Word, ";NOTACOMMENT");
  // The progress window shown during the reading must be gone once the read returns normally.
  EXPECT_EQ(ShownWindowCount(), 0);
}

// The hostile first words of a published list beside real echos: only the echos are offered; the
// lines passed over are counted, the first few kept with their numbers, and a real echo that
// follows them (or repeats one of their words) is offered as ever.
TEST_F(EchoListTest, LinesWhoseFirstWordIsNoEchoTagAreCountedAndNotOffered) {
  // The NUL entry gives its length of 13, because a string built from the bare literal would end
  // at the NUL and lose the rest of the line.
  const std::vector<std::string> Hostile = {"* All areas",
                                            "%PAUSE Pause the node",
                                            "-FIDO_OLD Gone",
                                            "----------",
                                            "---",
                                            "FIDO* Mask",
                                            "ECHO,R=50 Rescan",
                                            "+PLUS",
                                            "=EQ",
                                            "~TILDE",
                                            ";comment line",
                                            std::string("NUL\0TAG after", 13),
                                            std::string(106, 'L') + "%PAUSE"};
  std::string List = "REAL_ONE First\r\n";
  // The list's length so far goes into each real tag. It grows with every turn, so no two are
  // alike and none is dropped as a repeat.
  for (const std::string& Line : Hostile) List += Line + "\r\nALT.BBS-" + std::to_string(List.size()) + " Real\r\n";
  List += "2000_CLUB Last\r\n";
  Read("", List);
  EXPECT_EQ(State.Echos.NotTags, Hostile.size());
  // One real echo follows each hostile line; the two extra are REAL_ONE and 2000_CLUB.
  EXPECT_EQ(EchoCount(State.Echos), Hostile.size() + 2);
  for (const EchoEntry& Echo : State.Echos.Entries) EXPECT_TRUE(IsEchoTag(Echo.Tag)) << Echo.Tag;
  // The count covers all hostile lines, but only the first kPassedOverShown are kept with their
  // words. The loop below indexes Hostile by the same number, so Hostile must have at least that
  // many entries.
  ASSERT_EQ(State.Echos.FirstNotTags.size(), kPassedOverShown);
  for (std::size_t I = 0; I < kPassedOverShown; ++I) {
    EXPECT_EQ(State.Echos.FirstNotTags[I].Number, 2 + 2 * I);
    EXPECT_EQ(State.Echos.FirstNotTags[I].Word, ExtractWord(1, Hostile[I]));
  }
  EXPECT_EQ(ShownWindowCount(), 0);
}

TEST_F(EchoListTest, AnEmptyFileOffersNothing) {
  Read("", "");
  EXPECT_EQ(EchoCount(State.Echos), 0);
  EXPECT_TRUE(State.Echos.Entries.empty());
}

// A tag longer than a request line takes whole is passed over: read whole past the text reader's
// 255 characters, and matched whole, so that one carried under its whole name is not counted.
TEST_F(EchoListTest, ATagLongerThanARequestLineTakesIsPassedOverWholeAndMatchedWhole) {
  const std::string LongTag(300, 'L');
  Read("", LongTag + " Long one\r\nSHORT One\r\n");
  EXPECT_EQ(Tags(), std::vector<std::string>{"SHORT"});
  EXPECT_EQ(State.Echos.NotTags, 1u);
  ASSERT_EQ(State.Echos.FirstNotTags.size(), 1u);
  EXPECT_EQ(State.Echos.FirstNotTags[0].Word, LongTag);
  // The qualified name is needed: inside a test body, plain Run finds the member function of
  // testing::Test. The fresh value has no paths, so MailerPath has to be set again before the next
  // read.
  State = ::Run{};
  State.Paths.MailerPath = Dir.Path + "/";
  // The area lookup comes before the tag rule, so a carried tag is skipped silently even when it
  // is too long to be offered.
  Read("12 " + LongTag + " 1:1/1\n", LongTag + " Long one\r\n");
  EXPECT_EQ(EchoCount(State.Echos), 0);
  EXPECT_EQ(State.Echos.NotTags, 0u);
  State = ::Run{};
  State.Paths.MailerPath = Dir.Path + "/";
  // The area carries only the first 255 of the 300 characters. If the comparison stopped at 255
  // the two would match and the count would be 0 instead of 1.
  Read("12 " + LongTag.substr(0, 255) + " 1:1/1\n", LongTag + " Long one\r\n");
  EXPECT_EQ(State.Echos.NotTags, 1u);
  // The longest tag is offered.
  State = ::Run{};
  State.Paths.MailerPath = Dir.Path + "/";
  Read("", std::string(kEchoTagLimit, 'M') + " Longest\r\n");
  EXPECT_EQ(Tags(), std::vector<std::string>{std::string(kEchoTagLimit, 'M')});
}

TEST_F(EchoListTest, AVeryLongLineGivesItsTagAndDescription) {
  // "Some words " takes 11 of the 30 characters, which leaves 19 for the z's. NEXT shows that the
  // rest of the long line is skipped up to its end and not taken for further lines.
  Read("", "BIG Some words " + std::string(2'000'000, 'z') + "\r\nNEXT after\r\n");
  ASSERT_EQ(EchoCount(State.Echos), 2);
  EXPECT_EQ(Item(1).Tag, "BIG");
  EXPECT_EQ(Item(1).Description, "Some words " + std::string(19, 'z'));
  EXPECT_EQ(Item(2).Tag, "NEXT");
}

TEST_F(EchoListTest, TheRealEchoListsWithLfAndWithCrLf) {
  for (const bool CrLf : {false, true}) {
    SCOPED_TRACE(CrLf ? "CR LF" : "LF");
    const std::string Fsx = ReadTestData("fsxnet-2025.na");
    ASSERT_FALSE(Fsx.empty());
    State = ::Run{};
    State.Paths.MailerPath = Dir.Path + "/";
    // FSX_BBS has a conference number and is left out; FSX_MYS has "P" and stays, which makes it
    // item 2. The line ends must make no difference to the result.
    Read("1 FSX_BBS 21:1/100\nP FSX_MYS 21:1/100\n", CrLf ? WithCrLf(Fsx) : Fsx);
    ASSERT_EQ(EchoCount(State.Echos), 12);
    EXPECT_EQ(Item(1).Tag, "FSX_GEN");
    EXPECT_EQ(Item(1).Description, "General Chat + More.. ");
    EXPECT_EQ(Item(2).Tag, "FSX_MYS");  // passthrough areas are offered
    EXPECT_EQ(Item(12).Tag, "FSX_DAT");
    EXPECT_EQ(Item(12).Description, "InterBBS Data ");

    const std::string Retro = ReadTestData("retronet-msg.na");
    ASSERT_FALSE(Retro.empty());
    State = ::Run{};
    State.Paths.MailerPath = Dir.Path + "/";
    Read("", CrLf ? WithCrLf(Retro) : Retro);
    ASSERT_EQ(EchoCount(State.Echos), 18);
    EXPECT_EQ(Item(1).Tag, "RTN_COMMODORE");
    EXPECT_EQ(Item(1).Description, "Commodore Computers/Software/H");
    EXPECT_EQ(Item(18).Tag, "RTN_EMULATE");
    EXPECT_EQ(Item(18).Description, "Emulating Retro Systems ");
  }
}

TEST_F(EchoListTest, TabsAndTrailingBlanksOfOtherNetworksLists) {
  // A run of blanks and tabs separates words once, and one at the end of a line starts no new
  // word, so each description closes with a single blank.
  Read("", "NET_ONE\tFirst echo  \t\r\nNET_TWO\t\tSecond\t \r\n");
  ASSERT_EQ(EchoCount(State.Echos), 2);
  EXPECT_EQ(Item(1).Tag, "NET_ONE");
  EXPECT_EQ(Item(1).Description, "First echo ");
  EXPECT_EQ(Item(2).Tag, "NET_TWO");
  EXPECT_EQ(Item(2).Description, "Second ");
}

// Lists as networks ship them: a byte-order mark before the first tag, a tag listed twice.
TEST_F(EchoListTest, AByteOrderMarkIsNoPartOfTheFirstTagAndATagListedTwiceIsOfferedOnce) {
  // The mark has to go before the tag is looked up among the areas: with its three bytes in front,
  // NET_CHAT would match no area and would be no echo tag either.
  const std::string kMark = "\xEF\xBB\xBF";
  struct Case {
    const char* Name;
    std::string Areas;
    std::string List;
    std::vector<std::pair<std::string, std::string>> Offered;  // tag, description
  } Cases[] = {
      {"mark before a carried tag",
       "12 NET_CHAT 1:1/1",
       kMark + "NET_CHAT Chat\r\nNET_NEWS News\r\n",
       {{"NET_NEWS", "News "}}},
      {"mark before a new tag", "", kMark + "NET_CHAT Chat\r\n", {{"NET_CHAT", "Chat "}}},
      {"mark before blanks", "", kMark + "  NET_CHAT Chat\r\n", {{"NET_CHAT", "Chat "}}},
      {"mark alone", "", kMark, {}},
      {"mark on a blank first line", "", kMark + "\r\nNET_CHAT Chat\r\n", {{"NET_CHAT", "Chat "}}},
      {"mark not at the start stays",
       "",
       "NET_CHAT Chat\r\n" + kMark + "NET_NEWS News\r\n",
       {{"NET_CHAT", "Chat "}}},  // and its tag is none: passed over
      {"half a mark stays", "", "\xEF\xBBNET_CHAT Chat\r\nNET_NEWS News\r\n", {{"NET_NEWS", "News "}}},
      {"twice, the first description",
       "",
       "NET_A First\r\nNET_B Other\r\nNET_A Second\r\n",
       {{"NET_A", "First "}, {"NET_B", "Other "}}},
      {"three times with blanks around", "", "NET_A First\r\n  NET_A\r\n\tNET_A Third\r\n", {{"NET_A", "First "}}},
      {"other letter case is another tag",
       "",
       "NET_A First\r\nnet_a Second\r\n",
       {{"NET_A", "First "}, {"net_a", "Second "}}},
      {"carried and twice", "12 NET_A 1:1/1", "NET_A First\r\nNET_A Second\r\n", {}},
      {"marked and then unmarked", "", kMark + "NET_A First\r\nNET_A Second\r\n", {{"NET_A", "First "}}},
  };
  // State is not renewed between cases, so each Read must replace the lists of the one before. The
  // first case carries NET_CHAT, and if that area lingered the second case would offer nothing.
  for (const Case& Each : Cases) {
    SCOPED_TRACE(Each.Name);
    EXPECT_EQ(Read(Each.Areas, Each.List), 0u);
    std::vector<std::pair<std::string, std::string>> Offered;
    for (const EchoEntry& Echo : State.Echos.Entries) Offered.emplace_back(Echo.Tag, Echo.Description);
    EXPECT_EQ(Offered, Each.Offered);
  }
}

// A list of many tags, each listed twice, far apart and across the parts of the reading.
TEST_F(EchoListTest, ManyTagsListedTwiceAreEachOfferedOnceInTheFirstOrder) {
  // Both rounds make 60000 lines, fewer than 65535, so a repeat that was wrongly kept would show
  // in the count and not be hidden by the limit.
  std::string Bytes;
  for (int Round = 0; Round < 2; ++Round)
    for (int I = 0; I < 30000; ++I) Bytes += "TAG" + std::to_string(I) + (Round == 0 ? " first\r\n" : " second\r\n");
  EXPECT_EQ(Read("", Bytes), 0u);
  ASSERT_EQ(EchoCount(State.Echos), 30000);
  // A step of 997 looks at 31 entries from start to end. "first " proves that the later line did
  // not replace the description.
  for (int I = 0; I < 30000; I += 997) {
    EXPECT_EQ(Item(static_cast<std::size_t>(I) + 1).Tag, "TAG" + std::to_string(I));
    EXPECT_EQ(Item(static_cast<std::size_t>(I) + 1).Description, "first ");
  }
}

// Past 65535 the echos are counted, not listed: carried ones and blank lines past the cut are not.
TEST_F(EchoListTest, TheCountStopsAt65535InsteadOfWrappingAndTheRestAreCounted) {
  std::string Bytes;
  for (int I = 0; I < 65540; ++I) Bytes += "E" + std::to_string(I) + "\r\n";
  Bytes += "   \r\nE65536 carried here\r\nE65540\r\n";
  // E0 to E65534 fill the list. Of the rest, E65535, E65537, E65538, E65539 and E65540 are
  // counted, which makes 5; E65536 is carried, both in the run of numbers and on its later line,
  // and the blank line is no echo.
  EXPECT_EQ(Read("12 E65536 1:1/1", Bytes), 5u);
  EXPECT_EQ(EchoCount(State.Echos), 65535);
  EXPECT_EQ(State.Echos.Entries.back().Tag, "E65534");
}

TEST_F(EchoListTest, AMissingFileGoesToTheErrorLog) {
  WriteAreas("System line\r\n");
  ReadAreasFile();
  State.EchoListFile = Dir.File("NOSUCH.NA");
  ScriptKeys({kKeyEnter});
  const auto Exit = RunToExit([&] { ReadEchoList(); });
  ASSERT_TRUE(Exit.has_value());
  EXPECT_EQ(Exit->ExitCode, kExitErrorWindow);
  const std::string Log = ReadFileBytes(Dir.File("QUORVEL.ERR"));
  const std::string Expected = "  Error opening: " + State.EchoListFile + "\r\n";
  // Checked first because the subtraction below would wrap for a shorter log, and substr would
  // then throw.
  ASSERT_GE(Log.size(), Expected.size());
  EXPECT_EQ(Log.substr(Log.size() - Expected.size()), Expected);
}

TEST_F(EchoListTest, TheProgressWindowStandsWhileTheFileIsReadAndAReadErrorIsFatal) {
#if defined(_WIN32)
  GTEST_SKIP() << "Linux only: /proc/self/mem is a file that opens but cannot be read";
#else
  WriteAreas("System line\r\n");
  ReadAreasFile();
  State.EchoListFile = Dir.File("ECHOS.NA");
  // The process's own memory file opens but its first byte cannot be read.
  ASSERT_EQ(symlink("/proc/self/mem", State.EchoListFile.c_str()), 0);
  // The open succeeds, so the window is drawn. The read then fails at offset 0, which stands for
  // address 0 of the process and is not mapped. The run ends there with the window still up, and
  // the checks below read it from the screen.
  const auto Exit = RunToExit([&] { ReadEchoList(); });
  ASSERT_TRUE(Exit.has_value());
  EXPECT_EQ(Exit->ExitCode, kDosDiskReadError);
  EXPECT_EQ(CharAt(22, 10), kFrameTopLeft);
  EXPECT_EQ(CharAt(58, 14), kFrameBottomRight);
  EXPECT_EQ(TextAt(33, 10, 14), " Reading Data ");
  EXPECT_EQ(AttrAt(33, 10), 0x2F);
  EXPECT_EQ(TextAt(30, 12, 21), "Accessing ASCII file.");
  EXPECT_EQ(AttrAt(30, 12), 0x1F);
#endif
}

TEST_F(EchoListTest, WithoutMemoryForTheWindowTheFileIsStillRead) {
  WriteAreas("System line\r\n");
  ReadAreasFile();
  State.EchoListFile = Dir.File("ECHOS.NA");
  WriteFileBytes(State.EchoListFile, "ONE First\r\nTWO Second\r\n");
  // Zero makes the very first window fail, which is the progress window. The reading must carry on
  // without it and give both echos.
  WindowsBeforeOutOfMemory = 0;
  ReadEchoList();
  EXPECT_EQ(EchoCount(State.Echos), 2);
}

// Lists of a few MiB, so that many parts of the reading meet lines, CR LF pairs and overlong lines
// at every place: each echo as the whole text split line by line gives it.
TEST_F(EchoListTest, LongListsGiveEveryLineWhereverThePartsOfTheReadingEnd) {
  // A fixed seed gives the same lists on every run, so a failing round can be repeated.
  std::mt19937 Random(5);
  // A CR LF pair split between two parts must still end one line. "\r\r\n" and "\n\r" each end
  // two, the second of them empty when it closes at once, which shifts the lines without adding an
  // echo.
  const char* const kEnds[] = {"\r\n", "\n", "\r", "\r\r\n", "\n\r"};
  const char kBytes[] = {'a', 'B', ' ', ' ', ' ', '\t', '\x01', '\xE4'};
  for (int Round = 0; Round < 8; ++Round) {
    SCOPED_TRACE("round " + std::to_string(Round));
    std::string Text;
    while (Text.size() < 1'500'000) {
      // About one line in 500 is a huge tag around the 65536-character limit, and as many are a
      // short tag with up to 299999 characters behind it. The others are short mixes of letters,
      // separators, a control character and a high byte.
      const unsigned Kind = Random() % 500;
      std::string Line;
      if (Kind == 0) {
        Line = std::string(60'000 + Random() % 10'000, 'T') + " long tag";  // cut at the limit or not
      } else if (Kind == 1) {
        Line = "LONG " + std::string(Random() % 300'000, 'x');
      } else {
        for (std::size_t N = Random() % 70; N > 0; --N) Line += kBytes[Random() % sizeof kBytes];
      }
      Text += Line + kEnds[Random() % 5];
    }
    if (Round % 2 == 1) Text += "LAST without its line end";
    // Rounds 3 and 7 get a Ctrl-Z, after which nothing may be offered. The literal is in two
    // pieces because the A and F of AFTER are hex digits and would be read as part of the escape.
    // The text has at least 1.5 million characters, so the subtraction cannot wrap.
    if (Round % 4 == 3)
      Text.insert(Text.size() - 100'000,
                  "\x1A"
                  "AFTER the end\r\n");
    Read("", Text);

    std::vector<std::pair<std::string, std::string>> Expected;
    std::set<std::string> Seen;
    const std::string_view All = std::string_view(Text).substr(0, Text.find('\x1A'));
    for (std::size_t Pos = 0; Pos < All.size();) {
      // One character more than the limit is kept, so that a line of exactly 65536, which is
      // whole, can be told from a longer one.
      const std::string_view Line = NextTextLine(All, Pos).substr(0, 64 * 1024 + 1);
      // The search gives npos when nothing is found; min turns that into the line's length. A line
      // of blanks and tabs then has Start equal to End, and a tag that runs to the end stops
      // there.
      const std::size_t Start = std::min(Line.find_first_not_of(" \t"), Line.size());
      const std::size_t End = std::min(Line.find_first_of(" \t", Start), Line.size());
      // In an overlong line, a tag of 65535 characters has its blank within the limit and is
      // whole. With 65536 the blank lies past it, so the tag counts as cut.
      const bool Cut = Line.size() > 64 * 1024 && End >= 64 * 1024;
      // Not the same as having no word: a line holding only \x01 has one but is still blank.
      const bool Blank =
          std::all_of(Line.begin(), Line.end(), [](char C) { return static_cast<unsigned char>(C) <= 32; });
      if (Cut || Start == End || Blank) continue;
      if (!IsEchoTag(Line.substr(Start, End - Start))) continue;                        // passed over
      if (!Seen.insert(std::string(Line.substr(Start, End - Start))).second) continue;  // offered once
      Expected.emplace_back(Line.substr(Start, End - Start), EchoDescription(Line.substr(0, 255)));
    }
    // Must stop the test on a mismatch, since the loop indexes Entries by the length of Expected.
    ASSERT_EQ(State.Echos.Entries.size(), Expected.size());
    for (std::size_t N = 0; N < Expected.size(); ++N) {
      ASSERT_EQ(State.Echos.Entries[N].Tag, Expected[N].first) << "echo " << N;
      ASSERT_EQ(State.Echos.Entries[N].Description, Expected[N].second) << "echo " << N;
    }
    State = ::Run{};
    State.Paths.MailerPath = Dir.Path + "/";
  }
}

}  // namespace
