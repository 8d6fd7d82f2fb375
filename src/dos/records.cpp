/*
 * Reads and writes record fields byte by byte, so neither the host's byte order nor a field's
 * alignment matters. Only the string reader is told the record's size; for the others the caller
 * must keep the whole field inside the buffer.
 */
#include "dos/records.h"

std::uint16_t GetWord(const std::uint8_t* Record, std::size_t Offset) {
  return static_cast<std::uint16_t>(Record[Offset] | (Record[Offset + 1] << 8));
}

void PutWord(std::uint8_t* Record, std::size_t Offset, std::uint16_t Value) {
  Record[Offset] = static_cast<std::uint8_t>(Value & 0xFF);
  Record[Offset + 1] = static_cast<std::uint8_t>(Value >> 8);
}

std::uint32_t GetLong(const std::uint8_t* Record, std::size_t Offset) {
  return static_cast<std::uint32_t>(Record[Offset]) | (static_cast<std::uint32_t>(Record[Offset + 1]) << 8) |
         (static_cast<std::uint32_t>(Record[Offset + 2]) << 16) |
         (static_cast<std::uint32_t>(Record[Offset + 3]) << 24);
}

void PutLong(std::uint8_t* Record, std::size_t Offset, std::uint32_t Value) {
  for (int I = 0; I < 4; ++I) Record[Offset + I] = static_cast<std::uint8_t>(Value >> (8 * I));
}

std::string GetPascalString(const std::uint8_t* Record, std::size_t RecordSize, std::size_t Offset) {
  if (Offset >= RecordSize) return {};
  std::size_t Length = Record[Offset];
  // With a 10-byte record, Offset 6 and a length byte of 9, only 3 characters remain.
  if (Offset + 1 + Length > RecordSize) Length = RecordSize - Offset - 1;
  return std::string(reinterpret_cast<const char*>(Record + Offset + 1), Length);
}
