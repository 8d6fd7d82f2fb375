// The real program in a pseudo-terminal on the terminals sysops use: what the terminal shows,
// colours included, how it answers keys and resizes, and how it hands the terminal back.
#include <signal.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "e2e/vterm_harness.h"
#include "fixture/fixture.h"
#include "support/temp_dir.h"

namespace {

constexpr const char* kEnlargeRequest = "Please enlarge the terminal to at least 80 x 25";

// A demo BBS in a fresh directory, with the program copied into its bin/ beside a configuration
// file that names the BBS (the program looks for the file beside its own executable).
struct Installed {
  TempDir Dir;
  FixturePaths Paths;
  std::string Program;

  Installed() {
    FixtureOptions Options;
    Options.Root = Dir.Path;
    Paths = MakeFixture(Options);
    MakeDirectories(Dir.File("bin"));
    Program = Dir.File("bin/quorvel");
    WriteFileBytes(Program, ReadFileBytes(QUORVEL_BINARY));
    chmod(Program.c_str(), 0755);
    WriteFileBytes(Dir.File("bin/quorvel.cfg"), Paths.WildcatDir + "\r\n" + Paths.MailerDir + "\r\n");
  }
};

SessionOptions ProgramIn(const Installed& At, const std::string& Term, const std::string& Lang, int Columns = 80,
                         int Rows = 25) {
  SessionOptions Options;
  Options.Program = At.Program;
  Options.WorkingDirectory = At.Dir.Path;
  Options.Environment = {"TERM=" + Term, "LANG=" + Lang};
  Options.Columns = Columns;
  Options.Rows = Rows;
  return Options;
}

// The main screen with the echo list file prompt, the first screen a configured system shows.
bool WaitForFilePrompt(TerminalSession& Session) {
  const bool Shown = WaitForText(Session, " ASCII File Info ", 9) && WaitForText(Session, "Filename    : ", 12, 17);
  WaitForQuiet(Session);
  return Shown;
}

void ExpectCell(const TerminalSession& Session, int Column, int Row, char32_t Char, int Foreground, int Background,
                bool Bold = false) {
  const TerminalCell Shown = CellAt(Session, Column, Row);
  EXPECT_EQ(Shown.Char, Char) << "column " << Column << " row " << Row;
  EXPECT_EQ(Shown.Foreground, Foreground) << "column " << Column << " row " << Row;
  EXPECT_EQ(Shown.Background, Background) << "column " << Column << " row " << Row;
  EXPECT_EQ(Shown.Bold, Bold) << "column " << Column << " row " << Row;
}

// Colours as palette indices in ANSI order: the DOS attribute 0x1F (white on blue) must arrive
// as 15 on 4, not as DOS order's 15 on 1 (red).
void ExpectMainScreenAndPromptWindow(const TerminalSession& Session, bool SixteenColours) {
  const int BrightWhite = SixteenColours ? 15 : 7;
  const bool BrightBold = !SixteenColours;
  ExpectCell(Session, 2, 1, U'Q', 0, 6);                             // title, 0x30
  ExpectCell(Session, 1, 2, U'\u2592', BrightWhite, 4, BrightBold);  // background, 0x1F
  ExpectCell(Session, 3, 25, U'S', 1, 6);                            // key help, 0x34
  ExpectCell(Session, 9, 25, U'T', 0, 6);                            // key help, 0x30
  ExpectCell(Session, 80, 25, U' ', 0, 6);                           // the bottom right corner
  ExpectCell(Session, 80, 24, U'\u2592', BrightWhite, 4, BrightBold);
  ExpectCell(Session, 67, 24, U'M', BrightWhite, 4, BrightBold);      // " Memory: "
  ExpectCell(Session, 12, 9, U'\u2552', BrightWhite, 4, BrightBold);  // frame corner, 0x1F
  ExpectCell(Session, 33, 9, U'A', BrightWhite, 2, BrightBold);       // title " ASCII File Info ", 0x2F
  ExpectCell(Session, 31, 12, U' ', 0, 7);                            // the empty field, 0x70
  ExpectCell(Session, 69, 10, U'\u2592', 7, 0);                       // shadow, 0x07
  ExpectCell(Session, 14, 16, U'\u2592', 7, 0);                       // shadow below the window
  int Column = 0, Row = 0;
  CursorPosition(Session, Column, Row);
  EXPECT_EQ(Column, 31);
  EXPECT_EQ(Row, 12);
  EXPECT_TRUE(Session.CursorVisible);
}

// ESC at the file name prompt ends the run and leaves the main screen standing, in the normal
// screen of the terminal, which is back in its normal modes.
void ExpectEscEndsTheRun(TerminalSession& Session) {
  SendKeys(Session, "\x1B");
  ASSERT_TRUE(WaitForExit(Session, 5000)) << ScreenText(Session);
  EXPECT_EQ(Session.ExitCode, 0);
  EXPECT_EQ(ScreenRowText(Session, 1).substr(0, 14), " Quorvel v1.00");
  EXPECT_EQ(CellAt(Session, 2, 1).Background, 6);
  EXPECT_EQ(CellAt(Session, 30, 9).Char, U'\u2592') << "the prompt window is gone";
  EXPECT_TRUE(Session.CursorVisible);
  termios Modes{};
  ASSERT_TRUE(TerminalModes(Session, Modes));
  EXPECT_TRUE(Modes.c_lflag & ICANON);
  EXPECT_TRUE(Modes.c_lflag & ECHO);
  EXPECT_TRUE(Modes.c_lflag & ISIG);
}

TEST(Terminal, ColoursAndGlyphsOnSixteenColourTerminals) {
  for (const char* Term : {"xterm-256color", "tmux-256color"}) {
    SCOPED_TRACE(Term);
    Installed At;
    TerminalSession Session;
    std::string Error;
    ASSERT_TRUE(StartSession(Session, ProgramIn(At, Term, "C.UTF-8"), Error)) << Error;
    ASSERT_TRUE(WaitForFilePrompt(Session)) << ScreenText(Session);
    ExpectMainScreenAndPromptWindow(Session, true);
    ExpectEscEndsTheRun(Session);
  }
}

TEST(Terminal, EightColourTerminalsShowBrightColoursAsBold) {
  for (const char* Term : {"xterm", "screen", "linux"}) {
    SCOPED_TRACE(Term);
    Installed At;
    TerminalSession Session;
    std::string Error;
    ASSERT_TRUE(StartSession(Session, ProgramIn(At, Term, "C.UTF-8"), Error)) << Error;
    ASSERT_TRUE(WaitForFilePrompt(Session)) << ScreenText(Session);
    ExpectMainScreenAndPromptWindow(Session, false);
    ExpectEscEndsTheRun(Session);
  }
}

// In a locale without UTF-8 the frame and the shades come from the terminal's line-drawing set
// (shown single-lined), and no byte reaches the terminal that it would show as a wrong character.
TEST(Terminal, NonUtf8LocaleUsesTheLineDrawingSet) {
  Installed At;
  TerminalSession Session;
  std::string Error;
  SessionOptions Options = ProgramIn(At, "xterm-256color", "C");
  Options.Utf8 = false;
  ASSERT_TRUE(StartSession(Session, Options, Error)) << Error;
  ASSERT_TRUE(WaitForFilePrompt(Session)) << ScreenText(Session);
  ExpectCell(Session, 1, 2, U'\u2592', 15, 4);
  ExpectCell(Session, 12, 9, U'\u250C', 15, 4);
  ExpectCell(Session, 13, 9, U'\u2500', 15, 4);
  ExpectCell(Session, 12, 10, U'\u2502', 15, 4);
  ExpectCell(Session, 68, 15, U'\u2518', 15, 4);
  for (int Row = 1; Row <= 25; ++Row) {
    for (int Column = 1; Column <= 80; ++Column) {
      const char32_t Char = CellAt(Session, Column, Row).Char;
      EXPECT_TRUE((Char >= 0x20 && Char < 0x7F) || Char == U'\u2592' || (Char >= 0x2500 && Char <= 0x253C))
          << "column " << Column << " row " << Row << ": U+" << std::hex << static_cast<unsigned>(Char);
    }
  }
  ExpectEscEndsTheRun(Session);
}

bool RowIsBlank(const TerminalSession& Session, int Row, int FromColumn) {
  for (int Column = FromColumn; Column <= Session.Columns; ++Column) {
    const TerminalCell Shown = CellAt(Session, Column, Row);
    if (Shown.Char != U' ' || Shown.Background != kDefaultColour) return false;
  }
  return true;
}

TEST(Terminal, ResizedWhileRunningIsRedrawnWhole) {
  Installed At;
  TerminalSession Session;
  std::string Error;
  ASSERT_TRUE(StartSession(Session, ProgramIn(At, "xterm-256color", "C.UTF-8"), Error)) << Error;
  ASSERT_TRUE(WaitForFilePrompt(Session)) << ScreenText(Session);

  // Larger: the 80 x 25 screen at the top left, nothing beside or below it.
  ResizeSession(Session, 100, 30);
  WaitForQuiet(Session);
  ExpectMainScreenAndPromptWindow(Session, true);
  for (int Row = 1; Row <= 25; ++Row) EXPECT_TRUE(RowIsBlank(Session, Row, 81)) << "row " << Row;
  for (int Row = 26; Row <= 30; ++Row) EXPECT_TRUE(RowIsBlank(Session, Row, 1)) << "row " << Row;

  // Too small: only the request; what is typed meanwhile is not taken.
  ResizeSession(Session, 70, 20);
  ASSERT_TRUE(WaitForText(Session, std::string(kEnlargeRequest) + " (now 70 x 20)", 0)) << ScreenText(Session);
  WaitForQuiet(Session);
  EXPECT_EQ(ScreenText(Session).find("\u2592"), std::string::npos) << ScreenText(Session);
  SendKeys(Session, "abc");

  // Back to 80 x 25: the screen as it was, without a trace of the request.
  ResizeSession(Session, 80, 25);
  ASSERT_TRUE(WaitForText(Session, " ASCII File Info ", 9)) << ScreenText(Session);
  WaitForQuiet(Session);
  ExpectMainScreenAndPromptWindow(Session, true);
  EXPECT_EQ(ScreenText(Session).find("enlarge"), std::string::npos);
  ExpectEscEndsTheRun(Session);
}

TEST(Terminal, TooSmallAtStartAsksToEnlargeThenRuns) {
  Installed At;
  TerminalSession Session;
  std::string Error;
  ASSERT_TRUE(StartSession(Session, ProgramIn(At, "xterm-256color", "C.UTF-8", 80, 24), Error)) << Error;
  ASSERT_TRUE(WaitForText(Session, std::string(kEnlargeRequest) + " (now 80 x 24)", 0)) << ScreenText(Session);
  ResizeSession(Session, 80, 25);
  ASSERT_TRUE(WaitForFilePrompt(Session)) << ScreenText(Session);
  ExpectMainScreenAndPromptWindow(Session, true);
  ExpectEscEndsTheRun(Session);
}

// A terminal smaller than 80 x 25 is asked for the size it needs (xterm's window-size request,
// only ever larger), and one that took it gets its own size back at the end; one that does not
// take it shows the request to enlarge it, with a line on how, and nothing else.
TEST(Terminal, TooSmallAtStartIsAskedForTheSizeAndGivenItsOwnBack) {
  using Size = std::pair<int, int>;  // rows, columns
  const struct {
    const char* Name;
    int Columns, Rows;
    bool Honours;
    bool InTmux;
    std::vector<Size> Requests;  // what the terminal is asked for, by the end of the run
    const char* Hint;            // the enlarge request's line on how, or none shown
  } Cases[] = {
      {"80 x 24, honoured", 80, 24, true, false, {{25, 80}, {24, 80}}, nullptr},
      {"100 x 20, honoured", 100, 20, true, false, {{25, 100}, {20, 100}}, nullptr},
      {"60 x 30, honoured", 60, 30, true, false, {{30, 80}, {30, 60}}, nullptr},
      {"120 x 40", 120, 40, true, false, {}, nullptr},
      {"80 x 24, not honoured",
       80,
       24,
       false,
       false,
       {{25, 80}},
       "Make the window bigger, or start xterm with -geometry 80x25"},
      {"80 x 24 in tmux", 80, 24, false, true, {}, "In tmux: tmux resize-window -y 25"},
  };
  for (const auto& Each : Cases) {
    SCOPED_TRACE(Each.Name);
    Installed At;
    TerminalSession Session;
    Session.KeepOutput = true;
    SessionOptions Options = ProgramIn(At, "xterm-256color", "C.UTF-8", Each.Columns, Each.Rows);
    Options.HonourSizeRequests = Each.Honours;
    if (Each.InTmux) Options.Environment.push_back("TMUX=/tmp/tmux-0/default,1,0");
    std::string Error;
    ASSERT_TRUE(StartSession(Session, Options, Error)) << Error;
    if (Each.Hint) {
      ASSERT_TRUE(WaitForText(Session, kEnlargeRequest, 0)) << ScreenText(Session);
      EXPECT_NE(ScreenText(Session).find(Each.Hint), std::string::npos) << ScreenText(Session);
      ResizeSession(Session, 80, 25);
    }
    ASSERT_TRUE(WaitForFilePrompt(Session)) << ScreenText(Session);
    if (!Each.Hint) {
      EXPECT_EQ(Session.Output.find("enlarge"), std::string::npos) << "the request was drawn";
    }
    ExpectMainScreenAndPromptWindow(Session, true);
    if (Each.Requests.size() == 2) {
      // The size given back after the last screen: what stands is the terminal's to keep.
      SendKeys(Session, "\x1B");
      ASSERT_TRUE(WaitForExit(Session, 5000)) << ScreenText(Session);
      EXPECT_EQ(Session.ExitCode, 0);
      EXPECT_EQ(Session.Rows, Each.Rows);
      EXPECT_EQ(Session.Columns, Each.Columns);
      termios Modes{};
      ASSERT_TRUE(TerminalModes(Session, Modes));
      EXPECT_TRUE(Modes.c_lflag & ICANON);
    } else {
      ExpectEscEndsTheRun(Session);
    }
    EXPECT_EQ(Session.SizeRequests, Each.Requests);
  }
}

TEST(Terminal, CtrlCAtTheEnlargeRequestEndsTheProgram) {
  Installed At;
  TerminalSession Session;
  std::string Error;
  ASSERT_TRUE(StartSession(Session, ProgramIn(At, "xterm-256color", "C.UTF-8", 60, 20), Error)) << Error;
  ASSERT_TRUE(WaitForText(Session, "(Ctrl-C ends the program)", 0)) << ScreenText(Session);
  SendKeys(Session, "\x03");
  ASSERT_TRUE(WaitForExit(Session, 5000));
  EXPECT_EQ(Session.ExitCode, 128 + SIGINT);
  termios Modes{};
  ASSERT_TRUE(TerminalModes(Session, Modes));
  EXPECT_TRUE(Modes.c_lflag & ICANON);
}

TEST(Terminal, EndingSignalsHandTheTerminalBack) {
  for (int Signal : {SIGTERM, SIGHUP, SIGINT}) {
    SCOPED_TRACE(Signal);
    Installed At;
    TerminalSession Session;
    std::string Error;
    ASSERT_TRUE(StartSession(Session, ProgramIn(At, "xterm-256color", "C.UTF-8"), Error)) << Error;
    ASSERT_TRUE(WaitForFilePrompt(Session)) << ScreenText(Session);
    kill(Session.Pid, Signal);
    ASSERT_TRUE(WaitForExit(Session, 5000));
    EXPECT_EQ(Session.ExitCode, 128 + Signal);
    EXPECT_TRUE(Session.CursorVisible);
    termios Modes{};
    ASSERT_TRUE(TerminalModes(Session, Modes));
    EXPECT_TRUE(Modes.c_lflag & ICANON);
    EXPECT_TRUE(Modes.c_lflag & ECHO);
  }
}

// A terminal type the program cannot draw on is refused before anything is drawn, with exit code
// 1 and the terminal left as it was.
TEST(Terminal, ATypeThatCannotPlaceTheCursorOrIsUnknownIsRefused) {
  const struct {
    const char* Term;
    const char* Message;
  } Cases[] = {
      {"dumb", "quorvel: the terminal type \"dumb\" cannot place the cursor\n"},
      {"no-such-terminal", "quorvel: cannot use the terminal type \"no-such-terminal\"\n"},
  };
  for (const auto& Each : Cases) {
    SCOPED_TRACE(Each.Term);
    Installed At;
    TerminalSession Session;
    SessionOptions Options = ProgramIn(At, Each.Term, "C.UTF-8");
    Options.StandardErrorFile = At.Dir.File("stderr.txt");
    std::string Error;
    ASSERT_TRUE(StartSession(Session, Options, Error)) << Error;
    ASSERT_TRUE(WaitForExit(Session, 5000)) << ScreenText(Session);
    EXPECT_EQ(Session.ExitCode, 1);
    EXPECT_EQ(ReadWholeText(Options.StandardErrorFile), Each.Message);
    EXPECT_EQ(Session.BytesReceived, 0u) << "drawn: " << ScreenText(Session);
    termios Modes{};
    ASSERT_TRUE(TerminalModes(Session, Modes));
    EXPECT_TRUE(Modes.c_lflag & ICANON);
    EXPECT_TRUE(Modes.c_lflag & ECHO);
  }
}

// Typing at the prompt goes through the key decoder: letters, Backspace from the terminal's
// erase character, a cursor key sequence and an Alt key that the field ignores.
TEST(Terminal, KeysReachTheLineEditor) {
  Installed At;
  TerminalSession Session;
  std::string Error;
  ASSERT_TRUE(StartSession(Session, ProgramIn(At, "xterm-256color", "C.UTF-8"), Error)) << Error;
  ASSERT_TRUE(WaitForFilePrompt(Session)) << ScreenText(Session);
  SendKeys(Session, "ECHOX");
  SendKeys(Session, "\x7F");  // the pty's erase character
  SendKeys(Session, "S\x1B[D\x1B[D\x1B[3~");
  ASSERT_TRUE(WaitForText(Session, "ECHS ", 12, 31)) << ScreenText(Session);
  int Column = 0, Row = 0;
  CursorPosition(Session, Column, Row);
  EXPECT_EQ(Column, 34);
  EXPECT_EQ(Row, 12);
  EXPECT_EQ(Session.CursorShape, 1) << "the insert-mode block cursor";
  SendKeys(Session, "\x1B[2~");  // Ins: overtype, the underline cursor
  EXPECT_TRUE(WaitUntil(
      Session, [](const TerminalSession& Shown) { return Shown.CursorShape == 2; }, 2000));
  ExpectEscEndsTheRun(Session);
}

}  // namespace
