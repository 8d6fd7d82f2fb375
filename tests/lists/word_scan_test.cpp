// Word splitting as the readers do it, eight characters at a time, against a plain split by blank
// and tab, on random lines of the bytes the scan must tell apart: blank, tab, and the bytes that
// differ from them in the top bit or one low bit.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "lists/areas_file.h"
#include "lists/echo_list.h"
#include "lists/words.h"
#include "mailer/areas_rewrite.h"
#include "support/text_buffers.h"

namespace {

std::vector<std::string> PlainWords(const std::string& Line) {
  std::vector<std::string> Words;
  std::string Word;
  for (char C : Line) {
    if (C == ' ' || C == '\t') {
      if (!Word.empty()) Words.push_back(Word);
      Word.clear();
    } else {
      Word += C;
    }
  }
  if (!Word.empty()) Words.push_back(Word);
  return Words;
}

std::string RandomLine(std::mt19937& Random) {
  const char kBytes[] = {' ', '\t', 'a', '\xA0', '\x89', '\x21', '\x08', '\x00', '\x29', '\xFF', 'Z'};
  const int Spread = 2 + static_cast<int>(Random() % (sizeof kBytes - 2));
  std::string Line;
  const std::size_t Length = Random() % 90;
  for (std::size_t I = 0; I < Length; ++I) Line += kBytes[Random() % static_cast<unsigned>(Spread)];
  return Line;
}

// Words mostly one blank apart, as the lists' descriptions run, now and then two separators or a
// tab: the lines where a description can be taken as it stands, and those just beside them.
std::string RandomWordsLine(std::mt19937& Random) {
  const char kWordBytes[] = {'a', '\xA0', '\x89', '\x21', '\x08', '\x00', '\x29', '\xFF', 'Z', '\r'};
  std::string Line(Random() % 3, ' ');
  const std::size_t Length = 20 + Random() % 90;
  while (Line.size() < Length) {
    for (std::size_t Word = 1 + Random() % 9; Word > 0; --Word) Line += kWordBytes[Random() % sizeof kWordBytes];
    const unsigned Gap = Random() % 40;
    Line += Gap == 0 ? "\t" : Gap == 1 ? "  " : Gap == 2 ? " \t" : " ";
  }
  return Line;
}

TEST(WordScan, RandomLinesSplitAsThePlainRuleSplitsThem) {
  std::mt19937 Random(11);
  for (int Round = 0; Round < 6000; ++Round) {
    const std::string Line = Round % 2 == 0 ? RandomLine(Random) : RandomWordsLine(Random);
    SCOPED_TRACE("round " + std::to_string(Round));
    const std::vector<std::string> Words = PlainWords(Line);
    for (int N = 1; N <= static_cast<int>(Words.size()) + 1; ++N)
      EXPECT_EQ(ExtractWord(N, Line), N <= static_cast<int>(Words.size()) ? Words[N - 1] : "");

    // An area line: words 1 and 2, then every other word followed by a blank, the first padded to 13.
    const AreasLine Area = MakeAreasLine(Line, false);
    std::string NodeList;
    for (std::size_t W = 2; W < Words.size(); ++W) {
      NodeList += Words[W] + " ";
      if (W == 2 && NodeList.size() < 13) NodeList.resize(13, ' ');
    }
    EXPECT_EQ(Area.Conference, Words.size() > 0 ? Words[0] : "");
    EXPECT_EQ(Area.Tag, Words.size() > 1 ? Words[1] : "");
    EXPECT_EQ(NodeListText(Area), NodeList);

    // A description: words 2.. each followed by a blank, cut to 30.
    std::string Description;
    for (std::size_t W = 1; W < Words.size(); ++W) Description += Words[W] + " ";
    if (Description.size() > 30) Description.resize(30);
    EXPECT_EQ(EchoDescription(Line), Description);
  }
}

// A whole AREAS.BBS of such lines, with every kind of line end, comments, blank and long lines:
// each line's fields as the line alone splits into (the first line raw), wherever it starts.
TEST(WordScan, RandomAreasFilesSplitLineByLine) {
  std::mt19937 Random(23);
  const char* const kEnds[] = {"\r\n", "\n", "\r", "\n\r", "\r\r\n"};
  for (int Round = 0; Round < 300; ++Round) {
    SCOPED_TRACE("round " + std::to_string(Round));
    std::vector<std::string> Lines;
    std::string Text;
    for (std::size_t N = 1 + Random() % 60; N > 0; --N) {
      const unsigned Kind = Random() % 8;
      std::string Line = Kind == 0   ? ""
                         : Kind == 1 ? ";" + RandomWordsLine(Random)
                         : Kind < 4  ? RandomLine(Random)
                                     : RandomWordsLine(Random);
      Line.erase(std::remove_if(Line.begin(), Line.end(), [](char C) { return C == '\r' || C == '\n'; }), Line.end());
      Text += Line;
      Text += kEnds[Random() % 5];
    }
    if (Random() % 2 == 0) Text += RandomWordsLine(Random);  // a last line without its line end
    std::vector<std::string_view> Expected;
    for (std::size_t Pos = 0; Pos < Text.size() || Expected.empty();) Expected.push_back(NextTextLine(Text, Pos));
    const AreaList Areas = AreaListOf(TextBufferOf(Text));
    ASSERT_EQ(Areas.Lines.size(), Expected.size());
    for (std::size_t N = 0; N < Expected.size(); ++N) {
      const bool Raw = N == 0 || (!Expected[N].empty() && Expected[N][0] == ';');
      const AreasLine Want = MakeAreasLine(Expected[N], Raw);
      const AreasLine Got = Areas.Lines[N];
      ASSERT_EQ(Got.IsRaw, Raw) << "line " << N;
      if (Raw) {
        EXPECT_EQ(Got.RawText, Want.RawText) << "line " << N;
        EXPECT_EQ(Got.RawText.data() - Areas.Text.Bytes.get(), Want.RawText.data() - Text.data()) << "line " << N;
        continue;
      }
      EXPECT_EQ(Got.Conference, Want.Conference) << "line " << N;
      EXPECT_EQ(Got.Tag, Want.Tag) << "line " << N;
      EXPECT_EQ(Got.NodeList, Want.NodeList) << "line " << N;
      EXPECT_EQ(Got.Tag.data() - Areas.Text.Bytes.get(), Want.Tag.data() - Text.data()) << "line " << N;
      EXPECT_EQ(Got.NodeList.data() - Areas.Text.Bytes.get(), Want.NodeList.data() - Text.data()) << "line " << N;
    }
  }
}

}  // namespace
