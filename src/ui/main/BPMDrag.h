// The looper's tempo box: the tempo over AUTO or TEMPO; a tap switches tempo-follow, a vertical drag sets the
// tempo one beat per minute for every 3 points.
#pragma once

#include "platform/ui/Modifiable.h"

#include <functional>

namespace k72 {

struct BPMDrag {
  int bpm = 0;
  bool autoTempo = false;  // the tempo follows the loop
  std::function<void(int)> set{};
  ui::Action toggleAuto{};

  // The tempo a drag asks for: `start` raised by one for every 3 points upward (truncated toward zero).
  static int dragged(int start, double translationY);

  ui::View body(ui::Scope& scope) const;

  UI_MODIFIERS
};

}  // namespace k72
