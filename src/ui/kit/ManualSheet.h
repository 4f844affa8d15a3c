// The field manual's sheet. For now it holds the product name's pieces, which the faceplate's wordmark draws
// too; they need nothing of the sheet, so they live in the kit, below both the wordmark and the manual's pages.
#pragma once

#include "platform/ui/Primitives.h"

#include <array>

namespace k72 {

struct ManualSheet {
  // "K-72" split at its dash: the letter and the digits in `ink`, the dash in `accent`. Each piece sets only
  // its colour; the caller sets font and layout.
  static std::array<ui::View, 3> wordmark(const ui::Color& ink, const ui::Color& accent) {
    return {ui::Text("K").foregroundColor(ink), ui::Text("-").foregroundColor(accent),
            ui::Text("72").foregroundColor(ink)};
  }
};

}  // namespace k72
