// The index over the area list on lists long enough to make its table grow several times: every
// answer is the linear walk's, for carried, passthrough-only, repeated and absent tags.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "lists/areas_file.h"
#include "lists/words.h"

namespace {

bool WalkIsNewTag(const AreaList& Areas, const std::string& Tag) {
  for (const AreasLine& Line : Areas.Lines)
    if (Line.Tag == Tag && TrimControlAndBlanks(Line.Conference) != "P") return false;
  return true;
}

std::uint32_t WalkFirstLineOfTag(const AreaList& Areas, const std::string& Tag) {
  for (std::uint32_t Number = 0; Number < Areas.Lines.size(); ++Number)
    if (!Areas.Lines[Number].IsRaw && Areas.Lines[Number].Tag == Tag) return Number;
  return kNoLine;
}

TEST(AreaIndex, LongListsGiveTheWalksAnswers) {
  std::mt19937 Random(3);
  for (int Round = 0; Round < 3; ++Round) {
    AreaList Areas;
    std::vector<std::string> Tags;
    for (int I = 0; I < 2500; ++I) Tags.push_back("ECHO_" + std::to_string(I));
    // The lines' text outlives the list, as the file's block does.
    std::vector<std::string> Texts;
    Texts.reserve(6001);
    Texts.push_back("1:2/3 the system line");
    AppendAreasLine(Areas, MakeAreasLine(Texts.back(), true));
    for (int I = 0; I < 6000; ++I) {
      const std::string& Tag = Tags[Random() % Tags.size()];
      const char* Conference = Random() % 3 == 0 ? "P" : "17";
      const bool Raw = Random() % 50 == 0;
      Texts.push_back(Raw ? ";comment" : std::string(Conference) + " " + Tag + " 1:1/1");
      AppendAreasLine(Areas, MakeAreasLine(Texts.back(), Raw));
    }
    ASSERT_GT(Areas.Index.Count, 1000u);
    Tags.push_back("ABSENT");
    Tags.push_back("");
    for (const std::string& Tag : Tags) {
      ASSERT_EQ(IsNewTag(Areas, Tag), WalkIsNewTag(Areas, Tag)) << "round " << Round << " tag " << Tag;
      ASSERT_EQ(FirstLineOfTag(Areas, Tag), WalkFirstLineOfTag(Areas, Tag)) << "round " << Round << " tag " << Tag;
    }
    // Asked many at a time, the answers are the same, whatever the batch's length.
    std::vector<std::string_view> Views(Tags.begin(), Tags.end());
    std::vector<bool> Walked;
    for (const std::string& Tag : Tags) Walked.push_back(WalkIsNewTag(Areas, Tag));
    for (const std::size_t Batch : {std::size_t{1}, std::size_t{7}, std::size_t{300}, Views.size()}) {
      for (std::size_t Start = 0; Start < Views.size(); Start += Batch) {
        const std::size_t Count = std::min(Batch, Views.size() - Start);
        // Each answer starts out wrong, so that one left unwritten shows.
        auto New = std::make_unique<bool[]>(Count);
        for (std::size_t I = 0; I < Count; ++I) New[I] = !Walked[Start + I];
        AreNewTags(Areas, std::span(Views).subspan(Start, Count), std::span(New.get(), Count));
        for (std::size_t I = 0; I < Count; ++I)
          ASSERT_EQ(New[I], Walked[Start + I]) << "batch " << Batch << " tag " << Tags[Start + I];
      }
    }
    // A passthrough line given a conference number carries its tag from then on.
    for (const std::string& Tag : Tags) {
      const std::uint32_t First = FirstLineOfTag(Areas, Tag);
      if (First == kNoLine || !IsNewTag(Areas, Tag)) continue;
      SetConference(Areas, First, "900");
      EXPECT_EQ(Areas.Lines[First].Conference, "900");
      EXPECT_FALSE(IsNewTag(Areas, Tag));
      EXPECT_EQ(IsNewTag(Areas, Tag), WalkIsNewTag(Areas, Tag));
      break;
    }
  }
}

}  // namespace
