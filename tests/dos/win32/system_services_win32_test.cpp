// The Windows layer's system services: the date, the free bytes of a drive, the program's path.
#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <string>

#include "dos/dos.h"
#include "dos/win32/win32_host.h"
#include "support/temp_dir.h"

namespace {

// Names here are host paths or relative ones: no drive is mapped.
const DriveMap Drives;

TEST(SystemServicesWin32, SystemDateIsTheLocalDate) {
  const std::time_t Before = std::time(nullptr);
  const DosDate Today = SystemDate();
  const std::time_t After = std::time(nullptr);
  bool Matches = false;
  for (const std::time_t When : {Before, After}) {
    const std::tm Local = *std::localtime(&When);
    Matches = Matches ||
              (Today.Year == Local.tm_year + 1900 && Today.Month == Local.tm_mon + 1 && Today.Day == Local.tm_mday);
  }
  EXPECT_TRUE(Matches) << Today.Year << "-" << Today.Month << "-" << Today.Day;
}

TEST(SystemServicesWin32, FreeBytesForMappedAndHostDrives) {
  TempDir Dir;
  const auto Available = static_cast<double>(std::filesystem::space(Dir.Path.substr(4)).available);
  ASSERT_GT(Available, 0);
  const double Slack = 256.0 * 1024 * 1024;  // other programs write to the same disk meanwhile
  DriveMap Mapped;
  Mapped['D'] = Dir.Path;
  Mapped['E'] = Dir.File("gone");
  EXPECT_NEAR(static_cast<double>(FreeBytesFor(Mapped, "D:\\")), Available, Slack);
  EXPECT_NEAR(static_cast<double>(FreeBytesFor(Mapped, "d:\\WC\\USERS\\")), Available, Slack);
  EXPECT_EQ(FreeBytesFor(Mapped, "E:\\"), -1);
  // The temporary folder's own drive letter, outside the map: the host's drive.
  const std::string Plain = Dir.Path.substr(4);
  EXPECT_NEAR(static_cast<double>(FreeBytesFor(Mapped, Plain.substr(0, 2) + "\\")), Available, Slack);
  EXPECT_NEAR(static_cast<double>(FreeBytesFor(Mapped, Dir.Path + "\\not\\made\\yet\\")), Available, Slack);
  const DWORD HostDrives = GetLogicalDrives();
  for (char Letter = 'Q'; Letter <= 'Y'; ++Letter) {
    if (HostDrives & (1u << (Letter - 'A'))) continue;
    EXPECT_EQ(FreeBytesFor(Mapped, std::string(1, Letter) + ":\\"), -1) << Letter;
    break;
  }
}

TEST(SystemServicesWin32, ProgramPathIsTheExecutablesInTheLongForm) {
  const std::string Own = ProgramPath();
  EXPECT_EQ(Own.substr(0, 4), "//?/");
  EXPECT_EQ(Own.find('\\'), std::string::npos);
  EXPECT_EQ(Own.substr(Own.size() - 13), "dos_tests.exe");
  EXPECT_TRUE(FileExists(Drives, Own));
}

}  // namespace
