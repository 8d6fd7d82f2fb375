// The text reader against a plain byte-by-byte reading of the same rules, on random files whose
// bytes are mostly those the line scan must tell apart: CR, LF, Ctrl-Z, and the bytes that differ
// from them only in their top bit or in one low bit, at every position of a word of eight.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "dos/dos.h"
#include "dos/text_parts.h"
#include "support/temp_dir.h"

namespace {

// Names here are host paths or relative ones; the tests that map a drive make their own map.
const DriveMap Drives;
// A limit past every line of these files: each is read whole.
constexpr std::size_t kWhole = 1024 * 1024;

// CR ends a line and takes a following LF with it, LF alone ends one, the first Ctrl-Z ends the
// file, a line keeps MaxLine characters.
std::vector<std::string> PlainLines(const std::string& Bytes, std::size_t MaxLine) {
  std::vector<std::string> Lines;
  const std::string Text = Bytes.substr(0, Bytes.find('\x1A'));
  std::size_t At = 0;
  while (At < Text.size()) {
    std::string Line;
    while (At < Text.size() && Text[At] != '\r' && Text[At] != '\n') {
      if (Line.size() < MaxLine) Line += Text[At];
      ++At;
    }
    if (At < Text.size() && Text[At++] == '\r' && At < Text.size() && Text[At] == '\n') ++At;
    Lines.push_back(Line);
  }
  return Lines;
}

std::vector<std::string> ReaderLines(const std::string& HostPath, std::size_t MaxLine) {
  TextReader Reader;
  EXPECT_EQ(OpenTextForReading(Drives, HostPath, Reader, MaxLine), kDosOk);
  std::vector<std::string> Lines;
  while (!TextAtEnd(Reader)) {
    std::string Line;
    EXPECT_EQ(ReadTextLine(Reader, Line), kDosOk);
    Lines.push_back(Line);
  }
  EXPECT_EQ(CloseTextReader(Reader), kDosOk);
  return Lines;
}

TEST(TextScan, RandomFilesReadAsThePlainRulesReadThem) {
  const char kBytes[] = {'\r',   '\n',   '\x8D', '\x8A', '\x0C', '\x0B', '\x0E',
                         '\x1B', '\x9A', ' ',    '\t',   'a',    '\0',   '\xFF'};
  std::mt19937 Random(7);
  TempDir Dir;
  for (int Round = 0; Round < 60; ++Round) {
    SCOPED_TRACE("round " + std::to_string(Round));
    std::string Bytes;
    const std::size_t Size = Round < 40 ? Random() % 200 : 64 * 1024 + Random() % 70000;
    const int Spread = 2 + static_cast<int>(Random() % (sizeof kBytes - 2));
    for (std::size_t I = 0; I < Size; ++I) Bytes += kBytes[Random() % static_cast<unsigned>(Spread)];
    if (Round % 5 == 4 && !Bytes.empty()) Bytes[Random() % Bytes.size()] = '\x1A';
    WriteFileBytes(Dir.File("random.txt"), Bytes);
    for (std::size_t MaxLine : {std::size_t{3}, kTextLineLimit, kWhole}) {
      SCOPED_TRACE("limit " + std::to_string(MaxLine));
      EXPECT_EQ(ReaderLines(Dir.File("random.txt"), MaxLine), PlainLines(Bytes, MaxLine));
    }
  }
}

// A line end at each place of a word of eight, after every length of line before it.
TEST(TextScan, LineEndsAtEveryPlace) {
  TempDir Dir;
  for (const char* Ender : {"\r", "\n", "\r\n"}) {
    std::string Bytes;
    std::vector<std::string> Expected;
    for (std::size_t Length = 0; Length < 40; ++Length) {
      Expected.push_back(std::string(Length, static_cast<char>('a' + Length % 26)));
      Bytes += Expected.back() + Ender;
    }
    WriteFileBytes(Dir.File("places.txt"), Bytes);
    EXPECT_EQ(ReaderLines(Dir.File("places.txt"), kWhole), Expected) << "line end "
                                                                     << (Ender[0] == '\n' ? "LF"
                                                                         : Ender[1]       ? "CR LF"
                                                                                          : "CR");
  }
}

// Where the first part that a reader with this line limit takes ends: its block's size.
std::size_t FirstPartEnd(const std::string& HostPath, std::size_t MaxLine) {
  TextReader Reader;
  EXPECT_EQ(OpenTextForReading(Drives, HostPath, Reader, MaxLine), kDosOk);
  (void)TextAtEnd(Reader);
  const std::size_t End = Reader.Parts != nullptr ? Reader.Parts->BlockBytes() : 0;
  EXPECT_EQ(CloseTextReader(Reader), kDosOk);
  return End;
}

// Line ends, a cut line's rest and a Ctrl-Z where the reader's first part ends (room for a kept
// line and a part), read as the plain rules read them: a CR LF pair split between two parts, a
// line cut in one part and passed over in the next.
TEST(TextScan, LineEndsWhereThePartEnds) {
  TempDir Dir;
  WriteFileBytes(Dir.File("part.txt"), "x");
  for (std::size_t MaxLine : {std::size_t{3}, kTextLineLimit, kWhole}) {
    const std::size_t PartEnd = FirstPartEnd(Dir.File("part.txt"), MaxLine);
    ASSERT_GT(PartEnd, MaxLine);
    for (const char* Tail : {"\r\nb\r\n", "\rb", "\n\nb", "\x1A\r\nb", "cd\r\ne"}) {
      for (std::size_t Before : {PartEnd - 2, PartEnd - 1, PartEnd}) {
        std::string Bytes;
        while (Bytes.size() + 201 < Before) Bytes += std::string(200, 'l') + "\n";
        Bytes += std::string(Before - Bytes.size(), 'z') + Tail;
        WriteFileBytes(Dir.File("part.txt"), Bytes);
        EXPECT_EQ(ReaderLines(Dir.File("part.txt"), MaxLine), PlainLines(Bytes, MaxLine))
            << "limit " << MaxLine << ", " << Before << " bytes before " << testing::PrintToString(std::string(Tail));
      }
    }
    // One line across the part's end.
    const std::string Across = std::string(PartEnd + 5, 'w') + "\r\nv";
    WriteFileBytes(Dir.File("part.txt"), Across);
    EXPECT_EQ(ReaderLines(Dir.File("part.txt"), MaxLine), PlainLines(Across, MaxLine)) << "limit " << MaxLine;
  }
}

}  // namespace
