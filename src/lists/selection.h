// The echo selection list.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct EchoList;

// A WildCat system takes at most this many conferences: the pick list refuses a tag past it, and
// the update refuses a system that counts more.
inline constexpr std::uint16_t kConferenceLimit = 1000;

// The conference counters of the run: the system's count as read (the first new conference's
// number), the next number to give while the conferences are appended, and the count the tags
// would make.
struct ConferenceCounters {
  std::uint16_t FirstNewConference = 0;
  std::uint16_t NextConference = 0;
  std::uint16_t ConferenceTotal = 0;
};

// Runs the whole selection: sets the Tagged flags and ConferenceTotal. True when the run goes on:
// F10 after at least one SPACE (even one undone or refused), or with echos tagged before it began.
bool SelectEchos(EchoList& Echos, ConferenceCounters& Conferences);
// Tags the echos of these tags (a list read again after a refusal), under the conference limit.
void TagEchosAgain(EchoList& Echos, ConferenceCounters& Conferences, const std::vector<std::string>& Tags);
// Tags the echos a run without the pick list names (a tag matches whatever its case), or every
// echo of the list when Tags is empty. Returns the tags the list does not offer; nothing is
// tagged then. Over the conference limit nothing is tagged either, and Conferences.ConferenceTotal
// tells the count the tags would have made.
std::vector<std::string> TagNamedEchos(EchoList& Echos, ConferenceCounters& Conferences,
                                       const std::vector<std::string>& Tags);
// Toggles item N under the 1000-conference limit; returns the item the highlight moves on to.
std::uint16_t ToggleEchoTag(EchoList& Echos, ConferenceCounters& Conferences, std::uint16_t N);
// " ( ) TAG" or " (\xEC) TAG".
std::string EchoItemText(const EchoList& Echos, std::uint16_t N);
