#include "app/configuration.h"
#include "messages/program_end.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#if defined(_WIN32)
#include <stdlib.h>
#endif

#include <cstdlib>
#include <optional>

#include "dos/dos.h"
#include "support/run_phases.h"
#include "support/scripted_backend.h"
#include "support/temp_dir.h"

#include <unistd.h>

#include <cstdlib>

namespace {

TEST(DirectoryPart, FollowsTheSeparatorRules) {
  const struct {
    const char* Path;
    const char* Expected;
  } kCases[] = {
      {"C:\\TOOLS\\QUORVEL.EXE", "C:\\TOOLS"},
      {"C:\\QUORVEL.EXE", "C:\\"},  // a drive's root keeps its backslash
      {"C:QUORVEL.EXE", "C:"},      // a colon ends the part with the colon
      {"\\QUORVEL.EXE", "\\"},      // the only separator is the first character
      {"QUORVEL.EXE", ""},          // no separator
      {"", ""},
      {"/usr/local/bin/quorvel", "/usr/local/bin"},
      {"/quorvel", "/"},
      {"D:\\BBS\\UTIL\\", "D:\\BBS\\UTIL"},
  };
  for (const auto& Case : kCases) EXPECT_EQ(DirectoryPart(Case.Path), Case.Expected) << Case.Path;
}

TEST(NormalisePath, AppendsOneSeparator) {
  const std::string Long66(66, 'a');
  const std::string Long70(70, 'b');
  const struct {
    std::string Path;
    std::string Expected;
  } kCases[] = {
      {"C:\\WC", "C:\\WC\\"},
      {"C:\\WC\\", "C:\\WC\\"},
      {"C:", "C:"},
      {"", ""},
      {"/srv/bbs/wc", "/srv/bbs/wc/"},
      {"/srv/bbs/wc/", "/srv/bbs/wc/"},
      {"WC", "WC\\"},
      {Long66, Long66 + "\\"},
      {Long70, Long70 + "\\"},  // never cut: the configuration refuses a DOS path this long
      {"/" + Long70, "/" + Long70 + "/"},
  };
  for (const auto& Case : kCases) EXPECT_EQ(NormalisePath(Case.Path), Case.Expected) << Case.Path;
}

TEST(ConfigurationFileBesideProgram, LiesBesideTheExecutable) {
  const struct {
    const char* Program;
    const char* Expected;
  } kCases[] = {
      {"C:\\TOOLS\\QUORVEL.EXE", "C:\\TOOLS\\quorvel.cfg"},
      {"C:\\QUORVEL.EXE", "C:\\quorvel.cfg"},
      {"QUORVEL.EXE", "\\quorvel.cfg"},
      {"/opt/quorvel/bin/quorvel", "/opt/quorvel/bin/quorvel.cfg"},
  };
  for (const auto& Case : kCases)
    EXPECT_EQ(ConfigurationFileBesideProgram(Case.Program), Case.Expected) << Case.Program;
}

// Sets an environment variable (or unsets it, with nullopt) for the length of a test.
class ScopedEnvironment {
 public:
  ScopedEnvironment(const char* Variable, std::optional<std::string> Value) : Name(Variable) {
    if (const char* Old = std::getenv(Variable)) Saved = Old;
    Set(Value);
  }
  ~ScopedEnvironment() { Set(Saved); }

 private:
  void Set(const std::optional<std::string>& Value) {
#if defined(_WIN32)
    _putenv_s(Name, Value ? Value->c_str() : "");  // an empty value unsets it there
#else
    if (Value) {
      setenv(Name, Value->c_str(), 1);
    } else {
      unsetenv(Name);
    }
#endif
  }

  const char* Name;
  std::optional<std::string> Saved;
};

TEST(FindConfigurationFile, BesideTheProgramOrInTheUsersConfigurationDirectory) {
  TempDir Dir;
  MakeDirectories(Dir.File("own/bin"));
  MakeDirectories(Dir.File("kept/bin"));
  WriteFileBytes(Dir.File("kept/bin/QUORVEL.CFG"), "/wc\r\n/fd\r\n");
  const std::string Config = Dir.File("config");
  const struct {
    std::string Program;
    std::string Expected;
    bool MakeDirectory;
  } kCases[] = {
      // A copy in a directory of the sysop's own: its file beside it, to be made there.
      {Dir.File("own/bin/quorvel"), Dir.File("own/bin/quorvel.cfg"), false},
      // A file already beside it (found without regard to case).
      {Dir.File("kept/bin/quorvel"), Dir.File("kept/bin/quorvel.cfg"), false},
      // An installed program, for root too: nothing is ever written under /usr.
      {"/usr/bin/quorvel", Config + "/quorvel/quorvel.cfg", true},
      {"/usr/local/bin/quorvel", Config + "/quorvel/quorvel.cfg", true},
      // A directory that cannot be written (here: one that is not there).
      {Dir.File("missing/quorvel"), Config + "/quorvel/quorvel.cfg", true},
  };
  // The user's own configuration folder: $XDG_CONFIG_HOME, on Windows %APPDATA%.
#if defined(_WIN32)
  ScopedEnvironment Xdg("APPDATA", Config);
#else
  ScopedEnvironment Xdg("XDG_CONFIG_HOME", Config);
#endif
  for (const auto& Case : kCases) {
    const ConfigurationLocation Found = FindConfigurationFile(Case.Program);
    EXPECT_EQ(Found.File, Case.Expected) << Case.Program;
    EXPECT_EQ(Found.MakeDirectory, Case.MakeDirectory) << Case.Program;
  }
}

// Linux only, as the next: POSIX permission bits and the XDG and HOME variables (the Windows
// layer's %APPDATA% is tested with it, in tests/dos/win32).
#if !defined(_WIN32)
TEST(FindConfigurationFile, UnwritableDirectoryOfAnOrdinaryUser) {
  if (geteuid() == 0) GTEST_SKIP() << "root may write into any directory";
  TempDir Dir;
  MakeDirectories(Dir.File("bin"));
  ASSERT_EQ(chmod(Dir.File("bin").c_str(), 0555), 0);
  ScopedEnvironment Xdg("XDG_CONFIG_HOME", Dir.File("config"));
  const std::string Program = Dir.File("bin/quorvel");
  EXPECT_EQ(FindConfigurationFile(Program).File, Dir.File("config/quorvel/quorvel.cfg"));
  // A file that stands beside it all the same is used: the sysop put it there.
  ASSERT_EQ(chmod(Dir.File("bin").c_str(), 0755), 0);
  WriteFileBytes(Dir.File("bin/quorvel.cfg"), "/wc\r\n/fd\r\n");
  ASSERT_EQ(chmod(Dir.File("bin").c_str(), 0555), 0);
  EXPECT_EQ(FindConfigurationFile(Program).File, Dir.File("bin/quorvel.cfg"));
  ASSERT_EQ(chmod(Dir.File("bin").c_str(), 0755), 0);
}

TEST(UserConfigDirectory, XdgConfigHomeThenHome) {
  const struct {
    std::optional<std::string> Xdg, Home;
    std::string Expected;
  } kCases[] = {
      {"/srv/conf", "/home/sysop", "/srv/conf"},
      {std::nullopt, "/home/sysop", "/home/sysop/.config"},
      {"", "/home/sysop/", "/home/sysop/.config"},
      {"relative/conf", "/home/sysop", "/home/sysop/.config"},  // only an absolute path counts
      {std::nullopt, "/", "/.config"},
  };
  for (const auto& Case : kCases) {
    ScopedEnvironment Xdg("XDG_CONFIG_HOME", Case.Xdg);
    ScopedEnvironment Home("HOME", Case.Home);
    EXPECT_EQ(UserConfigDirectory(), Case.Expected) << Case.Xdg.value_or("(unset)") << " " << *Case.Home;
  }
  // Without HOME the password database names the home directory.
  ScopedEnvironment Xdg("XDG_CONFIG_HOME", std::nullopt);
  ScopedEnvironment Home("HOME", std::nullopt);
  const std::string FromDatabase = UserConfigDirectory();
  EXPECT_TRUE(FromDatabase.empty() || (FromDatabase.front() == '/' && FromDatabase.ends_with("/.config")))
      << FromDatabase;
}
#endif

TEST(DriveMap, ReadsDriveLinesAndIgnoresOthers) {
  DriveMap Drives;
  for (const char* Line : {"C: /srv/dos/c", "d:\t/mnt/d  ", "  E:   /with blanks/in it ",
                           "F:/no/blank",  // the blank after the colon is required
                           "garbage line", "G:", "\x01\xff: junk"})
    ParseDriveMapLine(Line, Drives);
  EXPECT_EQ(Drives.size(), 3u);
  EXPECT_EQ(Drives['C'], "/srv/dos/c");
  EXPECT_EQ(Drives['D'], "/mnt/d");
  EXPECT_EQ(Drives['E'], "/with blanks/in it");
}

class ConfigurationFile : public RunPhases {
 protected:
  using RunPhases::LoadConfiguration;
  // The file as the program beside it finds it.
  void LoadConfiguration() { LoadConfiguration(FindConfigurationFile(Dir.File("quorvel"))); }
  TempDir Dir;
};

TEST_F(ConfigurationFile, ReadsZeroOneTwoAndMoreLines) {
  const struct {
    std::string Content;
    std::string Wildcat, Mailer;
    std::size_t Drives;
  } kCases[] = {
      {"", "", "", 0},
      {"/srv/wc\r\n", "/srv/wc/", "", 0},
      {"C:\\WC\r\nC:\\FD\r\nC: /\r\n", "C:\\WC\\", "C:\\FD\\", 1},
      {"/srv/wc\n/srv/fd\nC: /\n\n; a comment\n \t\n", "/srv/wc/", "/srv/fd/", 1},
      {"/" + std::string(300, 'x') + "\r\nM:\r\nM: /\r\n", "/" + std::string(300, 'x') + "/", "M:", 1},
      {"/" + std::string(kConfigurationLineLimit - 1, 'x') + "\rM:\rM: /",
       "/" + std::string(kConfigurationLineLimit - 1, 'x') + "/", "M:", 1},
  };
  for (const auto& Case : kCases) {
    WriteFileBytes(Dir.File("quorvel.cfg"), Case.Content);
    State = ::Run{};
    State.Paths.WildcatPath = State.Paths.MailerPath = "stale";
    LoadConfiguration({Dir.File("quorvel.cfg")});
    EXPECT_EQ(State.Paths.WildcatPath, Case.Wildcat) << Case.Content;
    EXPECT_EQ(State.Paths.MailerPath, Case.Mailer) << Case.Content;
    EXPECT_EQ(State.Paths.Drives.size(), Case.Drives) << Case.Content;
  }
}

// A DOS directory is held in 67 characters: one that is longer, once its backslash is added, is
// refused (it would be cut into another directory, or lose the backslash before the file names),
// and the run ends through the error log. A host path is taken whole, whatever its length.
TEST_F(ConfigurationFile, ADosDirectoryOver67CharactersIsRefused) {
  const std::string Fits = "C:\\" + std::string(63, 'W');  // 66, 67 with its backslash
  const struct {
    std::string Content;
    const char* Message;  // nullptr: accepted
  } kCases[] = {
      {Fits + "\r\nC:\\FD\r\nC: /\r\n", nullptr},
      {Fits + "\\\r\nC:\\FD\r\nC: /\r\n", nullptr},
      {Fits + "X\\\r\nC:\\FD\r\nC: /\r\n", "Error: the WildCat directory is over 67 characters"},
      {Fits + "X\r\nC:\\FD\r\nC: /\r\n", "Error: the WildCat directory is over 67 characters"},
      {"C:\\WC\r\n" + Fits + "XYZ\r\nC: /\r\n", "Error: the mailer directory is over 67 characters"},
      {"/srv/" + std::string(200, 'h') + "\r\n/srv/fd\r\n", nullptr},
  };
  char* Old = getcwd(nullptr, 0);
  ASSERT_EQ(chdir(Dir.Path.c_str()), 0);
  for (const auto& Case : kCases) {
    SCOPED_TRACE(Case.Content);
    ResetScreenKit();
    unlink(Dir.File("QUORVEL.ERR").c_str());
    WriteFileBytes(Dir.File("quorvel.cfg"), Case.Content);
    ScriptKeys({kKeyEnter});
    bool Ended = false;
    try {
      LoadConfiguration();
    } catch (const ProgramExit& Exit) {
      Ended = true;
      EXPECT_EQ(Exit.ExitCode, kExitErrorWindow);
    }
    EXPECT_EQ(Ended, Case.Message != nullptr);
    if (Case.Message != nullptr) {
      EXPECT_NE(ReadFileBytes(Dir.File("QUORVEL.ERR")).find(std::string("  ") + Case.Message + "\r\n"),
                std::string::npos);
    } else {
      const std::string FirstLine = Case.Content.substr(0, Case.Content.find('\r'));
      EXPECT_EQ(State.Paths.WildcatPath.substr(0, FirstLine.size()), FirstLine);
      EXPECT_LE(State.Paths.WildcatPath.size(), FirstLine[0] == '/' ? FirstLine.size() + 1 : 67u);
    }
  }
  EXPECT_EQ(chdir(Old), 0);
  free(Old);
}

TEST_F(ConfigurationFile, FindsTheFileWithoutRegardToCase) {
  WriteFileBytes(Dir.File("QUORVEL.CFG"), "/a\r\n/b\r\n");
  LoadConfiguration();
  EXPECT_EQ(State.Paths.WildcatPath, "/a/");
  EXPECT_EQ(State.Paths.MailerPath, "/b/");
}

}  // namespace
