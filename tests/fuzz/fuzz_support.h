// What the fuzz targets share: a scratch directory per process, a clean screen kit for every
// input, a key script that never waits, and a plain model of the text-file rules to check the
// readers against.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "dos/dos.h"
#include "screen/keys.h"

// Thrown by the backend when the program waits for a key the script does not hold.
struct FuzzKeysExhausted {};

void FuzzScriptKey(KeyCode Key);
void FuzzScriptText(std::string_view Text);  // one key per character
void FuzzClearKeys();

// The scratch directory of this process ($TMPDIR or /tmp, then quorvel-fuzz-<pid>), emptied and
// made again; no trailing slash.
std::string FreshScratchDirectory();
void WriteBytes(const std::string& HostPath, std::string_view Bytes);
std::string ReadBytes(const std::string& HostPath);
bool PathExists(const std::string& HostPath);

// Takes every window off the screen and clears the key script: the screen kit of a program that
// has not started (each input makes its own run).
void ResetForInput();

// Runs Action; true when it returned, false when the program ended (ProgramExit) or waited for a
// key the script did not hold. Anything else (a crash, a sanitizer report) is the fuzzer's find.
template <class Action>
bool RunGuarded(Action Run) {
  try {
    Run();
  } catch (const ProgramExit&) {
    return false;
  } catch (const FuzzKeysExhausted&) {
    return false;
  }
  return true;
}

// Stops the fuzzer with a message when a property does not hold.
[[noreturn]] void PropertyFailed(const std::string& What);
inline void Check(bool Holds, const std::string& What) {
  if (!Holds) PropertyFailed(What);
}

// The lines a text file holds under the reading rules, computed the plain way: the first Ctrl-Z
// ends the file, CR or LF ends a line (a LF right after a CR goes with it), the first line is
// always there (empty for an empty file), and no line is cut.
std::vector<std::string> ModelTextLines(std::string_view Bytes);
// The words of a line: runs of characters other than blank and tab.
std::vector<std::string> ModelWords(std::string_view Line);
