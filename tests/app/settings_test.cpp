// The lines after the two directories: drive map lines as a sysop writes them ("~", relative
// directories) and the settings of the netmail request, read and refused at start.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/configuration.h"
#include "dos/dos.h"
#include "screen/windows.h"
#include "support/run_phases.h"
#include "support/scripted_backend.h"
#include "support/shown_screens.h"
#include "support/temp_dir.h"

namespace {

class Settings : public RunPhases {
 protected:
  void SetUp() override {
    ResetScreenKit();
    Old = getcwd(nullptr, 0);
    ASSERT_EQ(chdir(Dir.Path.c_str()), 0);
    MakeDirectories(Dir.File("netmail"));
    MakeDirectories(Dir.File("dosc"));
  }
  void TearDown() override {
    while (EraseTopWindow() != nullptr) {
    }
    EXPECT_EQ(chdir(Old), 0);
    free(Old);
  }
  std::string File() const { return Dir.File("quorvel.cfg"); }
  // Loads Content; the error file's text when the run was refused, "" when it was not.
  std::string Load(const std::string& Content) {
    ResetScreenKit();
    unlink("QUORVEL.ERR");  // in the current directory
    WriteFileBytes(File(), Content);
    State = ::Run{};
    ScriptKeys({kKeyEnter});  // the key that closes the error window
    try {
      LoadConfiguration({File()});
    } catch (const ProgramExit&) {
      return ReadFileBytes("QUORVEL.ERR");
    }
    return "";
  }
  TempDir Dir;
  char* Old = nullptr;
};

TEST_F(Settings, AreReadBesideTheDriveMap) {
  const std::string Refused = Load(
      "\xEF\xBB\xBF/srv/wc\r\n/srv/fd\r\n; the request to the uplink\r\nAddress = 2:280/464.1\r\n"
      "  NETMAIL=" +
      Dir.File("netmail") +
      "  \r\nareafixpassword =  s3cr=t \r\nAreaFixName = AreaMgr\r\n"
      "SysopName = Jane Sysop\r\nC: " +
      Dir.Path + "\r\n");
  ASSERT_EQ(Refused, "");
  EXPECT_EQ(State.Paths.WildcatPath, "/srv/wc/") << "the byte-order mark is no part of the directory";
  EXPECT_EQ(State.Paths.NetmailPath, Dir.File("netmail") + "/");
  EXPECT_EQ(State.Netmail.Own, (FidoAddress{2, 280, 464, 1}));
  EXPECT_EQ(State.Netmail.Password, "s3cr=t");
  EXPECT_EQ(State.Netmail.AreafixName, "AreaMgr");
  EXPECT_EQ(State.Netmail.SysopName, "Jane Sysop");
  EXPECT_EQ(State.Netmail.NetmailLine, 5);
  EXPECT_TRUE(NetmailConfigured(State.Paths, State.Netmail));
  EXPECT_EQ(State.Paths.Drives.at('C'), Dir.Path);

  // Without the settings there is no request; the names keep their defaults.
  ASSERT_EQ(Load("/srv/wc\r\n/srv/fd\r\n"), "");
  EXPECT_FALSE(NetmailConfigured(State.Paths, State.Netmail));
  EXPECT_EQ(State.Netmail.AreafixName, "AreaFix");
  EXPECT_EQ(State.Netmail.SysopName, "Sysop");
}

// The README's table of settings is the program's: the same keys in the same order, each with its
// meaning and default word for word, and a limit the program holds to is the one the README gives.
TEST(SettingsTable, IsTheReadmes) {
  std::ifstream File(std::string(QUORVEL_SOURCE_DIR) + "/README.md", std::ios::binary);
  ASSERT_TRUE(File) << "README.md";
  std::vector<std::string> Rows;
  bool InTable = false;
  for (std::string Line; std::getline(File, Line);) {
    if (Line == "| Setting | Meaning | Default |")
      InTable = true;
    else if (InTable && !Line.starts_with('|'))
      break;
    else if (InTable && Line.starts_with("| `"))
      Rows.push_back(Line);
  }
  std::vector<std::string> Expected;
  for (const ConfigurationSetting& Row : ConfigurationSettings()) {
    Expected.push_back("| `" + std::string(Row.Key) + "` | " + std::string(Row.Meaning) + " | " +
                       std::string(Row.Default) + " |");
    if (Row.Limit != 0) {
      EXPECT_NE(Row.Meaning.find("(at most " + std::to_string(Row.Limit) + " characters)"), std::string_view::npos)
          << Row.Key;
    }
  }
  EXPECT_EQ(Rows, Expected);
}

#if !defined(_WIN32)  // HOME set for the test: Windows has no setenv
// "~" is the home directory; a relative directory is the configuration file's own directory's,
// whatever the current directory is. The netmail directory may be a DOS name through the map.
TEST_F(Settings, MapDirectoriesAsTheSysopWritesThem) {
  const char* OldHome = std::getenv("HOME");
  const std::string SavedHome = OldHome == nullptr ? "" : OldHome;
  setenv("HOME", Dir.Path.c_str(), 1);
  MakeDirectories(Dir.File("elsewhere"));
  ASSERT_EQ(chdir(Dir.File("elsewhere").c_str()), 0);
  EXPECT_EQ(Load("C:\\WC\r\nC:\\FD\r\nC: ~/dosc\r\nD: dosc\r\nE: ~\r\nF: ./netmail/\r\n"), "");
  EXPECT_EQ(State.Paths.Drives.at('C'), Dir.Path + "/dosc");
  EXPECT_EQ(State.Paths.Drives.at('D'), Dir.Path + "/dosc");
  EXPECT_EQ(State.Paths.Drives.at('E'), Dir.Path);
  EXPECT_EQ(State.Paths.Drives.at('F'), Dir.Path + "/./netmail/");
  MakeDirectories(Dir.File("dosc/FIDO/NETMAIL"));
  EXPECT_EQ(Load("C:\\WC\r\nC:\\FD\r\nAddress = 1:2/3\r\nNetmail = C:\\FIDO\\NETMAIL\r\nAreaFixPassword = pw\r\n"
                 "C: dosc\r\n"),
            "");
  EXPECT_EQ(State.Paths.NetmailPath, "C:\\FIDO\\NETMAIL\\");
  EXPECT_EQ(Load("C:\\WC\r\nC:\\FD\r\nAddress = 1:2/3\r\nNetmail = ~/netmail\r\nAreaFixPassword = pw\r\n"
                 "C: ~\r\n"),
            "");
  EXPECT_EQ(State.Paths.NetmailPath, Dir.Path + "/netmail/");
  if (OldHome == nullptr)
    unsetenv("HOME");
  else
    setenv("HOME", SavedHome.c_str(), 1);
  ASSERT_EQ(chdir(Dir.Path.c_str()), 0);
}
#endif

TEST_F(Settings, ThatCannotBeUsedAreRefusedNamingTheLine) {
  const std::string Netmail = "Netmail = " + Dir.File("netmail") + "\r\n";
  const std::string Start = "/srv/wc\r\n/srv/fd\r\n";
  const std::string Pass = "AreaFixPassword = Sekr3t\r\n";
  const std::string F = File();
  const struct {
    std::string Content;
    std::string Message;
  } kCases[] = {
    {Start + "Address = 2:280\r\n" + Netmail + Pass, F + " line 3: Address is not a FidoNet address (zone:net/node)"},
    {Start + Pass + "Address = 280/464\r\n" + Netmail, F + " line 4: Address is not a FidoNet address"},
    {Start + "Address = 0:280/464\r\n", F + " line 3: Address is not a FidoNet address"},
    {Start + "Address = 2:280/464@fidonet\r\n", F + " line 3: Address is not a FidoNet address"},
    {Start + "Address = 2:70000/1\r\n", F + " line 3: Address is not a FidoNet address"},
    {Start + "Adress = 2:280/464\r\n", F + " line 3: Adress is not a setting"},
    {Start + Pass + "AREAFIXPASSWORD = other\r\n", F + " line 4: AREAFIXPASSWORD is set again (first on line 3)"},
    {Start + "SysopName =\r\n", F + " line 3: SysopName is empty"},
    {Start + "SysopName = " + std::string(36, 'x') + "\r\n", F + " line 3: SysopName is over 35 characters"},
    {Start + "AreaFixPassword = " + std::string(72, 'p') + "\r\n",
     F + " line 3: AreaFixPassword is over 71 characters"},
    {Start + "Address = 2:280/464\r\n" + Pass, F + ": the netmail request also needs Netmail"},
    {Start + Netmail, F + ": the netmail request also needs Address AreaFixPassword"},
    {Start + "Address = 2:280/464\r\n" + Pass + "Netmail = " + Dir.File("none") + "\r\n",
     F + " line 5: the Netmail directory does not exist or cannot be written: " + Dir.File("none") + "/"},
#if !defined(_WIN32)
    {Start + "Address = 2:280/464\r\n" + Pass + "Netmail = X:\\NETMAIL\r\n",
     "drive X: of X:\\NETMAIL\\ has no drive map line: add \"X: /srv/dosbox/x\" (the directory DOSBox mounts as X:) "
     "to " +
         F},
#endif
  };
  for (const auto& Case : kCases) {
    SCOPED_TRACE(Case.Message);
    const std::string Logged = Load(Case.Content);
    EXPECT_NE(Logged.find("  Error: " + Case.Message), std::string::npos) << Logged;
    // The password is a secret: never in the error file, never on the screen.
    EXPECT_EQ(Logged.find("Sekr3t"), std::string::npos);
    EXPECT_EQ(AllShownText().find("Sekr3t"), std::string::npos);
  }
}

#if !defined(_WIN32)
// A first run on a host whose names are not DOS names: a DOS directory typed on a drive without a
// map line brings one more question, for the host directory DOSBox mounts as that drive; a
// directory that does not exist is told and asked again; the map line is written with the two
// directories. One question per drive.
TEST_F(Settings, AFirstRunAsksForTheHostDirectoryOfADosDrive) {
  MakeDirectories(Dir.File("dosc/WC"));
  MakeDirectories(Dir.File("dosc/MAILER"));
  WriteFileBytes(Dir.File("dosc/WC/MAKEWILD.DAT"), std::string(5379, '\0'));
  ScriptText("C:\\WC");
  ScriptKeys({kKeyEnter});
  ScriptText("c:\\MAILER");
  ScriptKeys({kKeyEnter});
  ScriptText(Dir.File("nowhere"));
  ScriptKeys({kKeyEnter, kKeyEnter});  // the directory, then the key that closes the message
  ScriptText(Dir.File("dosc"));
  ScriptKeys({kKeyEnter});
  LoadConfiguration({File()});
  EXPECT_EQ(PendingKeyCount(), 0u);
  EXPECT_EQ(ReadFileBytes(File()), "C:\\WC\r\nc:\\MAILER\r\nC: " + Dir.File("dosc") + "\r\n");
  EXPECT_EQ(State.Paths.Drives.at('C'), Dir.File("dosc"));
  const std::string Shown = AllShownText();
  EXPECT_NE(Shown.find("Drive C: is DOSBox's  mount c <host directory>"), std::string::npos) << Shown;
  EXPECT_NE(Shown.find("Host dir C:  "), std::string::npos) << Shown;
  EXPECT_NE(Shown.find("No such directory: " + Dir.File("nowhere").substr(0, 38)), std::string::npos) << Shown;

  // ESC at the question ends the run with no file written.
  ASSERT_EQ(unlink(File().c_str()), 0);
  ResetScreenKit();
  ScriptText("D:\\WC");
  ScriptKeys({kKeyEnter});
  ScriptText("/srv/fd");
  ScriptKeys({kKeyEnter, kKeyEsc});
  State = ::Run{};
  EXPECT_THROW(LoadConfiguration({File()}), ProgramExit);
  EXPECT_FALSE(FileExists(DriveMap{}, File()));
}

// A DOS directory in MAKEWILD.DAT on a drive without a map line is told as the line to add, not as
// a file that cannot be opened.
TEST_F(Settings, ADosNameInMakewildOnAnUnmappedDriveNamesTheLineToAdd) {
  std::string Makewild(5379, '\0');
  const std::string UserPath = "D:\\WC\\USERS\\";
  Makewild[163] = static_cast<char>(UserPath.size());
  Makewild.replace(164, UserPath.size(), UserPath);
  Makewild[231] = 1;
  Makewild[232] = '.';
  MakeDirectories(Dir.File("dosc/WC"));
  WriteFileBytes(Dir.File("dosc/WC/MAKEWILD.DAT"), Makewild);
  ASSERT_EQ(Load("C:\\WC\r\nC:\\WC\r\nC: dosc\r\n"), "");
  ScriptKeys({kKeyEnter});
  EXPECT_THROW(LoadSystemRecords(), ProgramExit);
  EXPECT_NE(ReadFileBytes("QUORVEL.ERR")
                .find("  Error: drive D: of D:\\WC\\USERS\\ has no drive map line: add \"D: /srv/dosbox/d\" (the "
                      "directory DOSBox mounts as D:) to " +
                      File()),
            std::string::npos);

  // With drive C: in a directory named by its letter, drive D:'s directory beside it, holding WC,
  // is the line to add.
  ASSERT_EQ(unlink("QUORVEL.ERR"), 0);
  MakeDirectories(Dir.File("dosbox/c/WC"));
  MakeDirectories(Dir.File("dosbox/d/WC"));
  WriteFileBytes(Dir.File("dosbox/c/WC/MAKEWILD.DAT"), Makewild);
  State = ::Run{};
  ASSERT_EQ(Load("C:\\WC\r\nC:\\WC\r\nC: dosbox/c\r\n"), "");
  ScriptKeys({kKeyEnter});
  EXPECT_THROW(LoadSystemRecords(), ProgramExit);
  EXPECT_NE(ReadFileBytes("QUORVEL.ERR").find("add \"D: " + Dir.File("dosbox/d") + "\" (the directory DOSBox mounts"),
            std::string::npos)
      << ReadFileBytes("QUORVEL.ERR");
}

TEST_F(Settings, ANetmailDirectoryThatCannotBeWrittenIsRefused) {
  if (geteuid() == 0) GTEST_SKIP() << "root writes into any directory";
  ASSERT_EQ(chmod(Dir.File("netmail").c_str(), 0500), 0);
  const std::string Logged = Load(
      "/srv/wc\r\n/srv/fd\r\nAddress = 2:280/464\r\nAreaFixPassword = pw\r\nNetmail = " + Dir.File("netmail") + "\r\n");
  EXPECT_NE(Logged.find(File() + " line 5: the Netmail directory does not exist or cannot be written"),
            std::string::npos)
      << Logged;
  ASSERT_EQ(chmod(Dir.File("netmail").c_str(), 0700), 0);
}
#endif

}  // namespace
