// The echo selection list.
#pragma once

#include <cstdint>
#include <string>

// A WildCat system takes at most this many conferences: the pick list refuses a tag past it, and
// the update refuses a system that counts more.
inline constexpr std::uint16_t kConferenceLimit = 1000;

// Runs the whole selection: sets the Tagged flags, ConferenceTotal and ProceedFlag.
void SelectEchos();
// Toggles item N under the 1000-conference limit and moves PickChoice on.
void ToggleEchoTag(std::uint16_t N);
// " ( ) TAG" or " (\xEC) TAG".
std::string EchoItemText(std::uint16_t N);
