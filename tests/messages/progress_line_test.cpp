// The progress line of long work as the terminal sees it: a line that clears the window first is
// flushed together with its text, never as the empty window.
#include <gtest/gtest.h>

#include <string>

#include "messages/progress_window.h"
#include "screen/screen.h"
#include "screen/windows.h"
#include "support/scripted_backend.h"

namespace {

std::string InteriorRow(const VirtualScreen& Shown, int Row) { return RowText(Shown, Row).substr(22, 35); }

TEST(ProgressLine, EveryFlushedFrameShowsALineNotTheClearedWindow) {
  ResetScreenKit();
  std::unique_ptr<Window> Progress = OpenProgressWindow(WindowLook::UpdatingUserInfo);
  ASSERT_NE(Progress, nullptr);
  const int Before = FlushCount();
  for (int User = 1; User <= 6; ++User) {
    AdvanceClock(40);  // every line falls on a flush
    ShowProgressLine(Progress, "User: USER " + std::to_string(User), 3, true);
  }
  ASSERT_EQ(FlushCount() - Before, 6);
  const auto& Frames = FlushedScreens();
  for (std::size_t Frame = Frames.size() - 6; Frame < Frames.size(); ++Frame) {
    SCOPED_TRACE(Frame);
    const std::string Expected = "User: USER " + std::to_string(Frame - (Frames.size() - 6) + 1);
    EXPECT_NE(InteriorRow(Frames[Frame], 12).find(Expected), std::string::npos) << InteriorRow(Frames[Frame], 12);
  }
  CloseProgressWindow(Progress);
  ResetScreenKit();
}

}  // namespace
