// Looking back at what the terminal was shown during a scripted run.
#pragma once

#include <string>

#include "screen/screen.h"

// The last flushed screen whose row Row holds Text (the screen as a key wait showed it); fails the
// current test and gives the last flushed screen when there is none.
const VirtualScreen& ShownWith(int Row, const std::string& Text);
// Every row of every screen shown since the last reset.
std::string AllShownText();
