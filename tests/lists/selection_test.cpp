#include <vector>

#include "lists/list_fixture.h"
#include "lists/selection.h"
#include "screen/pick_list.h"

namespace {

struct Selection : ListsTest {
  void Offer(const std::vector<std::string>& Tags) {
    for (const std::string& Tag : Tags) AddEcho(State.Echos, Tag, "");
  }
  void OfferNumbered(int Count) {
    std::vector<std::string> Tags;
    for (int I = 1; I <= Count; ++I) Tags.push_back("ECHO" + std::to_string(I));
    Offer(Tags);
  }
  std::vector<int> TaggedItems() const {
    std::vector<int> Items;
    for (std::size_t I = 0; I < State.Echos.Entries.size(); ++I)
      if (State.Echos.Entries[I].Tagged) Items.push_back(static_cast<int>(I + 1));
    return Items;
  }
  std::uint16_t ToggleEchoTag(std::uint16_t N) { return ::ToggleEchoTag(State.Echos, State.Conferences, N); }
  std::string EchoItemText(std::uint16_t N) const { return ::EchoItemText(State.Echos, N); }
  // The item under the highlight on the last screen the pick list showed (a list of one window).
  int HighlightedItem() const {
    const VirtualScreen& Shown = LastFlushedScreen();
    for (int Row = 4; Row <= 21; ++Row)
      for (int Column : {0, 1})
        if (Shown.Cells[Row - 1][Column == 0 ? 4 : 39].Attr == 0x70) return (Row - 4) * 2 + Column + 1;
    return 0;
  }
};

// The low byte is the ASCII character, here a capital Y but a small n and a.
constexpr KeyCode kKeyY = 0x1559, kKeyN = 0x316E, kKeyAnyLetter = 0x1E61;

TEST_F(Selection, ItemTextMarksTaggedEchosAndKeepsTheTagWhole) {
  Offer({"NET_NEWS", std::string(40, 'T')});
  EXPECT_EQ(EchoItemText(1), " ( ) NET_NEWS");
  State.Echos.Entries[0].Tagged = true;
  EXPECT_EQ(EchoItemText(1), " (\xEC) NET_NEWS");
  EXPECT_EQ(EchoItemText(2), " ( ) " + std::string(40, 'T'));
}

// F10 alone is not enough for true: a SPACE must have come before it.
TEST_F(Selection, F10BeforeAnySpaceProcessesNothing) {
  OfferNumbered(3);
  ScriptKeys({kKeyF10});
  EXPECT_FALSE(SelectEchos());
  EXPECT_TRUE(TaggedItems().empty());
  EXPECT_EQ(KeysRead(), 1u);
}

TEST_F(Selection, EscBeforeAnySpaceLeavesWithoutAsking) {
  OfferNumbered(3);
  ScriptKeys({kKeyEsc});
  EXPECT_FALSE(SelectEchos());
  EXPECT_EQ(KeysRead(), 1u);
  EXPECT_EQ(ShownWindowCount(), 0);
}

TEST_F(Selection, SpaceTagsAndMovesOnTheTotalFollows) {
  OfferNumbered(5);
  State.Conferences.ConferenceTotal = 40;
  ScriptKeys({kKeySpace, kKeySpace, kKeyF10});
  EXPECT_TRUE(SelectEchos());
  EXPECT_EQ(TaggedItems(), (std::vector<int>{1, 2}));
  EXPECT_EQ(State.Conferences.ConferenceTotal, 42);
  EXPECT_EQ(HighlightedItem(), 3);
}

// The result tells that SPACE was used, not that an echo is tagged: the total goes 40, 41, 40 and
// the answer is still true.
TEST_F(Selection, TaggingAndUntaggingLeavesARequestToProcess) {
  OfferNumbered(5);
  State.Conferences.ConferenceTotal = 40;
  // SPACE tags item 1 and moves to item 2; Left goes back to it.
  ScriptKeys({kKeySpace, kKeyLeft, kKeySpace, kKeyF10});
  EXPECT_TRUE(SelectEchos());
  EXPECT_TRUE(TaggedItems().empty());
  EXPECT_EQ(State.Conferences.ConferenceTotal, 40);
}

// Two Rights lead to item 3; the first SPACE tags it and wraps to item 1, the second tags that and
// stops on item 2.
TEST_F(Selection, SpaceOnTheLastItemWrapsToTheFirst) {
  OfferNumbered(3);
  ScriptKeys({kKeyRight, kKeyRight, kKeySpace, kKeySpace, kKeyF10});
  SelectEchos();
  EXPECT_EQ(TaggedItems(), (std::vector<int>{1, 3}));
  EXPECT_EQ(HighlightedItem(), 2);
}

TEST_F(Selection, TheAltKeysReopenTheListAtTheSameItem) {
  OfferNumbered(4);
  ScriptKeys({kKeyRight, kKeyAltI, kKeyAltD, kKeyAltC, kKeySpace, kKeyF10});
  SelectEchos();
  EXPECT_EQ(TaggedItems(), (std::vector<int>{2}));
  EXPECT_EQ(KeysRead(), 6u);
}

TEST_F(Selection, TheLimitOf1000) {
  OfferNumbered(4);
  State.Conferences.ConferenceTotal = 999;
  // The refusal still moves the highlight, to item 3, so Home is needed to get back to item 1;
  // untagging then moves on to item 2.
  ScriptKeys({kKeySpace,                 // item 1 tagged: 1000
              kKeySpace, kKeyAnyLetter,  // item 2 refused, the message waits for a key
              kKeyHome, kKeySpace,       // item 1 untagged: 999
              kKeySpace,                 // item 2 tagged now: 1000
              kKeyF10});
  EXPECT_TRUE(SelectEchos());
  EXPECT_EQ(TaggedItems(), (std::vector<int>{2}));
  EXPECT_EQ(State.Conferences.ConferenceTotal, 1000);
  EXPECT_EQ(PendingKeyCount(), 0u);
}

TEST_F(Selection, ARefusedTagShowsTheMessageAndMovesOn) {
  OfferNumbered(4);
  State.Conferences.ConferenceTotal = 1000;
  // The toggle is called without a pick list and with no key scripted, so the message stands alone
  // on the screen.
  RunToKeyWait([&] { ToggleEchoTag(1); });
  EXPECT_EQ(CharAt(11, 9), kFrameTopLeft);
  EXPECT_EQ(CharAt(69, 15), kFrameBottomRight);
  EXPECT_EQ(AttrAt(11, 9), 0x4E);
  EXPECT_EQ(AttrAt(12, 10), 0x4E);
  EXPECT_EQ(TextAt(32, 9, 16), " System Message ");
  EXPECT_EQ(AttrAt(32, 9), 0x4F);
  const std::string Sorry = "Sorry...that would exceed the 1000 conference maximum!";
  EXPECT_EQ(TextAt(13, 11, static_cast<int>(Sorry.size())), Sorry);
  EXPECT_EQ(AttrAt(13, 11), 0x4F);
  EXPECT_EQ(TextAt(27, 13, 27), "Press any key to continue..");
  EXPECT_EQ(AttrAt(27, 13), 0x4F);
  // The stopped call may leave its window on the stack, which would spoil the count of 0 expected
  // below.
  DisposeShownWindows();

  // With the key given, the echo stays untagged and the highlight moves on.
  ScriptKeys({kKeyAnyLetter});
  EXPECT_EQ(ToggleEchoTag(1), 2);
  EXPECT_TRUE(TaggedItems().empty());
  EXPECT_EQ(State.Conferences.ConferenceTotal, 1000);
  EXPECT_EQ(ShownWindowCount(), 0);
}

// A total already past 1000 must refuse as well, so a test for exactly 1000 would not do. Each
// refusal takes a key of its own.
TEST_F(Selection, ExistingConferencesAtTheLimitAllowNoTag) {
  OfferNumbered(2);
  State.Conferences.ConferenceTotal = 1003;
  ScriptKeys({kKeySpace, kKeyAnyLetter, kKeySpace, kKeyAnyLetter, kKeyF10});
  SelectEchos();
  EXPECT_TRUE(TaggedItems().empty());
  EXPECT_EQ(State.Conferences.ConferenceTotal, 1003);
}

TEST_F(Selection, EscAfterAChangeAsksAndNoStaysYesLeaves) {
  OfferNumbered(3);
  // Enter takes the default, No: were it Yes, the last Esc and Y would be left unread.
  ScriptKeys({kKeySpace, kKeyEsc, kKeyN, kKeySpace, kKeyEsc, kKeyEnter, kKeyEsc, kKeyY});
  EXPECT_FALSE(SelectEchos());
  EXPECT_EQ(PendingKeyCount(), 0u);
  // The flags stay in memory; they are simply not used.
  EXPECT_EQ(TaggedItems(), (std::vector<int>{1, 2}));
}

// No forgets nothing: the earlier SPACE still counts, so F10 returns true.
TEST_F(Selection, NoAtTheExitRequestGoesBackToTheList) {
  OfferNumbered(3);
  ScriptKeys({kKeySpace, kKeyEsc, kKeyN, kKeyF10});
  EXPECT_TRUE(SelectEchos());
  EXPECT_EQ(TaggedItems(), (std::vector<int>{1}));
}

TEST_F(Selection, TheExitRequestWindow) {
  OfferNumbered(3);
  ScriptKeys({kKeySpace, kKeyEsc});
  RunToKeyWait([&] { SelectEchos(); });
  EXPECT_EQ(CharAt(22, 9), kFrameTopLeft);
  EXPECT_EQ(CharAt(58, 15), kFrameBottomRight);
  EXPECT_EQ(AttrAt(22, 9), 0x1F);
  EXPECT_EQ(TextAt(33, 9, 14), " Exit Request ");
  EXPECT_EQ(AttrAt(33, 9), 0x2F);
  EXPECT_EQ(TextAt(28, 11, 25), "All changes will be lost!");
  EXPECT_EQ(AttrAt(28, 11), 0x1E);
  EXPECT_EQ(TextAt(24, 13, 28), "    Abort program (Y/N) [N] ");
  EXPECT_EQ(AttrAt(24, 13), 0x1F);
  EXPECT_GT(TotalDelayMs(), 0u);  // opened with the effect
}

TEST_F(Selection, ThePickListAsShown) {
  OfferNumbered(5);
  RunToKeyWait([&] { SelectEchos(); });
  EXPECT_EQ(TextAt(66, 24, 9), " Memory: ");
  EXPECT_EQ(AttrAt(66, 24), 0x1F);
  // Five echos: three item rows, rows 3 to 7.
  EXPECT_EQ(CharAt(4, 3), kFrameTopLeft);
  EXPECT_EQ(AttrAt(4, 3), 0x1C);
  EXPECT_EQ(CharAt(4, 7), kFrameBottomLeft);
  EXPECT_EQ(CharAt(76, 7), kFrameBottomRight);
  EXPECT_EQ(TextAt(5, 4, 35), " ( ) ECHO1" + std::string(25, ' '));
  EXPECT_EQ(AttrAt(5, 4), 0x70);
  EXPECT_EQ(TextAt(40, 4, 35), " ( ) ECHO2" + std::string(25, ' '));
  EXPECT_EQ(AttrAt(40, 4), 0x1F);
  // The place of a sixth item, blank because five echos leave the last row half filled.
  EXPECT_EQ(TextAt(40, 6, 35), std::string(35, ' '));
  EXPECT_EQ(TotalDelayMs(), 0u);  // made without the effect
}

TEST_F(Selection, WithoutMemoryForThePickListTheSelectionEndsWithoutChanges) {
  OfferNumbered(3);
  // The number of openings that succeed before one fails; with 0 the pick list itself does not
  // open.
  WindowsBeforeOutOfMemory = 0;
  EXPECT_FALSE(SelectEchos());
  EXPECT_EQ(KeysRead(), 0u);
  // Written at the cursor, where the memory line left it (it may wrap into the next row), and
  // followed by a line end.
  std::string Shown;
  // Rows are joined without a break so that a message running over a row's end is still found.
  for (int Row = 1; Row <= kScreenHeight; ++Row) Shown += RowText(Row);
  EXPECT_NE(Shown.find("k Not enough memory"), std::string::npos);
  EXPECT_EQ(Screen.CursorColumn, 1);

  // Also after a SPACE: the second opening fails.
  ResetScreenKit();
  WindowsBeforeOutOfMemory = 1;
  ScriptKeys({kKeySpace});
  EXPECT_FALSE(SelectEchos());
  EXPECT_EQ(PendingKeyCount(), 0u);
}

TEST_F(Selection, WithoutMemoryForTheExitRequestTheSelectionLeavesWithoutChanges) {
  OfferNumbered(3);
  WindowsBeforeOutOfMemory = 2;  // two pick lists, then the exit request fails
  ScriptKeys({kKeySpace, kKeyEsc});
  // With no window to ask in, the outcome is that of a Yes, and no key is awaited.
  EXPECT_FALSE(SelectEchos());
  EXPECT_EQ(PendingKeyCount(), 0u);
}

TEST_F(Selection, WithoutMemoryForTheLimitMessageTheRefusalIsSilentAndMovesOn) {
  OfferNumbered(3);
  State.Conferences.ConferenceTotal = 1000;
  WindowsBeforeOutOfMemory = 1;  // the pick list, then the message fails
  // No key is scripted for the message: a wait for one would swallow F10.
  ScriptKeys({kKeySpace, kKeyF10});
  EXPECT_TRUE(SelectEchos());  // a refused SPACE still counts as a change
  EXPECT_TRUE(TaggedItems().empty());
  EXPECT_EQ(HighlightedItem(), 2);
  EXPECT_EQ(PendingKeyCount(), 0u);
}

// The tags a run without the pick list names, matched through the index of the list's tags: any
// case, each echo once however often it is named, the tags not offered told in their order and
// nothing tagged then.
TEST_F(Selection, NamedTagsMatchWhateverTheirCaseAndTheUnofferedAreTold) {
  const struct {
    std::vector<std::string> Named;
    std::vector<int> Tagged;
    std::vector<std::string> NotOffered;
  } kCases[] = {
      {{"echo2", "ECHO3", "Echo2"}, {2, 3}, {}},
      {{}, {1, 2, 3, 4}, {}},
      {{"ECHO1", "NONE_A", "echo4", "none_b"}, {}, {"NONE_A", "none_b"}},
  };
  for (const auto& Case : kCases) {
    State.Echos = EchoList{};
    State.Conferences = ConferenceCounters{};
    State.Conferences.ConferenceTotal = 10;
    OfferNumbered(4);
    EXPECT_EQ(TagNamedEchos(State.Echos, State.Conferences, Case.Named), Case.NotOffered);
    EXPECT_EQ(TaggedItems(), Case.Tagged);
    EXPECT_EQ(State.Conferences.ConferenceTotal, 10 + Case.Tagged.size());
  }
}

}  // namespace
