/*
 * Sets up a private site for each end-to-end run, drives the program through its pseudo-terminal
 * and checks what it leaves on the screen and on disk. InstallProgram, BuildBbs and
 * WriteConfiguration fill one ProgramSite in that order, and StartProgram then opens a
 * TerminalSession on it. The waiting functions poll that session's screen for text or cell colours
 * and then let the output settle, so that the next key meets a finished screen. For files,
 * SnapshotFiles reads a whole tree into a map, and ExpectSameFiles compares two such maps while
 * masking the bytes that depend on the clock. Several helpers use ASSERT macros, which end only
 * the helper itself, so a caller goes on unless it checks for a fatal failure.
 */
#include "e2e/program_fixture.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

namespace {

// The cast to unsigned char is needed because tolower is undefined for negative values, which a
// plain char holds for bytes above 0x7F.
std::string Lower(std::string Text) {
  for (char& Char : Text) Char = static_cast<char>(std::tolower(static_cast<unsigned char>(Char)));
  return Text;
}

// Waits for a window title on row 9 and a prompt text at its place, then for the opening effect
// and the cursor moves to be over.
bool WaitForPrompt(TerminalSession& Session, std::string_view Title, std::string_view Prompt, int Row, int Column) {
  // The prompt is waited for only once the title has shown, so a missing window costs one timeout,
  // not two. The place is given as row, then column, the reverse of CellAt and WaitForHighlightAt.
  const bool Shown = WaitForText(Session, Title, 9, 0, kScreenTimeoutMs) &&
                     WaitForText(Session, Prompt, Row, Column, kScreenTimeoutMs);
  // Runs after a timeout too, so a caller that prints the screen on failure prints a settled one.
  WaitForQuiet(Session);
  return Shown;
}

}  // namespace

void InstallProgram(ProgramSite& Site) {
  MakeDirectories(Site.Dir.File("bin"));
  Site.Program = Site.Dir.File("bin/quorvel");
  Site.ConfigFile = Site.Dir.File("bin/quorvel.cfg");
  WriteFileBytes(Site.Program, ReadFileBytes(QUORVEL_BINARY));
  // Copying the bytes does not carry over the file mode, so the execute permission is set here.
  ASSERT_EQ(chmod(Site.Program.c_str(), 0755), 0);
}

FixtureOptions DemoBbsOptions(const std::string& Root) {
  FixtureOptions Options = DemoFixtureOptions();
  Options.Root = Root;
  Options.DosPaths = true;
  return Options;
}

FixtureOptions SmallBbsOptions(const std::string& Root) {
  FixtureOptions Options;
  Options.Root = Root;
  Options.Conferences = 40;
  Options.Users = 3;
  Options.SecurityLevels = 5;
  Options.CarriedAreas = 10;
  Options.PassthroughAreas = 1;
  Options.CarriedEchos = 3;
  Options.NewEchos = 10;
  Options.Seed = 11;
  return Options;
}

// The files go where Options.Root says, not where Site says, so the caller must have built Options
// with Site.Dir.Path as the root. Site.System has to be built before it can be written.
void BuildBbs(ProgramSite& Site, const FixtureOptions& Options) {
  Site.Options = Options;
  Site.System = BuildFixture(Options);
  Site.Paths = WriteFixture(Options, Site.System);
}

std::string ConfigurationFor(const FixturePaths& Paths) {
  // A Drive of 0 means host paths. With Drive 'C' and DriveRoot "/tmp/x" the lines are "C:\WC",
  // "C:\MAILER" and "C: /tmp/x", each ended by CR LF.
  if (Paths.Drive != 0) {
    // The chain starts from a std::string because a char plus a literal would be pointer
    // arithmetic.
    return std::string(1, Paths.Drive) + ":\\WC\r\n" + Paths.Drive + ":\\MAILER\r\n" + Paths.Drive + ": " +
           Paths.DriveRoot + "\r\n";
  }
  return Paths.WildcatDir + "\r\n" + Paths.MailerDir + "\r\n";
}

void WriteConfiguration(const ProgramSite& Site, const std::string& Text) { WriteFileBytes(Site.ConfigFile, Text); }

// The order matters: InstallProgram sets the ConfigFile that is written last, and BuildBbs fills
// the Paths from which its text is made.
void MakeConfiguredSite(ProgramSite& Site, const FixtureOptions& Options) {
  InstallProgram(Site);
  BuildBbs(Site, Options);
  WriteConfiguration(Site, ConfigurationFor(Site.Paths));
}

bool StartProgram(TerminalSession& Session, const ProgramSite& Site, std::string& Error) {
  SessionOptions Options;
  Options.Program = Site.Program;
  Options.WorkingDirectory = Site.Dir.Path;
  Options.Environment = {"TERM=xterm-256color", "LANG=C.UTF-8"};
  return StartSession(Session, Options, Error);
}

void TypeKeys(TerminalSession& Session, std::string_view Keys) { SendKeys(Session, Keys); }

void PressEscape(TerminalSession& Session) {
  // ESC is also the first byte of the arrow and function key sequences, so a key sent straight
  // after it could be read as part of one.
  SendKeys(Session, kEsc);
  // The terminal's output is read meanwhile, so that the program is never held up writing.
  const auto Until = std::chrono::steady_clock::now() + std::chrono::milliseconds(60);
  while (std::chrono::steady_clock::now() < Until) PumpOutput(Session, 10);
}

bool WaitForConfigurationPrompt(TerminalSession& Session) {
  return WaitForPrompt(Session, " Configuration Info ", "WildCat Path: ", 12, 17);
}

// This prompt begins at the same cell as the configuration prompt, so only the title and the text
// tell the two apart.
bool WaitForFileNamePrompt(TerminalSession& Session) {
  return WaitForPrompt(Session, " ASCII File Info ", "Filename    : ", 12, 17);
}

bool WaitForUplinkPrompt(TerminalSession& Session) {
  return WaitForPrompt(Session, " UPLINK Info ", "Uplink: ", 12, 27);
}

bool WaitForBackupsQuestion(TerminalSession& Session) {
  return WaitForPrompt(Session, " System Message ", "Want me to delete them for you?  [N] ", 13, 21);
}

// Only the background of one cell is tested. If the highlight already stands there the wait
// succeeds at once, so name the cell the highlight should move to, not the one it is leaving.
bool WaitForHighlightAt(TerminalSession& Session, int Column, int Row) {
  const bool Moved = WaitUntil(
      Session, [&](const TerminalSession& Shown) { return CellAt(Shown, Column, Row).Background == kAnsiLightGrey; },
      kScreenTimeoutMs);
  WaitForQuiet(Session);
  return Moved;
}

bool WaitForPickList(TerminalSession& Session) {
  const bool Drawn = WaitUntil(
      Session,
      [](const TerminalSession& Shown) {
        // The two upper corners of the frame show that its top line is drawn across, and the
        // brackets on row 4 that the first entry is there. Column 7 between the brackets is not
        // tested, so the list counts as drawn whether or not that echo is tagged.
        return CellAt(Shown, 4, 3).Char == U'\u2552' && CellAt(Shown, 76, 3).Char == U'\u2555' &&
               CellAt(Shown, 6, 4).Char == U'(' && CellAt(Shown, 8, 4).Char == U')';
      },
      kScreenTimeoutMs);
  WaitForQuiet(Session);
  return Drawn;
}

// Walks the row one UTF-8 character at a time, counting each as one cell. A row text that ends
// early gives a shorter result, not an error.
std::string CellsText(const TerminalSession& Session, int Column, int Row, int Length) {
  const std::string Whole = ScreenRowText(Session, Row);
  // Columns are counted in characters, the row text is UTF-8.
  std::string Text;
  int At = 1;
  for (std::size_t Byte = 0; Byte < Whole.size();) {
    const auto Lead = static_cast<unsigned char>(Whole[Byte]);
    // The lead byte gives the length of the character. "(∞)" is 28 E2 88 9E 29, so the sizes are
    // 1, 3 and 1: five bytes, three columns.
    const std::size_t Size = Lead < 0x80 ? 1 : Lead < 0xE0 ? 2 : Lead < 0xF0 ? 3 : 4;
    // The range is half open: Column 23 with Length 35 takes columns 23 to 57.
    if (At >= Column && At < Column + Length) Text += Whole.substr(Byte, Size);
    Byte += Size;
    ++At;
  }
  return Text;
}

bool RowIsCleared(const TerminalSession& Session, int Row) {
  for (int Column = 1; Column <= Session.Columns; ++Column) {
    const TerminalCell Shown = CellAt(Session, Column, Row);
    // Reverse and blink count as well, since a reversed blank shows as a filled cell. The
    // foreground is left out because a blank does not show it.
    if (Shown.Char != U' ' || Shown.Background != kDefaultColour || Shown.Blink || Shown.Reverse) return false;
  }
  return true;
}

void ExpectClearedScreenAndExitZero(TerminalSession& Session) { ExpectClearedScreenAndExit(Session, 0); }

void ExpectClearedScreenAndExit(TerminalSession& Session, int ExitCode) {
  // The exit must come first: only then are the exit code and the last screen final.
  ASSERT_TRUE(WaitForExit(Session, 30000)) << ScreenText(Session);
  EXPECT_EQ(Session.ExitCode, ExitCode);
  for (int Row = 1; Row <= Session.Rows; ++Row) {
    EXPECT_TRUE(RowIsCleared(Session, Row)) << "row " << Row << ":\n" << ScreenText(Session);
  }
  int Column = 0, Row = 0;
  CursorPosition(Session, Column, Row);
  EXPECT_EQ(Column, 1);
  EXPECT_EQ(Row, 1);
}

void ExpectReportAndExitZero(TerminalSession& Session, const std::string& LastLine) {
  ASSERT_TRUE(WaitForExit(Session, 30000)) << ScreenText(Session);
  EXPECT_EQ(Session.ExitCode, 0);
  int Column = 0, Row = 0;
  CursorPosition(Session, Column, Row);
  // The report's last line is read from Row - 1, so the cursor has to stand below row 1.
  ASSERT_GT(Row, 1) << ScreenText(Session);
  EXPECT_EQ(Column, 1);
  EXPECT_TRUE(ScreenRowText(Session, Row - 1).starts_with(LastLine)) << ScreenText(Session);
  for (int Each = 1; Each <= Session.Rows; ++Each)
    for (int At = 1; At <= Session.Columns; ++At) {
      const TerminalCell Shown = CellAt(Session, At, Each);
      EXPECT_TRUE(Shown.Background == kDefaultColour && !Shown.Blink && !Shown.Reverse)
          << "column " << At << " row " << Each << ":\n"
          << ScreenText(Session);
      // From the cursor's row down nothing may be written. Rows above it may hold text, as long as
      // the background is the terminal's own.
      if (Each >= Row) {
        EXPECT_EQ(Shown.Char, U' ') << "row " << Each << ":\n" << ScreenText(Session);
      }
    }
}

void ExpectCell(const TerminalSession& Session, int Column, int Row, char32_t Char, int Foreground, int Background) {
  const TerminalCell Shown = CellAt(Session, Column, Row);
  EXPECT_EQ(Shown.Char, Char) << "column " << Column << " row " << Row;
  EXPECT_EQ(Shown.Foreground, Foreground) << "column " << Column << " row " << Row;
  EXPECT_EQ(Shown.Background, Background) << "column " << Column << " row " << Row;
}

void ExpectCells(const TerminalSession& Session, int Column, int Row, std::string_view Text, int Foreground,
                 int Background) {
  int Length = 0;  // in characters; Text is UTF-8
  // UTF-8 continuation bytes have the form 10xxxxxx and are not counted, so the five bytes of
  // "(∞)" give a Length of 3.
  for (char Byte : Text) Length += (static_cast<unsigned char>(Byte) & 0xC0) != 0x80 ? 1 : 0;
  EXPECT_EQ(CellsText(Session, Column, Row, Length), Text) << "row " << Row << " from column " << Column;
  for (int Each = Column; Each < Column + Length; ++Each) {
    const TerminalCell Shown = CellAt(Session, Each, Row);
    EXPECT_EQ(Shown.Foreground, Foreground) << "column " << Each << " row " << Row;
    EXPECT_EQ(Shown.Background, Background) << "column " << Each << " row " << Row;
  }
}

// Only regular files are recorded, so a directory that is added or removed while empty makes no
// difference between two snapshots.
FileSnapshot SnapshotFiles(const std::string& Root) {
  FileSnapshot Files;
  std::map<std::string, std::string> Spellings;
  for (const auto& Entry : std::filesystem::recursive_directory_iterator(Root)) {
    if (!Entry.is_regular_file()) continue;
    const std::string Relative = std::filesystem::relative(Entry.path(), Root).string();
    // Compared before lowering and by the exact path, so the configuration file beside the program
    // stays in the snapshot.
    if (Relative == "bin/quorvel") continue;
    const std::string Key = Lower(Relative);
    // After a clash the later file replaces the earlier one in the map, and directory iteration
    // has no fixed order, so which contents remain is not defined.
    if (Spellings.count(Key) != 0) {
      ADD_FAILURE() << "two files for one DOS name: " << Spellings[Key] << " and " << Relative;
    }
    Spellings[Key] = Relative;
    Files[Key] = ReadFileBytes(Entry.path().string());
  }
  return Files;
}

// Must build the key just as SnapshotFiles does; the two match only for snapshots taken with
// Site.Dir.Path as the root.
std::string SnapshotKey(const ProgramSite& Site, const std::string& HostPath) {
  return Lower(std::filesystem::relative(HostPath, Site.Dir.Path).string());
}

namespace {

// Expects a snapshot key, which is already in lower case.
bool IsRequestRecord(const std::string& Name) { return Name.ends_with("quorvel.req"); }

// The bytes that differ with the clock alone: the time at the start of each line of the record
// of requests, and the digest of the netmail message (whose date it covers) beside the backups.
std::string WithoutRunTimes(const std::string& Name, std::string Bytes) {
  if (IsRequestRecord(Name)) {
    // Masks 19 characters at the start of each line. The bound keeps the replacement inside the
    // text, so a shorter remainder at the end stays as it is.
    for (std::size_t Start = 0; Start + 19 <= Bytes.size();) {
      Bytes.replace(Start, 19, 19, '#');
      const std::size_t End = Bytes.find('\n', Start);
      if (End == std::string::npos) break;
      Start = End + 1;
    }
  } else if (Name.ends_with("netmail.acf")) {
    // The digest is taken as the 16 characters after the last tab. With the tab at offset 30,
    // offsets 31 to 46 are masked, which needs at least 47 bytes. Masking keeps the length, so
    // files of different sizes still differ.
    const std::size_t Tab = Bytes.rfind('\t');
    if (Tab != std::string::npos && Tab + 17 <= Bytes.size()) Bytes.replace(Tab + 1, 16, 16, '#');
  }
  return Bytes;
}

}  // namespace

// Works on its own copy, so the caller's snapshot keeps the record; ExpectRequestRecord removes it
// from the caller's.
FileSnapshot WithoutRequestRecord(FileSnapshot Files) {
  std::erase_if(Files, [](const auto& Entry) { return IsRequestRecord(Entry.first); });
  return Files;
}

void ExpectRequestRecord(FileSnapshot& Files, const std::vector<std::string>& Lines) {
  const auto Found =
      std::find_if(Files.begin(), Files.end(), [](const auto& Entry) { return IsRequestRecord(Entry.first); });
  ASSERT_NE(Found, Files.end()) << "no record of requests";
  std::vector<std::string> Read;
  const std::string& Text = Found->second;
  for (std::size_t Start = 0; Start < Text.size();) {
    std::size_t End = Text.find("\r\n", Start);
    // A last line without CR LF is still read; Start then passes the end and the loop stops.
    if (End == std::string::npos) End = Text.size();
    // Drops the 19 characters of the time and the one after them. The min is needed because substr
    // throws when it starts past the end; a shorter line becomes empty.
    Read.push_back(Text.substr(Start, End - Start).substr(std::min<std::size_t>(20, End - Start)));
    Start = End + 2;
  }
  EXPECT_EQ(Read, Lines) << Text;
  // Comes last because Text refers into this entry. With the record gone, Files can be compared
  // with a snapshot that has none.
  Files.erase(Found);
}

void ExpectSameFiles(const FileSnapshot& Expected, const FileSnapshot& Actual) {
  for (const auto& [Name, Bytes] : Expected) {
    const auto Found = Actual.find(Name);
    if (Found == Actual.end()) {
      ADD_FAILURE() << Name << " is missing";
      continue;
    }
    // Masking is tried only when the raw bytes differ, and for names without clock-dependent bytes
    // it changes nothing.
    if (Found->second == Bytes || WithoutRunTimes(Name, Found->second) == WithoutRunTimes(Name, Bytes)) continue;
    // Works on the unmasked bytes, so in a masked file the offset may point at a time or digest.
    // If one file is the beginning of the other, the offset is the shorter one's size.
    const auto Mismatch = std::mismatch(Bytes.begin(), Bytes.end(), Found->second.begin(), Found->second.end());
    ADD_FAILURE() << Name << " differs: " << Found->second.size() << " bytes, " << Bytes.size()
                  << " expected; first difference at offset " << (Mismatch.first - Bytes.begin());
  }
  // The first loop cannot see names that only Actual has, so they are looked for here.
  for (const auto& Entry : Actual) {
    if (Expected.count(Entry.first) == 0) ADD_FAILURE() << "unexpected file " << Entry.first;
  }
}

std::string AsText(const std::vector<std::uint8_t>& Bytes) { return std::string(Bytes.begin(), Bytes.end()); }

std::string CrLfLines(const std::vector<std::string>& Lines) {
  std::string Text;
  for (const std::string& Line : Lines) Text += Line + "\r\n";
  return Text;
}

// Counts marks on the whole screen, so echos scrolled out of view are not included.
int TagMarks(const TerminalSession& Session) {
  static constexpr const char* kTagMark = "(\u221E)";  // code page 437 0xEC
  const std::string Shown = ScreenText(Session);
  int Count = 0;
  for (auto At = Shown.find(kTagMark); At != std::string::npos; At = Shown.find(kTagMark, At + 1)) ++Count;
  return Count;
}

void TypeToUplinkPrompt(TerminalSession& Session, const std::string& EchoList, int Tags) {
  ASSERT_TRUE(WaitForFileNamePrompt(Session)) << ScreenText(Session);
  TypeKeys(Session, EchoList);
  TypeKeys(Session, kEnter);
  ASSERT_TRUE(WaitForPickList(Session)) << ScreenText(Session);
  // Each key waits until the count has reached its number, so no key runs ahead of the drawing.
  // The count starts from 1, so nothing may be tagged beforehand.
  for (int Tagged = 1; Tagged <= Tags; ++Tagged) {
    TypeKeys(Session, kSpace);
    ASSERT_TRUE(WaitUntil(
        Session, [&](const TerminalSession& Shown) { return TagMarks(Shown) == Tagged; }, kScreenTimeoutMs))
        << ScreenText(Session);
  }
  WaitForQuiet(Session);
  TypeKeys(Session, kF10);
  ASSERT_TRUE(WaitForUplinkPrompt(Session)) << ScreenText(Session);
}

char ProcessState(pid_t Pid) {
  std::ifstream Stat("/proc/" + std::to_string(Pid) + "/stat");
  const std::string Text((std::istreambuf_iterator<char>(Stat)), std::istreambuf_iterator<char>());
  // The line reads "4711 (quorvel) T ...". The name in brackets may itself hold spaces or
  // brackets, so the last ')' is the one to search for, and the state stands two places after it.
  // For a process that is gone the text is empty and the result is 0.
  const auto Close = Text.rfind(')');
  return Close == std::string::npos || Close + 2 >= Text.size() ? 0 : Text[Close + 2];
}

// Returns false after twice the screen timeout, 30 seconds, also when the process has ended, since
// its state then never becomes 'T'.
bool WaitUntilStopped(TerminalSession& Session) {
  const auto Deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kScreenTimeoutMs * 2);
  while (std::chrono::steady_clock::now() < Deadline) {
    if (ProcessState(Session.Pid) == 'T') return true;
    PumpOutput(Session, 20);
  }
  return false;
}

// For a process without a terminal session: there is no output to pump here, so it sleeps between
// looks.
bool WaitUntilStopped(pid_t Pid) {
  const auto Deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kScreenTimeoutMs * 2);
  while (std::chrono::steady_clock::now() < Deadline) {
    if (ProcessState(Pid) == 'T') return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}
