/*
 * These tests run the DOS-style file calls on real files in a temporary directory and check the
 * results through host calls. A file is usually written first by a helper, then opened under a
 * name that may differ in case, and the DosFile filled by that open goes through the later calls
 * until it is closed. Failures come back as DOS error numbers, so the first test pins the table
 * that turns errno into them. Each test on files makes its own TempDir, while several share the
 * constant Drives map.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "dos/dos.h"
#include "support/temp_dir.h"

namespace {

// Names here are host paths or relative ones; the tests that map a drive make their own map.
const DriveMap Drives;

// The Writing flag matters where one errno has two meanings: EIO gives 100 for a read and 101 for
// a write. A row is needed for both, so the failure message prints the flag beside the error text.
TEST(DosErrors, FromErrno) {
  struct Case {
    int Errno;
    bool Writing;
    int Dos;
  };
  const std::vector<Case> Cases = {
      {0, false, 0},       {ENOENT, false, 2},
      {ENOTDIR, false, 3}, {ENAMETOOLONG, false, 3},
      {EMFILE, false, 4},  {ENFILE, false, 4},
      {EACCES, false, 5},  {EPERM, false, 5},
      {EROFS, true, 5},    {EISDIR, false, 5},
      {EBADF, false, 6},   {ENOSPC, true, 101},
      {EFBIG, true, 101},  {EDQUOT, true, 101},
      {EIO, false, 100},   {EIO, true, 101},
      {EXDEV, true, 17},   {ELOOP, false, kDosLinkInTheWay},
  };
  for (const Case& C : Cases) {
    EXPECT_EQ(DosErrorFromErrno(C.Errno, C.Writing), C.Dos) << std::strerror(C.Errno) << " " << C.Writing;
  }
}

TEST(DosFiles, ReadOnlyFileOpenedSharedIsDenied) {
  if (geteuid() == 0) GTEST_SKIP() << "permission bits do not stop root from opening a file";
  TempDir Dir;
  WriteFileBytes(Dir.File("ro.dat"), "x");
  ASSERT_EQ(chmod(Dir.File("ro.dat").c_str(), 0444), 0);
  DosFile File;
  // The shared open needs write permission as well, so mode 0444 refuses it, while the read-only
  // open below succeeds on the same file. The same DosFile can be used again after the refused
  // open.
  EXPECT_EQ(OpenShared(Drives, Dir.File("RO.DAT"), File), kDosAccessDenied);
  ASSERT_EQ(OpenReadOnly(Drives, Dir.File("RO.DAT"), File), kDosOk);
  EXPECT_EQ(CloseFile(File), kDosOk);
}

TEST(DosFiles, RecordsAreReadAndWrittenInPlace) {
  TempDir Dir;
  WriteFileBytes(Dir.File("CONFDESC.DAT"), "0123456789");
  DosFile File;
  ASSERT_EQ(OpenShared(Drives, Dir.File("confdesc.dat"), File), kDosOk);
  // Name keeps the spelling the caller gave, while HostPath holds the one found on disk.
  EXPECT_EQ(File.Name, Dir.File("confdesc.dat"));
  EXPECT_EQ(File.HostPath, Dir.File("CONFDESC.DAT"));
  // Close-on-exec keeps the descriptor from leaking into a program started by exec.
  EXPECT_NE(fcntl(File.Fd, F_GETFD) & FD_CLOEXEC, 0);

  // Position starts at a value no step here produces, so a call that succeeds without setting it
  // is noticed.
  std::uint64_t Size = 0, Position = 99;
  ASSERT_EQ(FileSize(File, Size), kDosOk);
  EXPECT_EQ(Size, 10u);
  ASSERT_EQ(SeekFile(File, 4), kDosOk);
  char Record[3] = {};
  ASSERT_EQ(ReadExact(File, Record, 3), kDosOk);
  EXPECT_EQ(std::string(Record, 3), "456");
  // Three bytes read from offset 4 leave the position at 7.
  ASSERT_EQ(FilePosition(File, Position), kDosOk);
  EXPECT_EQ(Position, 7u);
  ASSERT_EQ(SeekFile(File, 2), kDosOk);
  ASSERT_EQ(WriteBlock(File, "ab", 2), kDosOk);
  // Offset 10 is the current size, so this write extends the file. The earlier one replaced "23"
  // with "ab", which gives 13 bytes in all.
  ASSERT_EQ(SeekFile(File, 10), kDosOk);
  ASSERT_EQ(WriteBlock(File, "XYZ", 3), kDosOk);
  ASSERT_EQ(FlushFile(File), kDosOk);
  EXPECT_EQ(ReadFileBytes(Dir.File("CONFDESC.DAT")), "01ab456789XYZ");

  // Reading past the end: a block read stops short, an exact read is a read error.
  ASSERT_EQ(SeekFile(File, 11), kDosOk);
  char Rest[8] = {};
  std::size_t Got = 99;
  // From offset 11 of 13 only two of the eight bytes asked for are there. The next read gets none
  // and still returns kDosOk, so callers must find the end of the file by the count, not by an
  // error.
  ASSERT_EQ(ReadBlock(File, Rest, sizeof Rest, Got), kDosOk);
  EXPECT_EQ(Got, 2u);
  ASSERT_EQ(ReadBlock(File, Rest, sizeof Rest, Got), kDosOk);
  EXPECT_EQ(Got, 0u);
  ASSERT_EQ(SeekFile(File, 9), kDosOk);
  // Four bytes remain from offset 9, one fewer than asked for.
  EXPECT_EQ(ReadExact(File, Rest, 5), kDosDiskReadError);

  ASSERT_EQ(TruncateFile(File, 5), kDosOk);
  ASSERT_EQ(FileSize(File, Size), kDosOk);
  EXPECT_EQ(Size, 5u);
  EXPECT_EQ(CloseFile(File), kDosOk);
  // The first close leaves the DosFile marked as not open, so a second one reports that instead of
  // closing some other descriptor.
  EXPECT_EQ(CloseFile(File), kDosFileNotOpen);
  EXPECT_EQ(ReadFileBytes(Dir.File("CONFDESC.DAT")), "01ab4");

  // Every operation on a closed file reports that it is not open.
  EXPECT_EQ(ReadBlock(File, Rest, 1, Got), kDosFileNotOpen);
  EXPECT_EQ(WriteBlock(File, "x", 1), kDosFileNotOpen);
  EXPECT_EQ(SeekFile(File, 0), kDosFileNotOpen);
  EXPECT_EQ(FilePosition(File, Position), kDosFileNotOpen);
  EXPECT_EQ(FileSize(File, Size), kDosFileNotOpen);
  EXPECT_EQ(TruncateFile(File, 0), kDosFileNotOpen);
  EXPECT_EQ(FlushFile(File), kDosFileNotOpen);
}

TEST(DosFiles, OpenSharedTakesNoLock) {
  TempDir Dir;
  WriteFileBytes(Dir.File("NODEINFO.DAT"), "node");
  // A WildCat node holding the file locked must not keep the program out.
  const int NodeFd = open(Dir.File("NODEINFO.DAT").c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(NodeFd, 0);
  ASSERT_EQ(flock(NodeFd, LOCK_EX | LOCK_NB), 0);
  DosFile File;
  ASSERT_EQ(OpenShared(Drives, Dir.File("nodeinfo.dat"), File), kDosOk);
  ASSERT_EQ(WriteBlock(File, "N", 1), kDosOk);
  // The node must give up its lock first, or the request below would succeed merely because this
  // descriptor already holds it.
  ASSERT_EQ(flock(NodeFd, LOCK_UN), 0);

  // Nor does the program lock anything itself: an exclusive lock of either kind on another open
  // of the file is granted while ours stays open.
  EXPECT_EQ(flock(NodeFd, LOCK_EX | LOCK_NB), 0) << std::strerror(errno);
  // The word struct is needed because the function flock hides the type's name. Zeroed start and
  // length mean the lock covers the whole file, and an open-file-description lock requires a zero
  // l_pid.
  struct flock Whole {};
  Whole.l_type = F_WRLCK;
  Whole.l_whence = SEEK_SET;
  // A lock of this kind belongs to the open, not the process, so it would clash with one held
  // through File. A plain F_SETLK would not, as both opens are in one process.
  EXPECT_EQ(fcntl(NodeFd, F_OFD_SETLK, &Whole), 0) << std::strerror(errno);
  close(NodeFd);
  EXPECT_EQ(CloseFile(File), kDosOk);
  EXPECT_EQ(ReadFileBytes(Dir.File("NODEINFO.DAT")), "Node");
}

TEST(DosFiles, CreateMakesANewFileAndUsesTheUmask) {
  TempDir Dir;
  const mode_t OldMask = umask(027);
  DosFile Fresh;
  const int FreshError = CreateFile(Drives, Dir.File("New.Req"), Fresh);
  // The mask is process-wide, so it is restored before an assertion can leave the test. Read and
  // write for all, 0666, less 027 gives the 0640 expected below.
  umask(OldMask);
  ASSERT_EQ(FreshError, kDosOk);
  EXPECT_NE(fcntl(Fresh.Fd, F_GETFD) & FD_CLOEXEC, 0);
  EXPECT_EQ(WriteBlock(Fresh, "new", 3), kDosOk);
  EXPECT_EQ(CloseFile(Fresh), kDosOk);
  EXPECT_EQ(ReadFileBytes(Dir.File("New.Req")), "new");
  struct stat Status;
  ASSERT_EQ(stat(Dir.File("New.Req").c_str(), &Status), 0);
  EXPECT_EQ(Status.st_mode & 0777, 0640u);
}

// Another user may plant anything under a name the program is about to make in a shared
// directory: nothing is made through it, and what stands there is left as it was.
TEST(DosFiles, CreateMakesNothingWhereSomethingStands) {
  TempDir Dir;
  MakeDirectories(Dir.File("elsewhere"));
  WriteFileBytes(Dir.File("elsewhere/victim"), "victim's bytes");
  WriteFileBytes(Dir.File("AREAS.$$$"), "a long old file");
  MakeDirectories(Dir.File("dir"));
  ASSERT_EQ(mkfifo(Dir.File("fifo").c_str(), 0666), 0);
  ASSERT_EQ(symlink(Dir.File("elsewhere/planted").c_str(), Dir.File("dangling").c_str()), 0);
  ASSERT_EQ(symlink("elsewhere/planted", Dir.File("relative").c_str()), 0);
  ASSERT_EQ(symlink(Dir.File("elsewhere/victim").c_str(), Dir.File("to-file").c_str()), 0);
  ASSERT_EQ(symlink("loop", Dir.File("loop").c_str()), 0);
  ASSERT_EQ(symlink("/dev/null", Dir.File("device").c_str()), 0);
  for (const char* Name : {"areas.$$$", "dir", "fifo", "dangling", "relative", "to-file", "loop", "device"}) {
    SCOPED_TRACE(Name);
    DosFile File;
    EXPECT_EQ(CreateFile(Drives, Dir.File(Name), File), kDosAccessDenied);
    // A refused create must leave no descriptor behind.
    EXPECT_EQ(File.Fd, -1);
  }
  EXPECT_EQ(ReadFileBytes(Dir.File("AREAS.$$$")), "a long old file");
  EXPECT_EQ(ReadFileBytes(Dir.File("elsewhere/victim")), "victim's bytes");
  struct stat Status;
  // lstat looks at the name itself, so even a link left there would count as something made.
  EXPECT_NE(lstat(Dir.File("elsewhere/planted").c_str(), &Status), 0) << "made where the link points";
  ASSERT_EQ(lstat(Dir.File("fifo").c_str(), &Status), 0);
  EXPECT_TRUE(S_ISFIFO(Status.st_mode));
}

// What a look at a name tells of a link, for the refusals that name it.
TEST(DosFiles, LookAtFileTellsALinkAndWhatStandsThere) {
  TempDir Dir;
  WriteFileBytes(Dir.File("file"), "x");
  MakeDirectories(Dir.File("dir"));
  ASSERT_EQ(mkfifo(Dir.File("fifo").c_str(), 0666), 0);
  ASSERT_EQ(symlink(Dir.File("nowhere").c_str(), Dir.File("dangling").c_str()), 0);
  ASSERT_EQ(symlink("file", Dir.File("to-file").c_str()), 0);
  ASSERT_EQ(symlink("/dev/zero", Dir.File("zero").c_str()), 0);
  ASSERT_EQ(symlink("loop", Dir.File("loop").c_str()), 0);
  // Exists, Regular and Kind describe what a link leads to, while Link describes the name itself:
  // "zero" is both a link and a device, and "dangling" is a link with nothing behind it.
  const struct {
    const char* Name;
    int Error;
    bool Exists, Regular, Link;
    std::string Kind;
  } kCases[] = {
      {"file", kDosOk, true, true, false, ""},        {"dir", kDosOk, true, false, false, "a directory"},
      {"fifo", kDosOk, true, false, false, "a FIFO"}, {"dangling", kDosOk, false, false, true, ""},
      {"to-file", kDosOk, true, true, true, ""},      {"zero", kDosOk, true, false, true, "a device"},
      {"missing", kDosOk, false, false, false, ""},   {"loop", kDosLinkInTheWay, false, false, false, ""},
  };
  for (const auto& Case : kCases) {
    SCOPED_TRACE(Case.Name);
    FileFacts Facts;
    EXPECT_EQ(LookAtFile(Drives, Dir.File(Case.Name), Facts), Case.Error);
    // The facts are compared only after a successful look, so the last four values of the "loop"
    // row are not checked.
    if (Case.Error != kDosOk) continue;
    EXPECT_EQ(Facts.Exists, Case.Exists);
    EXPECT_EQ(Facts.Regular, Case.Regular);
    EXPECT_EQ(Facts.Link, Case.Link);
    EXPECT_EQ(Facts.KindName, Case.Kind);
  }
}

TEST(DosFiles, FullDiskIsAWriteError) {
  TempDir Dir;
  WriteFileBytes(Dir.File("full.dat"), "x");
  DosFile File;
  ASSERT_EQ(OpenShared(Drives, Dir.File("full.dat"), File), kDosOk);
  {
    // The file already holds one byte, so writing at offset 1 would pass the limit of 1. The inner
    // block ends the limit's lifetime before the file is closed.
    const FileSizeLimit Full(1);
    ASSERT_EQ(SeekFile(File, 1), kDosOk);
    EXPECT_EQ(WriteBlock(File, "x", 1), kDosDiskWriteError);
  }
  EXPECT_EQ(CloseFile(File), kDosOk);
}

TEST(DosFiles, FlushDirectoryOf) {
  TempDir Dir;
  DriveMap Mapped;
  Mapped['C'] = Dir.Path;
  WriteFileBytes(Dir.File("AREAS.BBS"), "x");
  EXPECT_EQ(FlushDirectoryOf(Mapped, Dir.File("areas.bbs")), kDosOk);
  // The file need not exist, only its directory. A missing directory and an unmapped drive both
  // give path not found.
  EXPECT_EQ(FlushDirectoryOf(Mapped, "C:\\NEW.FILE"), kDosOk);
  EXPECT_EQ(FlushDirectoryOf(Mapped, Dir.File("nodir/areas.bbs")), kDosPathNotFound);
  EXPECT_EQ(FlushDirectoryOf(Mapped, "Q:\\AREAS.BBS"), kDosPathNotFound);
}

}  // namespace
