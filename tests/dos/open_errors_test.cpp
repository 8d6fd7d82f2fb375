// The error numbers of opening, the same on every host.
#include <gtest/gtest.h>

#include "dos/dos.h"
#include "support/temp_dir.h"

namespace {

TEST(DosFiles, OpenErrorNumbers) {
  TempDir Dir;
  MakeDirectories(Dir.File("Sub"));
  DosFile File;
  EXPECT_EQ(OpenShared(Dir.File("missing.dat"), File), kDosFileNotFound);
  EXPECT_EQ(OpenReadOnly(Dir.File("missing.dat"), File), kDosFileNotFound);
  EXPECT_EQ(OpenShared(Dir.File("nodir/x.dat"), File), kDosPathNotFound);
  EXPECT_EQ(CreateFile(Dir.File("nodir/x.dat"), File), kDosPathNotFound);
  EXPECT_EQ(OpenShared(Dir.File("sub"), File), kDosAccessDenied);
  EXPECT_EQ(OpenReadOnly(Dir.File("sub"), File), kDosAccessDenied);
  EXPECT_EQ(CreateFile(Dir.File("SUB"), File), kDosAccessDenied);
  EXPECT_EQ(File.Fd, -1);
  EXPECT_EQ(CloseFile(File), kDosFileNotOpen);
}

}  // namespace
