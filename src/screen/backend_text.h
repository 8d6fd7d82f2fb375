// What the terminal and the console backends show in the same words: the request a screen
// smaller than 80 x 25 shows instead, the cell the cursor stands in, and which cells of the last
// screen are left to the terminal's or console's own colours.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "screen/screen.h"

// The lines of "Please enlarge the <Kind> to at least 80 x 25 (now C x R)", the line Hint (how to
// get there, when not empty), a blank line and "(Ctrl-C ends the program)", each wrapped at word
// ends to Columns.
std::vector<std::string> EnlargeRequestLines(const char* Kind, int Columns, int Rows, const std::string& Hint = {});

// A blank of the default attribute: not written when the last screen is left standing.
bool IsDefaultBlank(const Cell& Each, std::uint8_t DefaultAttr);

// The cell (row and column from 0) the cursor of the screen Shown stands in, held within the
// screen.
void CursorCell(const VirtualScreen& Shown, int& Row, int& Column);
