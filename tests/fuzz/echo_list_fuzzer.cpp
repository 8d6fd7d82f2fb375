// AREAS.BBS and the echo list read together. The input's first byte tells how much of the rest is
// AREAS.BBS (four bytes per unit); the remainder is the echo list. The offered echos must be the
// plain model's: one per line that is not blank, whose tag is whole within the reader's 64 KiB and
// that no area line carries under a first word other than "P", in file order, with the tag whole
// and the description of the line's first 255 characters. Their pick list texts are drawn as the selection draws them.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "app/run.h"
#include "fuzz_support.h"
#include "lists/areas_file.h"
#include "lists/echo_list.h"
#include "lists/selection.h"
#include "lists/words.h"
#include "screen/screen.h"

namespace {

constexpr std::size_t kLineKept = 255;
constexpr std::size_t kDescriptionLength = 30;
constexpr std::size_t kEchoLineLimit = 64 * 1024;

// A line longer than the reader keeps whose first word runs to the cut has no whole tag.
bool ModelTagCut(const std::string& Line) {
  if (Line.size() <= kEchoLineLimit) return false;
  std::size_t Pos = Line.find_first_not_of(" \t");
  if (Pos == std::string::npos) return false;
  Pos = Line.find_first_of(" \t", Pos);
  return Pos == std::string::npos || Pos >= kEchoLineLimit;
}

bool ModelPassthrough(const std::string& Word) {
  std::size_t First = 0, Last = Word.size();
  while (First < Last && static_cast<unsigned char>(Word[First]) <= 32) ++First;
  while (Last > First && static_cast<unsigned char>(Word[Last - 1]) <= 32) --Last;
  return Word.substr(First, Last - First) == "P";
}

// The linear walk over the area lines.
bool ModelCarried(const std::vector<std::string>& AreasLines, const std::string& Tag) {
  for (std::size_t I = 0; I < AreasLines.size(); ++I) {
    const bool Raw = I == 0 || (!AreasLines[I].empty() && AreasLines[I][0] == ';');
    const std::vector<std::string> Words = Raw ? std::vector<std::string>{} : ModelWords(AreasLines[I]);
    const std::string Conference = Words.size() > 0 ? Words[0] : "";
    const std::string AreaTag = Words.size() > 1 ? Words[1] : "";
    if (AreaTag == Tag && !ModelPassthrough(Conference)) return true;
  }
  return false;
}

std::string ModelDescription(const std::string& Line) {
  std::string Description;
  const std::vector<std::string> Words = ModelWords(Line.substr(0, kLineKept));
  for (std::size_t I = 1; I < Words.size(); ++I) Description += Words[I] + ' ';
  return Description.substr(0, kDescriptionLength);
}

bool ModelBlank(const std::string& Line) {
  return std::all_of(Line.begin(), Line.end(), [](char C) { return static_cast<unsigned char>(C) <= 32; });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  if (Size == 0) return 0;
  ResetForInput();
  const std::string Dir = FreshScratchDirectory();
  const std::string Rest(reinterpret_cast<const char*>(Data + 1), Size - 1);
  const std::size_t AreasSize = std::min<std::size_t>(Rest.size(), 4u * Data[0]);
  const std::string Areas = Rest.substr(0, AreasSize);
  const std::string Echos = Rest.substr(AreasSize);
  WriteBytes(Dir + "/AREAS.BBS", Areas);
  WriteBytes(Dir + "/ECHOS.NA", Echos);
  Run State;
  State.Paths.MailerPath = Dir + "/";
  State.EchoListFile = Dir + "/ECHOS.NA";

  Check(RunGuarded([&] { State.Areas = ReadAreasFile(State.Paths); }),
        "a readable AREAS.BBS is read without ending the run");
  Check(RunGuarded([&] { State.Echos = ReadEchoList(State.Paths.Drives, State.EchoListFile, State.Areas); }),
        "a readable echo list is read without ending the run");

  const std::vector<std::string> AreasLines = ModelTextLines(Areas);
  struct Offer {
    std::string Tag, Description;
  };
  std::vector<Offer> Wanted;
  std::uint64_t NotTags = 0;
  // A byte-order mark at the start is no part of the first tag; a tag listed again is not offered
  // again.
  const std::string_view Text =
      std::string_view(Echos).substr(std::string_view(Echos).substr(0, 3) == "\xEF\xBB\xBF" ? 3 : 0);
  for (const std::string& Line : ModelTextLines(Text)) {
    if (Wanted.size() == 65535) break;
    if (ModelTagCut(Line)) continue;
    const std::vector<std::string> Words = ModelWords(Line);
    const std::string Tag = Words.empty() ? "" : Words[0];
    if (ModelCarried(AreasLines, Tag) || ModelBlank(Line)) continue;
    // A first word that is no echo tag (the rule has its own table of cases) is passed over.
    if (!IsEchoTag(Tag)) {
      ++NotTags;
      continue;
    }
    if (std::any_of(Wanted.begin(), Wanted.end(), [&](const Offer& Each) { return Each.Tag == Tag; })) continue;
    Wanted.push_back({Tag, ModelDescription(Line)});
  }

  const std::vector<EchoEntry>& Entries = State.Echos.Entries;
  Check(EchoCount(State.Echos) == Wanted.size() && Entries.size() == Wanted.size(),
        "EchoCount counts the offered echos");
  Check(Wanted.size() == 65535 || State.Echos.NotTags == NotTags, "the lines passed over are counted");
  for (std::size_t N = 0; N < Entries.size(); ++N) {
    const EchoEntry& Echo = Entries[N];
    Check(Echo.Tag == Wanted[N].Tag, "the tag is word 1, whole");
    Check(Echo.Description == Wanted[N].Description, "the description rule");
    Check(!Echo.Tagged, "nothing tagged on reading");
    Check(IsNewTag(State.Areas, Echo.Tag), "an offered tag is not carried");
  }

  // The item texts go onto the screen as the pick list writes them: as bytes, whatever they hold.
  for (std::uint16_t Item = 1; Item <= EchoCount(State.Echos) && Item <= 200; ++Item) {
    const std::string Text = EchoItemText(State.Echos, Item);
    Check(Text.size() >= 5 && Text.compare(5, std::string::npos, Entries[Item - 1].Tag) == 0,
          "the item text ends in the whole tag");
    FastWrite(Text, 3 + Item % 20, 5, 0x1F);
  }
  ResetForInput();
  return 0;
}
