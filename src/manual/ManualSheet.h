// The field manual's sheet. For now it holds the product name's coloured pieces, which the faceplate's
// wordmark draws too; they need nothing of the sheet, so they live here inline.
#pragma once

#include "platform/ui/Primitives.h"
#include "src/ui/kit/Palette.h"

#include <array>

namespace k72 {

struct ManualSheet {
  // "K-72" split at its dash: the letter and the digits in ink, the dash in the accent. Each piece sets only
  // its colour; the caller sets font and layout.
  static std::array<ui::View, 3> wordmark() {
    return {ui::Text("K").foregroundColor(Palette::ink), ui::Text("-").foregroundColor(Palette::accent),
            ui::Text("72").foregroundColor(Palette::ink)};
  }
};

}  // namespace k72
