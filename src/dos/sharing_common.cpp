// The part of the sharing layer that is the same on every host: a file's state as one line of text.
#include <cstdio>
#include <cstring>

#include "dos/sharing.h"

// Compares file states by content, turns them into a line of text and back, and tells whether two
// names reach one file. FileStateText and ParseFileState share one field order, so a change to
// either needs the same change in the other.
bool SameContent(const FileState& First, const FileState& Second) {
  if (!First.Exists || !Second.Exists) return First.Exists == Second.Exists;
  // Without a digest on both sides the answer is false: a file over kDigestLimit taken with
  // SmallFiles does not even match itself.
  return First.Size == Second.Size && First.HasDigest && Second.HasDigest && First.Digest == Second.Digest;
}

std::string FileStateText(const FileState& State) {
  char Text[256];
  // The closing word exposes a cut inside the digest, whose remaining digits would still read as a
  // number.
  std::snprintf(Text, sizeof Text, "%d %llu %llu %llu %lld %lld %lld %lld %d %llu end", State.Exists ? 1 : 0,
                static_cast<unsigned long long>(State.Device), static_cast<unsigned long long>(State.Inode),
                static_cast<unsigned long long>(State.Size), static_cast<long long>(State.ModifiedSeconds),
                static_cast<long long>(State.ModifiedNanoseconds), static_cast<long long>(State.ChangedSeconds),
                static_cast<long long>(State.ChangedNanoseconds), State.HasDigest ? 1 : 0,
                static_cast<unsigned long long>(State.Digest));
  return Text;
}

bool ParseFileState(const std::string& Text, FileState& State) {
  int Exists = 0, HasDigest = 0;
  unsigned long long Device = 0, Inode = 0, Size = 0, Digest = 0;
  long long Modified = 0, ModifiedNs = 0, Changed = 0, ChangedNs = 0;
  char End[4] = {};
  int Used = 0;
  // %n adds nothing to the count of 11; comparing Used with the size refuses trailing characters,
  // even a newline. State stays untouched on failure.
  if (std::sscanf(Text.c_str(), "%d %llu %llu %llu %lld %lld %lld %lld %d %llu %3s%n", &Exists, &Device, &Inode, &Size,
                  &Modified, &ModifiedNs, &Changed, &ChangedNs, &HasDigest, &Digest, End, &Used) != 11 ||
      std::strcmp(End, "end") != 0 || static_cast<std::size_t>(Used) != Text.size())
    return false;
  State.Exists = Exists != 0;
  State.Device = Device;
  State.Inode = Inode;
  State.Size = Size;
  State.ModifiedSeconds = Modified;
  State.ModifiedNanoseconds = ModifiedNs;
  State.ChangedSeconds = Changed;
  State.ChangedNanoseconds = ChangedNs;
  State.HasDigest = HasDigest != 0;
  State.Digest = Digest;
  return true;
}

bool NamesOneFile(const DriveMap& Drives, const std::string& First, const std::string& Second) {
  FileState A, B;
  // Two absent files both carry device 0 and inode 0, so Exists must be checked too.
  return TakeFileState(Drives, First, A) == kDosOk && TakeFileState(Drives, Second, B) == kDosOk && A.Exists &&
         B.Exists && A.Device == B.Device && A.Inode == B.Inode;
}
