// make_demo_bbs <dir> [options]: builds a demo WildCat BBS with a mailer's AREAS.BBS and an echo
// list <dir>/DEMO.NA, and prints what to type at the program's prompts.
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>

#include "fixture/fixture.h"

namespace {

void Usage() {
  std::fprintf(stderr,
               "usage: make_demo_bbs <dir> [--users N] [--conferences N] [--levels N]\n"
               "                     [--areas-lines N] [--echo-lines N] [--seed S] [--dos-drive]\n"
               "  --dos-drive  store the WildCat paths as C:\\WC\\USERS\\ style DOS names, drive C\n"
               "               being <dir>/c (add the drive map line it prints to quorvel.cfg)\n");
}

// Value is written only on success, so a caller keeps its old number when the text is refused.
bool ParseNumber(const char* Text, unsigned long Max, unsigned long& Value) {
  char* End = nullptr;
  // strtoul sets errno on overflow but never clears it, so a leftover ERANGE would make a good
  // number look bad.
  errno = 0;
  unsigned long Parsed = std::strtoul(Text, &End, 10);
  // End == Text catches text with no digits, and a nonzero *End catches a tail such as the x in
  // "12x". The minus sign needs its own test because strtoul accepts it and wraps: with a 64-bit
  // long, "-18446744073709551615" would come back as 1 and pass the limit.
  if (errno != 0 || End == Text || *End != '\0' || Parsed > Max || Text[0] == '-') return false;
  Value = Parsed;
  return true;
}

// Joins without tidying: "./demo" run from /home/u gives "/home/u/./demo". If getcwd fails, the
// relative path is returned as it was.
std::string AbsolutePath(const std::string& Dir) {
  if (!Dir.empty() && Dir[0] == '/') return Dir;
  char Cwd[PATH_MAX];
  if (::getcwd(Cwd, sizeof Cwd) == nullptr) return Dir;
  return std::string(Cwd) + "/" + Dir;
}

}  // namespace

int main(int Argc, char** Argv) {
  FixtureOptions Options = DemoFixtureOptions();
  unsigned long EchoLines = 60;

  std::string Dir;
  for (int I = 1; I < Argc; ++I) {
    std::string Arg = Argv[I];
    unsigned long Value = 0;
    // Shares I, Arg and Value with the loop by reference, so it must be called before Value is
    // read. A missing or refused number ends the program here with status 2, as other usage errors
    // do.
    auto Number = [&](unsigned long Max) {
      if (I + 1 >= Argc || !ParseNumber(Argv[I + 1], Max, Value)) {
        std::fprintf(stderr, "make_demo_bbs: %s needs a number up to %lu\n", Arg.c_str(), Max);
        std::exit(2);
      }
      // Steps over the number just read; otherwise the loop would take the 50 of "--users 50" as
      // the directory.
      ++I;
    };
    if (Arg == "--users") {
      Number(100000000);
      Options.Users = static_cast<std::uint32_t>(Value);
    } else if (Arg == "--conferences") {
      // Each limit passed to Number also keeps the cast after it lossless: 1000 fits in 16 bits.
      Number(1000);
      Options.Conferences = static_cast<std::uint16_t>(Value);
    } else if (Arg == "--levels") {
      Number(65535);
      Options.SecurityLevels = static_cast<std::uint32_t>(Value);
    } else if (Arg == "--areas-lines") {
      Number(10000000);
      Options.CarriedAreas = static_cast<std::uint32_t>(Value);
    } else if (Arg == "--echo-lines") {
      Number(10000000);
      EchoLines = Value;
    } else if (Arg == "--seed") {
      Number(0xFFFFFFFFul);
      Options.Seed = static_cast<std::uint32_t>(Value);
    } else if (Arg == "--dos-drive") {
      Options.DosPaths = true;
    } else if (Arg == "--help" || Arg == "-h") {
      Usage();
      return 0;
    } else if (!Arg.empty() && Arg[0] != '-' && Dir.empty()) {
      Dir = Arg;
    } else {
      Usage();
      return 2;
    }
  }
  if (Dir.empty()) {
    Usage();
    return 2;
  }
  Options.Root = AbsolutePath(Dir);

  // Runs after the loop, so the count is the last --echo-lines given, or 60, wherever the option
  // stood.
  SetDemoEchoLines(Options, EchoLines);

  try {
    FixturePaths Paths = MakeFixture(Options);
    std::printf("Demo BBS made under %s\n", Paths.Root.c_str());
    std::printf("WildCat directory: %s\n", Paths.WildcatDir.c_str());
    std::printf("Mailer directory:  %s\n", Paths.MailerDir.c_str());
    std::printf("Echo list file:    %s\n", Paths.EchoList.c_str());
    if (Options.DosPaths) {
      std::printf("Drive map line:    %c: %s\n", Paths.Drive, Paths.DriveRoot.c_str());
    }
  } catch (const std::exception& Error) {
    std::fprintf(stderr, "make_demo_bbs: %s\n", Error.what());
    return 1;
  }
  return 0;
}
