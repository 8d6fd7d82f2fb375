/*
 * Gives the fuzz targets their files on disk, their reset between inputs and a second opinion on
 * text parsing. A target resets, takes an emptied directory, writes its files there and reads back
 * what the program left. The two model functions share no code with the program's readers, so a
 * disagreement shows up as a failed check.
 */
#include "fuzz_support.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "dos/dos.h"
#include "screen/screen.h"
#include "screen/windows.h"

namespace {

std::string ScratchPath;

void RemoveScratchDirectory() {
  std::error_code Ignored;
  std::filesystem::remove_all(ScratchPath, Ignored);
}

}  // namespace

std::string FreshScratchDirectory() {
  // The initialiser runs once per process, so the name stays fixed and the exit handler is
  // registered once. ScratchPath exists because that handler takes no arguments.
  static const std::string Path = [] {
    const char* Base = std::getenv("TMPDIR");
    ScratchPath =
        std::string(Base != nullptr && *Base != '\0' ? Base : "/tmp") + "/quorvel-fuzz-" + std::to_string(getpid());
    std::atexit(RemoveScratchDirectory);
    return ScratchPath;
  }();
  std::error_code Ignored;
  std::filesystem::remove_all(Path, Ignored);
  std::filesystem::create_directories(Path);
  return Path;
}

void WriteBytes(const std::string& HostPath, std::string_view Bytes) {
  std::ofstream Out(HostPath, std::ios::binary | std::ios::trunc);
  Out.write(Bytes.data(), static_cast<std::streamsize>(Bytes.size()));
  if (!Out) PropertyFailed("cannot write " + HostPath);
}

std::string ReadBytes(const std::string& HostPath) {
  std::ifstream In(HostPath, std::ios::binary);
  if (!In) PropertyFailed("cannot read " + HostPath);
  return std::string(std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>());
}

bool PathExists(const std::string& HostPath) { return access(HostPath.c_str(), F_OK) == 0; }

void ResetForInput() {
  while (EraseTopWindow() != nullptr) {
  }
  ResetScreen();
  FuzzClearKeys();
}

void PropertyFailed(const std::string& What) {
  // abort skips the exit handlers, so the scratch directory stays behind with the failing files.
  std::fprintf(stderr, "property failed: %s\n", What.c_str());
  std::abort();
}

std::vector<std::string> ModelTextLines(std::string_view Bytes) {
  if (const auto CtrlZ = Bytes.find('\x1A'); CtrlZ != std::string_view::npos) Bytes = Bytes.substr(0, CtrlZ);
  std::vector<std::string> Lines;
  std::size_t Pos = 0;
  // The body runs before the test, so empty input gives one empty line, while "a\r\n" gives just
  // "a" with no empty line after it.
  do {
    std::string Line;
    while (Pos < Bytes.size() && Bytes[Pos] != '\r' && Bytes[Pos] != '\n') Line += Bytes[Pos++];
    if (Pos < Bytes.size()) {
      const bool Cr = Bytes[Pos] == '\r';
      ++Pos;
      // Only CR then LF pairs up; "a\n\rb" gives "a", "" and "b".
      if (Cr && Pos < Bytes.size() && Bytes[Pos] == '\n') ++Pos;
    }
    Lines.push_back(Line);
  } while (Pos < Bytes.size());
  return Lines;
}

std::vector<std::string> ModelWords(std::string_view Line) {
  std::vector<std::string> Words;
  std::string Word;
  for (const char C : Line) {
    if (C == ' ' || C == '\t') {
      if (!Word.empty()) Words.push_back(Word);
      Word.clear();
    } else {
      Word += C;
    }
  }
  if (!Word.empty()) Words.push_back(Word);
  return Words;
}
