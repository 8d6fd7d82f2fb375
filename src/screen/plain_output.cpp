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
std::string LastLine;  // the line written last, with its line end

}  // namespace

void StartPlainOutput(PlainAnswerer Answerer) {
  Plain = true;
  Answer = std::move(Answerer);
}

bool PlainOutput() { return Plain; }

void PlainLine(std::string_view Text) {
  const std::string_view Shown = Trimmed(Text);
  if (Shown.empty()) return;
  std::string Line(Shown);
  Line += '\n';
  // A window that writes the same line again over itself shows nothing new.
  if (Line == LastLine) return;
  LastLine = Line;
  std::fputs(Line.c_str(), stdout);
  // Each line is out before the work it stands for begins: a log read while the run goes on, or
  // one cut short by a kill, shows how far it came.
  std::fflush(stdout);
}

void PlainTitle(std::string_view Title) {
  const std::string_view Shown = Trimmed(Title);
  if (!Shown.empty()) PlainLine("== " + std::string(Shown) + " ==");
}

bool PlainAnswer(std::string_view Prompt) { return Answer ? Answer(Prompt) : false; }
