/*
 * Builds a request as one stored message and puts it on the disk as a new numbered file.
 * WriteNetmailRequest drives the work: RequestMessage gathers the fields from the settings,
 * NetmailMessageBytes lays them out as header and text, and NextMessageName picks a number from
 * what MessageFilesIn finds in the directory. The journal calls stand on both sides of the file's
 * making, and their order matters. The address functions turn zone:net/node.point into numbers and
 * back.
 */
#include "mailer/netmail.h"

#include <algorithm>
#include <charconv>
#include <ctime>
#include <filesystem>
#include <system_error>

#include "backups/system_paths.h"
#include "backups/update_journal.h"
#include "dos/dos.h"
#include "dos/records.h"
#include "dos/sharing.h"
#include "messages/error_log.h"

namespace {

// One number of an address: digits only, 0 to 65535.
bool TakeNumber(std::string_view& Text, std::uint16_t& Value) {
  std::size_t Digits = 0;
  while (Digits < Text.size() && Text[Digits] >= '0' && Text[Digits] <= '9') ++Digits;
  // Five digits at most keep the number within 99999, so from_chars cannot overflow and its result
  // needs no check. Leading zeros count as digits: "000001" is refused.
  if (Digits == 0 || Digits > 5) return false;
  unsigned Number = 0;
  std::from_chars(Text.data(), Text.data() + Digits, Number);
  // 65536 to 99999 pass the digit count and stop here. Text and Value change only on success.
  if (Number > 65535) return false;
  Value = static_cast<std::uint16_t>(Number);
  Text.remove_prefix(Digits);
  return true;
}

// Takes the character off only when it matches, so a caller can test for an optional ':' or '.'
// and go on with the same text.
bool TakeChar(std::string_view& Text, char C) {
  if (Text.empty() || Text.front() != C) return false;
  Text.remove_prefix(1);
  return true;
}

std::string_view Trimmed(std::string_view Text) {
  while (!Text.empty() && (Text.front() == ' ' || Text.front() == '\t')) Text.remove_prefix(1);
  while (!Text.empty() && (Text.back() == ' ' || Text.back() == '\t')) Text.remove_suffix(1);
  return Text;
}

// A text into a NUL-terminated field of Width bytes: at most Width - 1 characters.
void PutField(std::uint8_t* Record, std::size_t Offset, std::size_t Width, const std::string& Text) {
  // Only the characters are copied: the closing NUL is the zero already in the record, which must
  // therefore be cleared beforehand. A 40-character name in a 36-byte field leaves 35 characters
  // and a NUL.
  const std::size_t Length = std::min(Text.size(), Width - 1);
  std::copy_n(Text.begin(), Length, Record + Offset);
}

const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// Keeps the last two digits of a larger value: 7 gives "07", 126 gives "26".
std::string TwoDigits(int Value) {
  return std::string(1, static_cast<char>('0' + Value / 10 % 10)) + static_cast<char>('0' + Value % 10);
}

std::string HexSerial(std::uint32_t Serial) {
  const char Digits[] = "0123456789abcdef";
  std::string Text(8, '0');
  // Filled from the right, the lowest four bits first: 0x1a2b gives "00001a2b".
  for (int I = 7; I >= 0; --I, Serial >>= 4) Text[static_cast<std::size_t>(I)] = Digits[Serial & 15];
  return Text;
}

// The local time now, as the message's date field holds it.
std::string DateTimeNow() {
  const std::time_t Now = std::time(nullptr);
  const std::tm* Local = std::localtime(&Now);
  if (Local == nullptr) return MessageDateTime(1980, 1, 1, 0, 0, 0);
  // The C library counts tm_year from 1900 and tm_mon from 0.
  return MessageDateTime(Local->tm_year + 1900, Local->tm_mon + 1, Local->tm_mday, Local->tm_hour, Local->tm_min,
                         Local->tm_sec);
}

// The file's state as the journal keeps it: which file, its size and times, never a digest of its
// bytes (they hold the password, and a digest of a short secret can be searched for).
}  // namespace

bool ParseFidoAddress(std::string_view Text, FidoAddress& Address, std::uint16_t DefaultZone) {
  Text = Trimmed(Text);
  // Parsed apart, so that Address keeps its old value when the text is refused.
  FidoAddress Parsed;
  // Whether the first number is a zone or a net shows only at the character after it. With
  // DefaultZone 2, "280/464" has no ':' and becomes 2:280/464.
  std::uint16_t First = 0;
  if (!TakeNumber(Text, First)) return false;
  if (TakeChar(Text, ':')) {
    Parsed.Zone = First;
    if (!TakeNumber(Text, Parsed.Net)) return false;
  } else {
    if (DefaultZone == 0) return false;
    Parsed.Zone = DefaultZone;
    Parsed.Net = First;
  }
  if (!TakeChar(Text, '/') || !TakeNumber(Text, Parsed.Node)) return false;
  // A dot must bring a number with it: "2:280/464." is refused, while "2:280/464.0" equals the
  // address without a point.
  if (TakeChar(Text, '.') && !TakeNumber(Text, Parsed.Point)) return false;
  if (!Text.empty() || Parsed.Zone == 0) return false;
  Address = Parsed;
  return true;
}

std::string FidoAddressText(const FidoAddress& Address) {
  std::string Text =
      std::to_string(Address.Zone) + ":" + std::to_string(Address.Net) + "/" + std::to_string(Address.Node);
  if (Address.Point != 0) Text += "." + std::to_string(Address.Point);
  return Text;
}

bool NetmailConfigured(const SystemPaths& Paths, const NetmailSettings& Settings) {
  return Settings.AddressSet && !Paths.NetmailPath.empty() && !Settings.Password.empty();
}

std::string MessageDateTime(int Year, int Month, int Day, int Hour, int Minute, int Second) {
  // The month's index wraps to stay within the table: 1 gives 0, 12 gives 11. The result is 19
  // characters long, which with its NUL just fills the 20-byte date field.
  return TwoDigits(Day) + " " + kMonths[(Month + 11) % 12] + " " + TwoDigits(Year % 100) + "  " + TwoDigits(Hour) +
         ":" + TwoDigits(Minute) + ":" + TwoDigits(Second);
}

std::vector<std::uint8_t> NetmailMessageBytes(const NetmailMessage& Message) {
  // The zeros are the NULs that end the text fields, and the value of the header words not set
  // below, such as times read and cost.
  std::vector<std::uint8_t> Bytes(kMessageHeaderSize, 0);
  std::uint8_t* Header = Bytes.data();
  PutField(Header, kMessageFrom, 36, Message.From);
  PutField(Header, kMessageTo, 36, Message.To);
  PutField(Header, kMessageSubject, 72, Message.Subject);
  PutField(Header, kMessageDateTime, 20, Message.DateTime);
  const FidoAddress& From = Message.Origin;
  const FidoAddress& To = Message.Destination;
  // Origin and destination do not keep one order in the record: the destination's node comes
  // before the origin's, but its net comes after. Each word goes by its named offset.
  PutWord(Header, kMessageDestNode, To.Node);
  PutWord(Header, kMessageOrigNode, From.Node);
  PutWord(Header, kMessageOrigNet, From.Net);
  PutWord(Header, kMessageDestNet, To.Net);
  PutWord(Header, kMessageDestZone, To.Zone);
  PutWord(Header, kMessageOrigZone, From.Zone);
  PutWord(Header, kMessageDestPoint, To.Point);
  PutWord(Header, kMessageOrigPoint, From.Point);
  // Private, and gone once sent; Local (made here), Sent clear: a tosser packs only such a message.
  PutWord(Header, kMessageAttribute, kAttributePrivate | kAttributeKillSent | kAttributeLocal);

  std::string Text;
  // The zone-crossing line names the destination first; the points ride in FMPT and TOPT.
  Text += "\x01INTL " + std::to_string(To.Zone) + ":" + std::to_string(To.Net) + "/" + std::to_string(To.Node) + " " +
          std::to_string(From.Zone) + ":" + std::to_string(From.Net) + "/" + std::to_string(From.Node) + "\r";
  // The literal is in two pieces because F is a hexadecimal digit: "\x01FMPT" would read as the
  // escape \x01F and lose the letter. The I, T and M of the other lines are no such digits.
  if (From.Point != 0)
    Text +=
        "\x01"
        "FMPT " +
        std::to_string(From.Point) + "\r";
  if (To.Point != 0) Text += "\x01TOPT " + std::to_string(To.Point) + "\r";
  Text += "\x01MSGID: " + FidoAddressText(From) + " " + HexSerial(Message.Serial) + "\r";
  // One tag alone on each line, and no origin line: an AreaFix robot may take " * Origin:" as an
  // area mask.
  for (const std::string& Tag : Message.Tags) Text += Message.Sign + Tag + "\r";
  Bytes.insert(Bytes.end(), Text.begin(), Text.end());
  Bytes.push_back(0);
  return Bytes;
}

std::vector<MessageFile> MessageFilesIn(const std::string& HostDirectory) {
  std::vector<MessageFile> Files;
  std::error_code Error;
  // With the error code given, a directory that cannot be opened yields an empty list, and a
  // failure midway ends the list with the files found so far.
  for (std::filesystem::directory_iterator Entry(HostDirectory, Error), End; !Error && Entry != End;
       Entry.increment(Error)) {
    std::string Name;
    try {
      Name = Entry->path().filename().string();
    } catch (const std::exception&) {
      continue;  // a name the host cannot give in this program's characters is not a message's
    }
    const std::size_t Dot = Name.find('.');
    // Dot is the first dot, so a name with a second one fails the length test: "12.msg" has 2 + 4
    // characters, "1.2.msg" has 7 instead of 5. Nine digits always fit in 32 bits.
    if (Dot == 0 || Dot == std::string::npos || Dot > 9 || Name.size() != Dot + 4) continue;
    std::string Extension = Name.substr(Dot + 1);
    // Setting this bit makes an ASCII capital small: 'M' (0x4D) becomes 'm' (0x6D).
    for (char& C : Extension) C = static_cast<char>(C | 0x20);
    if (Extension != "msg") continue;
    std::uint32_t Number = 0;
    const auto [NumberEnd, Problem] = std::from_chars(Name.data(), Name.data() + Dot, Number);
    // The digits must reach the dot: "12a.msg" stops at the 'a' and is passed over. "007.msg"
    // counts as 7 and keeps its spelling in Name.
    if (Problem != std::errc() || NumberEnd != Name.data() + Dot) continue;
    Files.push_back({Number, std::move(Name)});
  }
  return Files;
}

std::uint32_t NextMessageNumber(const std::string& HostDirectory) {
  // Starting from 1 makes an empty directory give 2; with 2.msg and 15.msg there the answer is 16.
  std::uint32_t Highest = 1;
  for (const MessageFile& File : MessageFilesIn(HostDirectory)) Highest = std::max(Highest, File.Number);
  return Highest + 1;
}

std::string MessageFileName(std::uint32_t Number) { return std::to_string(Number) + ".msg"; }

NetmailMessage RequestMessage(const NetmailSettings& Settings, const FidoAddress& Uplink,
                              const std::vector<std::string>& Tags, char Sign) {
  NetmailMessage Message;
  Message.From = Settings.SysopName;
  Message.To = Settings.AreafixName;
  // The password travels as the subject, which is why the digest of the finished message leaves
  // that field out.
  Message.Subject = Settings.Password;
  Message.DateTime = DateTimeNow();
  Message.Origin = Settings.Own;
  Message.Destination = Uplink;
  Message.Serial = static_cast<std::uint32_t>(std::time(nullptr));
  Message.Tags = Tags;
  Message.Sign = Sign;
  return Message;
}

std::string NextMessageName(const SystemPaths& Paths) {
  const DriveMap& Drives = Paths.Drives;
  std::string HostDirectory;
  FatalIfFailed(ResolveDosName(Drives, Paths.NetmailPath, HostDirectory));
  // An empty path would open no directory, and the numbers in use would go unseen.
  if (HostDirectory.empty()) HostDirectory = ".";
  std::uint32_t Number = NextMessageNumber(HostDirectory);
  // A number another program has taken meanwhile (the tosser writes its own netmail there) is
  // passed over: the file made must be new.
  while (FileExists(Drives, Paths.NetmailPath + MessageFileName(Number))) ++Number;
  // The number is joined straight to the prefix, so NetmailPath must already end in its separator.
  return Paths.NetmailPath + MessageFileName(Number);
}

RunMessage WriteNetmailRequest(const SystemPaths& Paths, const NetmailSettings& Settings, const FidoAddress& Uplink,
                               const std::vector<std::string>& Tags, const UpdateJournal& Journal, char Sign) {
  // Returns before the journal or the directory is touched.
  if (Tags.empty()) return {};
  const DriveMap& Drives = Paths.Drives;
  const std::vector<std::uint8_t> Bytes = NetmailMessageBytes(RequestMessage(Settings, Uplink, Tags, Sign));
  const std::string Name = NextMessageName(Paths);

  // Must come before the file is made: a crash between the two steps then leaves no file that the
  // journal does not know.
  JournalFileMade(Paths, Journal, Name);
  DosFile File;
  FatalIfFailed(CreateNewFile(Drives, Name, File));  // mode 0600: it holds the password
  FatalIfFailed(WriteBlock(File, Bytes.data(), Bytes.size()));
  FatalIfFailed(FlushFile(File));
  FatalIfFailed(CloseFile(File));
  // Flushing the file covers its bytes; the new name is an entry of the directory, which needs a
  // flush of its own.
  FatalIfFailed(FlushDirectoryOf(Drives, Name));
  // The second entry adds the size, final NUL included, once the file is complete and closed.
  JournalFileMade(Paths, Journal, Name, static_cast<long long>(Bytes.size()));
  return {Name, Bytes.size(), DigestOutsideSubject(Bytes)};
}
