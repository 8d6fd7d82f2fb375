// Word splitting of AREAS.BBS and echo list lines: a blank or a tab separates words, a run of
// separators counts as one, separators before the first word and after the last are ignored.
#pragma once

#include <string>
#include <string_view>

#include "dos/text_scan.h"  // IsWordSeparator, SkipSeparators, SkipWord

int WordCount(std::string_view Line);
// Word N (from 1) of Line; empty when the line has fewer words.
std::string ExtractWord(int N, std::string_view Line);
// Leading and trailing characters of code 32 or below removed.
std::string TrimControlAndBlanks(std::string_view Text);
