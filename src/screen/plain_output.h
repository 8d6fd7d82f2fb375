// The plain backend: a run without a terminal, a ScreenBackend (screen/backend.h) that main
// chooses in place of the device. The screen kit still draws into Screen, but nothing reaches a
// terminal: a window's title and the lines written into it become lines on standard output in
// the order they would be shown, a key press is ESC (a message goes on, a "check again" ends the
// run), a yes/no question is handed to the answerer the program set. The phases do not know
// which backend they draw on.
#pragma once

#include <functional>
#include <string_view>

// Given a question's prompt, returns the answer (true for yes) or ends the program.
using PlainAnswerer = std::function<bool(std::string_view Prompt)>;

// From here on the run draws on the plain backend. Called instead of BackendStart. SIGINT and
// SIGTERM (on Windows,
// Ctrl-C and Ctrl-Break) end the run at once, as they would end any program, until the update
// begins; after that the first of them is held and the update runs to its end (a second one ends
// it at once, and the next start puts the files back). A signal ignored at the start stays so.
void StartPlainOutput(PlainAnswerer Answerer);
// Writes Text (its outer blanks taken off) as a line on standard output; nothing for a blank one,
// nor for a line the same as the one just written (a window writing it again over itself).
void PlainLine(std::string_view Text);
// Writes what is still held (the last line of a run of rewritten lines). Called at the end; a
// signal held during the update then ends the program, as that signal ends it.
void EndPlainOutput();
