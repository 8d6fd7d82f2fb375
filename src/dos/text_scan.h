// The byte scans that the text layer and the list readers share: line ends, word separators and
// Ctrl-Z looked for sixteen bytes at a time with SSE2, else eight at a time where the byte order
// allows it, else one by one; and the splitter that takes a short line apart in one look at its
// bytes. Words: a blank or a tab separates them.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// The end of a text file's text: nothing from the first Ctrl-Z on is read.
inline constexpr char kCtrlZ = 26;

// Inline: the readers ask it of every character of files of tens of thousands of lines.
inline bool IsWordSeparator(char C) { return C == ' ' || C == '\t'; }

// The byte C in each of eight.
constexpr std::uint64_t EightOf(char C) { return 0x0101010101010101ull * static_cast<unsigned char>(C); }

// The high bit of every byte of Eight that is not zero. Per byte, exactly: no carry crosses bytes.
inline std::uint64_t NonZeroBytes(std::uint64_t Eight) {
  constexpr std::uint64_t kLow7 = 0x7F7F7F7F7F7F7F7Full;
  return (((Eight & kLow7) + kLow7) | Eight) & ~kLow7;
}

// The high bit of every byte of Eight that is neither A nor B.
inline std::uint64_t BytesOtherThan(std::uint64_t Eight, char A, char B) {
  return NonZeroBytes(Eight ^ EightOf(A)) & NonZeroBytes(Eight ^ EightOf(B));
}

// The high bit of every byte of Eight that is neither a blank nor a tab.
inline std::uint64_t NonSeparatorBytes(std::uint64_t Eight) { return BytesOtherThan(Eight, ' ', '\t'); }

// Bit i set where At[i] is A or B, for the sixteen bytes from At. Without SSE2 no scan takes
// sixteen at a time; the bits are then found one by one.
inline unsigned BitsOfEither16(const char* At, char A, char B) {
#if defined(__SSE2__)
  const __m128i Sixteen = _mm_loadu_si128(reinterpret_cast<const __m128i*>(At));
  return static_cast<unsigned>(_mm_movemask_epi8(
      _mm_or_si128(_mm_cmpeq_epi8(Sixteen, _mm_set1_epi8(A)), _mm_cmpeq_epi8(Sixteen, _mm_set1_epi8(B)))));
#else
  unsigned Bits = 0;
  for (unsigned I = 0; I < 16; ++I) Bits |= static_cast<unsigned>(At[I] == A || At[I] == B) << I;
  return Bits;
#endif
}

// Bit i set where At[i] is C, for the sixteen bytes from At.
inline unsigned BitsOf16(const char* At, char C) {
#if defined(__SSE2__)
  const __m128i Sixteen = _mm_loadu_si128(reinterpret_cast<const __m128i*>(At));
  return static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(Sixteen, _mm_set1_epi8(C))));
#else
  return BitsOfEither16(At, C, C);
#endif
}

// Bit i set where At[i] is a blank or a tab, for the sixteen characters from At.
inline unsigned SeparatorBits16(const char* At) { return BitsOfEither16(At, ' ', '\t'); }

#if defined(__SSE2__)
// For the 64 characters from At: bit i of Ends set where At[i] is a CR or an LF, of Separators
// where it is a blank or a tab.
inline void LineBits64(const char* At, std::uint64_t& Ends, std::uint64_t& Separators) {
  Ends = 0;
  Separators = 0;
  for (int Part = 0; Part < 4; ++Part) {
    Ends |= static_cast<std::uint64_t>(BitsOfEither16(At + 16 * Part, '\r', '\n')) << (16 * Part);
    Separators |= static_cast<std::uint64_t>(SeparatorBits16(At + 16 * Part)) << (16 * Part);
  }
}

// A line that ends within the 64 bytes it starts with, split from the bits of its line ends and
// separators: its length and where its words are.
struct ShortLine {
  unsigned Length = 0;      // the characters before its line end
  std::uint64_t Words = 0;  // bit i set where character i is a word character

  // The first word character from character From on (Length when there is none).
  unsigned WordFrom(unsigned From) const {
    const std::uint64_t Left = Words & (~std::uint64_t{0} << From);
    return Left != 0 ? static_cast<unsigned>(std::countr_zero(Left)) : Length;
  }
  // The first separator (or the line's end) from character From on.
  unsigned GapFrom(unsigned From) const {
    return static_cast<unsigned>(std::countr_zero(~Words & (~std::uint64_t{0} << From)));
  }
  // One past the line's last word character (0 for a line of no word).
  unsigned WordsEnd() const { return 64 - static_cast<unsigned>(std::countl_zero(Words)); }
};

// Splits the line at At, which must have 64 bytes readable; false when no line end is among them.
inline bool SplitShortLine(const char* At, ShortLine& Line) {
  std::uint64_t Ends = 0, Separators = 0;
  LineBits64(At, Ends, Separators);
  if (Ends == 0) return false;
  Line.Length = static_cast<unsigned>(std::countr_zero(Ends));
  Line.Words = ~Separators & ((std::uint64_t{1} << Line.Length) - 1);
  return true;
}
#endif

// The first byte from At that Is takes (End when there is none): sixteen at a time (with SSE2)
// where Bits16 gives bit i for byte i of sixteen, eight at a time (on a little-endian host) where
// HighBits8 gives the high bit of each of eight, then one by one. The three must agree: the tests
// hold the scans to the plain rule.
template <typename SixteenBits, typename EightBits, typename Test>
inline const char* FindFirst(const char* At, const char* End, [[maybe_unused]] SixteenBits Bits16, EightBits HighBits8,
                             Test Is) {
#if defined(__SSE2__)
  for (; End - At >= 16; At += 16)
    if (const unsigned Found = Bits16(At)) return At + std::countr_zero(Found);
#endif
  if constexpr (std::endian::native == std::endian::little) {
    for (; End - At >= 8; At += 8) {
      std::uint64_t Eight;
      std::memcpy(&Eight, At, sizeof Eight);
      if (const std::uint64_t Found = HighBits8(Eight)) return At + std::countr_zero(Found) / 8;
    }
  }
  while (At < End && !Is(*At)) ++At;
  return At;
}

// The first CR or LF in [Begin, End) (End when there is none).
inline const char* FindLineEnd(const char* Begin, const char* End) {
  return FindFirst(
      Begin, End, [](const char* At16) { return BitsOfEither16(At16, '\r', '\n'); },
      [](std::uint64_t Eight) { return ~BytesOtherThan(Eight, '\r', '\n') & 0x8080808080808080ull; },
      [](char C) { return C == '\r' || C == '\n'; });
}

// The first character from At that is not a separator (End when there is none); SkipWord the first
// that is.
inline const char* SkipSeparators(const char* At, const char* End) {
  return FindFirst(
      At, End, [](const char* At16) { return ~SeparatorBits16(At16) & 0xFFFFu; },
      [](std::uint64_t Eight) { return NonSeparatorBytes(Eight); }, [](char C) { return !IsWordSeparator(C); });
}
inline const char* SkipWord(const char* At, const char* End) {
  return FindFirst(
      At, End, [](const char* At16) { return SeparatorBits16(At16); },
      [](std::uint64_t Eight) { return ~NonSeparatorBytes(Eight) & 0x8080808080808080ull; },
      [](char C) { return IsWordSeparator(C); });
}
