// The memory status line of the main screen: " Memory: NNNk " from column 66 of row 24.
#pragma once

// Writes it in the main screen's colours.
void ShowMemoryStatus();
