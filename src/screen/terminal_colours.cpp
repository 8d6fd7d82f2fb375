// The terminal backend: DOS attributes as the terminal's colours and looks.
#include "screen/terminal_state.h"

namespace terminal_backend {

namespace {

// The ANSI colour of each of the eight DOS colours.
constexpr int kDosToAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// A zero entry marks a combination that has no pair yet, so pairs are taken at first use; once
// COLOR_PAIRS is reached or init_pair fails, the entry stays zero and curses' default pair is
// returned.
short PairFor(int Foreground, int Background) {
  short& Pair = Terminal.Pairs[Foreground][Background];
  if (Pair == 0 && Terminal.NextPair < COLOR_PAIRS) {
    if (init_pair(Terminal.NextPair, static_cast<short>(Foreground), static_cast<short>(Background)) == OK) {
      Pair = Terminal.NextPair++;
    }
  }
  return Pair;
}

}  // namespace

DosLook LookOf(std::uint8_t Attr, bool Colour) {
  const int Foreground = Attr & 0x0F;
  const int Background = (Attr >> 4) & 0x07;
  DosLook Look;
  Look.Colour = Colour;
  Look.Blink = (Attr & 0x80) != 0;
  if (Colour) {
    // Attribute 0x1E has foreground 14 and background 1: 14 & 7 is 6, ANSI 3, raised to 11 with
    // sixteen colours or kept at 3 with bold; the background becomes ANSI 4.
    Look.Foreground = kDosToAnsi[Foreground & 7];
    if (Foreground & 8) {
      if (Terminal.SixteenColours) {
        Look.Foreground += 8;
      } else {
        Look.Bold = true;
      }
    }
    Look.Background = kDosToAnsi[Background];
  } else {
    // Without colour, every nonzero background becomes reverse video, so 0x1E is bold and
    // reversed.
    Look.Bold = (Foreground & 8) != 0;
    Look.Reverse = Background != 0;
  }
  return Look;
}

void AttributeLook(std::uint8_t Attr, attr_t& Flags, short& Pair) {
  const DosLook Look = LookOf(Attr, Terminal.HasColour);
  Flags = Look.Blink ? A_BLINK : A_NORMAL;
  if (Look.Bold) Flags |= A_BOLD;
  if (Look.Reverse) Flags |= A_REVERSE;
  Pair = Look.Colour ? PairFor(Look.Foreground, Look.Background) : short{0};
}

}  // namespace terminal_backend
