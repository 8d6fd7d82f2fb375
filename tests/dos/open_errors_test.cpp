// The error numbers of opening, the same on every host.
#include <gtest/gtest.h>

#include "dos/dos.h"
#include "support/temp_dir.h"

namespace {

const DriveMap Drives;

TEST(DosFiles, OpenErrorNumbers) {
  TempDir Dir;
  MakeDirectories(Dir.File("Sub"));
  DosFile File;
  EXPECT_EQ(OpenShared(Drives, Dir.File("missing.dat"), File), kDosFileNotFound);
  EXPECT_EQ(OpenReadOnly(Drives, Dir.File("missing.dat"), File), kDosFileNotFound);
  // A missing last part gives file not found, while a missing directory before it gives path not
  // found, for creating as well as opening.
  EXPECT_EQ(OpenShared(Drives, Dir.File("nodir/x.dat"), File), kDosPathNotFound);
  EXPECT_EQ(CreateFile(Drives, Dir.File("nodir/x.dat"), File), kDosPathNotFound);
  // The directory was made as "Sub", so a denial here also shows that its name is matched without
  // regard to case.
  EXPECT_EQ(OpenShared(Drives, Dir.File("sub"), File), kDosAccessDenied);
  EXPECT_EQ(OpenReadOnly(Drives, Dir.File("sub"), File), kDosAccessDenied);
  EXPECT_EQ(CreateFile(Drives, Dir.File("SUB"), File), kDosAccessDenied);
  EXPECT_EQ(File.Fd, -1);
  EXPECT_EQ(CloseFile(File), kDosFileNotOpen);
}

}  // namespace
