// The plain backend: a run without a terminal. The screen kit still draws into Screen, but
// nothing reaches a terminal: a window's title and the lines written into it become lines on
// standard output in the order they would be shown, a key press is ESC (a message goes on, a
// "check again" ends the run), a yes/no question is handed to the answerer the program set.
// The phases do not know which backend they draw on.
#pragma once

#include <functional>
#include <string_view>

// Given a question's prompt, returns the answer (true for yes) or ends the program.
using PlainAnswerer = std::function<bool(std::string_view Prompt)>;

// From here on the run is plain. Called instead of BackendStart.
void StartPlainOutput(PlainAnswerer Answerer);
bool PlainOutput();
// Writes Text (its outer blanks taken off) as a line on standard output; nothing for a blank one.
void PlainLine(std::string_view Text);
// A window's title as its own line, "== Title ==" (nothing for a window without one).
void PlainTitle(std::string_view Title);
// The answer to a yes/no question asked in the plain mode.
bool PlainAnswer(std::string_view Prompt);
