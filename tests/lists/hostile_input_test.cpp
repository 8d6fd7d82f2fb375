// Broken and hostile AREAS.BBS and echo list files: whatever they hold, the readers never crash,
// never cut a line of AREAS.BBS, the rewrite keeps the old file as areas.acf, and what the sysop
// sees of a file's bytes on the screen is their glyphs.
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <random>
#include <string>
#include <vector>

#include "lists/areas_file.h"
#include "lists/echo_list.h"
#include "lists/list_fixture.h"
#include "lists/selection.h"
#include "mailer/areas_rewrite.h"
#include "messages/program_end.h"

namespace {

// Random bytes of every value but Ctrl-Z, which would end the file at once.
std::string Garbage(std::size_t Size, unsigned Seed) {
  std::mt19937 Random(Seed);
  std::string Bytes(Size, '\0');
  for (char& Byte : Bytes) {
    do {
      Byte = static_cast<char>(Random() & 0xFF);
    } while (Byte == '\x1A');
  }
  return Bytes;
}

// How much more memory (kilobytes of peak resident size) Action takes, measured in a child process
// so that what the test process used before does not hide it.
template <class Action>
long PeakGrowthKb(Action Run) {
  int Pipe[2];
  if (pipe(Pipe) != 0) return -1;
  const pid_t Child = fork();
  if (Child == 0) {
    rusage Before{}, After{};
    getrusage(RUSAGE_SELF, &Before);
    long Growth = -1;
    try {
      Run();
      getrusage(RUSAGE_SELF, &After);
      Growth = After.ru_maxrss - Before.ru_maxrss;
    } catch (...) {
    }
    (void)!write(Pipe[1], &Growth, sizeof Growth);
    _exit(0);
  }
  close(Pipe[1]);
  long Growth = -1;
  if (read(Pipe[0], &Growth, sizeof Growth) != static_cast<ssize_t>(sizeof Growth)) Growth = -1;
  close(Pipe[0]);
  waitpid(Child, nullptr, 0);
  return Growth;
}

struct HostileLists : ListsTest {
  // Reads Bytes as AREAS.BBS, rewrites it, reads the result again; the fields of both readings.
  void ReadRewriteReadBack(const std::string& Bytes, std::vector<LineFields>& First, std::vector<LineFields>& Again) {
    WriteAreas(Bytes);
    ReadAreasFile();
    First = FieldsOf(State.Areas);
    RewriteAreasFile();
    State = ::Run{};
    State.Paths.MailerPath = Dir.Path + "/";
    ReadAreasFile();
    Again = FieldsOf(State.Areas);
  }
  void OfferFrom(const std::string& EchoBytes) {
    State.EchoListFile = Dir.File("ECHOS.NA");
    WriteFileBytes(State.EchoListFile, EchoBytes);
    ReadEchoList();
  }
};

TEST_F(HostileLists, BrokenAreasFilesAreReadWholeRewrittenAsTheSameFieldsAndKept) {
  struct Case {
    const char* Name;
    std::string Bytes;
    std::size_t Lines;  // records read; 0: not checked
  };
  const std::vector<Case> Cases = {
      {"binary garbage", Garbage(64 * 1024, 1), 0},
      {"NUL bytes", std::string("\0first\0\r\n12\0 TAG\0A \0 1:1/1\r\n\0\0\0\r\n", 30), 3},
      {"CR line ends only", "first\r12 ONE 1:1/1\r13 TWO 1:1/2\r\r", 4},
      {"LF line ends only", "first\n12 ONE 1:1/1\n13 TWO 1:1/2\n\n", 4},
      {"LF CR pairs", "first\n\r12 ONE 1:1/1\n\r", 4},
      {"Ctrl-Z in the middle", "first\r\n12 ONE 1:1/1\r\n13 T\x1AWO 1:1/2\r\n14 THREE 1:1/3\r\n", 3},
      {"escape sequences",
       "\x1B]0;title\x07\r\n12 \x1B[2J\x1B[31m \x1B"
       "c\x9B"
       "1m\r\n",
       2},
  };
  for (const Case& Each : Cases) {
    SCOPED_TRACE(Each.Name);
    std::vector<LineFields> First, Again;
    ReadRewriteReadBack(Each.Bytes, First, Again);
    if (Each.Lines != 0) {
      EXPECT_EQ(First.size(), Each.Lines);
    }
    EXPECT_EQ(Again, First);
    EXPECT_EQ(ReadFileBytes(Dir.File("areas.acf")), Each.Bytes);
    DisposeShownWindows();
    State = ::Run{};
    State.Paths.MailerPath = Dir.Path + "/";
  }
}

// What follows a Ctrl-Z in AREAS.BBS is not read, but every byte of it, the mark first, comes back
// after the rewritten lines (and after the lines the run adds), run after run.
TEST_F(HostileLists, EverythingFromACtrlZOnComesBackAfterTheLinesRunAfterRun) {
  const std::string kOne = "12    ONE" + std::string(25, ' ') + "1:1/1" + std::string(8, ' ') + "\r\n";
  const std::string kMade = "40    NEW_ECHO" + std::string(20, ' ') + "1:2/3\r\n";
  struct Case {
    const char* Name;
    std::string Lines;  // before the mark
    std::string Tail;   // from the mark on
  } Cases[] = {
      {"area lines after the mark", "first\r\n12 ONE 1:1/1\r\n",
       "\x1A"
       "13 LOST 1:1/3\r\n14 GONE 1:1/4\r\n"},
      {"the mark alone at the end", "first\r\n12 ONE 1:1/1\r\n", "\x1A"},
      {"the mark inside the last line", "first\r\n12 ONE 1:1/1", "\x1A 1:1/9\r\n"},
      {"two marks and bytes of every kind", "first\r\n12 ONE 1:1/1\r\n",
       std::string("\x1A\r\x00\xFF\x1A\n13 X 1:1/3", 15)},
  };
  for (const Case& Each : Cases) {
    SCOPED_TRACE(Each.Name);
    WriteAreas(Each.Lines + Each.Tail);
    std::string Expected = "first\r\n" + kOne;
    for (int Run = 1; Run <= 2; ++Run) {
      SCOPED_TRACE("run " + std::to_string(Run));
      const std::string Before = ReadFileBytes(Dir.File("AREAS.BBS"));
      ReadAreasFile();
      ASSERT_EQ(FieldsOf(State.Areas).size(), Run == 1 ? 2u : 3u) << "lines after the mark were read";
      if (Run == 1) AppendMadeLine(State.Areas, "40", "NEW_ECHO", "1:2/3");
      RewriteAreasFile();
      // The line the run made carries the uplink as typed; read back, it is laid out as the others.
      if (Run == 1) Expected += kMade;
      if (Run == 2) Expected = "first\r\n" + kOne + kMade.substr(0, kMade.size() - 2) + std::string(8, ' ') + "\r\n";
      EXPECT_EQ(ReadFileBytes(Dir.File("AREAS.BBS")), Expected + Each.Tail);
      EXPECT_EQ(ReadFileBytes(Dir.File("areas.acf")), Before);
      DisposeShownWindows();
      State = ::Run{};
      State.Paths.MailerPath = Dir.Path + "/";
    }
  }
}

// A line of 100 MB: an area linked to some 16 million nodes. It is kept whole and written back
// whole.
TEST_F(HostileLists, AHundredMegabyteAreaLineComesBackWhole) {
  std::string Line = "12 HUGE_ECHO";
  while (Line.size() < 100u * 1000 * 1000) Line += " 1:1/1";
  const std::size_t Nodes = (Line.size() - 12) / 6;
  std::vector<LineFields> First, Again;
  ReadRewriteReadBack("first\r\n" + Line + "\r\n12 AFTER 1:1/2\r\n", First, Again);
  ASSERT_EQ(First.size(), 3u);
  EXPECT_EQ(First[1].Tag, "HUGE_ECHO");
  // Each node and its blank, the first padded to 13 columns.
  EXPECT_EQ(First[1].NodeList.size(), 13 + 6 * (Nodes - 1));
  EXPECT_TRUE(Again == First);
  EXPECT_EQ(First[2].Tag, "AFTER");
}

TEST_F(HostileLists, AnAreasFileOfAHundredThousandLines) {
  std::string Bytes = "first\r\n";
  std::string Echos;
  for (int N = 0; N < 100000; ++N) {
    const std::string Tag = "ECHO_" + std::to_string(N);
    Bytes += (N % 10 == 0 ? "P " : std::to_string(N % 1000) + " ") + Tag + " 1:1/" + std::to_string(N) + "\r\n";
    if (N % 100 == 0) Echos += Tag + " Offered as " + Tag + "\r\n";
  }
  Echos += "NEW_ONE Not in the file\r\n";
  std::vector<LineFields> First, Again;
  ReadRewriteReadBack(Bytes, First, Again);
  EXPECT_EQ(First.size(), 100001u);
  EXPECT_TRUE(Again == First);
  EXPECT_EQ(ReadFileBytes(Dir.File("areas.acf")), Bytes);
  // Every hundredth tag is offered; as N % 10 == 0 for all of them, each is a passthrough area.
  OfferFrom(Echos);
  EXPECT_EQ(EchoCount(State.Echos), 1001);
  EXPECT_EQ(State.Echos.Entries.back().Tag, "NEW_ONE");
  EXPECT_FALSE(IsNewTag(State.Areas, "ECHO_1"));
  EXPECT_TRUE(IsNewTag(State.Areas, "ECHO_10"));
}

TEST_F(HostileLists, GarbageEchoListsOfferOnlyWholeWordsAsTags) {
  WriteAreas("first\r\n");
  ReadAreasFile();
  for (unsigned Seed = 1; Seed <= 4; ++Seed) {
    SCOPED_TRACE(Seed);
    OfferFrom(Garbage(32 * 1024, Seed));
    ASSERT_EQ(State.Echos.Entries.size(), EchoCount(State.Echos));
    for (const EchoEntry& Echo : State.Echos.Entries) {
      EXPECT_FALSE(Echo.Tag.empty());
      EXPECT_EQ(Echo.Tag.find_first_of(" \t\r\n"), std::string::npos);
      EXPECT_LE(Echo.Description.size(), 30u);
    }
    DisposeShownWindows();
  }
}

TEST_F(HostileLists, EchoListLineEndsAndCtrlZ) {
  WriteAreas("first\r\n");
  ReadAreasFile();
  struct Case {
    const char* Name;
    std::string Bytes;
    std::vector<std::string> Tags;
  };
  const std::vector<Case> Cases = {
      {"CR only", "ONE First\rTWO Second\r\rTHREE", {"ONE", "TWO", "THREE"}},
      {"LF only", "ONE First\nTWO Second\n\nTHREE\n", {"ONE", "TWO", "THREE"}},
      {"Ctrl-Z in the middle", "ONE First\r\nTW\x1AO Second\r\nTHREE\r\n", {"ONE", "TW"}},
      // A line of NUL bytes is blank; a tag with a NUL in it is none (it would end the netmail
      // request's text there).
      {"NUL bytes", std::string("ONE\0 First\r\n\0\0\r\nTWO Se\0cond\r\n", 29), {"TWO"}},
  };
  for (const Case& Each : Cases) {
    SCOPED_TRACE(Each.Name);
    OfferFrom(Each.Bytes);
    std::vector<std::string> Tags;
    for (const EchoEntry& Echo : State.Echos.Entries) Tags.emplace_back(Echo.Tag);
    EXPECT_EQ(Tags, Each.Tags);
    DisposeShownWindows();
  }
}

// A 100 MB line in the echo list: its tag is offered with the description of its first 255
// characters, and reading it takes no memory to speak of. A first word that runs on for megabytes
// is no echo tag: that line is not offered, and the lines after it are.
TEST_F(HostileLists, AHundredMegabyteEchoListLineTakesLittleMemory) {
  WriteAreas("first\r\n");
  ReadAreasFile();
  const std::string Description = " Huge description " + std::string(100u * 1000 * 1000, 'x');
  const std::string HugeWord(100u * 1000 * 1000, 'W');
  WriteFileBytes(Dir.File("ECHOS.NA"),
                 "BEFORE One\r\nHUGE" + Description + "\r\n" + HugeWord + " Two\r\nAFTER Three\r\n");
  State.EchoListFile = Dir.File("ECHOS.NA");
  const long GrowthKb = PeakGrowthKb([this] { ReadEchoList(); });
  ASSERT_GE(GrowthKb, 0) << "the reading in the child process failed";
  EXPECT_LT(GrowthKb, 32 * 1024) << "kilobytes of peak memory taken by the reading";

  ReadEchoList();
  // Tags are shown by their first characters: a failure must not print 100 MB.
  std::vector<std::string> Tags;
  for (const EchoEntry& Echo : State.Echos.Entries) Tags.emplace_back(Echo.Tag.substr(0, 20));
  EXPECT_EQ(Tags, (std::vector<std::string>{"BEFORE", "HUGE", "AFTER"}));
  ASSERT_EQ(EchoCount(State.Echos), 3);
  EXPECT_EQ(State.Echos.Entries[1].Description, "Huge description " + std::string(13, 'x'));
}

TEST_F(HostileLists, ADirectoryInPlaceOfAListGoesToTheErrorLog) {
  MakeDirectories(Dir.File("AREAS.BBS"));
  ScriptKeys({kKeyEnter});
  auto Exit = RunToExit([this] { ReadAreasFile(); });
  ASSERT_TRUE(Exit.has_value());
  EXPECT_EQ(Exit->ExitCode, kExitErrorWindow);
  EXPECT_NE(ReadFileBytes(Dir.File("QUORVEL.ERR")).find("Error opening: " + State.Paths.MailerPath + "AREAS,BBS\r\n"),
            std::string::npos);

  rmdir(Dir.File("AREAS.BBS").c_str());
  WriteAreas("first\r\n");
  ReadAreasFile();
  MakeDirectories(Dir.File("ECHOS.NA"));
  State.EchoListFile = Dir.File("ECHOS.NA");
  ScriptKeys({kKeyEnter});
  Exit = RunToExit([this] { ReadEchoList(); });
  ASSERT_TRUE(Exit.has_value());
  EXPECT_EQ(Exit->ExitCode, kExitErrorWindow);
  EXPECT_NE(ReadFileBytes(Dir.File("QUORVEL.ERR")).find("Error opening: " + State.EchoListFile + "\r\n"),
            std::string::npos);
}

// Read-only lists are only read: the run goes on. (The test runs as root, which may write a file
// without write permission; the WildCat tests drop to an unprivileged user for the update.)
TEST_F(HostileLists, ReadOnlyListsAreRead) {
  WriteAreas("first\r\n12 CARRIED 1:1/1\r\n");
  chmod(Dir.File("AREAS.BBS").c_str(), 0444);
  WriteFileBytes(Dir.File("ECHOS.NA"), "CARRIED One\r\nNEW Two\r\n");
  chmod(Dir.File("ECHOS.NA").c_str(), 0444);
  ReadAreasFile();
  State.EchoListFile = Dir.File("ECHOS.NA");
  ReadEchoList();
  ASSERT_EQ(EchoCount(State.Echos), 1);
  EXPECT_EQ(State.Echos.Entries[0].Tag, "NEW");
}

// Terminal control sequences as a first word never reach the list: the line is passed over, and
// the echo after it is item 1, the frame standing where it belongs.
TEST_F(HostileLists, ControlBytesInATagKeepItsLineOffTheList) {
  WriteAreas("first\r\n");
  ReadAreasFile();
  const std::string Hostile =
      "\x1B[2J\x1B]0;x\x07\x1B"
      "c\x08\x7F\x9B"
      "H";
  OfferFrom(Hostile + " Clears the screen\r\nSECOND Plain\r\n");
  ASSERT_EQ(EchoCount(State.Echos), 1);
  EXPECT_EQ(State.Echos.Entries[0].Tag, "SECOND");
  EXPECT_EQ(State.Echos.NotTags, 1u);
  RunToKeyWait([this] { SelectEchos(); });
  EXPECT_EQ(TextAt(5, 4, 11), " ( ) SECOND");
  EXPECT_EQ(CharAt(4, 3), kFrameTopLeft);
  EXPECT_EQ(CharAt(4, 4), kFrameVertical);
}

}  // namespace
