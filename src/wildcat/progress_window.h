// The progress windows of the WildCat updates: information colours, opened with the effect.
#pragma once

#include <string_view>

struct Window;

// Switches the opening effect and window-relative placement on and shows the window. Returns
// nullptr when it cannot be made or shown for want of memory: the step then does its work
// without a window, because leaving one file out would put the WildCat files and AREAS.BBS out of
// step with one another, and the step has already started changing them.
Window* OpenProgressWindow(int Left, int Top, int Right, int Bottom, std::string_view Title);
// Writes Line centred on window row Row in 0x1F, after clearing the interior when ClearFirst.
// Nothing when there is no window (it would land in whatever window lies beneath).
void ShowProgressLine(Window* Progress, std::string_view Line, int Row, bool ClearFirst);
// Removes and disposes of the window (when there is one) and switches the opening effect off.
void CloseProgressWindow(Window*& Progress);
