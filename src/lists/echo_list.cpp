#include "lists/echo_list.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <string_view>

#include "dos/dos.h"
#include "messages/error_log.h"
#include "messages/progress_window.h"
#include "lists/areas_file.h"
#include "lists/words.h"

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

// EchoCount is 16-bit: past 65535 offered echos it would wrap and hide the whole list, so the
// reader stops adding at 65535 entries, and counts the echos it leaves out.
constexpr std::uint16_t kMaxEchoCount = std::numeric_limits<std::uint16_t>::max();

bool IsBlankLine(std::string_view Line) {
  return std::all_of(Line.begin(), Line.end(),
                     [](char C) { return static_cast<unsigned char>(C) <= 32; });
}

bool HasVisibleCharacter(std::string_view Text) {
  return std::any_of(Text.begin(), Text.end(), [](char C) { return static_cast<unsigned char>(C) > 32; });
}

// Words 2.. each followed by one blank, collected only up to the cut: a line may be far longer
// than its description.
std::string DescriptionOf(std::string_view Text) {
  char Held[kDescriptionLength];
  std::size_t Length = 0;
  const char* At = Text.data();
  const char* const End = At + Text.size();
  for (int Word = 1; Length < kDescriptionLength; ++Word) {
    At = SkipSeparators(At, End);
    if (At == End) break;
    const char* const WordEnd = SkipWord(At, End);
    if (Word >= 2) {
      const std::size_t Taken = std::min(static_cast<std::size_t>(WordEnd - At), kDescriptionLength - Length);
      std::memcpy(Held + Length, At, Taken);
      Length += Taken;
      if (Length < kDescriptionLength) Held[Length++] = ' ';
    }
    At = WordEnd;
  }
  return std::string(Held, Length);
}

}  // namespace

std::string EchoDescription(const std::string& Line) { return DescriptionOf(Line); }

std::uint64_t ReadEchoList() {
  TextReader Reader;
  if (OpenTextForReading(EchoListFile, Reader) != kDosOk) LogError("Error opening: " + EchoListFile);
  Window* Progress = OpenProgressWindow(WindowLook::ReadingData);
  ShowProgressLine(Progress, "Accessing ASCII file.", 2, false);
  DiscardEchoList();

  // The line is read far past 255 characters so that a long tag comes whole (an echo carried under
  // its full name must not be offered again); only the tag and the description are kept of it.
  std::string Line;
  std::uint64_t LeftOut = 0;
  while (!TextAtEnd(Reader)) {
    FatalIfFailed(ReadTextLine(Reader, Line, kEchoLineLimit + 1));
    if (TagCut(Line)) continue;
    std::string Tag = ExtractWord(1, Line);
    if (!IsNewTag(Tag)) continue;
    // A character above 32 in the tag is one in the line: only other lines need the whole look.
    if (!HasVisibleCharacter(Tag) && IsBlankLine(Line)) continue;
    if (EchoCount == kMaxEchoCount) {
      ++LeftOut;
      continue;
    }
    auto* Echo = new EchoEntry;
    Echo->Tag = std::move(Tag);
    // The description keeps the text reader's 255-character line limit.
    Echo->Description = DescriptionOf(std::string_view(Line).substr(0, kTextLineLimit));
    if (EchoListLast != nullptr)
      EchoListLast->Next = Echo;
    else
      EchoList = Echo;
    EchoListLast = Echo;
    EchoIndex.push_back(Echo);
    ++EchoCount;
  }
  FatalIfFailed(CloseTextReader(Reader));
  CloseProgressWindow(Progress);
  return LeftOut;
}
