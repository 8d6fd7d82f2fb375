// Word splitting of AREAS.BBS and echo list lines: a blank or a tab separates words, a run of
// separators counts as one, separators before the first word and after the last are ignored.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// Inline: the readers ask it of every character of files of tens of thousands of lines.
inline bool IsWordSeparator(char C) { return C == ' ' || C == '\t'; }

// The high bit of every byte of Eight that is neither a blank nor a tab.
inline std::uint64_t NonSeparatorBytes(std::uint64_t Eight) {
  constexpr std::uint64_t kLow7 = 0x7F7F7F7F7F7F7F7Full;
  const std::uint64_t Blanks = Eight ^ 0x2020202020202020ull;
  const std::uint64_t Tabs = Eight ^ 0x0909090909090909ull;
  // Per byte, exactly: the high bit is set where the byte is not zero (no carry crosses bytes).
  const std::uint64_t NotBlank = ((Blanks & kLow7) + kLow7) | Blanks;
  const std::uint64_t NotTab = ((Tabs & kLow7) + kLow7) | Tabs;
  return NotBlank & NotTab & ~kLow7;
}

// The first character from At that is not a separator (End when there is none); SkipWord the first
// that is. Sixteen characters at a time with SSE2, else eight where the byte order allows it.
#if defined(__SSE2__)
// Bit i set where At[i] is a blank or a tab, for the sixteen characters from At.
inline unsigned SeparatorBits16(const char* At) {
  const __m128i Sixteen = _mm_loadu_si128(reinterpret_cast<const __m128i*>(At));
  return static_cast<unsigned>(_mm_movemask_epi8(
      _mm_or_si128(_mm_cmpeq_epi8(Sixteen, _mm_set1_epi8(' ')), _mm_cmpeq_epi8(Sixteen, _mm_set1_epi8('\t')))));
}

// For the 64 characters from At: bit i of Ends set where At[i] is a CR or an LF, of Separators
// where it is a blank or a tab. A short line is split from these in one look at its bytes.
inline void LineBits64(const char* At, std::uint64_t& Ends, std::uint64_t& Separators) {
  Ends = 0;
  Separators = 0;
  for (int Part = 0; Part < 4; ++Part) {
    const __m128i Sixteen = _mm_loadu_si128(reinterpret_cast<const __m128i*>(At + 16 * Part));
    const __m128i LineEnds =
        _mm_or_si128(_mm_cmpeq_epi8(Sixteen, _mm_set1_epi8('\r')), _mm_cmpeq_epi8(Sixteen, _mm_set1_epi8('\n')));
    Ends |= static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(LineEnds))) << (16 * Part);
    Separators |= static_cast<std::uint64_t>(SeparatorBits16(At + 16 * Part)) << (16 * Part);
  }
}
#endif

inline const char* SkipSeparators(const char* At, const char* End) {
#if defined(__SSE2__)
  for (; End - At >= 16; At += 16)
    if (const unsigned Others = ~SeparatorBits16(At) & 0xFFFFu) return At + std::countr_zero(Others);
#endif
  if constexpr (std::endian::native == std::endian::little) {
    for (; End - At >= 8; At += 8) {
      std::uint64_t Eight;
      std::memcpy(&Eight, At, sizeof Eight);
      if (const std::uint64_t Others = NonSeparatorBytes(Eight)) return At + std::countr_zero(Others) / 8;
    }
  }
  while (At < End && IsWordSeparator(*At)) ++At;
  return At;
}
inline const char* SkipWord(const char* At, const char* End) {
#if defined(__SSE2__)
  for (; End - At >= 16; At += 16)
    if (const unsigned Separators = SeparatorBits16(At)) return At + std::countr_zero(Separators);
#endif
  if constexpr (std::endian::native == std::endian::little) {
    for (; End - At >= 8; At += 8) {
      std::uint64_t Eight;
      std::memcpy(&Eight, At, sizeof Eight);
      if (const std::uint64_t Separators = ~NonSeparatorBytes(Eight) & 0x8080808080808080ull)
        return At + std::countr_zero(Separators) / 8;
    }
  }
  while (At < End && !IsWordSeparator(*At)) ++At;
  return At;
}
int WordCount(std::string_view Line);
// Word N (from 1) of Line; empty when the line has fewer words.
std::string ExtractWord(int N, std::string_view Line);
// Leading and trailing characters of code 32 or below removed.
std::string TrimControlAndBlanks(std::string_view Text);
