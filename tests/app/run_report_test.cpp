#include "app/run_report.h"

#include <gtest/gtest.h>

namespace {

// One conference taken away is named in the singular, not as "36 to 36".
TEST(RunConferencesText, NamesOneConferenceOrARange) {
  UndoPlan Plan;
  Plan.OldCount = 36;
  Plan.NewCount = 37;
  EXPECT_EQ(RunConferencesText(Plan), "conference 36");
  Plan.NewCount = 39;
  EXPECT_EQ(RunConferencesText(Plan), "conferences 36 to 38");
  Plan.RequestedTags = {"C_ECHO"};
  EXPECT_NE(UndoReportText(Plan, {}).find("\nConferences 36 to 38 taken away"), std::string::npos);
}

}  // namespace
