#include "lists/echo_list.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>

#include "dos/dos.h"
#include "dos/text_parts.h"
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
    const auto Bits32 = [From](char C) {
      return BitsOf16(From, C) | static_cast<std::uint32_t>(BitsOf16(From + 16, C)) << 16;
    };
    const std::uint32_t Blank = Bits32(' ');
    const std::uint32_t Tab = Bits32('\t');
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

std::string ShownWord(std::string_view Word, std::size_t Width) {
  const auto PieceOf = [](char C) { return BytesEscaped(std::string_view(&C, 1), EscapedBytes::BeyondPrintableAscii); };
  std::string Shown;
  for (char C : Word) Shown += PieceOf(C);
  if (Shown.size() <= Width || Width <= 3) return Shown;
  // Cut between pieces, never inside a \xNN.
  Shown.clear();
  for (char C : Word) {
    const std::string Piece = PieceOf(C);
    if (Shown.size() + Piece.size() > Width - 3) break;
    Shown += Piece;
  }
  return Shown + "...";
}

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
      Echo.Description =
          std::string_view(Larger.data() + (Echo.Description.data() - OldStart), Echo.Description.size());
    }
    Text = std::move(Larger);
  }
  const std::size_t At = Text.size();
  Text.insert(Text.end(), Tag.begin(), Tag.end());
  Text.insert(Text.end(), Description.begin(), Description.end());
  Echos.Entries.push_back({std::string_view(Text.data() + At, Tag.size()),
                           std::string_view(Text.data() + At + Tag.size(), Description.size()), false});
}

namespace {

// The next line of the echo list's data in Parts and its tag (the empty tag for a line cut inside
// its first word); false when the data holds no more whole lines.
bool NextEchoLine(TextParts& Parts, std::string_view& Line, std::string_view& Tag) {
#if defined(__SSE2__)
  if (ShortLine Split; Parts.NextShort(Line, Split)) {
    const unsigned Start = Split.WordFrom(0);
    Tag = Line.substr(Start, Split.GapFrom(Start) - Start);
    return true;
  }
#endif
  if (!Parts.NextLine(Line)) return false;
  // A cut tag is no tag: its line is passed over (the empty tag is never new).
  Tag = TagCut(Line) ? std::string_view() : TagOf(Line);
  return true;
}

// The tags offered so far: a tag a list names twice is offered once, with the first line's
// description (a second conference for it would get no area line). Open addressing with linear
// probing, at most half full, made small and grown fourfold as it fills (its size follows the
// echos offered, not the lines read). A slot is four bytes: the top half of the tag's hash and its
// entry's index + 1 (the list holds at most 65535 echos; 0 is a free slot), so that a probe looks
// at an entry's text only when the halves of the hashes agree.
class OfferedTags {
 public:
  OfferedTags() : Slots(4096) {}

  static std::uint32_t HashOf(std::string_view Tag) {
    const std::size_t Hash = std::hash<std::string_view>{}(Tag);
    return static_cast<std::uint32_t>(Hash ^ (Hash >> 32));
  }
  // Asks for the slot a tag of this hash starts at, some tags ahead of looking at it.
  void Prefetch(std::uint32_t Hash) const { __builtin_prefetch(&Slots[Hash & (Slots.size() - 1)]); }

  bool Has(const std::vector<EchoEntry>& Entries, std::string_view Tag, std::uint32_t Hash) const {
    const std::size_t Mask = Slots.size() - 1;
    for (std::size_t At = Hash & Mask; Slots[At] != 0; At = (At + 1) & Mask) {
      if (Matches(Slots[At], Entries, Tag, Hash)) return true;
    }
    return false;
  }

  // True when Tag was not offered yet; Entries then must get it as its next entry.
  bool Add(const std::vector<EchoEntry>& Entries, std::string_view Tag, std::uint32_t Hash) {
    if (2 * (Entries.size() + 1) > Slots.size()) Grow(Entries);
    const std::size_t Mask = Slots.size() - 1;
    for (std::size_t At = Hash & Mask;; At = (At + 1) & Mask) {
      if (Slots[At] == 0) {
        Slots[At] = (Hash & 0xFFFF0000u) | static_cast<std::uint32_t>(Entries.size() + 1);
        return true;
      }
      if (Matches(Slots[At], Entries, Tag, Hash)) return false;
    }
  }

 private:
  static bool Matches(std::uint32_t Slot, const std::vector<EchoEntry>& Entries, std::string_view Tag,
                      std::uint32_t Hash) {
    return (Slot & 0xFFFF0000u) == (Hash & 0xFFFF0000u) && Entries[(Slot & 0xFFFFu) - 1].Tag == Tag;
  }
  // Four times the slots, the entries' hashes taken again.
  void Grow(const std::vector<EchoEntry>& Entries) {
    Slots.assign(4 * Slots.size(), 0);
    const std::size_t Mask = Slots.size() - 1;
    for (std::uint32_t Index = 0; Index < Entries.size(); ++Index) {
      const std::uint32_t Hash = HashOf(Entries[Index].Tag);
      std::size_t At = Hash & Mask;
      while (Slots[At] != 0) At = (At + 1) & Mask;
      Slots[At] = (Hash & 0xFFFF0000u) | (Index + 1);
    }
  }
  std::vector<std::uint32_t> Slots;
};

}  // namespace

EchoList ReadEchoList(const DriveMap& Drives, const std::string& Name, const AreaList& Areas) {
  TextReader Reader;
  if (const int Error = OpenTextForReading(Drives, Name, Reader); Error != kDosOk)
    LogError("Error opening: " + Name, KindOfOpenFailure(Error));
  std::unique_ptr<Window> Progress = OpenProgressWindow(WindowLook::ReadingData);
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
  Echos.Entries.reserve(
      std::min<std::size_t>(kMaxEchoCount, static_cast<std::size_t>(FileBytes / kTypicalLineBytes) + 16));
  PrepareBlock(Echos.Entries.data(), Echos.Entries.capacity() * sizeof(EchoEntry), false);

  // The line is read far past 255 characters so that a long tag comes whole (an echo carried under
  // its full name must not be offered again); only the tag and the description are kept of it.
  // Lines are taken in batches, so that AREAS.BBS is asked about a batch's tags at once; a batch
  // ends where the data in the reader's block does.
  TextParts Lines(Reader.File, kEchoLineLimit + 1);
  FatalIfFailed(Lines.Fill());
  // A UTF-8 byte-order mark, as editors and some networks' lists start with, is no part of the
  // first tag.
  Lines.SkipPrefix("\xEF\xBB\xBF");
  OfferedTags Offered;
  std::array<std::string_view, kBatchLines> Batch;
  std::array<std::string_view, kBatchLines> Tags;
  std::array<bool, kBatchLines> New;
  std::array<std::uint32_t, kBatchLines> Hashes;
  std::uint64_t LinesRead = 0;
  while (!Lines.AtEnd()) {
    std::size_t Count = 0;
    while (Count < kBatchLines && NextEchoLine(Lines, Batch[Count], Tags[Count])) ++Count;
    AreNewTags(Areas, std::span(Tags.data(), Count), std::span(New.data(), Count));
    for (std::size_t I = 0; I < Count; ++I) {
      if (New[I]) Hashes[I] = OfferedTags::HashOf(Tags[I]);
    }
    constexpr std::size_t kAhead = 8;
    for (std::size_t I = 0; I < std::min(Count, kAhead); ++I)
      if (New[I]) Offered.Prefetch(Hashes[I]);
    for (std::size_t I = 0; I < Count; ++I) {
      if (I + kAhead < Count && New[I + kAhead]) Offered.Prefetch(Hashes[I + kAhead]);
      if (!New[I]) continue;
      const std::string_view Line = Batch[I];
      // A character above 32 in the tag is one in the line: only other lines need the whole look.
      if (!HasVisibleCharacter(Tags[I]) && IsBlankLine(Line)) continue;
      if (!IsEchoTag(Tags[I])) {
        if (Echos.FirstNotTags.size() < kPassedOverShown)
          Echos.FirstNotTags.push_back({LinesRead + I + 1, std::string(Tags[I])});
        ++Echos.NotTags;
        continue;
      }
      if (Echos.Entries.size() == kMaxEchoCount) {
        if (Offered.Has(Echos.Entries, Tags[I], Hashes[I])) continue;
        ++Echos.LeftOut;
        continue;
      }
      if (!Offered.Add(Echos.Entries, Tags[I], Hashes[I])) continue;
      // The description keeps the text reader's 255-character line limit.
      char Held[kDescriptionLength];
      const std::size_t Length = DescriptionOf(Line.substr(0, kTextLineLimit), Held);
      AddEcho(Echos, Tags[I], std::string_view(Held, Length));
    }
    LinesRead += Count;
    if (Count < kBatchLines) {
      if (Lines.Exhausted()) break;
      FatalIfFailed(Lines.Fill());
    }
  }
  FatalIfFailed(CloseTextReader(Reader));
  CloseProgressWindow(Progress);
  return Echos;
}
