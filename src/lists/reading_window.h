// The " Reading Data " progress window that both list readers keep up while they read.
#pragma once

#include <string_view>

struct Window;

// Shows the window with Line centred on its row 2. Returns nullptr when the window cannot be made
// or shown for want of memory: the readers then read without it, because a run that went on with
// an empty area list or unread echo list would offer carried echos or rewrite AREAS.BBS empty.
Window* OpenReadingWindow(std::string_view Line);
// Removes and disposes of the window (when there is one) and switches the opening effect off.
void CloseReadingWindow(Window* Progress);
