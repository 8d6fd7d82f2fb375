// The host's sharing pieces with real processes: what a file's state tells, who /proc, the lease
// and the lock probes find holding a file, and the lock file that keeps one run per system.
#include "dos/sharing.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "fixture/fixture.h"
#include "support/holder_process.h"
#include "support/temp_dir.h"

namespace {

// Names here are host paths or relative ones; the tests that map a drive make their own map.
const DriveMap Drives;

FileState StateOf(const std::string& Path) {
  FileState State;
  EXPECT_EQ(TakeFileState(Drives, Path, State), kDosOk) << Path;
  return State;
}

void SetModified(const std::string& Path, const FileState& Like) {
  const timespec Times[2] = {{0, UTIME_OMIT}, {Like.ModifiedSeconds, Like.ModifiedNanoseconds}};
  ASSERT_EQ(utimensat(AT_FDCWD, Path.c_str(), Times, 0), 0);
}

TEST(FileStates, TellEveryKindOfChangeFromNone) {
  TempDir Dir;
  const std::string Path = Dir.File("CONFDESC.DAT");
  WriteFileBytes(Path, std::string(1200, 'a'));
  const FileState Read = StateOf(Path);
  ASSERT_TRUE(Read.Exists);
  ASSERT_TRUE(Read.HasDigest);
  EXPECT_EQ(StateOf(Path), Read) << "looking changes nothing";
  EXPECT_EQ(StateOf(Dir.File("confdesc.dat")), Read) << "the name is matched without regard to case";

  // One byte changed in place, size and modification time put back: the bytes tell.
  WriteFileBytes(Path, std::string(600, 'a') + "b" + std::string(599, 'a'));
  SetModified(Path, Read);
  FileState Now = StateOf(Path);
  EXPECT_EQ(Now.Size, Read.Size);
  EXPECT_EQ(Now.ModifiedNanoseconds, Read.ModifiedNanoseconds);
  EXPECT_NE(Now.Digest, Read.Digest);
  EXPECT_NE(Now, Read);

  // The same bytes as another file renamed over it: another inode.
  WriteFileBytes(Path, std::string(1200, 'a'));
  const FileState Rewritten = StateOf(Path);
  WriteFileBytes(Dir.File("copy"), std::string(1200, 'a'));
  ASSERT_EQ(std::rename(Dir.File("copy").c_str(), Path.c_str()), 0);
  Now = StateOf(Path);
  EXPECT_EQ(Now.Digest, Rewritten.Digest);
  EXPECT_NE(Now.Inode, Rewritten.Inode);

  ASSERT_EQ(unlink(Path.c_str()), 0);
  EXPECT_FALSE(StateOf(Path).Exists);
  EXPECT_FALSE(StateOf(Dir.File("NO_DIR/FILE.DAT")).Exists);
}

// Every byte counts in the digest, wherever it stands (in the words taken four at a time, in the
// bytes after them, past the first block read), and so does the length.
TEST(FileStates, TheDigestTellsEveryByteAndTheLength) {
  TempDir Dir;
  const std::string Path = Dir.File("SECLEVEL.DAT");
  std::vector<std::uint64_t> Seen;
  auto DigestOf = [&](const std::string& Bytes) {
    WriteFileBytes(Path, Bytes);
    const FileState State = StateOf(Path);
    EXPECT_TRUE(State.HasDigest);
    return State.Digest;
  };
  const std::string Base(203, 'x');
  Seen.push_back(DigestOf(Base));
  for (std::size_t At = 0; At < Base.size(); ++At) {
    std::string Changed = Base;
    Changed[At] = 'y';
    Seen.push_back(DigestOf(Changed));
  }
  for (std::size_t Length = 0; Length < 70; ++Length) Seen.push_back(DigestOf(std::string(Length, '\0')));
  std::string Large(70000, 'z');
  Seen.push_back(DigestOf(Large));
  Large[65540] = 'Z';  // in the second block the file is read in
  Seen.push_back(DigestOf(Large));
  std::sort(Seen.begin(), Seen.end());
  EXPECT_EQ(std::adjacent_find(Seen.begin(), Seen.end()), Seen.end()) << "two different files, one digest";
  EXPECT_EQ(DigestOf(Base), DigestOf(Base)) << "the same bytes, the same digest";
}

TEST(FileStates, TextComesBackWholeOrNotAtAll) {
  TempDir Dir;
  WriteFileBytes(Dir.File("AREAS.BBS"), "1 ECHO 1:2/3\r\n");
  const FileState State = StateOf(Dir.File("AREAS.BBS"));
  const std::string Text = FileStateText(State);
  FileState Back;
  ASSERT_TRUE(ParseFileState(Text, Back)) << Text;
  EXPECT_EQ(Back, State);
  for (std::size_t Cut : {std::size_t{0}, Text.size() / 2, Text.size() - 1}) {
    EXPECT_FALSE(ParseFileState(Text.substr(0, Cut), Back)) << Text.substr(0, Cut);
  }
  EXPECT_FALSE(ParseFileState(Text + " more", Back));
}

// The file opened as the program opens it, its users looked for as the update does.
FileUsers UsersOf(const std::string& Path, bool KeepWriteLock, DosFile& File) {
  EXPECT_EQ(OpenShared(Drives, Path, File), kDosOk);
  FileUsers Users;
  FindFileUsers(File, KeepWriteLock, Users);
  return Users;
}

TEST(FileUsersTest, AnotherProcessThatHoldsTheFileIsFoundAndNamed) {
  TempDir Dir;
  const std::string Path = Dir.File("ALLUSERS.DAT");
  WriteFileBytes(Path, std::string(1000, 'u'));
  const struct {
    const char* What;
    int Flags;
    HolderLock Lock;
  } Cases[] = {
      {"open for reading", O_RDONLY, HolderLock::None},
      {"open for reading and writing", O_RDWR, HolderLock::None},
      {"an open file description lock", O_RDWR, HolderLock::OpenFileDescription},
      {"an fcntl lock", O_RDWR, HolderLock::Fcntl},
      {"a flock lock", O_RDONLY, HolderLock::Flock},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.What);
    HolderProcess Holder;
    std::string Error;
    ASSERT_TRUE(StartHolder(Holder, Path, Case.Flags, Case.Lock, Error)) << Error;
    DosFile File;
    const FileUsers Users = UsersOf(Path, false, File);
    EXPECT_TRUE(Users.InUse());
    ASSERT_EQ(Users.Holders.size(), 1u);
    EXPECT_EQ(Users.Holders[0].Pid, Holder.Pid);
    EXPECT_EQ(Users.Holders[0].Program, "sleep");
    EXPECT_EQ(Users.Locked, Case.Lock != HolderLock::None);
    if (Users.LeaseTried) {
      EXPECT_TRUE(Users.OpenElsewhere);
    }
    EXPECT_EQ(CloseFile(File), kDosOk);
    // Found by its name alone, as for a file that cannot be opened at all.
    FileUsers Named;
    FindUsersOfName(DriveMap{}, Path, kDosSharingViolation, Named);
    EXPECT_TRUE(Named.OpenElsewhere);
    ASSERT_EQ(Named.Holders.size(), 1u);
    EXPECT_EQ(Named.Holders[0].Pid, Holder.Pid);
  }

  // Nobody else: this process's own descriptor does not count.
  DosFile File;
  const FileUsers Users = UsersOf(Path, false, File);
  EXPECT_FALSE(Users.InUse());
  EXPECT_TRUE(Users.Holders.empty());
  EXPECT_EQ(CloseFile(File), kDosOk);
}

TEST(FileUsersTest, TheWriteLockKeptShowsTheFileBusyToOthers) {
  TempDir Dir;
  const std::string Path = Dir.File("SECLEVEL.DAT");
  WriteFileBytes(Path, std::string(592, 's'));
  DosFile File;
  ASSERT_FALSE(UsersOf(Path, true, File).InUse());
  HolderProcess Holder;
  std::string Error;
  for (HolderLock Lock : {HolderLock::OpenFileDescription, HolderLock::Fcntl}) {
    EXPECT_FALSE(StartHolder(Holder, Path, O_RDWR, Lock, Error)) << "another program got a lock";
  }
  ASSERT_EQ(CloseFile(File), kDosOk);
  EXPECT_TRUE(StartHolder(Holder, Path, O_RDWR, HolderLock::Fcntl, Error)) << Error;
}

// TakeLockFile in a child process: its result and the holder it names.
struct ChildLock {
  int Result = -1;
  int HolderPid = -1;
};
ChildLock TakeLockInChild(const std::string& Path) {
  int Report[2];
  EXPECT_EQ(pipe(Report), 0);
  const pid_t Child = fork();
  if (Child == 0) {
    close(Report[0]);
    LockFile Lock;
    ChildLock Got;
    Got.Result = TakeLockFile(Drives, Path, Lock, Got.HolderPid);
    ssize_t Ignored = write(Report[1], &Got, sizeof Got);
    (void)Ignored;
    _exit(0);
  }
  close(Report[1]);
  ChildLock Got;
  EXPECT_EQ(read(Report[0], &Got, sizeof Got), static_cast<ssize_t>(sizeof Got));
  close(Report[0]);
  waitpid(Child, nullptr, 0);
  return Got;
}

TEST(LockFiles, OneHolderAtATimeNamedByItsProcessId) {
  TempDir Dir;
  const std::string Path = Dir.File("quorvel.lck");
  LockFile Lock;
  int Holder = -1;
  ASSERT_EQ(TakeLockFile(Drives, Path, Lock, Holder), kDosOk);
  EXPECT_EQ(ReadFileBytes(Path), std::to_string(getpid()) + "\r\n");

  const ChildLock Other = TakeLockInChild(Path);
  EXPECT_EQ(Other.Result, kDosLockViolation);
  EXPECT_EQ(Other.HolderPid, getpid());

  ReleaseLockFile(Lock);
  EXPECT_FALSE(HostFileExists(Path)) << "the file goes with its holder";
  EXPECT_EQ(TakeLockInChild(Path).Result, kDosOk);
  EXPECT_EQ(TakeLockFile(Drives, Dir.File("NO_DIR/quorvel.lck"), Lock, Holder), kDosPathNotFound);
}

TEST(LockFiles, AFileLeftByAKilledHolderBlocksNobody) {
  TempDir Dir;
  const std::string Path = Dir.File("quorvel.lck");
  const pid_t Child = fork();
  if (Child == 0) {
    LockFile Lock;
    int Holder = 0;
    if (TakeLockFile(Drives, Path, Lock, Holder) == kDosOk) raise(SIGKILL);
    _exit(1);
  }
  int Status = 0;
  ASSERT_EQ(waitpid(Child, &Status, 0), Child);
  ASSERT_TRUE(WIFSIGNALED(Status)) << "the child did not get the lock";
  ASSERT_TRUE(HostFileExists(Path));

  LockFile Lock;
  int Holder = -1;
  EXPECT_EQ(TakeLockFile(Drives, Path, Lock, Holder), kDosOk);
  EXPECT_EQ(ReadFileBytes(Path), std::to_string(getpid()) + "\r\n");
  ReleaseLockFile(Lock);
  EXPECT_FALSE(HostFileExists(Path));
}

}  // namespace
