// The record layouts of the WildCat files (byte offsets from the start of a record), and the two
// system records a run reads at start-up.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

inline constexpr std::size_t kMakewildRecordSize = 5379;
inline constexpr std::size_t kMakewildUserPath = 163;           // length byte + characters
inline constexpr std::size_t kMakewildNodeInfoPath = 231;       // length byte + characters
inline constexpr std::size_t kMakewildConferenceCount = 803;    // uint16 LE
inline constexpr std::size_t kMakewildActiveConferences = 893;  // bitmap

inline constexpr std::size_t kNodeInfoRecordSize = 238;
inline constexpr std::size_t kNodeInfoActiveConferences = 65;  // bitmap

inline constexpr std::size_t kConfDescRecordSize = 600;
inline constexpr std::size_t kConfDescNameLength = 25;  // length byte at 0, text at 1
inline constexpr std::size_t kConfDescNumber = 590;     // uint16 LE

inline constexpr std::size_t kSecLevelRecordSize = 592;
inline constexpr std::size_t kSecLevelName = 0;            // length byte + up to 30
inline constexpr std::size_t kSecLevelConferenceMap = 31;  // bitmap

inline constexpr std::size_t kUserFixedSize = 870;          // + 4 bytes per conference
inline constexpr std::size_t kUserHeaderRecordLength = 12;  // uint32 LE, in the header record
inline constexpr std::size_t kUserName = 4;                 // length byte + characters
inline constexpr std::size_t kUserConferenceMap1 = 552;
inline constexpr std::size_t kUserConferenceMap2 = 678;

// The length of a user record (the header record alike) in a system of Conferences conferences.
constexpr std::size_t UserRecordSize(std::size_t Conferences) { return kUserFixedSize + 4 * Conferences; }

using MakewildBytes = std::array<std::uint8_t, kMakewildRecordSize>;
using NodeInfoBytes = std::array<std::uint8_t, kNodeInfoRecordSize>;

// Record 0 of MAKEWILD.DAT and of NODEINFO.DAT as the run read them at start-up.
struct SystemRecords {
  MakewildBytes MakewildRecord{};
  NodeInfoBytes NodeInfoRecord{};
};

// The directories MAKEWILD.DAT names for the user file and for NODEINFO.DAT (DOS prefixes).
std::string UserPathOf(const MakewildBytes& Makewild);
std::string NodeInfoPathOf(const MakewildBytes& Makewild);
