#include "lists/words.h"

#include <algorithm>
#include <array>
#include <cstdint>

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

namespace {

// Where a character may stand in an echo tag.
enum class TagPlace : std::uint8_t {
  Anywhere,  // a letter, a digit, and the punctuation tags carry: FIDO-TEST, ALT.BBS, 2000_CLUB
  NotFirst,  // first, it makes the request line a command, a sign or a comment
  Never,     // anywhere, an AreaFix reads it as a mask, a separator or a quote
};

struct TagCharacters {
  std::string_view Characters;
  TagPlace Place;
};

// The characters of printable ASCII (33 to 126) that an echo tag does not use freely. A blank ends
// the word; a control byte, a NUL and everything above 126 are no part of a tag: FidoNet's own
// papers keep control characters out of area names, a NUL ends a stored message's text, and a
// byte above 126 is read as another letter under each code page.
constexpr TagCharacters kTagCharacters[] = {
    // Area masks: "*" links every area at CrashMail, SBBSecho and Mystic ("+*", "SYSOP.*");
    // "?" stands for one character (SBBSecho's "-ALT.???.COMP.*").
    {"*?", TagPlace::Never},
    // CrashMail's "[+]areaname[,R=<max>]": what follows a comma is an option (a rescan).
    {",", TagPlace::Never},
    // Quotes: CrashMail and Husky quote names in their configuration, and an uplink writes the
    // tag there when it links it.
    {"\"'", TagPlace::Never},
    // "%" is a command at every AreaFix (%PAUSE, %PASSIVE, %LIST, %PWD, %RESCAN).
    {"%", TagPlace::NotFirst},
    // Signs: "-" unlinks, "+" links (the request's own "+" makes "++TAG"), "=" updates and
    // rescans at CrashMail, "~" deletes an area at newer Husky robots; "!" is SBBSecho's "except"
    // in its list requests, "&" joins the terms of Mystic's searches. None begins a real tag.
    // FidoNet's papers, too, say an area name should not begin with "+" or "-".
    {"-+=~!&", TagPlace::NotFirst},
    // Comments: ";" in AREAS.BBS and in the tossers' configuration files, "#" in Husky's.
    {";#", TagPlace::NotFirst},
};

constexpr std::array<TagPlace, 128> PlacesOfCharacters() {
  std::array<TagPlace, 128> Places{};
  for (const TagCharacters& Rule : kTagCharacters)
    for (char C : Rule.Characters) Places[static_cast<unsigned char>(C)] = Rule.Place;
  return Places;
}

constexpr std::array<TagPlace, 128> kTagPlaces = PlacesOfCharacters();

bool IsAsciiLetterOrDigit(char C) { return (C >= '0' && C <= '9') || (C >= 'A' && C <= 'Z') || (C >= 'a' && C <= 'z'); }

}  // namespace

// Also: a tag of punctuation alone is none ("---" is a tear line, and CrashMail stops reading the
// request there; "----------" is a separator of the list), and the request line "+TAG" fits the
// line buffer (kEchoTagLimit).
bool IsEchoTag(std::string_view Word) {
  if (Word.empty() || Word.size() > kEchoTagLimit) return false;
  for (std::size_t At = 0; At < Word.size(); ++At) {
    const auto Code = static_cast<unsigned char>(Word[At]);
    if (Code <= 32 || Code > 126) return false;
    const TagPlace Place = kTagPlaces[Code];
    if (Place == TagPlace::Never || (Place == TagPlace::NotFirst && At == 0)) return false;
  }
  return std::any_of(Word.begin(), Word.end(), IsAsciiLetterOrDigit);
}
