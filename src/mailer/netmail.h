// The AreaFix request as a netmail message: one FidoNet stored message (*.MSG) in the mailer's
// netmail directory, from the sysop at the system's own address to the uplink's AreaFix robot,
// the password as its subject and one "+TAG" line per echo requested. The tosser packs it and
// sends it; the uplink's AreaFix links this system to the echos.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "mailer/run_message.h"

struct SystemPaths;
struct UpdateJournal;

// A FidoNet address: zone:net/node, with a point (0: none).
struct FidoAddress {
  std::uint16_t Zone = 0, Net = 0, Node = 0, Point = 0;
  bool operator==(const FidoAddress&) const = default;
};

// "zone:net/node" or "zone:net/node.point", blanks around it allowed. With DefaultZone set (not
// 0), "net/node[.point]" is taken as in that zone. Each number is 0 to 65535 and the zone is not
// 0; an "@domain" or anything else after it is refused.
bool ParseFidoAddress(std::string_view Text, FidoAddress& Address, std::uint16_t DefaultZone = 0);
// "2:280/464" or "2:280/464.1".
std::string FidoAddressText(const FidoAddress& Address);

// The settings of the request, from the configuration file. The netmail directory itself is
// SystemPaths::NetmailPath (a DOS prefix, or a host path).
struct NetmailSettings {
  bool AddressSet = false;
  FidoAddress Own;                      // the system's own address
  std::string Password;                 // the uplink's AreaFix password: a secret, never shown
  std::string AreafixName = "AreaFix";  // to whom the message goes at the uplink
  std::string SysopName = "Sysop";      // from whom
  // Where each setting stood in the configuration file (0: not there), for the refusals.
  int AddressLine = 0, NetmailLine = 0, PasswordLine = 0;
};

// The request is written only when all three are set: own address, netmail directory, password.
bool NetmailConfigured(const SystemPaths& Paths, const NetmailSettings& Settings);

// One stored message, as it is written.
struct NetmailMessage {
  std::string From, To, Subject;
  std::string DateTime;  // "26 Dec 26  04:08:46"
  FidoAddress Origin, Destination;
  std::uint32_t Serial = 0;  // the MSGID's serial number
  std::vector<std::string> Tags;
  char Sign = '+';  // '+' links each tag, '-' unlinks it
};

// The header is a fixed 190-byte record; the text follows it and ends with a NUL.
inline constexpr std::size_t kMessageHeaderSize = 190;
inline constexpr std::size_t kMessageFrom = 0;        // 36 bytes, NUL-terminated
inline constexpr std::size_t kMessageTo = 36;         // 36
inline constexpr std::size_t kMessageSubject = 72;    // 72
inline constexpr std::size_t kMessageDateTime = 144;  // 20
inline constexpr std::size_t kMessageTimesRead = 164;
inline constexpr std::size_t kMessageDestNode = 166;
inline constexpr std::size_t kMessageOrigNode = 168;
inline constexpr std::size_t kMessageCost = 170;
inline constexpr std::size_t kMessageOrigNet = 172;
inline constexpr std::size_t kMessageDestNet = 174;
inline constexpr std::size_t kMessageDestZone = 176;
inline constexpr std::size_t kMessageOrigZone = 178;
inline constexpr std::size_t kMessageDestPoint = 180;
inline constexpr std::size_t kMessageOrigPoint = 182;
inline constexpr std::size_t kMessageReplyTo = 184;
inline constexpr std::size_t kMessageAttribute = 186;
inline constexpr std::size_t kMessageNextReply = 188;

inline constexpr std::uint16_t kAttributePrivate = 0x0001;
inline constexpr std::uint16_t kAttributeSent = 0x0008;
inline constexpr std::uint16_t kAttributeKillSent = 0x0080;
inline constexpr std::uint16_t kAttributeLocal = 0x0100;

// The message's bytes: the header and the text (the INTL, FMPT, TOPT and MSGID kludge lines, then
// one "+TAG" line per tag ("-TAG" to unlink), each line ended by a CR, then a NUL). The names and the subject are
// cut to fit their fields.
std::vector<std::uint8_t> NetmailMessageBytes(const NetmailMessage& Message);
// The date field's text for a local time: "DD Mon YY  HH:MM:SS".
std::string MessageDateTime(int Year, int Month, int Day, int Hour, int Minute, int Second);

// A message's file in the netmail directory: "N.msg" in any case, N of at most nine digits.
struct MessageFile {
  std::uint32_t Number = 0;
  std::string Name;  // as the directory spells it
};
// The message files in the netmail directory (host path), in the directory's order; a name the
// host cannot give in this program's characters is no message's.
std::vector<MessageFile> MessageFilesIn(const std::string& HostDirectory);
// The number of the next message in the netmail directory (host path): one past the highest
// "N.msg" of any case there, and never 1 (a tosser may keep 1.msg as its high-water mark).
std::uint32_t NextMessageNumber(const std::string& HostDirectory);
// "N.msg": the name tossers on a case-sensitive host open.
std::string MessageFileName(std::uint32_t Number);

// The request for Tags to Uplink as a message made now ('-': to unlink them).
NetmailMessage RequestMessage(const NetmailSettings& Settings, const FidoAddress& Uplink,
                              const std::vector<std::string>& Tags, char Sign = '+');
// The DOS name of the next new message in the netmail directory.
std::string NextMessageName(const SystemPaths& Paths);

// Writes the request for Tags to Uplink (already found to be an address) as a new message in the
// netmail directory, mode 0600 (it holds the password), and on the disk before it returns. The
// journal learns the file's name before it is made and how it was left once it is written, so
// that the restore after a crash removes it; the password never goes there. Nothing is written
// when Tags is empty (the empty name returned). Sign '-': the message asks to unlink them instead.
// Returns the message's DOS name, size and digest outside the subject (an empty name: none).
RunMessage WriteNetmailRequest(const SystemPaths& Paths, const NetmailSettings& Settings, const FidoAddress& Uplink,
                               const std::vector<std::string>& Tags, const UpdateJournal& Journal, char Sign = '+');
