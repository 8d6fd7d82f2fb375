// Sharing files with other programs on the host: a lock that keeps one run per system, what a
// file is at one moment (to tell whether anyone changed it), and who else has a file open or
// locked. DOS gave the original file sharing and locks; on a Unix host the kernel's locks, its
// write leases and /proc stand in for them (sharing.cpp), on Windows the sharing modes, LockFileEx
// and the Restart Manager (win32/sharing.cpp). Nothing here knows about BBS files.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

#include "dos/dos.h"

// ---------------------------------------------------------------------------------------------
// What a file is at one moment: which file (device and inode), how long, when its bytes and its
// inode were last changed, and a digest of its bytes (a change within one tick of the clock that
// keeps the size shows there). The quick looks of a run digest a file of at most kDigestLimit
// bytes; what the update journal records digests every file whole, since a restore judges on the
// bytes alone (after a reboot or a copy to another disk the device, the inode and the times are
// others, the bytes the same).

inline constexpr std::uint64_t kDigestLimit = 4u * 1024 * 1024;

enum class DigestReach { SmallFiles, EveryFile };

struct FileState {
  bool Exists = false;
  std::uint64_t Device = 0, Inode = 0, Size = 0;
  std::int64_t ModifiedSeconds = 0, ModifiedNanoseconds = 0;
  std::int64_t ChangedSeconds = 0, ChangedNanoseconds = 0;
  bool HasDigest = false;  // Digest is of the whole file
  std::uint64_t Digest = 0;
  bool operator==(const FileState&) const = default;
};

// Whether two states hold the same bytes: both absent, or both there with one size and one
// digest of the whole file. Which file, and its times, decide nothing.
bool SameContent(const FileState& First, const FileState& Second);

// The state of the file a DOS name stands for (through a symbolic link, the link's target). A
// name that does not exist, or lies in a directory that does not, gives Exists false. Returns 0
// or the DOS error of a file that is there but cannot be looked at or read.
[[nodiscard]] int TakeFileState(const DriveMap& Drives, const std::string& DosName, FileState& State,
                                DigestReach Reach = DigestReach::SmallFiles);
// Whether File (open) is the file State was taken of: the same device and inode.
bool IsSameFile(DosFile& File, const FileState& State);
// Whether two DOS names are names of one file (the same device and inode; both there).
bool NamesOneFile(const DriveMap& Drives, const std::string& First, const std::string& Second);
// One line of text and back; ParseFileState is false for anything FileStateText did not write
// whole (a line cut short).
std::string FileStateText(const FileState& State);
bool ParseFileState(const std::string& Text, FileState& State);

// ---------------------------------------------------------------------------------------------
// A lock file: an exclusive lock (flock) on a file that the lock's holder names by its process
// id. The kernel drops the lock when its holder ends in whatever way, so a file left behind by a
// killed holder blocks nobody; the file itself goes when its holder releases it.

struct LockFile {
  int Fd = -1;  // -1: not held (also where the file system keeps no locks)
  std::string HostPath;
};

// Takes the lock. 0: held (or, where the file system keeps no locks, not held and nothing to
// wait for: Lock.Fd stays -1); kDosLockViolation: another process holds it, HolderPid is that
// process where it can be told (else 0); kDosPathNotFound: the directory is not there; any other
// DOS error: the file cannot be made or opened.
[[nodiscard]] int TakeLockFile(const DriveMap& Drives, const std::string& DosName, LockFile& Lock, int& HolderPid);
// Removes the file (when it is still the one locked) and drops the lock. Errors are of no
// consequence here: the lock ends with the descriptor, whatever happens to the name.
void ReleaseLockFile(LockFile& Lock);

// ---------------------------------------------------------------------------------------------
// Other users of an open file.

struct FileHolder {
  int Pid = 0;
  std::string Program;  // its command name, as /proc gives it ("dosbox"); may be empty
};

struct FileUsers {
  // Other processes that have the file open (or hold a lock on it), found through /proc: all of
  // them for root, this user's own for anyone else (/proc/locks names lock holders of any user).
  std::vector<FileHolder> Holders;
  // The write lease was tried (this user owns the file, or may take leases on any); refused
  // means someone else has the file open, whoever it is.
  bool LeaseTried = false;
  bool OpenElsewhere = false;
  // A lock of another process (fcntl, open file description or flock) on any part of the file.
  bool Locked = false;

  bool InUse() const { return !Holders.empty() || OpenElsewhere || Locked; }
};

// Who else uses the file open as File, which must be this process's only descriptor of it (a
// second one would count as someone else for the lease). KeepWriteLock: a write lock on the whole
// file is placed through File and kept (so that programs that look for locks see the file busy);
// it ends when File is closed. /proc is searched only when the lease cannot tell that nobody else
// has the file open.
void FindFileUsers(DosFile& File, bool KeepWriteLock, FileUsers& Users);

// Who holds the file a DOS name stands for when it cannot be opened at all, not even to be read:
// another program has it open sharing nothing (a Windows sharing mode; Error is the
// kDosSharingViolation or kDosLockViolation the attempt gave). OpenElsewhere or Locked is set by
// Error, and the holders that can be told without opening the file are named.
void FindUsersOfName(const DriveMap& Drives, const std::string& DosName, int Error, FileUsers& Users);

// Places a write lock on the whole file through File and keeps it. 0 or kDosLockViolation.
[[nodiscard]] int PlaceWriteLock(DosFile& File);
