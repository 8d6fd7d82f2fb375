// The DOS file services the program was written against, rebuilt on POSIX (dos_*.cpp) and on
// Win32 (win32/), with what both share in dos_common.cpp, fatal.cpp and text_files.cpp.
//
// Every name the program builds is a DOS-style name: a directory prefix followed by a file name,
// where backslash and slash both separate, a leading "X:" names a DOS drive (looked up in the drive
// map), and every component is matched against the directory's entries without regard to case.
// Nothing here knows about BBS files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <source_location>
#include <string>
#include <string_view>
#include <vector>

// DOS error numbers, as the original run-time library reported them.
inline constexpr int kDosOk = 0;
inline constexpr int kDosInvalidFunction = 1;  // the host cannot do this: the caller takes another way
inline constexpr int kDosFileNotFound = 2;
inline constexpr int kDosPathNotFound = 3;
inline constexpr int kDosTooManyOpenFiles = 4;
inline constexpr int kDosAccessDenied = 5;
inline constexpr int kDosInvalidHandle = 6;
inline constexpr int kDosInvalidDrive = 15;
inline constexpr int kDosNotSameDevice = 17;
inline constexpr int kDosSharingViolation = 32;  // Windows: another program denies the sharing
inline constexpr int kDosLockViolation = 33;     // Windows: a region is locked by another program
inline constexpr int kDosDiskReadError = 100;
inline constexpr int kDosDiskWriteError = 101;
inline constexpr int kDosFileNotOpen = 103;
// Not a DOS number (DOS knew no links): a symbolic link stands where a file is opened without
// following links, or a chain of links runs in a loop (ELOOP; Windows' "cannot resolve").
inline constexpr int kDosLinkInTheWay = 99;

// Maps a POSIX errno to the DOS error number the program reports (ENOENT -> 2, ENOTDIR -> 3,
// EMFILE -> 4, EACCES/EPERM/EROFS/EISDIR -> 5, ELOOP -> kDosLinkInTheWay, ENOSPC/EFBIG/EDQUOT -> 101, EIO -> 100 or 101
// depending on Writing, ...).
[[nodiscard]] int DosErrorFromErrno(int Errno, bool Writing = false);

// ---------------------------------------------------------------------------------------------
// Ending the program. Every end unwinds to main as this exception, so a whole run can be driven
// in-process by a test. main hands the terminal back, prints ConsoleText (if any) and exits.
struct ProgramExit {
  int ExitCode = 0;
  std::string ConsoleText = {};  // e.g. "Runtime error 2 at 0A3F:0012." (no line end)
  std::string Report = {};       // a dry run's plan: printed on standard output once the screen is handed back
};

// "Fatal on failure": ends the program with "Runtime error N at SSSS:OOOO." and exit code N.
// The address is stable for a call site (derived from its file and line).
[[noreturn]] void FatalFailure(int DosError, std::source_location Where = std::source_location::current());
// FatalFailure with a second line under the report that says what the failed operation was on
// ("Configuration file: /home/sysop/.config/quorvel/quorvel.cfg (access denied)").
[[noreturn]] void FatalFailureAbout(int DosError, const std::string& What,
                                    std::source_location Where = std::source_location::current());
// The meaning of a DOS error number in a few words: 5 -> "access denied".
std::string DosErrorMeaning(int DosError);
// FatalFailure when DosError is not 0.
void FatalIfFailed(int DosError, std::source_location Where = std::source_location::current());
// The address text "SSSS:OOOO" that FatalFailure reports for a call site.
std::string FatalAddressText(std::source_location Where);

// Text from outside (a name, a tag, a line of a file) as it goes out where bytes reach a terminal
// as they stand (standard error, QUORVEL.ERR, which the sysop is told to read): every control byte
// (0x00 to 0x1F, 0x7F) as a visible escape such as "\x1B", every other byte as it stands, so that
// a code page 437 line stays code page 437 text. (The screen, its plain lines and the dry run's
// plan show each control byte as the code page's glyph instead.)
std::string ControlBytesEscaped(std::string_view Text);
// The one escape rule, for both: each byte of Text in Range as "\xNN", every other as it stands.
// Control: the control bytes above. BeyondAscii: also every byte above 126, for plain ASCII
// lines (the requests' report). BeyondPrintableAscii: the blank too, for a word shown to say why
// it is no echo tag.
enum class EscapedBytes : unsigned char { Control, BeyondAscii, BeyondPrintableAscii };
std::string BytesEscaped(std::string_view Text, EscapedBytes Range);

// ---------------------------------------------------------------------------------------------
// Names and the drive map.

// The upper case of a character as DOS folds a name: the ASCII letters only, whatever the locale.
constexpr char AsciiUpper(char C) { return (C >= 'a' && C <= 'z') ? static_cast<char>(C - 'a' + 'A') : C; }
// Text with its ASCII letters folded so.
inline std::string AsciiUpper(std::string_view Text) {
  std::string Folded(Text);
  for (char& C : Folded) C = AsciiUpper(C);
  return Folded;
}
// Two spellings of one DOS name (or of one echo tag): the same but for the case of ASCII letters.
bool SameNameIgnoringCase(std::string_view A, std::string_view B);
// A DOS name's directory, with its separator ("C:\WC\" of "C:\WC\CONFDESC.DAT", "C:" of "C:X"; ""
// for a bare name), and its file name after it. Both slashes and the drive's colon separate.
inline std::string DosDirectoryPrefix(std::string_view Name) {
  const std::size_t Last = Name.find_last_of("\\/:");
  return Last == std::string_view::npos ? std::string() : std::string(Name.substr(0, Last + 1));
}
inline std::string DosFileNamePart(std::string_view Name) {
  const std::size_t Last = Name.find_last_of("\\/:");
  return std::string(Last == std::string_view::npos ? Name : Name.substr(Last + 1));
}

// DOS drive letter (upper case) -> host directory: the drive map of the configuration file. Every
// operation on a DOS name is given the map its drive letter goes through; a name without a drive
// letter never consults it.
using DriveMap = std::map<char, std::string>;

// Resolves a DOS-style name to a host path. Existing components are matched without regard to
// case (exact spelling first); a component that does not exist keeps the spelling given (unless
// a file of another case already stands there, which is then used). Returns 0 or a DOS error:
// 3 when a directory on the way does not exist or the drive is not mapped, 2 never (a missing
// final component is not an error here). An empty name gives error 2.
[[nodiscard]] int ResolveDosName(const DriveMap& Drives, const std::string& DosName, std::string& HostPath);

// True when the name is not empty and names an existing entry that is not a directory.
bool FileExists(const DriveMap& Drives, const std::string& DosName);
// True when the host path names the same directory entry as DosName: the same directory (by what
// it is, not how it is spelled) and the same name without regard to case. Neither need exist as a
// file.
bool NamesSameEntry(const DriveMap& Drives, const std::string& HostPath, const std::string& DosName);

// The absolute host path of a DOS name, for records that must still name the same file when the
// drive map or the current directory has changed (the DOS name itself when it cannot be
// resolved). On Windows it is in the host's long form ("//?/D:/BBS/WC/MAKEWILD.DAT"), which the
// drive map never touches.
std::string AbsoluteHostPath(const DriveMap& Drives, const std::string& DosName);

// Renames From to To in one step; an existing To is replaced (POSIX rename; on Windows
// MoveFileExW, written through).
[[nodiscard]] int RenameFile(const DriveMap& Drives, const std::string& From, const std::string& To);
// Gives the file From a second name To (a hard link; through a symbolic link, to the file it
// leads to, on POSIX); To must not exist. An error where the volume or the host has no such
// names, or the two lie on different volumes: the caller then copies.
[[nodiscard]] int LinkFile(const DriveMap& Drives, const std::string& From, const std::string& To);
[[nodiscard]] int DeleteFile(const DriveMap& Drives, const std::string& DosName);

// ---------------------------------------------------------------------------------------------
// Record and block files.

// An open file owns its descriptor: one still open when its holder goes (a run-time error unwinds
// past it) is closed then, so that a whole run driven in one process leaves none behind. CloseFile
// closes it and reports the error; a file moved from is closed.
struct DosFile {
  int Fd = -1;           // the host's descriptor (on Windows the HANDLE's value); -1: not open
  std::string Name;      // the DOS name as given
  std::string HostPath;  // the resolved host path

  DosFile() = default;
  DosFile(const DosFile&) = delete;
  DosFile& operator=(const DosFile&) = delete;
  DosFile(DosFile&& Other) noexcept;
  DosFile& operator=(DosFile&& Other) noexcept;
  ~DosFile();
};

// Opens an existing file for reading and writing, sharing mode deny-none: no lock of any kind (on
// Windows, reading, writing and deleting shared with every other program).
[[nodiscard]] int OpenShared(const DriveMap& Drives, const std::string& DosName, DosFile& File);
// Opens an existing file read-only.
[[nodiscard]] int OpenReadOnly(const DriveMap& Drives, const std::string& DosName, DosFile& File);
// Creates the file, opened for reading and writing, only where nothing stands under its name: an
// existing file, a symbolic link (leading anywhere or nowhere), a directory, FIFO or device there
// is error 5, and nothing is made or written through it.
[[nodiscard]] int CreateFile(const DriveMap& Drives, const std::string& DosName, DosFile& File);

// Reads up to Count bytes; Got receives how many were read (0 at the end of the file).
[[nodiscard]] int ReadBlock(DosFile& File, void* Buffer, std::size_t Count, std::size_t& Got);
// Reads exactly Count bytes; a short read is error 100 (disk read error).
[[nodiscard]] int ReadExact(DosFile& File, void* Buffer, std::size_t Count);
// Writes all Count bytes; a short write (full disk) is error 101.
[[nodiscard]] int WriteBlock(DosFile& File, const void* Buffer, std::size_t Count);
[[nodiscard]] int SeekFile(DosFile& File, std::uint64_t Position);
[[nodiscard]] int FilePosition(DosFile& File, std::uint64_t& Position);
[[nodiscard]] int FileSize(DosFile& File, std::uint64_t& Size);
[[nodiscard]] int TruncateFile(DosFile& File, std::uint64_t Size);
[[nodiscard]] int FlushFile(DosFile& File);  // to the disk (fsync; FlushFileBuffers)
// Starts writing the Length bytes from Offset to the disk and returns without waiting, so that a
// large file written block by block is mostly on the disk by the time FlushFile waits for it. A
// hint: where the host cannot, nothing happens, and FlushFile reports any write fault.
void StartWriteBack(DosFile& File, std::uint64_t Offset, std::uint64_t Length);
[[nodiscard]] int CloseFile(DosFile& File);  // closing a closed file is error 103
// Copies up to Count bytes from From's position to To's in the host, without passing them through
// the program (copy_file_range: on a file system that can, such as btrfs or XFS, the copy shares
// the blocks of the original), and moves both positions on; Copied says how many. When this call
// copied nothing, kDosInvalidFunction: the host cannot copy these two files so, or From is at its
// end as far as the host can tell; reading on through a buffer copies the rest, if any.
[[nodiscard]] int CopyInHost(DosFile& From, DosFile& To, std::uint64_t Count, std::uint64_t& Copied);

// Flushes the directory that holds the file, so that a create or rename in it is on the disk.
[[nodiscard]] int FlushDirectoryOf(const DriveMap& Drives, const std::string& DosName);

// ---------------------------------------------------------------------------------------------
// Files as a disk holds them: symbolic and hard links, owners, other spellings of a name.
//
// Every open of an existing file above, and CreateFile of a name that exists, takes regular files
// only: a directory, FIFO, device or socket there is error 5, and is never waited on.

// What stands under a name, looked at without opening it.
struct FileFacts {
  bool Exists = false;   // something is there (a symbolic link that leads nowhere is not)
  bool Link = false;     // the name itself is a symbolic link (on Windows a reparse point), dangling or not
  bool Regular = false;  // a regular file
  bool Directory = false;
  // What stands there when it is not a regular file, for a refusal to name: "a directory", "a
  // FIFO", "a device", "a socket" (empty for a regular file or nothing).
  const char* KindName = "";
  std::uint64_t Links = 0;     // names (hard links) of the file
  bool OwnerKeepable = false;  // a file this process makes can be given this file's owner and group
  std::string TargetPath;      // host path of the file itself: where a chain of symbolic links leads
};
[[nodiscard]] int LookAtFile(const DriveMap& Drives, const std::string& DosName, FileFacts& Facts);

// The names of the entries in the directory of DosName that spell its last part, without regard
// to case: more than one when the directory holds two spellings of one DOS name.
[[nodiscard]] int SpellingsOf(const DriveMap& Drives, const std::string& DosName, std::vector<std::string>& Names);

// Whether this process may create, rename and remove files in the directory: a DOS directory
// prefix (empty: the current directory), or the directory that holds a host path.
bool CanCreateFilesIn(const DriveMap& Drives, const std::string& DosDirectory);
bool CanCreateFilesBeside(const std::string& HostPath);
// Whether this process may write to the existing file.
bool CanWriteFile(const DriveMap& Drives, const std::string& DosName);

// Creates DosName as a new, empty file, open for reading and writing, that only this process may
// read: a stale entry of that name is removed first (a link as a link, never followed) and the file
// is then created exclusively, so that nothing planted under the name is ever written through. A
// directory under the name is error 5.
[[nodiscard]] int CreateNewFile(const DriveMap& Drives, const std::string& DosName, DosFile& File);

// Gives File the owner, group and mode of the file Of. Exactly: what cannot be given is error 5.
// Otherwise (a backup) what can be given is, without set-id bits, and never more for anybody than
// Of allows them: a group that is not Of's gets no more than everybody else.
[[nodiscard]] int TakeOwnerAndMode(const DriveMap& Drives, DosFile& File, const std::string& Of, bool Exactly);

// Replacing a file whole. The new content goes to a temporary file beside the file itself (a
// symbolic link stays a link and the file it leads to is replaced), made by CreateNewFile and
// given the file's owner, group and mode before anything is written to it. The caller writes,
// flushes and closes Temporary; FinishReplacement renames it over the file and flushes the
// directory. A file with more than one name, or whose owner cannot be given, is error 5 (it would
// be split, or change hands); OwnBackup, a second name that is the file's own backup (made as a
// second name of it, to be its only name once the file is replaced), does not count.
struct FileReplacement {
  DosFile Temporary;
  std::string TargetPath;     // host path of the file replaced
  std::string TemporaryPath;  // host path of the temporary file
  bool HadTarget = false;     // false: there was no file, and nothing was taken from one
};
[[nodiscard]] int BeginReplacement(const DriveMap& Drives, const std::string& DosName, const std::string& TemporaryName,
                                   FileReplacement& Replacement, const std::string& OwnBackup = {});
[[nodiscard]] int FinishReplacement(const FileReplacement& Replacement);

// A temporary file that is to be renamed into place (a replacement's, a backup's copy): unless
// Commit is called once it is in place, the guard closes it and deletes it as the step that made
// it ends, however it ends (a failed write unwinds through here), so that a failure leaves no
// file behind for the next start to clear. Its own errors are of no consequence.
class TemporaryFileGuard {
 public:
  explicit TemporaryFileGuard(DosFile& Held) : File(Held), HostPath(Held.HostPath) {}
  ~TemporaryFileGuard();
  TemporaryFileGuard(const TemporaryFileGuard&) = delete;
  TemporaryFileGuard& operator=(const TemporaryFileGuard&) = delete;
  void Commit() { Committed = true; }

 private:
  DosFile& File;
  std::string HostPath;
  bool Committed = false;
};

// ---------------------------------------------------------------------------------------------
// Text files, by the reading and writing rules of the program:
// on reading, CR ends a line and takes a following LF with it, a LF alone also ends a line, the
// first Ctrl-Z or the physical end ends the file, and a line keeps at most the reader's line limit
// of characters (the rest of a longer line is passed over unread); on writing, every line ends with
// CR LF and no end mark is written; appending first cuts the file at the first Ctrl-Z within its
// last 128 bytes.

inline constexpr std::size_t kTextLineLimit = 255;
// Appending looks for a Ctrl-Z in this many last bytes of the file.
inline constexpr std::uint64_t kAppendTailSize = 128;

class TextParts;

// A text file read a line at a time, through the parts reader of text_parts.h (made at the first
// look, so that a reader only opened and closed takes no block).
struct TextReader {
  TextReader();
  ~TextReader();
  TextReader(const TextReader&) = delete;
  TextReader& operator=(const TextReader&) = delete;
  DosFile File;
  std::size_t LineLimit = kTextLineLimit;
  std::unique_ptr<TextParts> Parts;  // reads File: the reader stays where it is while open
};

// Opens DosName for reading; its lines keep up to LineLimit characters each, and the reader's
// memory is that limit and a part of the file, however long a line runs.
[[nodiscard]] int OpenTextForReading(const DriveMap& Drives, const std::string& DosName, TextReader& Reader,
                                     std::size_t LineLimit = kTextLineLimit);
// True at the physical end of the file or at its first Ctrl-Z (nothing left to read).
bool TextAtEnd(TextReader& Reader);
// Reads the next line (empty at the end of the file). Returns 0 or a DOS error.
[[nodiscard]] int ReadTextLine(TextReader& Reader, std::string& Line);
[[nodiscard]] int CloseTextReader(TextReader& Reader);

// A text file read whole, for a reader that keeps views of its lines: the bytes up to the first
// Ctrl-Z (or the physical end), in one block that never moves, also when the buffer is moved.
struct TextBuffer {
  std::unique_ptr<char[]> Bytes;
  std::size_t Size = 0;
  std::size_t Lines = 0;  // CountTextLines of the text, when counted as it was read (else 0)
  std::size_t Read = 0;   // every byte read: the text, and from the first Ctrl-Z on what follows it
  std::string_view View() const { return {Bytes.get(), Size}; }
  // The bytes from the first Ctrl-Z on, as the file holds them (empty without a Ctrl-Z).
  std::string_view AfterEnd() const {
    return Read > Size ? std::string_view(Bytes.get() + Size, Read - Size) : std::string_view();
  }
};

// Reads the open file from its position to its end (however long: a size the host gives is only
// a first guess) and closes it. Its lines are counted while each part read is still in the cache.
[[nodiscard]] int ReadWholeText(DosFile& File, TextBuffer& Text);
// The line that starts at Pos in Text, by the reading rules above but with no length limit; Pos
// moves past its line end. A text ends where nothing follows the last line end.
std::string_view NextTextLine(std::string_view Text, std::size_t& Pos);
// How many lines NextTextLine finds in Text, the first line counted also when Text is empty.
std::size_t CountTextLines(std::string_view Text);

struct TextWriter {
  DosFile File;
  std::string Pending;  // buffered output
};

[[nodiscard]] int CreateTextFile(const DriveMap& Drives, const std::string& DosName, TextWriter& Writer);
// A writer on a file already open for writing (such as the temporary file of a replacement),
// which it takes over: File is left closed.
TextWriter TextWriterOn(DosFile& File);
// Where appended text goes in a file: at End (before an end-of-file mark that CutsMark takes
// off), after a CR LF first when NeedsLineEnd.
struct TextAppendPoint {
  std::uint64_t End = 0;
  bool CutsMark = false;
  bool NeedsLineEnd = false;
};
// The append point of an existing file, which is only read.
[[nodiscard]] int FindTextAppendPoint(const DriveMap& Drives, const std::string& DosName, TextAppendPoint& Point);
[[nodiscard]] int AppendTextFile(const DriveMap& Drives, const std::string& DosName,
                                 TextWriter& Writer);                          // fails if it does not exist
[[nodiscard]] int WriteTextLine(TextWriter& Writer, const std::string& Line);  // Line + CR LF
[[nodiscard]] int WriteTextBytes(TextWriter& Writer, std::string_view Bytes);  // Bytes as they stand
[[nodiscard]] int FlushTextFile(TextWriter& Writer);                           // buffered bytes out and to the disk
[[nodiscard]] int CloseTextWriter(TextWriter& Writer);

// ---------------------------------------------------------------------------------------------
// Memory.

// A hint to the host about a large block of memory the program has just been given: its pages
// are made at once rather than one fault at a time (when FilledWhole: the block is about to be
// written whole, such as a file read whole or a list's lines), and in large pages where the host
// can and the block is large enough to fill them. Nothing happens where the host cannot.
void PrepareBlock(void* Block, std::size_t Bytes, bool FilledWhole);

// ---------------------------------------------------------------------------------------------
// System services.

struct DosDate {
  int Year = 0, Month = 0, Day = 0;
};
DosDate SystemDate();

// Free bytes of the disk that holds the directory prefix: "X:..." uses the host directory the
// drive map gives for X; any other name uses the host file system that holds it. -1 when the
// drive is not mapped or the file system cannot be asked (an invalid drive).
std::int64_t FreeBytesFor(const DriveMap& Drives, const std::string& DosPrefix);

// True when the name is an existing directory in which this process may create files.
bool DirectoryWritable(const DriveMap& Drives, const std::string& DosName);
// The user's own directory for configuration files, as a host path: $XDG_CONFIG_HOME when it holds
// an absolute path, otherwise .config in the home directory ($HOME, or the password database's
// entry for the user). Empty when no home directory is known.
std::string UserConfigDirectory();
// Makes the host directory Path and every missing directory above it, each new one with Mode
// (an existing one is left as it is). Returns 0 or a DOS error.
[[nodiscard]] int MakeDirectoryPath(const std::string& Path, unsigned Mode);

// The full path of the running executable (the real path, not the working directory).
std::string ProgramPath();
