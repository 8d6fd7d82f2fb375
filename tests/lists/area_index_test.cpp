// The index over the area list on lists long enough to make its table grow several times: every
// answer is the linear walk's, for carried, passthrough-only, repeated and absent tags.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "app/globals.h"
#include "lists/areas_file.h"
#include "lists/words.h"

namespace {

bool WalkIsNewTag(const std::string& Tag) {
  for (const AreasLine* Line = AreaList; Line != nullptr; Line = Line->Next)
    if (Line->Tag == Tag && TrimControlAndBlanks(Line->Conference) != "P") return false;
  return true;
}

const AreasLine* WalkFirstLineOfTag(const std::string& Tag) {
  for (const AreasLine* Line = AreaList; Line != nullptr; Line = Line->Next)
    if (!Line->IsRaw && Line->Tag == Tag) return Line;
  return nullptr;
}

TEST(AreaIndex, LongListsGiveTheWalksAnswers) {
  std::mt19937 Random(3);
  for (int Round = 0; Round < 3; ++Round) {
    ResetProgramState();
    std::vector<std::string> Tags;
    for (int I = 0; I < 2500; ++I) Tags.push_back("ECHO_" + std::to_string(I));
    AppendAreasLine(MakeAreasLine("1:2/3 the system line", true));
    for (int I = 0; I < 6000; ++I) {
      const std::string& Tag = Tags[Random() % Tags.size()];
      const char* Conference = Random() % 3 == 0 ? "P" : "17";
      AppendAreasLine(Random() % 50 == 0 ? MakeAreasLine(";comment", true)
                                          : MakeAreasLine(std::string(Conference) + " " + Tag + " 1:1/1", false));
    }
    ASSERT_GT(AreaIndex.Count, 1000u);
    Tags.push_back("ABSENT");
    Tags.push_back("");
    for (const std::string& Tag : Tags) {
      ASSERT_EQ(IsNewTag(Tag), WalkIsNewTag(Tag)) << "round " << Round << " tag " << Tag;
      ASSERT_EQ(FirstLineOfTag(Tag), WalkFirstLineOfTag(Tag)) << "round " << Round << " tag " << Tag;
    }
    // A passthrough line given a conference number carries its tag from then on.
    for (const std::string& Tag : Tags) {
      AreasLine* First = FirstLineOfTag(Tag);
      if (First == nullptr || !IsNewTag(Tag)) continue;
      First->Conference = "900";
      UpdateAreaIndex(*First);
      EXPECT_FALSE(IsNewTag(Tag));
      EXPECT_EQ(IsNewTag(Tag), WalkIsNewTag(Tag));
      break;
    }
  }
  ResetProgramState();
}

}  // namespace
