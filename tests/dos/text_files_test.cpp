/*
 * Checks how text files are read and written as lines: through a TextReader, through a TextWriter,
 * and as a whole file cut up by NextTextLine. One table of raw bytes and expected lines drives the
 * reader's test, and its rows then serve to hold the whole-file way to the reader's results. Each
 * test makes a folder of its own, and the raw bytes are put there or fetched back without the text
 * calls, so a fault in reading cannot hide one in writing. A reader or writer has to be opened
 * before use, and some tests look at what one that is not open answers.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "dos/dos.h"
#include "dos/text_parts.h"
#include "support/temp_dir.h"

namespace {

// Names here are host paths or relative ones; the tests that map a drive make their own map.
const DriveMap Drives;

// Asks TextAtEnd before each read, since an empty file must give no line at all. One more read
// past the end has to succeed, give an empty string and leave the reader at its end. The checks
// are EXPECT ones because ASSERT cannot stand in a function that returns a value.
std::vector<std::string> ReadAllLines(const std::string& HostPath, std::size_t MaxLine) {
  TextReader Reader;
  EXPECT_EQ(OpenTextForReading(Drives, HostPath, Reader, MaxLine), kDosOk);
  std::vector<std::string> Lines;
  while (!TextAtEnd(Reader)) {
    std::string Line;
    EXPECT_EQ(ReadTextLine(Reader, Line), kDosOk);
    Lines.push_back(Line);
    if (Lines.size() > 1000) break;  // a reader that never ends must not hang the test
  }
  // Filled beforehand so that the read has to clear it: a string left as it was would fail the
  // check below.
  std::string AfterEnd = "not touched";
  EXPECT_EQ(ReadTextLine(Reader, AfterEnd), kDosOk);
  EXPECT_EQ(AfterEnd, "");
  EXPECT_TRUE(TextAtEnd(Reader));
  EXPECT_EQ(CloseTextReader(Reader), kDosOk);
  return Lines;
}

// One row of the line rules: a file's raw bytes and the lines they must give. Rows that leave out
// MaxLine get the usual limit, under which 256 characters come back as 255.
struct ReaderCase {
  const char* What;
  std::string Bytes;
  std::vector<std::string> Lines;
  std::size_t MaxLine = kTextLineLimit;
};

// The length is given because a string made from the literal alone would stop at the NUL and hold
// just "a".
const std::string Nul("a\0b", 3);
// With kBlock - 1 = 65535 characters before it, a CR is the last byte of a 65536-byte block and
// its LF the first byte of the next.
constexpr std::size_t kBlock = 64 * 1024;
// A limit past every line of these files: each is read whole.
constexpr std::size_t kWhole = 1024 * 1024;

// Some literals are split after Ctrl-Z because a hex escape would go on and take a following
// letter from a to f as another digit. In the LF CR row the LF ends "one", the CR ends an empty
// line, and "two" counts although nothing ends it.
std::vector<ReaderCase> LineRuleCases() {
  return {
      {"empty file", "", {}},
      {"CR", "one\rtwo\r", {"one", "two"}},
      {"CR LF", "one\r\ntwo\r\n", {"one", "two"}},
      {"LF alone", "one\ntwo\n", {"one", "two"}},
      {"LF CR is two line ends", "one\n\rtwo", {"one", "", "two"}},
      {"CR CR LF", "one\r\r\ntwo", {"one", "", "two"}},
      {"one line then end", "abc\r\n", {"abc"}},
      {"empty last line", "abc\r\n\r\n", {"abc", ""}},
      {"no final line end", "abc", {"abc"}},
      {"blank lines", "\r\n\n\r", {"", "", ""}},
      {"Ctrl-Z in the middle",
       "ab\r\ncd\x1A"
       "ef\r\ngh\r\n",
       {"ab", "cd"}},
      {"Ctrl-Z as last byte", "ab\r\ncd\r\n\x1A", {"ab", "cd"}},
      {"Ctrl-Z first",
       "\x1A"
       "abc\r\n",
       {}},
      {"NUL bytes are characters", Nul + "\r\n" + std::string(1, '\0'), {Nul, std::string(1, '\0')}},
      {"255 characters", std::string(255, 'x') + "\r\nz", {std::string(255, 'x'), "z"}},
      {"256 characters", std::string(256, 'y') + "\r\nz", {std::string(255, 'y'), "z"}},
      {"300 characters", std::string(300, 'q') + "\nz\n", {std::string(255, 'q'), "z"}},
      {"overlong line cut, no line end", std::string(300, 'q'), {std::string(255, 'q')}},
      {"smaller limit", "abcdef\r\nxy\r\n", {"abc", "xy"}, 3},
      {"CR ends one block, LF opens the next",
       std::string(kBlock - 1, 'a') + "\r\nb",
       {std::string(kBlock - 1, 'a'), "b"},
       kWhole},
      {"CR LF across blocks, line cut", std::string(kBlock - 1, 'a') + "\r\nb", {std::string(255, 'a'), "b"}},
      {"CR at the very end of a block and of the file",
       std::string(kBlock - 1, 'a') + "\r",
       {std::string(kBlock - 1, 'a')},
       kWhole},
      {"Ctrl-Z in a later block", std::string(kBlock + 10, 'c') + "\r\nd\x1A\r\ne\r\n", {std::string(255, 'c'), "d"}},
      {"line longer than a block, whole",
       std::string(3 * kBlock + 7, 'w') + "\nv",
       {std::string(3 * kBlock + 7, 'w'), "v"},
       kWhole},
  };
}

TEST(TextReader, LineRules) {
  TempDir Dir;
  for (const ReaderCase& Case : LineRuleCases()) {
    SCOPED_TRACE(Case.What);
    WriteFileBytes(Dir.File("case.txt"), Case.Bytes);
    EXPECT_EQ(ReadAllLines(Dir.File("case.txt"), Case.MaxLine), Case.Lines);
  }
}

// TextAtEnd has to give the answer before any line was read, so it must look into the file itself.
TEST(TextReader, EmptyFileIsAtEndAtOnce) {
  TempDir Dir;
  WriteFileBytes(Dir.File("empty.txt"), "");
  TextReader Reader;
  ASSERT_EQ(OpenTextForReading(Drives, Dir.File("empty.txt"), Reader), kDosOk);
  EXPECT_TRUE(TextAtEnd(Reader));
  EXPECT_EQ(CloseTextReader(Reader), kDosOk);
}

// The line is 32 MiB long and the limit is the usual one, so 255 characters are kept and the rest
// is passed over up to the line end. The next read must then start exactly at "next".
TEST(TextReader, HugeLineIsSkippedWithoutBeingHeld) {
  TempDir Dir;
  const std::size_t HugeSize = 32u * 1024 * 1024;
  WriteFileBytes(Dir.File("huge.txt"), std::string(HugeSize, 'h') + "\r\nnext\r\n");
  TextReader Reader;
  ASSERT_EQ(OpenTextForReading(Drives, Dir.File("huge.txt"), Reader), kDosOk);
  std::string Line;
  ASSERT_EQ(ReadTextLine(Reader, Line), kDosOk);
  EXPECT_EQ(Line, std::string(255, 'h'));
  // The capacity is checked because the size is 255 either way; a string that had once held the
  // whole line would show it here.
  EXPECT_LT(Line.capacity(), 64u * 1024);
  ASSERT_NE(Reader.Parts, nullptr);
  EXPECT_LE(Reader.Parts->BlockBytes(), 1024u * 1024);
  ASSERT_EQ(ReadTextLine(Reader, Line), kDosOk);
  EXPECT_EQ(Line, "next");
  EXPECT_TRUE(TextAtEnd(Reader));
  EXPECT_EQ(CloseTextReader(Reader), kDosOk);
}

// A missing file and a folder give different errors, and neither leaves the reader open, so the
// calls below meet a reader without a file.
TEST(TextReader, OpenErrorsAndClosedReader) {
  TempDir Dir;
  TextReader Reader;
  EXPECT_EQ(OpenTextForReading(Drives, Dir.File("missing.txt"), Reader), kDosFileNotFound);
  EXPECT_EQ(OpenTextForReading(Drives, Dir.Path, Reader), kDosAccessDenied);
  // A reader whose file is not open is not at its end: reading reports the fault.
  EXPECT_FALSE(TextAtEnd(Reader));
  std::string Line;
  EXPECT_EQ(ReadTextLine(Reader, Line), kDosFileNotOpen);
}

// An empty line still gets its CR LF, a NUL goes out like any other character, and closing adds no
// Ctrl-Z. The second close finds nothing open and says so.
TEST(TextWriter, LinesEndWithCrLfAndNoEndMark) {
  TempDir Dir;
  TextWriter Writer;
  ASSERT_EQ(CreateTextFile(Drives, Dir.File("out.txt"), Writer), kDosOk);
  EXPECT_EQ(WriteTextLine(Writer, "first"), kDosOk);
  EXPECT_EQ(WriteTextLine(Writer, ""), kDosOk);
  EXPECT_EQ(WriteTextLine(Writer, Nul), kDosOk);
  EXPECT_EQ(CloseTextWriter(Writer), kDosOk);
  EXPECT_EQ(ReadFileBytes(Dir.File("out.txt")), "first\r\n\r\n" + Nul + "\r\n");
  EXPECT_EQ(CloseTextWriter(Writer), kDosFileNotOpen);
}

// The lines come to 228890 bytes with their ends, more than three times 64 KiB, so a writer whose
// buffer is smaller has to empty it along the way without losing or swapping anything.
TEST(TextWriter, ManyLinesKeepTheirOrderAndFlushWritesThemOut) {
  TempDir Dir;
  TextWriter Writer;
  ASSERT_EQ(CreateTextFile(Drives, Dir.File("many.txt"), Writer), kDosOk);
  std::string Expected;
  for (int I = 0; I < 20000; ++I) {
    const std::string Line = "line " + std::to_string(I);
    ASSERT_EQ(WriteTextLine(Writer, Line), kDosOk);
    Expected += Line + "\r\n";
  }
  ASSERT_EQ(FlushTextFile(Writer), kDosOk);
  // Read while the writer is still open, so the bytes are there through the flush alone. The same
  // comparison after the close shows that closing writes nothing a second time.
  EXPECT_EQ(ReadFileBytes(Dir.File("many.txt")), Expected);
  EXPECT_EQ(CloseTextWriter(Writer), kDosOk);
  EXPECT_EQ(ReadFileBytes(Dir.File("many.txt")), Expected);
}

// WriteTextLine only fills the buffer, so the error comes out at the flush. The limit lives in the
// inner scope and is gone again when the writer is closed.
TEST(TextWriter, FullDiskIsAWriteError) {
  TempDir Dir;
  WriteFileBytes(Dir.File("full.txt"), std::string(100, 'x') + "\r\n");
  TextWriter Writer;
  ASSERT_EQ(AppendTextFile(Drives, Dir.File("full.txt"), Writer), kDosOk);
  EXPECT_EQ(WriteTextLine(Writer, "x"), kDosOk);  // still in the buffer
  {
    const FileSizeLimit Full(102);  // as on a disk with one byte left
    EXPECT_EQ(FlushTextFile(Writer), kDosDiskWriteError);
  }
  EXPECT_EQ(CloseTextWriter(Writer), kDosOk);
}

struct AppendCase {
  const char* What;
  std::string Before;
  std::string After;  // after appending the line "new"
};

// The two rows with "head" mark the edge of the search. With 127 bytes after it, Ctrl-Z is at
// offset 4 of 132 bytes, and 132 - 128 = 4 is the first place looked at, so the file is cut there.
// With 128 bytes after it the search begins at offset 5 and the Ctrl-Z stays.
TEST(TextWriter, AppendCutsAtFirstCtrlZOfTheLast128Bytes) {
  const std::string Tail127(127, 't');
  const std::string Tail128(128, 't');
  const std::vector<AppendCase> Cases = {
      {"empty file", "", "new\r\n"},
      {"no Ctrl-Z", "old\r\n", "old\r\nnew\r\n"},
      {"Ctrl-Z at the end", "old\r\n\x1A", "old\r\nnew\r\n"},
      {"first of several Ctrl-Z", "old\r\n\x1A\x1A\x1A", "old\r\nnew\r\n"},
      // What is left ends in a line without its line end: the new line starts on a line of its own.
      {"Ctrl-Z inside a short file",
       "a\x1A"
       "b\r\n",
       "a\r\nnew\r\n"},
      {"Ctrl-Z 128 bytes from the end", "head\x1A" + Tail127, "head\r\nnew\r\n"},
      {"Ctrl-Z before the last 128 bytes stays", "head\x1A" + Tail128, "head\x1A" + Tail128 + "\r\nnew\r\n"},
      {"earlier Ctrl-Z stays, later one cuts",
       "a\x1A" + std::string(200, 'm') +
           "\x1A"
           "z",
       "a\x1A" + std::string(200, 'm') + "\r\nnew\r\n"},
      {"last line without its line end", "OLD_ECHO", "OLD_ECHO\r\nnew\r\n"},
      {"a CR alone ends the last line", "old\r", "old\rnew\r\n"},
      {"a LF alone ends the last line", "old\n", "old\nnew\r\n"},
  };
  TempDir Dir;
  for (const AppendCase& Case : Cases) {
    SCOPED_TRACE(Case.What);
    WriteFileBytes(Dir.File("log.txt"), Case.Before);
    TextWriter Writer;
    // Opened in capitals while the disk has small letters: the line must land in the existing
    // file, which is then read back under its own spelling.
    ASSERT_EQ(AppendTextFile(Drives, Dir.File("LOG.TXT"), Writer), kDosOk);
    EXPECT_EQ(WriteTextLine(Writer, "new"), kDosOk);
    EXPECT_EQ(CloseTextWriter(Writer), kDosOk);
    EXPECT_EQ(ReadFileBytes(Dir.File("log.txt")), Case.After);
  }
}

// Appending never creates the file, and a missing folder is told apart from a missing file. After
// both failures the writer holds no descriptor.
TEST(TextWriter, AppendNeedsAnExistingFile) {
  TempDir Dir;
  TextWriter Writer;
  EXPECT_EQ(AppendTextFile(Drives, Dir.File("none.txt"), Writer), kDosFileNotFound);
  EXPECT_EQ(AppendTextFile(Drives, Dir.File("nodir/none.txt"), Writer), kDosPathNotFound);
  EXPECT_EQ(Writer.File.Fd, -1);
}

// A file read whole and cut into lines gives the reader's lines, whole, by the same rules.
TEST(WholeText, GivesTheReadersLines) {
  TempDir Dir;
  for (const ReaderCase& Case : LineRuleCases()) {
    SCOPED_TRACE(Case.What);
    WriteFileBytes(Dir.File("case.txt"), Case.Bytes);
    DosFile File;
    ASSERT_EQ(OpenReadOnly(Drives, Dir.File("case.txt"), File), kDosOk);
    TextBuffer Text;
    ASSERT_EQ(ReadWholeText(File, Text), kDosOk);
    EXPECT_LT(File.Fd, 0);  // closed
    std::vector<std::string> Lines;
    // NextTextLine moves Pos past the line and its end, so the loop needs no step of its own.
    for (std::size_t Pos = 0; Pos < Text.Size;) Lines.emplace_back(NextTextLine(Text.View(), Pos));
    // Compared with the reader at kWhole and not with Case.Lines, because lines cut whole from the
    // buffer have no limit while many rows expect theirs shortened.
    EXPECT_EQ(Lines, ReadAllLines(Dir.File("case.txt"), kWhole));
    // The count is at least 1: an empty text gives no line in the loop above but still counts as
    // one.
    EXPECT_EQ(CountTextLines(Text.View()), std::max<std::size_t>(Lines.size(), 1));
    EXPECT_EQ(Text.Lines, CountTextLines(Text.View()));
  }
}

// The lines are counted as the file comes in parts: a CR LF pair, a Ctrl-Z or the end may fall
// anywhere in a part or between two.
TEST(WholeText, CountsItsLinesWhereverTheFileIsCut) {
  TempDir Dir;
  // Seven lengths from 262140 to 262146, around 256 KiB = 262144. With 262143 and a tail that
  // starts with CR LF, the CR is the last byte before that mark and the LF the first after it.
  for (std::size_t Filler = 256 * 1024 - 4; Filler <= 256 * 1024 + 2; ++Filler) {
    for (const std::string Tail : {"\r\ny\r\n", "\r\r\n\n", "\n\r", "\r", "\x1A\r\nlost\r\n", "\r\x1A\nlost"}) {
      SCOPED_TRACE(std::to_string(Filler) + " bytes, then " + std::to_string(Tail.size()));
      // Up to two more LFs follow the tail, depending on the length: none for 262140, one for
      // 262141, two for 262142.
      const std::string Bytes = std::string(Filler, 'x') + Tail + std::string(Filler % 3, '\n');
      WriteFileBytes(Dir.File("case.txt"), Bytes);
      DosFile File;
      ASSERT_EQ(OpenReadOnly(Drives, Dir.File("case.txt"), File), kDosOk);
      TextBuffer Text;
      ASSERT_EQ(ReadWholeText(File, Text), kDosOk);
      // Without a Ctrl-Z, find gives npos and substr keeps the whole text.
      const std::string_view Expected = std::string_view(Bytes).substr(0, Bytes.find('\x1A'));
      ASSERT_EQ(Text.View(), Expected);
      EXPECT_EQ(Text.Lines, CountTextLines(Expected));
    }
  }
}

TEST(WholeText, TheSizeTheHostGivesIsOnlyAFirstGuess) {
#if !defined(_WIN32)
  // A file of /proc says it is empty and holds text; the process's memory file fails to read.
  // (Linux's alone: Windows has no such files.)
  struct Case {
    const char* Path;
    int Error;
  };
  for (const Case& Each : {Case{"/proc/self/status", kDosOk}, Case{"/proc/self/mem", kDosDiskReadError}}) {
    SCOPED_TRACE(Each.Path);
    DosFile File;
    ASSERT_EQ(OpenReadOnly(Drives, Each.Path, File), kDosOk);
    // Starts at 1 so that the 0 checked below must come from the call.
    std::uint64_t Size = 1;
    ASSERT_EQ(FileSize(File, Size), kDosOk);
    EXPECT_EQ(Size, 0u);
    TextBuffer Text;
    // With a size of 0 given for both files, only reading on until the host reports the end or an
    // error can tell them apart. The file is closed in either case.
    EXPECT_EQ(ReadWholeText(File, Text), Each.Error);
    EXPECT_LT(File.Fd, 0);
    if (Each.Error == kDosOk) {
      EXPECT_EQ(Text.View().substr(0, 5), "Name:");
    }
  }
#endif
  // A regular file is read from the position it is at, to its end.
  TempDir Dir;
  // 3 * 65536 + 5 = 196613 bytes. Reading from position 5 must give the remaining 196608.
  const std::string Big(3 * kBlock + 5, 'b');
  WriteFileBytes(Dir.File("big.txt"), Big);
  DosFile File;
  ASSERT_EQ(OpenReadOnly(Drives, Dir.File("big.txt"), File), kDosOk);
  ASSERT_EQ(SeekFile(File, 5), kDosOk);
  TextBuffer Text;
  ASSERT_EQ(ReadWholeText(File, Text), kDosOk);
  EXPECT_EQ(Text.View(), Big.substr(5));
}

}  // namespace
