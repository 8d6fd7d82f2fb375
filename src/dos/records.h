// Fixed-layout binary records as DOS programs kept them: little-endian words and longs, and texts
// held as a length byte followed by the characters (a Pascal string), at byte offsets of a record
// held whole in a buffer. Nothing here knows about BBS files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

std::uint16_t GetWord(const std::uint8_t* Record, std::size_t Offset);
void PutWord(std::uint8_t* Record, std::size_t Offset, std::uint16_t Value);
std::uint32_t GetLong(const std::uint8_t* Record, std::size_t Offset);
void PutLong(std::uint8_t* Record, std::size_t Offset, std::uint32_t Value);
// The text held by a length byte at Offset, cut so that it never reaches past RecordSize.
std::string GetPascalString(const std::uint8_t* Record, std::size_t RecordSize, std::size_t Offset);
