#include "screen/plain_output.h"

#include <cstdio>
#include <string>
#include <utility>

namespace {

std::string_view Trimmed(std::string_view Text) {
  const std::size_t First = Text.find_first_not_of(' ');
  if (First == std::string_view::npos) return {};
  return Text.substr(First, Text.find_last_not_of(' ') - First + 1);
}

bool Plain = false;
PlainAnswerer Answer;
std::string LastLine;       // the line written or held last, without its line end
std::string HeldLine;       // the last line of a run of rewritten lines, not written yet
std::size_t RunLines = 0;   // the lines of that run so far, its first included

void WriteOut(const std::string& Line) {
  std::fputs((Line + '\n').c_str(), stdout);
  // Each line is out before the work it stands for begins: a log read while the run goes on, or
  // one cut short by a kill, shows how far it came.
  std::fflush(stdout);
}

void EndRun() {
  if (!HeldLine.empty()) WriteOut(HeldLine + " (last of " + std::to_string(RunLines) + ")");
  HeldLine.clear();
  RunLines = 0;
}

}  // namespace

void StartPlainOutput(PlainAnswerer Answerer) {
  Plain = true;
  Answer = std::move(Answerer);
}

bool PlainOutput() { return Plain; }

void PlainLine(std::string_view Text) {
  const std::string_view Shown = Trimmed(Text);
  if (Shown.empty()) return;
  // A window that writes the same line again over itself shows nothing new.
  if (Shown == LastLine) return;
  EndRun();
  LastLine = Shown;
  WriteOut(LastLine);
}

void PlainRewrittenLine(std::string_view Text) {
  const std::string_view Shown = Trimmed(Text);
  if (Shown.empty() || Shown == LastLine) return;
  // The line written over, the run's first, came out as an ordinary line.
  if (RunLines == 0) RunLines = 1;
  LastLine = Shown;
  HeldLine = LastLine;
  ++RunLines;
}

void PlainTitle(std::string_view Title) {
  const std::string_view Shown = Trimmed(Title);
  if (!Shown.empty()) PlainLine("== " + std::string(Shown) + " ==");
}

bool PlainAnswer(std::string_view Prompt) {
  EndRun();
  return Answer ? Answer(Prompt) : false;
}

void EndPlainOutput() { EndRun(); }
