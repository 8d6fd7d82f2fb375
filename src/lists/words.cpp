#include "lists/words.h"

bool IsWordSeparator(char C) { return C == ' ' || C == '\t'; }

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

std::string ExtractWord(int N, std::string_view Line) {
  if (N < 1) return {};
  std::size_t Pos = 0;
  const std::size_t Size = Line.size();
  for (int Word = 1;; ++Word) {
    while (Pos < Size && IsWordSeparator(Line[Pos])) ++Pos;
    if (Pos == Size) return {};
    std::size_t End = Pos;
    while (End < Size && !IsWordSeparator(Line[End])) ++End;
    if (Word == N) return std::string(Line.substr(Pos, End - Pos));
    Pos = End;
  }
}

std::string TrimControlAndBlanks(std::string_view Text) {
  auto IsTrimmed = [](char C) { return static_cast<unsigned char>(C) <= 32; };
  std::size_t First = 0;
  std::size_t Last = Text.size();
  while (First < Last && IsTrimmed(Text[First])) ++First;
  while (Last > First && IsTrimmed(Text[Last - 1])) --Last;
  return std::string(Text.substr(First, Last - First));
}
