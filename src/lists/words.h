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

// The longest echo tag a request carries: the request line "+TAG" must come whole through the
// shortest line buffer of the AreaFix robots that read it. CrashMail II reads a line of a request
// into 100 bytes with its terminating NUL: a longer line is cut there, and the rest is read as a
// line of its own (a tag ending in "%PAUSE" paused the node).
inline constexpr std::size_t kEchoTagLimit = 98;

// True when Word is an echo tag: a word that an AreaFix robot can read as nothing but the name of
// an area. The rule, its characters and their reasons are the table in words.cpp.
bool IsEchoTag(std::string_view Word);
