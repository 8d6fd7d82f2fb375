/*
 * Splits text into words at separators and trims the ends of a text.
 */
#include "lists/words.h"

int WordCount(std::string_view Line) {
  int Count = 0;
  bool InWord = false;
  for (char C : Line) {
    if (IsWordSeparator(C)) {
      InWord = false;
    } else if (!InWord) {
      InWord = true;
      ++Count;
    }
  }
  return Count;
}

// Words count from 1: N = 2 skips one word and returns the next. An N below 1 or past the last
// word gives an empty string.
std::string ExtractWord(int N, std::string_view Line) {
  if (N < 1) return {};
  const char* At = Line.data();
  const char* const End = At + Line.size();
  for (int Word = 1;; ++Word) {
    At = SkipSeparators(At, End);
    if (At == End) return {};
    const char* const WordEnd = SkipWord(At, End);
    if (Word == N) return std::string(At, WordEnd);
    At = WordEnd;
  }
}

std::string TrimControlAndBlanks(std::string_view Text) {
  // Compared as unsigned, so characters from 128 up are kept and not taken for negative values.
  auto IsTrimmed = [](char C) { return static_cast<unsigned char>(C) <= 32; };
  std::size_t First = 0;
  std::size_t Last = Text.size();
  while (First < Last && IsTrimmed(Text[First])) ++First;
  while (Last > First && IsTrimmed(Text[Last - 1])) --Last;
  return std::string(Text.substr(First, Last - First));
}
