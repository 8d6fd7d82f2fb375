// The AreaFix request as a stored netmail message: the addresses it is built on, its bytes, the
// number it gets in the netmail directory, and the journal that removes it after a crash.
#include "mailer/netmail.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <future>
#include <string>
#include <vector>

#if !defined(_WIN32)
#include <fcntl.h>
#include <unistd.h>
#endif

#include "backups/update_journal.h"
#include "dos/records.h"
#include "mailer/run_message.h"
#include "wildcat/wildcat_test.h"

namespace {

TEST(FidoAddress, IsParsedOrRefused) {
  const struct {
    const char* Text;
    std::uint16_t DefaultZone;
    bool Parsed;
    FidoAddress Expected;
  } kCases[] = {
      {"2:280/464", 0, true, {2, 280, 464, 0}},
      {" 2:280/464.1 ", 0, true, {2, 280, 464, 1}},
      {"21:1/100.65535", 0, true, {21, 1, 100, 65535}},
      {"280/464", 0, false, {}},  // no zone to take it in
      {"280/464", 2, true, {2, 280, 464, 0}},
      {"280/464.7", 3, true, {3, 280, 464, 7}},
      {"1:100/200", 2, true, {1, 100, 200, 0}},  // a zone given is the one used
      {"0:1/2", 0, false, {}},
      {"2:280", 0, false, {}},
      {"2:280/", 0, false, {}},
      {"2:280/464.", 0, false, {}},
      {"2:280/464@fidonet", 0, false, {}},
      {"2:280/464 x", 0, false, {}},
      {"2:65536/1", 0, false, {}},
      {"2:-1/1", 0, false, {}},
      {"", 2, false, {}},
      {"a:b/c", 0, false, {}},
  };
  for (const auto& Case : kCases) {
    FidoAddress Address{9, 9, 9, 9};
    EXPECT_EQ(ParseFidoAddress(Case.Text, Address, Case.DefaultZone), Case.Parsed) << Case.Text;
    if (Case.Parsed) {
      EXPECT_EQ(Address, Case.Expected) << Case.Text;
    }
  }
  EXPECT_EQ(FidoAddressText({2, 280, 464, 0}), "2:280/464");
  EXPECT_EQ(FidoAddressText({2, 280, 464, 3}), "2:280/464.3");
}

TEST(NetmailMessage, DateFieldAsStoredMessagesHoldIt) {
  EXPECT_EQ(MessageDateTime(2026, 12, 26, 4, 8, 46), "26 Dec 26  04:08:46");
  EXPECT_EQ(MessageDateTime(2000, 1, 1, 0, 0, 0), "01 Jan 00  00:00:00");
  EXPECT_EQ(MessageDateTime(1999, 7, 9, 23, 59, 5), "09 Jul 99  23:59:05");
}

std::string Field(const std::vector<std::uint8_t>& Bytes, std::size_t Offset, std::size_t Width) {
  return std::string(Bytes.begin() + static_cast<std::ptrdiff_t>(Offset),
                     Bytes.begin() + static_cast<std::ptrdiff_t>(Offset + Width));
}

std::string Padded(const std::string& Text, std::size_t Width) { return Text + std::string(Width - Text.size(), '\0'); }

TEST(NetmailMessage, BytesOfTheHeaderAndTheText) {
  NetmailMessage Message;
  Message.From = "Jane Sysop";
  Message.To = "AreaFix";
  Message.Subject = "Sekr3t";
  Message.DateTime = "26 Dec 26  04:08:46";
  Message.Serial = 0x5A0B1C2D;
  Message.Tags = {"FIDO_TECH", "LINUX"};
  const struct {
    FidoAddress Origin, Destination;
    std::string Kludges;  // the lines before the tags
  } kCases[] = {
      {{2, 280, 464, 0}, {2, 280, 1, 0}, "\x01INTL 2:280/1 2:280/464\r\x01MSGID: 2:280/464 5a0b1c2d\r"},
      {{2, 280, 464, 5},
       {1, 100, 200, 0},
       "\x01INTL 1:100/200 2:280/464\r\x01"
       "FMPT 5\r\x01MSGID: 2:280/464.5 5a0b1c2d\r"},
      {{2, 280, 464, 0}, {2, 280, 1, 9}, "\x01INTL 2:280/1 2:280/464\r\x01TOPT 9\r\x01MSGID: 2:280/464 5a0b1c2d\r"},
  };
  for (const auto& Case : kCases) {
    SCOPED_TRACE(Case.Kludges);
    Message.Origin = Case.Origin;
    Message.Destination = Case.Destination;
    const std::vector<std::uint8_t> Bytes = NetmailMessageBytes(Message);
    ASSERT_GE(Bytes.size(), kMessageHeaderSize);
    // The names unpadded (a NUL ends each), the password as the subject.
    EXPECT_EQ(Field(Bytes, 0, 36), Padded("Jane Sysop", 36));
    EXPECT_EQ(Field(Bytes, 36, 36), Padded("AreaFix", 36));
    EXPECT_EQ(Field(Bytes, 72, 72), Padded("Sekr3t", 72));
    EXPECT_EQ(Field(Bytes, 144, 20), Padded("26 Dec 26  04:08:46", 20));
    const std::uint8_t* H = Bytes.data();
    EXPECT_EQ(GetWord(H, 164), 0);  // times read
    EXPECT_EQ(GetWord(H, 166), Case.Destination.Node);
    EXPECT_EQ(GetWord(H, 168), Case.Origin.Node);
    EXPECT_EQ(GetWord(H, 170), 0);  // cost
    EXPECT_EQ(GetWord(H, 172), Case.Origin.Net);
    EXPECT_EQ(GetWord(H, 174), Case.Destination.Net);
    EXPECT_EQ(GetWord(H, 176), Case.Destination.Zone);
    EXPECT_EQ(GetWord(H, 178), Case.Origin.Zone);
    EXPECT_EQ(GetWord(H, 180), Case.Destination.Point);
    EXPECT_EQ(GetWord(H, 182), Case.Origin.Point);
    EXPECT_EQ(GetWord(H, 184), 0);  // reply to
    // Private, Kill/Sent and Local; Sent clear, no other bit.
    EXPECT_EQ(GetWord(H, 186), 0x0181);
    EXPECT_EQ(GetWord(H, 188), 0);  // next reply
    const std::string Text(Bytes.begin() + kMessageHeaderSize, Bytes.end());
    EXPECT_EQ(Text, Case.Kludges + "+FIDO_TECH\r+LINUX\r" + std::string(1, '\0'));
    EXPECT_EQ(Text.find("Origin"), std::string::npos);
    EXPECT_EQ(Text.find('\n'), std::string::npos) << "CR ends the lines";
  }
  // Names and a subject too long for their fields are cut, a NUL always left at the end.
  Message.From = std::string(40, 'f');
  Message.Subject = std::string(80, 's');
  const std::vector<std::uint8_t> Cut = NetmailMessageBytes(Message);
  EXPECT_EQ(Field(Cut, 0, 36), std::string(35, 'f') + '\0');
  EXPECT_EQ(Field(Cut, 72, 72), std::string(71, 's') + '\0');
}

TEST(NetmailDirectory, TheNextNumberIsPastTheHighestAndNeverOne) {
  const struct {
    std::vector<std::string> Files;
    std::uint32_t Next;
  } kCases[] = {
      {{}, 2},
      {{"1.msg"}, 2},
      {{"1.msg", "2.msg", "7.MSG"}, 8},
      {{"3.msg", "readme.txt", "12.msg.bak", "x3.msg", "4.pkt", "99.ms"}, 4},
      {{"0010.msg"}, 11},
      {{"65535.Msg"}, 65536},
  };
  for (const auto& Case : kCases) {
    TempDir Dir;
    for (const std::string& Name : Case.Files) WriteFileBytes(Dir.File(Name), "x");
    EXPECT_EQ(NextMessageNumber(Dir.Path), Case.Next) << ::testing::PrintToString(Case.Files);
  }
  EXPECT_EQ(MessageFileName(12), "12.msg");
}

// The message written by the update, journalled: mode 0600, the password nowhere but in it, and
// gone after the restore of a run that did not finish.
struct NetmailRequest : WildcatTest {
  void Prepare() {
    BuildAndWrite();
    LoadFromFixture();
    MakeDirectories(Dir.File("netmail"));
    WriteFileBytes(Dir.File("netmail/1.msg"), "high-water mark");
    WriteFileBytes(Dir.File("netmail/4.MSG"), "another message");
    State.Paths.NetmailPath = Dir.File("netmail") + "/";
    State.Netmail.AddressSet = true;
    State.Netmail.Own = {2, 280, 464, 0};
    State.Netmail.Password = "Sekr3t";
  }
  void Write(const std::vector<std::string>& Tags) {
    WriteNetmailRequest(State.Paths, State.Netmail, {2, 280, 1, 0}, Tags, State.Journal);
  }
  // The restore at the next start; the run's end when it left a file as another program made it.
  std::optional<ProgramExit> RestoreAtNextStart() {
    const SystemPaths Kept = State.Paths;
    FreshState();
    State.Paths = Kept;
    ScriptKeys({kKeyEnter});  // a window of files left as they are waits for a key
    return RunToExit([&] { RestoreFromJournal(); });
  }
};

TEST_F(NetmailRequest, IsWrittenAsTheNextMessageOnlyForItsOwner) {
  Prepare();
  BeginUpdateJournal();
  Write({"FIDO_TECH", "LINUX"});
  const std::string Journal = ReadFileBytes(UpdateJournalName(State.Paths));
  EndUpdateJournal();
  const std::string Written = ReadFileBytes(Dir.File("netmail/5.msg"));
  ASSERT_GT(Written.size(), kMessageHeaderSize);
  EXPECT_EQ(Written.substr(36, 8), std::string("AreaFix") + '\0');
  EXPECT_EQ(Written.substr(72, 7), std::string("Sekr3t") + '\0');
  EXPECT_NE(Written.find("+FIDO_TECH\r+LINUX\r"), std::string::npos);
#if !defined(_WIN32)
  struct stat Status;
  ASSERT_EQ(stat(Dir.File("netmail/5.msg").c_str(), &Status), 0);
  EXPECT_EQ(Status.st_mode & 0777, 0600u);
#endif
  EXPECT_NE(Journal.find("5.msg"), std::string::npos) << Journal;
  EXPECT_EQ(Journal.find("Sekr3t"), std::string::npos) << "the password never goes into the journal";
  EXPECT_EQ(ReadFileBytes(Dir.File("netmail/1.msg")), "high-water mark");

  // Nothing requested, no message.
  BeginUpdateJournal();
  Write({});
  EndUpdateJournal();
  EXPECT_FALSE(HostFileExists(Dir.File("netmail/6.msg")));
}

#if !defined(_WIN32)
// The undo reads the run's message to tell whether it still waits: a FIFO another user put under
// its name is no message that waits, and is never read (a read would wait for a writer forever).
TEST_F(NetmailRequest, AFifoUnderTheMessagesNameIsNoWaitingMessageAndIsNotRead) {
  Prepare();
  BeginUpdateJournal();
  const RunMessage Message = WriteNetmailRequest(State.Paths, State.Netmail, {2, 280, 1, 0}, {"LINUX"}, State.Journal);
  EndUpdateJournal();
  ASSERT_TRUE(RunMessageWaits(State.Paths, Message));
  const std::string Host = Dir.File("netmail/5.msg");
  ASSERT_EQ(std::remove(Host.c_str()), 0);
  ASSERT_EQ(mkfifo(Host.c_str(), 0600), 0);
  std::future<bool> Waits = std::async(std::launch::async, [&] { return RunMessageWaits(State.Paths, Message); });
  if (Waits.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
    // Held at the FIFO: a writer that comes and goes lets the read end, and the test fails.
    const int Writer = open(Host.c_str(), O_WRONLY | O_NONBLOCK);
    if (Writer >= 0) close(Writer);
    ADD_FAILURE() << "the FIFO was opened for reading";
  }
  EXPECT_FALSE(Waits.get());
}
#endif

TEST_F(NetmailRequest, TheRestoreRemovesItUnlessAnotherProgramChangedIt) {
  Prepare();
  BeginUpdateJournal();
  BackupFiles();
  Write({"LINUX"});
  ASSERT_TRUE(HostFileExists(Dir.File("netmail/5.msg")));
  EXPECT_FALSE(RestoreAtNextStart().has_value());
  EXPECT_FALSE(HostFileExists(Dir.File("netmail/5.msg")));
  EXPECT_EQ(ReadFileBytes(Dir.File("netmail/4.MSG")), "another message");
  EXPECT_FALSE(UpdateJournalExists());

  // A message the tosser has since rewritten (marked sent, say) is its business now.
  BeginUpdateJournal();
  Write({"LINUX"});
  WriteFileBytes(Dir.File("netmail/5.msg"), "rewritten by the tosser, a little longer than before");
  const std::optional<ProgramExit> Ended = RestoreAtNextStart();
  ASSERT_TRUE(Ended.has_value()) << "a restore that leaves a file as it is ends the run";
  EXPECT_EQ(Ended->ExitCode, 75);
  EXPECT_EQ(ReadFileBytes(Dir.File("netmail/5.msg")), "rewritten by the tosser, a little longer than before");
}

TEST_F(NetmailRequest, AJournalNamingAFileOutsideTheNetmailDirectoryIsRefused) {
  Prepare();
  BeginUpdateJournal();
  WriteFileBytes(Dir.File("victim.msg"), "not ours");
  JournalFileMade(State.Paths, State.Journal, Dir.File("victim.msg"));
  const SystemPaths Kept = State.Paths;
  FreshState();
  State.Paths = Kept;
  ScriptKeys({kKeyEnter});
  EXPECT_TRUE(RunToExit([&] { RestoreFromJournal(); }).has_value());
  EXPECT_EQ(ReadFileBytes(Dir.File("victim.msg")), "not ours");
  EXPECT_TRUE(UpdateJournalExists());
}

}  // namespace
