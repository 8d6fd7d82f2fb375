#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lists/areas_file.h"
#include "lists/words.h"
#include "mailer/areas_rewrite.h"

namespace {

std::vector<std::string> AllWords(const std::string& Line) {
  std::vector<std::string> Words;
  // Words are numbered from 1, so the loop includes WordCount itself. For an empty or blank line
  // the count has to be 0, which leaves the result empty.
  for (int N = 1; N <= WordCount(Line); ++N) Words.push_back(ExtractWord(N, Line));
  return Words;
}

struct WordCase {
  std::string Line;
  std::vector<std::string> Words;
};

TEST(Words, BlanksAndTabsSeparateRunsCountOnce) {
  // The literals are split after \x01 and \xE9 because a hex escape takes in the hex digits that
  // follow it: unsplit, \x01b would be read as a single character.
  const std::vector<WordCase> Cases = {
      {"", {}},
      {"   \t  ", {}},
      {"one", {"one"}},
      {"  one  two  ", {"one", "two"}},
      {"P\tX", {"P", "X"}},
      {"\t TAG \t\tSome  text\t", {"TAG", "Some", "text"}},
      {"a\x01"
       "b c",
       {"a\x01"
        "b",
        "c"}},  // control characters belong to their word
      {"\xE9"
       "cho\xFF end",
       {"\xE9"
        "cho\xFF",
        "end"}},  // as do characters above 127
      {";x y", {";x", "y"}},
  };
  for (const WordCase& Case : Cases) {
    SCOPED_TRACE("line \"" + Case.Line + "\"");
    EXPECT_EQ(AllWords(Case.Line), Case.Words);
  }
}

TEST(Words, AMissingWordIsEmpty) {
  EXPECT_EQ(ExtractWord(3, "one two"), "");
  EXPECT_EQ(ExtractWord(0, "one two"), "");
  EXPECT_EQ(ExtractWord(1, ""), "");
}

TEST(Words, TrimRemovesCodes32AndBelowOnly) {
  EXPECT_EQ(TrimControlAndBlanks(" \t\x01P\x1F "), "P");
  EXPECT_EQ(TrimControlAndBlanks(" \x01 "), "");
  EXPECT_EQ(TrimControlAndBlanks(""), "");
  // Characters above 127 are not control characters, whatever the signedness of char.
  EXPECT_EQ(TrimControlAndBlanks("\xFF"
                                 "P\x80"),
            "\xFF"
            "P\x80");
  EXPECT_EQ(TrimControlAndBlanks(" a b "), "a b");
}

struct AreaLineCase {
  std::string Line;
  std::string Conference, Tag, NodeList;
};

TEST(AreasLineWords, ConferenceTagAndPaddedNodeList) {
  // The first node is padded to 13 characters and each later one gets a single blank: 1:234/5 has
  // 7 characters and gets 6 blanks, 1:234/567890 has 12 and gets 1. A node of 13 still gets one
  // blank, or it would run into the next.
  const std::vector<AreaLineCase> Cases = {
      {"12 MYECHO 1:234/5 1:234/6", "12", "MYECHO", "1:234/5      1:234/6 "},
      {"12 MYECHO", "12", "MYECHO", ""},
      {"12", "12", "", ""},
      {"", "", "", ""},
      {"12 MYECHO 1:2/3", "12", "MYECHO", "1:2/3        "},
      {"12 MYECHO 1:234/56789", "12", "MYECHO", "1:234/56789  "},
      // A first node of 12 characters or more is followed by exactly one blank.
      {"12 MYECHO 1:234/567890", "12", "MYECHO", "1:234/567890 "},
      {"12 MYECHO 1:234/5678901 2:2/2", "12", "MYECHO", "1:234/5678901 2:2/2 "},
      {"  12\tMYECHO\t\t1:2/3   1:2/4  ", "12", "MYECHO", "1:2/3        1:2/4 "},
      {"P\tX", "P", "X", ""},
      {" ;x Y 1:1/1", ";x", "Y", "1:1/1        "},
      // Fields are kept whole, whatever their length.
      {"12345 " + std::string(40, 'T') + " 1:1/1", "12345", std::string(40, 'T'), "1:1/1        "},
  };
  for (const AreaLineCase& Case : Cases) {
    SCOPED_TRACE("line \"" + Case.Line + "\"");
    const AreasLine Line = MakeAreasLine(Case.Line, false);
    EXPECT_FALSE(Line.IsRaw);
    EXPECT_EQ(Line.RawText, "");
    EXPECT_EQ(Line.Conference, Case.Conference);
    EXPECT_EQ(Line.Tag, Case.Tag);
    EXPECT_EQ(NodeListText(Line), Case.NodeList);
  }
}

TEST(AreasLineWords, ARawLineIsKeptVerbatim) {
  const std::string Text = "  ;raw\t text 12 ECHO 1:1/1 " + std::string(300, 'x');
  const AreasLine Line = MakeAreasLine(Text, true);
  EXPECT_TRUE(Line.IsRaw);
  EXPECT_EQ(Line.RawText, Text);
  EXPECT_EQ(Line.Conference, "");
  EXPECT_EQ(Line.Tag, "");
  EXPECT_EQ(Line.NodeList, "");
}

TEST(AreasLineWords, ALongNodeListKeepsEveryNode) {
  std::string Text = "7 BIGECHO";
  std::string Expected;
  for (int I = 0; I < 60; ++I) {
    const std::string Node = "1:" + std::to_string(100 + I) + "/" + std::to_string(I);
    Text += " " + Node;
    Expected += Node + (I == 0 ? std::string(13 - Node.size(), ' ') : std::string(" "));
  }
  ASSERT_GT(Text.size(), 255u);
  const AreasLine Line = MakeAreasLine(Text, false);
  EXPECT_EQ(NodeListText(Line), Expected);
  // "7 BIGECHO" and the blank after it take 10 characters, so the text from offset 10 is the bare
  // node list. The padding appears only in what NodeListText returns.
  EXPECT_EQ(Line.NodeList, Text.substr(10));  // the addresses as the line holds them
}

}  // namespace

// Every first word an AreaFix reads as a command, a sign, a mask, an option or a comment, beside
// the odd but real tags that must stay offered.
TEST(EchoTags, OnlyWordsAnAreaFixReadsAsAnAreasNameAreTags) {
  const struct {
    std::string Word;
    bool Tag;
  } Cases[] = {
      // Real tags, odd ones among them.
      {"FIDO-TEST", true},
      {"ALT.BBS", true},
      {"2000_CLUB", true},
      {"MixedCase", true},
      {"A", true},
      {"9", true},
      {"FSX_GEN", true},
      {"C++", true},
      {"ECHO%", true},
      {"ECHO-", true},
      {"ALT.BINARIES!", true},
      {"LINUX/ADMIN", true},
      {"R20_AMIGA@NET", true},
      {std::string(kEchoTagLimit, 'X'), true},
      // Masks.
      {"*", false},
      {"*.*", false},
      {"FIDO*", false},
      {"?", false},
      {"ALT.???.COMP", false},
      // Commands and signs, first.
      {"%PAUSE", false},
      {"%PASSIVE", false},
      {"-ECHO", false},
      {"+ECHO", false},
      {"=ECHO", false},
      {"~ECHO", false},
      {"!ECHO", false},
      {"&ECHO", false},
      // Comments, separators and the tear line.
      {";", false},
      {";ECHO", false},
      {"#ECHO", false},
      {"----------", false},
      {"---", false},
      {"-+-", false},
      {"...", false},
      {"__", false},
      // An option, a quote.
      {"ECHO,R=50", false},
      {"EC\"HO", false},
      {"ECHO'S", false},
      // Bytes that are no part of a tag.
      {std::string("EC\0HO", 5), false},
      {"EC\x01HO", false},
      {"ECHO\x7F", false},
      {"\xC9"
       "CHO",
       false},
      {"EC\tHO", false},
      {"", false},
      // Longer than a request line of CrashMail's takes whole ("...%PAUSE" past the cut paused the
      // node).
      {std::string(kEchoTagLimit + 1, 'X'), false},
      {std::string(100, 'X') + "%PAUSE", false},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE("word \"" + Case.Word + "\"");
    EXPECT_EQ(IsEchoTag(Case.Word), Case.Tag);
  }
}
