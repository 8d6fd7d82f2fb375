#include "lists/echo_list.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "dos/dos.h"
#include "lists/areas_file.h"
#include "lists/words.h"
#include "messages/error_log.h"
#include "messages/progress_window.h"

namespace {

constexpr std::size_t kDescriptionLength = 30;

// A line is kept up to this many characters and the rest passed over unread, so that a line of any
// length takes no more memory than this. Only the tag needs more than the first 255 characters,
// and no tag runs that long: a first word that reaches the cut is no whole tag.
constexpr std::size_t kEchoLineLimit = 64 * 1024;

// True when the line was cut inside its first word.
bool TagCut(std::string_view Line) {
  if (Line.size() <= kEchoLineLimit) return false;
  std::size_t Pos = 0;
  while (Pos < Line.size() && IsWordSeparator(Line[Pos])) ++Pos;
  while (Pos < Line.size() && !IsWordSeparator(Line[Pos])) ++Pos;
  return Pos >= kEchoLineLimit;
}

// The pick list counts its items in 16 bits: past 65535 offered echos it would wrap and hide the
// whole list, so the reader stops adding at 65535 entries, and counts the echos it leaves out.
constexpr std::size_t kMaxEchoCount = std::numeric_limits<std::uint16_t>::max();
constexpr std::size_t kTypicalLineBytes = 32;
constexpr std::size_t kBatchLines = 256;

bool IsBlankLine(std::string_view Line) {
  return std::all_of(Line.begin(), Line.end(), [](char C) { return static_cast<unsigned char>(C) <= 32; });
}

bool HasVisibleCharacter(std::string_view Text) {
  return std::any_of(Text.begin(), Text.end(), [](char C) { return static_cast<unsigned char>(C) > 32; });
}

// Words 2.. each followed by one blank, collected only up to the cut: a line may be far longer
// than its description. A word at a time.
std::size_t DescriptionOf(std::string_view Text, char (&Held)[kDescriptionLength]) {
  const char* At = Text.data();
  const char* const End = At + Text.size();
  At = SkipWord(SkipSeparators(At, End), End);
#if defined(__SSE2__)
  // Most descriptions run past the cut with single blanks between their words: then they are the
  // first 30 characters from word 2 as they stand. Looked at in two loads of sixteen.
  if (const char* const From = SkipSeparators(At, End); End - From >= 32) {
    const __m128i Low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(From));
    const __m128i High = _mm_loadu_si128(reinterpret_cast<const __m128i*>(From + 16));
    const __m128i Blanks = _mm_set1_epi8(' '), Tabs = _mm_set1_epi8('\t');
    const auto Bits = [](__m128i L, __m128i H) {
      return static_cast<std::uint32_t>(_mm_movemask_epi8(L)) | static_cast<std::uint32_t>(_mm_movemask_epi8(H)) << 16;
    };
    const std::uint32_t Blank = Bits(_mm_cmpeq_epi8(Low, Blanks), _mm_cmpeq_epi8(High, Blanks));
    const std::uint32_t Tab = Bits(_mm_cmpeq_epi8(Low, Tabs), _mm_cmpeq_epi8(High, Tabs));
    constexpr std::uint32_t kKept = (1u << kDescriptionLength) - 1;
    // No tab and no blank after a blank among the 30 kept, and a word character at 29 or later
    // (so that the words go on at least to the cut).
    if (((Tab | (Blank & (Blank << 1))) & kKept) == 0 && (~(Blank | Tab) & ~((1u << 29) - 1)) != 0) {
      std::memcpy(Held, From, kDescriptionLength);
      return kDescriptionLength;
    }
  }
#endif
  std::size_t Length = 0;
  while (Length < kDescriptionLength) {
    At = SkipSeparators(At, End);
    if (At == End) break;
    const std::size_t Word = static_cast<std::size_t>(SkipWord(At, End) - At);
    const std::size_t Taken = std::min(Word, kDescriptionLength - Length);
    std::memcpy(Held + Length, At, Taken);
    Length += Taken;
    At += Taken;
    if (Length < kDescriptionLength) Held[Length++] = ' ';
  }
  return Length;
}

// The first word of Line.
std::string_view TagOf(std::string_view Line) {
  const char* const End = Line.data() + Line.size();
  const char* const Start = SkipSeparators(Line.data(), End);
  return std::string_view(Start, static_cast<std::size_t>(SkipWord(Start, End) - Start));
}

}  // namespace

std::string EchoDescription(std::string_view Line) {
  char Held[kDescriptionLength];
  return std::string(Held, DescriptionOf(Line, Held));
}

std::uint16_t EchoCount(const EchoList& Echos) { return static_cast<std::uint16_t>(Echos.Entries.size()); }

void AddEcho(EchoList& Echos, std::string_view Tag, std::string_view Description) {
  std::vector<char>& Text = Echos.Text;
  if (Text.size() + Tag.size() + Description.size() > Text.capacity()) {
    // A larger block: the views move over to it.
    const char* const OldStart = Text.data();
    std::vector<char> Larger;
    Larger.reserve(std::max(2 * Text.capacity(), Text.size() + Tag.size() + Description.size()));
    Larger.assign(Text.begin(), Text.end());
    for (EchoEntry& Echo : Echos.Entries) {
      Echo.Tag = std::string_view(Larger.data() + (Echo.Tag.data() - OldStart), Echo.Tag.size());
      Echo.Description = std::string_view(Larger.data() + (Echo.Description.data() - OldStart), Echo.Description.size());
    }
    Text = std::move(Larger);
  }
  const std::size_t At = Text.size();
  Text.insert(Text.end(), Tag.begin(), Tag.end());
  Text.insert(Text.end(), Description.begin(), Description.end());
  Echos.Entries.push_back({std::string_view(Text.data() + At, Tag.size()),
                           std::string_view(Text.data() + At + Tag.size(), Description.size()), false});
}

EchoList ReadEchoList(const DriveMap& Drives, const std::string& Name, const AreaList& Areas) {
  TextReader Reader;
  if (OpenTextForReading(Drives, Name, Reader) != kDosOk) LogError("Error opening: " + Name);
  Window* Progress = OpenProgressWindow(WindowLook::ReadingData);
  ShowProgressLine(Progress, "Accessing ASCII file.", 2, false);

  EchoList Echos;
  // A tag and its description never take more than their line: room for the whole file is made
  // at once (pages the list does not fill are never touched), and the views never move.
  std::uint64_t FileBytes = 0;
  FatalIfFailed(FileSize(Reader.File, FileBytes));
  Echos.Text.reserve(static_cast<std::size_t>(FileBytes));
  PrepareBlock(Echos.Text.data(), Echos.Text.capacity(), false);
  // The entries, for as many lines as such a file holds at a guess (a line of an echo list runs
  // to several dozen characters), so that the vector seldom has to move.
  Echos.Entries.reserve(std::min<std::size_t>(kMaxEchoCount, static_cast<std::size_t>(FileBytes / kTypicalLineBytes) + 16));
  PrepareBlock(Echos.Entries.data(), Echos.Entries.capacity() * sizeof(EchoEntry), false);

  // The line is read far past 255 characters so that a long tag comes whole (an echo carried under
  // its full name must not be offered again); only the tag and the description are kept of it.
  // Lines are taken in batches, so that AREAS.BBS is asked about a batch's tags at once.
  std::array<std::string, kBatchLines> Lines;
  std::array<std::string_view, kBatchLines> Tags;
  std::array<bool, kBatchLines> New;
  while (!TextAtEnd(Reader)) {
    std::size_t Count = 0;
    for (; Count < kBatchLines && !TextAtEnd(Reader); ++Count) {
      FatalIfFailed(ReadTextLine(Reader, Lines[Count], kEchoLineLimit + 1));
      // A cut tag is no tag: its line is passed over (the empty tag is never new).
      Tags[Count] = TagCut(Lines[Count]) ? std::string_view() : TagOf(Lines[Count]);
    }
    AreNewTags(Areas, std::span(Tags.data(), Count), std::span(New.data(), Count));
    for (std::size_t I = 0; I < Count; ++I) {
      if (!New[I]) continue;
      const std::string_view Line = Lines[I];
      // A character above 32 in the tag is one in the line: only other lines need the whole look.
      if (!HasVisibleCharacter(Tags[I]) && IsBlankLine(Line)) continue;
      if (Echos.Entries.size() == kMaxEchoCount) {
        ++Echos.LeftOut;
        continue;
      }
      // The description keeps the text reader's 255-character line limit.
      char Held[kDescriptionLength];
      const std::size_t Length = DescriptionOf(Line.substr(0, kTextLineLimit), Held);
      AddEcho(Echos, Tags[I], std::string_view(Held, Length));
    }
  }
  FatalIfFailed(CloseTextReader(Reader));
  CloseProgressWindow(Progress);
  return Echos;
}
