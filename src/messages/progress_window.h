// The progress windows: the list readers', the update phase's and the restore's, in information
// colours, opened with the effect.
#pragma once

#include <memory>
#include <string_view>

#include "messages/window_looks.h"

// Shows the window; its first line reaches the terminal at once. Returns nullptr when it cannot
// be made or shown for want of memory: the work then goes on without a window, because a reader
// that stopped would leave a list unread, and an update step that stopped would put the WildCat
// files and AREAS.BBS out of step with one another.
std::unique_ptr<Window> OpenProgressWindow(WindowLook Look);
// Writes Line centred on window row Row in the window's colours, after clearing the interior
// when ClearFirst, as one frame. Nothing when there is no window (it would land in whatever
// window lies beneath).
void ShowProgressLine(const std::unique_ptr<Window>& Progress, std::string_view Line, int Row, bool ClearFirst);
// Removes and disposes of the window (when there is one).
void CloseProgressWindow(std::unique_ptr<Window>& Progress);
