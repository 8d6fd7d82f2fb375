#include "app/configuration.h"

#include <gtest/gtest.h>

#include "app/globals.h"
#include "dos/dos.h"
#include "support/temp_dir.h"

namespace {

TEST(DirectoryPart, FollowsTheSeparatorRules) {
  const struct {
    const char* Path;
    const char* Expected;
  } kCases[] = {
      {"C:\\TOOLS\\QUORVEL.EXE", "C:\\TOOLS"},
      {"C:\\QUORVEL.EXE", "C:\\"},      // a drive's root keeps its backslash
      {"C:QUORVEL.EXE", "C:"},          // a colon ends the part with the colon
      {"\\QUORVEL.EXE", "\\"},          // the only separator is the first character
      {"QUORVEL.EXE", ""},              // no separator
      {"", ""},
      {"/usr/local/bin/quorvel", "/usr/local/bin"},
      {"/quorvel", "/"},
      {"D:\\BBS\\UTIL\\", "D:\\BBS\\UTIL"},
  };
  for (const auto& Case : kCases) EXPECT_EQ(DirectoryPart(Case.Path), Case.Expected) << Case.Path;
}

TEST(NormalisePath, AppendsOneSeparatorAndCutsAt67) {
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
      {Long66, Long66 + "\\"},            // 67 characters: the backslash still fits
      {Long66 + "c", Long66 + "c"},       // 68 after the backslash: cut back to 67
      {Long70, Long70.substr(0, 67)},
  };
  for (const auto& Case : kCases) EXPECT_EQ(NormalisePath(Case.Path), Case.Expected) << Case.Path;
}

TEST(ConfigurationFileName, LiesBesideTheExecutable) {
  const struct {
    const char* Program;
    const char* Expected;
  } kCases[] = {
      {"C:\\TOOLS\\QUORVEL.EXE", "C:\\TOOLS\\quorvel.cfg"},
      {"C:\\QUORVEL.EXE", "C:\\quorvel.cfg"},
      {"QUORVEL.EXE", "\\quorvel.cfg"},
      {"/opt/quorvel/bin/quorvel", "/opt/quorvel/bin/quorvel.cfg"},
  };
  for (const auto& Case : kCases) {
    ProgramPathOverride = Case.Program;
    EXPECT_EQ(ConfigurationFileName(), Case.Expected) << Case.Program;
  }
  ProgramPathOverride.clear();
}

TEST(DriveMap, ReadsDriveLinesAndIgnoresOthers) {
  DriveMap.clear();
  ParseDriveMapLine("C: /srv/dos/c");
  ParseDriveMapLine("d:\t/mnt/d  ");
  ParseDriveMapLine("  E:   /with blanks/in it ");
  ParseDriveMapLine("F:/no/blank");      // the blank after the colon is required
  ParseDriveMapLine("garbage line");
  ParseDriveMapLine("G:");
  ParseDriveMapLine("\x01\xff: junk");
  EXPECT_EQ(DriveMap.size(), 3u);
  EXPECT_EQ(DriveMap['C'], "/srv/dos/c");
  EXPECT_EQ(DriveMap['D'], "/mnt/d");
  EXPECT_EQ(DriveMap['E'], "/with blanks/in it");
  DriveMap.clear();
}

class ConfigurationFile : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetProgramState();
    DriveMap.clear();
    ProgramPathOverride = Dir.File("quorvel");
  }
  void TearDown() override {
    ProgramPathOverride.clear();
    DriveMap.clear();
  }
  TempDir Dir;
};

TEST_F(ConfigurationFile, ReadsZeroOneTwoAndMoreLines) {
  const struct {
    std::string Content;
    std::string Wildcat, Mailer;
    std::size_t Drives;
  } kCases[] = {
      {"", "", "", 0},
      {"C:\\WC\r\n", "C:\\WC\\", "", 0},
      {"C:\\WC\r\nC:\\FD\r\n", "C:\\WC\\", "C:\\FD\\", 0},
      {"/srv/wc\n/srv/fd\nC: /srv/dos/c\nnot a drive line\n", "/srv/wc/", "/srv/fd/", 1},
      {std::string(80, 'x') + "\r\nM:\r\n", std::string(67, 'x'), "M:", 0},
  };
  for (const auto& Case : kCases) {
    WriteFileBytes(Dir.File("quorvel.cfg"), Case.Content);
    WildcatPath = MailerPath = "stale";
    DriveMap.clear();
    LoadConfiguration();
    EXPECT_EQ(WildcatPath, Case.Wildcat) << Case.Content;
    EXPECT_EQ(MailerPath, Case.Mailer) << Case.Content;
    EXPECT_EQ(DriveMap.size(), Case.Drives) << Case.Content;
  }
}

TEST_F(ConfigurationFile, FindsTheFileWithoutRegardToCase) {
  WriteFileBytes(Dir.File("QUORVEL.CFG"), "/a\r\n/b\r\n");
  LoadConfiguration();
  EXPECT_EQ(WildcatPath, "/a/");
  EXPECT_EQ(MailerPath, "/b/");
}

}  // namespace
