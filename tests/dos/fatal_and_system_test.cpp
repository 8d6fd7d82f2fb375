#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <source_location>
#include <string>

#include "dos/dos.h"
#include "support/temp_dir.h"

namespace {

// Names here are host paths or relative ones; the tests that map a drive make their own map.
const DriveMap Drives;

std::string HexLine(unsigned Line) {
  char Text[8];
  std::snprintf(Text, sizeof Text, "%04X", Line);
  return Text;
}

// "SSSS:OOOO", both parts four upper-case hexadecimal digits.
bool LooksLikeAddress(const std::string& Text) {
  if (Text.size() != 9 || Text[4] != ':') return false;
  for (std::size_t I = 0; I < Text.size(); ++I) {
    const char C = Text[I];
    if (I != 4 && !((C >= '0' && C <= '9') || (C >= 'A' && C <= 'F'))) return false;
  }
  return true;
}

// Every control byte as a visible escape, every other byte (code page 437 letters, the 8-bit
// bytes of a UTF-8 name) as it stands.
TEST(ControlBytesEscaped, ShowsEachControlByteAndKeepsTheRest) {
  const struct {
    std::string Text, Shown;
  } kCases[] = {
      {"plain C:\\WC\\AREAS.BBS", "plain C:\\WC\\AREAS.BBS"},
      {"\x1B]0;title\x07", "\\x1B]0;title\\x07"},
      {std::string("a\0b", 3), "a\\x00b"},
      {"\t\r\n\x1F\x7F", "\\x09\\x0D\\x0A\\x1F\\x7F"},
      {"\x80\x9B\xC9\xFF j\xC3\xB6rg", "\x80\x9B\xC9\xFF j\xC3\xB6rg"},
      {"", ""},
  };
  for (const auto& Case : kCases) EXPECT_EQ(ControlBytesEscaped(Case.Text), Case.Shown);
}

// The name below the run-time error is printed on the terminal once the screen is handed back.
TEST(FatalFailure, AboutAFileShowsTheNamesControlBytes) {
  bool Thrown = false;
  try {
    FatalFailureAbout(kDosAccessDenied, "Configuration file: /tmp/\x1B]0;x\x07.cfg");
  } catch (const ProgramExit& Exit) {
    Thrown = true;
    EXPECT_EQ(Exit.ExitCode, kDosAccessDenied);
    EXPECT_TRUE(Exit.ConsoleText.ends_with(".\nConfiguration file: /tmp/\\x1B]0;x\\x07.cfg (access denied)"))
        << Exit.ConsoleText;
  }
  EXPECT_TRUE(Thrown);
}

TEST(FatalFailure, ThrowsTheRuntimeErrorWithItsCode) {
  std::source_location Where;
  try {
    // The two calls share a line, as the address is the line's: the layout must keep them so.
    // clang-format off
    Where = std::source_location::current(); FatalFailure(2);
    // clang-format on
    FAIL() << "FatalFailure returned";
  } catch (const ProgramExit& Exit) {
    EXPECT_EQ(Exit.ExitCode, 2);
    EXPECT_TRUE(LooksLikeAddress(Exit.ConsoleText.substr(std::string("Runtime error 2 at ").size(), 9)))
        << Exit.ConsoleText;
    EXPECT_EQ(Exit.ConsoleText, "Runtime error 2 at " + FatalAddressText(Where) + ".");
    EXPECT_EQ(Exit.ConsoleText.substr(Exit.ConsoleText.size() - 5, 4), HexLine(Where.line()));
  }
}

TEST(FatalFailure, AddressIsStablePerCallSite) {
  std::source_location Sites[2];
  for (auto& Site : Sites) Site = std::source_location::current();
  const auto First = Sites[0];
  const auto NextLine = std::source_location::current();
  EXPECT_EQ(FatalAddressText(First), FatalAddressText(Sites[1]));
  // Same file, so the same segment; another line, so another offset.
  EXPECT_EQ(FatalAddressText(First).substr(0, 5), FatalAddressText(NextLine).substr(0, 5));
  EXPECT_NE(FatalAddressText(First), FatalAddressText(NextLine));
  EXPECT_EQ(FatalAddressText(NextLine).substr(5), HexLine(NextLine.line()));
  EXPECT_TRUE(LooksLikeAddress(FatalAddressText(NextLine))) << FatalAddressText(NextLine);
}

TEST(FatalFailure, FatalIfFailed) {
  EXPECT_NO_THROW(FatalIfFailed(kDosOk));
  try {
    FatalIfFailed(kDosDiskWriteError);
    FAIL() << "FatalIfFailed returned";
  } catch (const ProgramExit& Exit) {
    EXPECT_EQ(Exit.ExitCode, 101);
    EXPECT_EQ(Exit.ConsoleText.rfind("Runtime error 101 at ", 0), 0u) << Exit.ConsoleText;
  }
}

// The POSIX layer's system services; the Windows layer's are tested in win32/.
#if !defined(_WIN32)
TEST(SystemServices, SystemDateIsTheLocalDate) {
  const std::time_t Before = std::time(nullptr);
  const DosDate Today = SystemDate();
  const std::time_t After = std::time(nullptr);
  std::tm Local{};
  bool Matches = false;
  for (const std::time_t When : {Before, After}) {
    localtime_r(&When, &Local);
    Matches = Matches ||
              (Today.Year == Local.tm_year + 1900 && Today.Month == Local.tm_mon + 1 && Today.Day == Local.tm_mday);
  }
  EXPECT_TRUE(Matches) << Today.Year << "-" << Today.Month << "-" << Today.Day;
}

TEST(SystemServices, FreeBytesForDrivesAndHostPaths) {
  TempDir Dir;
  const auto Available = static_cast<std::int64_t>(std::filesystem::space(Dir.Path).available);
  ASSERT_GT(Available, 0);
  const std::int64_t Slack = 256ll * 1024 * 1024;  // other programs write to the same disk meanwhile
  DriveMap Mapped;
  Mapped['C'] = Dir.Path;
  // /proc has no free blocks: a prefix that lands there shows which file system was asked.
  Mapped['P'] = "/proc";

  EXPECT_NEAR(static_cast<double>(FreeBytesFor(Mapped, "C:\\")), static_cast<double>(Available), Slack);
  EXPECT_NEAR(static_cast<double>(FreeBytesFor(Mapped, "c:\\WC\\USERS\\")), static_cast<double>(Available), Slack);
  EXPECT_EQ(FreeBytesFor(Mapped, "P:\\"), 0);
  EXPECT_EQ(FreeBytesFor(Mapped, "p:"), 0);
  EXPECT_EQ(FreeBytesFor(Mapped, "D:\\"), -1);
  Mapped['E'] = Dir.File("gone");
  EXPECT_EQ(FreeBytesFor(Mapped, "E:\\"), -1);

  EXPECT_EQ(FreeBytesFor(Mapped, "/proc/self"), 0);
  EXPECT_EQ(FreeBytesFor(Mapped, "/proc/not/there/"), 0);
  EXPECT_NEAR(static_cast<double>(FreeBytesFor(Mapped, Dir.Path + "\\not\\made\\yet\\")),
              static_cast<double>(Available), Slack);
  const auto Here = static_cast<double>(std::filesystem::space(".").available);
  EXPECT_NEAR(static_cast<double>(FreeBytesFor(Mapped, "")), Here, Slack);
  EXPECT_NEAR(static_cast<double>(FreeBytesFor(Mapped, "no-such-dir\\")), Here, Slack);
}

TEST(SystemServices, ProgramPath) {
  const std::string Own = ProgramPath();
  EXPECT_EQ(Own.front(), '/');
  EXPECT_EQ(std::filesystem::path(Own).filename(), "dos_tests");
  struct stat Status;
  EXPECT_EQ(stat(Own.c_str(), &Status), 0);
}

#endif

}  // namespace
