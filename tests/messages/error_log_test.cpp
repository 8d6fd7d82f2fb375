#include "messages/error_log.h"

#include <gtest/gtest.h>

#include "dos/dos.h"
#include "messages/program_end.h"
#include "screen/screen.h"
#include "screen/windows.h"
#include "support/scripted_backend.h"
#include "support/shown_screens.h"
#include "support/temp_dir.h"

#include <unistd.h>

namespace {

TEST(ErrorLogLine, MonthDayYearWithoutLeadingZeros) {
  // The date is passed as year, month, day but written month first, with two blanks before the
  // message; an empty message keeps those blanks.
  EXPECT_EQ(ErrorLogLine(2026, 12, 31, "Error opening: X"), "12-31-2026  Error opening: X");
  EXPECT_EQ(ErrorLogLine(2027, 1, 5, "m"), "1-5-2027  m");
  EXPECT_EQ(ErrorLogLine(2026, 3, 7, ""), "3-7-2026  ");
}

// Text from outside in a message: `cat QUORVEL.ERR` shows its control bytes and obeys none, and
// a code page 437 line stays as it was; the dry run's report shows the glyphs the plan shows.
TEST(ErrorLogLine, ControlBytesFromOutsideAreShownNotSent) {
  const std::string Hostile =
      "Error opening: a\x1B]0;owned\x07"
      "b\x1B[2J\x7F\x9B\xC9";
  EXPECT_EQ(ErrorLogLine(2027, 1, 3, Hostile), "1-3-2027  Error opening: a\\x1B]0;owned\\x07b\\x1B[2J\\x7F\x9B\xC9");
  EXPECT_EQ(DryRunRefusalReport("Error opening: a\x1B[2J\x07"),
            "Dry run: the update would be refused:\n  Error opening: a\u2190[2J\u2022\nNothing was changed.\n");
  // A report of several lines keeps them.
  EXPECT_EQ(DryRunRefusalReport("one\n  two"),
            "Dry run: the update would be refused:\n  one\n  two\nNothing was changed.\n");
}

// A message too wide for the screen would lose both its ends there: it is broken at blanks.
TEST(ErrorWindowLines, AMessageWiderThanTheScreenIsBrokenAtBlanks) {
  // Exactly the screen's 80 columns, the widest message that stays on one line. Once a message has
  // to be broken, its lines hold 78 columns at most, as the unbroken case shows.
  const std::string Fits(80, 'x');
  const std::string Word = "abcdefghi ";  // ten columns a word
  std::string TwoLines, FourLines;
  for (int At = 0; At < 12; ++At) TwoLines += Word;   // 120 columns
  for (int At = 0; At < 30; ++At) FourLines += Word;  // 300 columns
  // Dropping the last blank leaves 119 and 299 characters. Eight words with the blanks between
  // them take 79 columns, one too many for a broken line, so a line holds seven words, 69 columns,
  // and the next starts at offset 70.
  TwoLines.pop_back();
  FourLines.pop_back();
  const std::string Unbroken(100, 'y');
  const struct {
    const char* Why;
    std::string Message;
    std::vector<std::pair<int, std::string>> Expected;  // window row, text
  } Cases[] = {
      {"fits the screen", Fits, {{2, Fits}}},
      {"two lines, broken at the last blank that fits",
       TwoLines,
       {{2, TwoLines.substr(0, 69)}, {3, TwoLines.substr(70, 49)}}},
      {"more than three lines: the third ends in ...",
       FourLines,
       {{1, FourLines.substr(0, 69)}, {2, FourLines.substr(70, 69)}, {3, FourLines.substr(140, 69) + "..."}}},
      {"no blank at all: broken inside the word", Unbroken, {{2, std::string(78, 'y')}, {3, std::string(22, 'y')}}},
  };
  // The rows depend on the number of lines: one line goes on row 2, two on rows 2 and 3, three on
  // rows 1 to 3. Row 2 of the window is row 11 of the screen, so a fourth line would land on
  // screen row 13, where the key prompt stands.
  for (const auto& Case : Cases) {
    const std::vector<MessageLine> Lines = ErrorWindowLines(Case.Message);
    ASSERT_EQ(Lines.size(), Case.Expected.size()) << Case.Why;
    for (std::size_t At = 0; At < Lines.size(); ++At) {
      EXPECT_EQ(Lines[At].Row, Case.Expected[At].first) << Case.Why;
      EXPECT_EQ(Lines[At].Text, Case.Expected[At].second) << Case.Why;
      EXPECT_LE(Lines[At].Text.size(), 80u) << Case.Why;
      EXPECT_EQ(Lines[At].Attr, 0x4F) << Case.Why;
    }
  }
}

// Runs each test inside its own temporary directory, because LogError's QUORVEL.ERR is expected in
// the current one. SetUp remembers the old directory in a buffer that getcwd allocates, and
// TearDown goes back and frees it. Dir is destroyed after TearDown, when the process has already
// left it.
class LogErrorRun : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetScreenKit();
    Old = getcwd(nullptr, 0);
    ASSERT_EQ(chdir(Dir.Path.c_str()), 0);
  }
  void TearDown() override {
    EXPECT_EQ(chdir(Old), 0);
    free(Old);
  }
  // Runs LogError and gives the exit it ended with.
  ProgramExit Run(const std::string& Message) {
    try {
      LogError(Message);
    } catch (const ProgramExit& Exit) {
      return Exit;
    }
    // ADD_FAILURE records the failure and carries on, so it can be used in a function that returns
    // a value, which FAIL cannot.
    ADD_FAILURE() << "LogError returned";
    return {};
  }
  TempDir Dir;
  char* Old = nullptr;
};

// Builds the date by hand and not through ErrorLogLine, so that a change to the log format shows
// up in the tests that read the file.
std::string TodayPrefix() {
  DosDate Today = SystemDate();
  return std::to_string(Today.Month) + "-" + std::to_string(Today.Day) + "-" + std::to_string(Today.Year) + "  ";
}

TEST_F(LogErrorRun, CreatesThenAppendsDatedLines) {
  ScriptKeys({kKeySpace});
  ProgramExit First = Run("Error opening: C:\\WC\\MAKEWILD.DAT");
  EXPECT_EQ(First.ExitCode, kExitErrorWindow);
  EXPECT_EQ(First.ConsoleText, "");
  EXPECT_EQ(ReadFileBytes(Dir.File("QUORVEL.ERR")), TodayPrefix() + "Error opening: C:\\WC\\MAKEWILD.DAT\r\n");

  // The screen and the keys start afresh while the log file stays, as for a second run of the
  // program in the same directory.
  ResetScreenKit();
  ScriptKeys({'x'});
  Run("Error opening: DEMO.NA");
  EXPECT_EQ(ReadFileBytes(Dir.File("QUORVEL.ERR")),
            TodayPrefix() + "Error opening: C:\\WC\\MAKEWILD.DAT\r\n" + TodayPrefix() + "Error opening: DEMO.NA\r\n");
}

TEST_F(LogErrorRun, AppendsToAnErrorFileOfAnotherCaseAndCutsItsEndMark) {
  WriteFileBytes(Dir.File("quorvel.ERR"), "old line\r\n\x1a");
  ScriptKeys({kKeyEnter});
  Run("m");
  EXPECT_EQ(ReadFileBytes(Dir.File("quorvel.ERR")), "old line\r\n" + TodayPrefix() + "m\r\n");
}

#if !defined(_WIN32)  // a drive without a map line is the host's own drive there
// The map line a drive map refusal suggests: a directory that what is given already shows, which
// holds the name's first directory; nothing known, none.
TEST(FoundDriveDirectory, FindsTheDirectoryThatTheOtherLinesShow) {
  TempDir Dir;
  for (const char* Made : {"box/c/WC", "box/c/FD", "box/d", "up/C/wc", "up/D", "other"})
    MakeDirectories(Dir.File(Made));
  const struct {
    const char* What;
    DriveMap Drives;
    std::vector<std::string> Hosts;
    std::string DosName, Found;
  } kCases[] = {
      {"beside another drive's directory", {{'D', Dir.File("box/d")}}, {}, "C:\\WC\\", Dir.File("box/c")},
      {"above a host directory given", {}, {Dir.File("box/c/FD/")}, "C:\\WC\\USERS\\", Dir.File("box/c")},
      {"upper-case directories, the name in any case", {{'D', Dir.File("up/D/")}}, {}, "C:\\WC\\", Dir.File("up/C")},
      {"the name's directory is not there", {{'D', Dir.File("box/d")}}, {}, "C:\\NOWHERE\\", ""},
      {"a drive directory not named by its letter", {{'D', Dir.File("other")}}, {}, "C:\\WC\\", ""},
      {"nothing given", {}, {"C:\\WC\\", ""}, "C:\\WC\\", ""},
  };
  for (const auto& Case : kCases) {
    SCOPED_TRACE(Case.What);
    EXPECT_EQ(FoundDriveDirectory(Case.Drives, Case.Hosts, 'C', Case.DosName), Case.Found);
  }
}
#endif

TEST_F(LogErrorRun, AMessageWiderThanTheScreenIsShownWhole) {
  const std::string Message =
      "Error: drive C: of C:\\WC\\ has no drive map line: add \"C: /srv/dosbox/c\" (the "
      "directory DOSBox mounts as C:) to /home/sysop/quorvel/quorvel.cfg";
  ScriptKeys({kKeyEsc});
  Run(Message);
  const VirtualScreen& Shown = ShownWith(13, "Press any key to continue..");
  // The message is broken in two, on screen rows 11 and 12. The rows are joined because where the
  // break falls does not matter here, only that both ends are shown.
  const std::string Rows = RowText(Shown, 11) + RowText(Shown, 12);
  EXPECT_NE(Rows.find("Error: drive C: of C:\\WC\\ has no drive map line:"), std::string::npos) << Rows;
  EXPECT_NE(Rows.find("/home/sysop/quorvel/quorvel.cfg"), std::string::npos) << Rows;
}

TEST_F(LogErrorRun, ShowsTheErrorWindowThenClearsTheScreen) {
  // The screen kit's own attribute in force is another: the end gives its attribute itself.
  Screen.TextAttr = 0x1F;
  ScriptKeys({kKeyEsc});
  Run("Error opening: AREAS,BBS");
  // The window, as the key wait saw it.
  const VirtualScreen& Shown = ShownWith(13, "Press any key to continue..");
  // Cells counts rows and columns from 0, while RowText and AttrAt count from 1, so column 11 of
  // row 9 is Cells[8][10].
  EXPECT_EQ(Shown.Cells[8][10].Char, kFrameTopLeft);       // (11,9)
  EXPECT_EQ(Shown.Cells[14][68].Char, kFrameBottomRight);  // (69,15)
  EXPECT_NE(RowText(Shown, 9).find(" Error! "), std::string::npos);
  EXPECT_NE(RowText(Shown, 11).find("Error opening: AREAS,BBS"), std::string::npos);
  EXPECT_NE(RowText(Shown, 13).find("Press any key to continue.."), std::string::npos);
  // find counts from 0, so the result can index Cells as it is.
  std::size_t MessageColumn = RowText(Shown, 11).find("Error opening");
  EXPECT_EQ(Shown.Cells[10][MessageColumn].Attr, 0x4F);
  EXPECT_EQ(Shown.Cells[11][20].Attr, 0x4E);

  // Afterwards: cleared in the starting attribute, the one line on row 2, normal cursor.
  EXPECT_EQ(RowText(1), std::string(80, ' '));
  EXPECT_EQ(RowText(2), "See QUORVEL.ERR for error message!" + std::string(46, ' '));
  for (int Row = 3; Row <= 25; ++Row) EXPECT_EQ(RowText(Row), std::string(80, ' ')) << Row;
  EXPECT_EQ(AttrAt(1, 2), 0x07);    // the terminal's own colours
  EXPECT_EQ(AttrAt(80, 25), 0x07);  // the terminal's own colours
  EXPECT_EQ(Screen.Shape, CursorShape::Normal);
  EXPECT_EQ(Screen.CursorRow, 4);
  EXPECT_EQ(Screen.CursorColumn, 1);
}

// A failure while a progress window is up (the restore's): the whole screen is cleared, not only
// that window's interior, so that no frame or main screen is left standing around the line.
TEST_F(LogErrorRun, ClearsTheWholeScreenWhileAnotherWindowIsShown) {
  ClearArea(Screen.TextAttr, 0xB1);
  const std::unique_ptr<Window> Progress = MakeWindow(22, 9, 58, 15, 0x1F, 0x1F, 0x2F, " Restore Info ");
  ASSERT_NE(Progress, nullptr);
  ASSERT_TRUE(DisplayWindow(Progress.get()));
  ScriptKeys({kKeySpace});
  Run("Error opening: C:\\WC\\makewild.acf");
  EXPECT_EQ(RowText(2), "See QUORVEL.ERR for error message!" + std::string(46, ' '));
  for (int Row = 1; Row <= 25; ++Row) {
    if (Row != 2) {
      EXPECT_EQ(RowText(Row), std::string(80, ' ')) << Row;
    }
  }
  EXPECT_EQ(AttrAt(1, 1), 0x07);    // the terminal's own colours
  EXPECT_EQ(AttrAt(80, 25), 0x07);  // the terminal's own colours
}

TEST_F(LogErrorRun, AMessageWiderThanTheWindowIsCentredOverTheFrame) {
  // Wider than the window's 59 columns but within the screen's 80, so it stays on one line,
  // written across the frame on both sides.
  const std::string Long = "Error opening: " + std::string(60, 'X');  // 75 characters
  ScriptKeys({kKeySpace});
  Run(Long);
  // Centre column of (11..69) is 39; 75 characters start at 39 - 37 + 1 = 3.
  EXPECT_EQ(RowText(ShownWith(11, Long), 11).substr(2, 75), Long);
  EXPECT_NE(ReadFileBytes(Dir.File("QUORVEL.ERR")).find(Long + "\r\n"), std::string::npos);
}

TEST_F(LogErrorRun, WithoutMemoryForTheWindowStillLogsAndEnds) {
  WindowsBeforeOutOfMemory = 0;
  ProgramExit Exit = Run("Error opening: X");
  EXPECT_EQ(Exit.ExitCode, kExitErrorWindow);
  // Without a window there is nothing to wait for, so no key is read, yet the log line, the
  // closing line and the exit code are the same as with one.
  EXPECT_EQ(KeysRead(), 0u);
  EXPECT_EQ(RowText(2).substr(0, 34), "See QUORVEL.ERR for error message!");
  EXPECT_EQ(ReadFileBytes(Dir.File("QUORVEL.ERR")), TodayPrefix() + "Error opening: X\r\n");
}

TEST_F(LogErrorRun, AnErrorFileThatCannotBeWrittenIsFatal) {
  MakeDirectories(Dir.File("QUORVEL.ERR"));  // a directory stands where the file should be
  ProgramExit Exit = Run("Error opening: X");
  // The failed write replaces the usual exit: the code is the DOS error and not kExitErrorWindow,
  // and the text goes to the console.
  EXPECT_EQ(Exit.ExitCode, kDosAccessDenied);
  // rfind with position 0 can match only at the start, so this requires the console text to begin
  // with the words.
  EXPECT_EQ(Exit.ConsoleText.rfind("Runtime error 5 at ", 0), 0u);
}

}  // namespace
