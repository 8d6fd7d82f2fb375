#include "app/globals.h"

#include "screen/windows.h"

std::string WildcatPath;
std::string MailerPath;
std::string EchoListFile;
std::string UplinkAddress;

bool ProceedFlag = false;
std::uint16_t EchoCount = 0;
std::uint16_t PickChoice = 1;
std::uint8_t SavedTextAttr = 0x07;
Window* MessageWindow = nullptr;

AreasLine* AreaList = nullptr;
AreasLine* AreaListLast = nullptr;
AreaTagIndex AreaIndex;

EchoEntry* EchoList = nullptr;
EchoEntry* EchoListLast = nullptr;
std::vector<EchoEntry*> EchoIndex;

std::array<std::uint8_t, kMakewildRecordSize> MakewildRecord{};
std::array<std::uint8_t, kNodeInfoRecordSize> NodeInfoRecord{};

std::uint16_t FirstNewConference = 0;
std::uint16_t NextConference = 0;
std::uint16_t ConferenceTotal = 0;
bool UpdateJournalUnderWay = false;
bool AreafixRequestUnflushed = false;
SharedFileSet SharedFiles;

void DiscardAreaList() {
  for (AreasLine* Line = AreaList; Line != nullptr;) {
    AreasLine* Next = Line->Next;
    delete Line;
    Line = Next;
  }
  AreaList = AreaListLast = nullptr;
  AreaIndex = AreaTagIndex{};
}

void DiscardEchoList() {
  for (EchoEntry* Echo = EchoList; Echo != nullptr;) {
    EchoEntry* Next = Echo->Next;
    delete Echo;
    Echo = Next;
  }
  EchoList = EchoListLast = nullptr;
  EchoIndex.clear();
  EchoCount = 0;
}

void ResetProgramState() {
  WildcatPath.clear();
  MailerPath.clear();
  EchoListFile.clear();
  UplinkAddress.clear();
  ProceedFlag = false;
  EchoCount = 0;
  PickChoice = 1;
  SavedTextAttr = 0x07;
  MessageWindow = nullptr;
  DiscardAreaList();
  DiscardEchoList();
  MakewildRecord.fill(0);
  NodeInfoRecord.fill(0);
  FirstNewConference = NextConference = ConferenceTotal = 0;
  UpdateJournalUnderWay = false;
  AreafixRequestUnflushed = false;
  DiscardSharedFiles(SharedFiles);
}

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
  if (Offset + 1 + Length > RecordSize) Length = RecordSize - Offset - 1;
  return std::string(reinterpret_cast<const char*>(Record + Offset + 1), Length);
}

std::string UserPath() {
  return GetPascalString(MakewildRecord.data(), kMakewildRecordSize, kMakewildUserPath);
}

std::string NodeInfoPath() {
  return GetPascalString(MakewildRecord.data(), kMakewildRecordSize, kMakewildNodeInfoPath);
}
