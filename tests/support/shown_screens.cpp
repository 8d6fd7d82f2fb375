/*
 * Searches the screens recorded by the scripted backend, or joins them into one text.
 */
#include "support/shown_screens.h"

#include <gtest/gtest.h>

#include "support/scripted_backend.h"

const VirtualScreen& ShownWith(int Row, const std::string& Text) {
  const auto& Screens = FlushedScreens();
  for (auto It = Screens.rbegin(); It != Screens.rend(); ++It)
    if (RowText(*It, Row).find(Text) != std::string::npos) return *It;
  ADD_FAILURE() << "no flushed screen shows \"" << Text << "\" on row " << Row;
  // ADD_FAILURE does not end the test, so a screen is still returned: the live one if nothing was
  // flushed.
  return Screens.empty() ? Screen : Screens.back();
}

std::string AllShownText() {
  std::string Text;
  for (const VirtualScreen& Shown : FlushedScreens())
    for (int Row = 1; Row <= 25; ++Row) Text += RowText(Shown, Row) + "\n";
  return Text;
}
