#include <gtest/gtest.h>

#include "scripted_backend.h"
#include "screen/screen.h"

namespace {

class VirtualScreenTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetScreenKit(); }
};

TEST_F(VirtualScreenTest, PowerOnScreenIsBlankInLightGrey) {
  EXPECT_EQ(RowText(1), std::string(80, ' '));
  EXPECT_EQ(AttrAt(80, 25), 0x07);
  EXPECT_EQ(WhereX(), 1);
  EXPECT_EQ(WhereY(), 1);
}

}  // namespace
