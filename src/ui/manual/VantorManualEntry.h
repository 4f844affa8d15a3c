// One entry of the field manual as a dark card (number, title, placement chip, paragraphs, optional figure),
// the page column that frames the pages' header band, and the styled text the manual's markup renders to.
#pragma once

#include "platform/ui/Modifiable.h"
#include "platform/ui/StyledText.h"
#include "src/manual/VantorManualBook.h"
#include "src/ui/manual/ManualPalette.h"

#include <array>
#include <string>
#include <string_view>

namespace k72 {

// A paragraph of the manual's markup as styled text: in-book links carry their address and an underline,
// strong runs the bold weight, and every occurrence of `needle` shows in `ink.onAccent` on `ink.accentSoft`.
// With `styled`, labels also take 12 pt semibold monospaced in the manual's ink with kerning 0.7, and strong
// runs the manual's ink.
ui::StyledString manualStyled(std::string_view paragraph, std::string_view needle, const VantorManualInk& ink,
                              bool styled);

struct VantorManualEntry {
  VantorManualBook::Entry entry{};
  VantorManualInk ink{};
  std::string needle{};
  bool figured = false;
  ui::View figure{};

  ui::View body() const;

  UI_MODIFIERS
};

// The framed header row (padded, at most 720 pt wide and centred, on `fill` across the full width) and the
// 1 pt rule under it; the caller stacks the two with no spacing.
std::array<ui::View, 2> manualPageColumn(const ui::View& row, const ui::Color& fill);

}  // namespace k72
