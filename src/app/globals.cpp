/*
 * Defines the variables the phases of a run share, and empties them. Each list is a chain of heap
 * nodes freed from its head; the last pointer and the index only refer to those nodes, so they are
 * emptied with it. Both paths are worked out from MakewildRecord at each call.
 */
#include "app/globals.h"

std::string WildcatPath;
std::string MailerPath;
std::string EchoListFile;
std::string UplinkAddress;

bool ProceedFlag = false;
std::uint16_t EchoCount = 0;
std::uint16_t PickChoice = 1;

AreasLine* AreaList = nullptr;
AreasLine* AreaListLast = nullptr;
AreaTagIndex AreaIndex;

EchoEntry* EchoList = nullptr;
EchoEntry* EchoListLast = nullptr;
std::vector<EchoEntry*> EchoIndex;

MakewildBytes MakewildRecord{};
NodeInfoBytes NodeInfoRecord{};

std::uint16_t FirstNewConference = 0;
std::uint16_t NextConference = 0;
std::uint16_t ConferenceTotal = 0;
bool UpdateJournalUnderWay = false;
bool AreafixRequestUnflushed = false;
SharedFileSet SharedFiles;

void DiscardAreaList() {
  for (AreasLine* Line = AreaList; Line != nullptr;) {
    // Read before the delete, which takes the link with the line.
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

// A variable added above needs its starting value repeated here, or it carries over into the next
// flow.
void ResetProgramState() {
  WildcatPath.clear();
  MailerPath.clear();
  EchoListFile.clear();
  UplinkAddress.clear();
  ProceedFlag = false;
  EchoCount = 0;
  PickChoice = 1;
  DiscardAreaList();
  DiscardEchoList();
  MakewildRecord.fill(0);
  NodeInfoRecord.fill(0);
  FirstNewConference = NextConference = ConferenceTotal = 0;
  UpdateJournalUnderWay = false;
  AreafixRequestUnflushed = false;
  DiscardSharedFiles(SharedFiles);
}

std::string UserPath() {
  return UserPathOf(MakewildRecord);
}

std::string NodeInfoPath() {
  return NodeInfoPathOf(MakewildRecord);
}
