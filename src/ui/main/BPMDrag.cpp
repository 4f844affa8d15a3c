// The tempo box: its only state is the tempo a running drag started from.
#include "src/ui/main/BPMDrag.h"

#include "platform/ui/UI.h"
#include "src/ui/kit/Palette.h"
#include "src/ui/kit/Type.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>

namespace k72 {

using namespace ui;

// Turns a vertical drag into tempo requests. The first change stores the tempo shown at that
// moment, each change passes `set` that start plus the steps of the whole drag so far, and the end
// or a cancel clears the start.
int BPMDrag::dragged(int start, double translationY) {
  // Saturated: a drag of any length (or a broken reading) stays within what an int holds.
  double steps = std::isfinite(translationY) ? std::trunc(-translationY / 3) : 0;
  // Upward translation is negative: -10 gives 3 steps, so 120 becomes 123. The bound also keeps
  // the conversion to an integer defined.
  steps = std::clamp(steps, -1e6, 1e6);
  // Added in 64 bits, so a start near the limit of int cannot overflow before the clamp.
  const long long next = static_cast<long long>(start) + static_cast<long long>(steps);
  return static_cast<int>(std::clamp<long long>(next, -2147483647LL, 2147483647LL));
}

View BPMDrag::body(Scope& scope) const {
  State<std::optional<int>> startVal = scope.state<std::optional<int>>("startVal");
  View tempo = Text(bpm < 1 ? "—" : std::to_string(bpm))
                   .font(Font::monospaced(15, FontWeight::semibold))
                   .foregroundColor(autoTempo ? Palette::accent : Palette::accentSoft);
  View word =
      TypeStyle{6.5, autoTempo ? FontWeight::semibold : FontWeight::medium, 1}(Text(autoTempo ? "AUTO" : "TEMPO"))
          .foregroundColor(autoTempo ? Palette::accentSoft : Palette::inkDim);

  DragGesture drag;
  drag.minimumDistance = 4;
  drag.onChanged = [startVal, current = bpm, set = set](const DragValue& g) {
    // Stored once per drag: `translation` counts from the drag's beginning, so adding it to a
    // tempo the drag has already changed would count the earlier steps twice.
    if (!*startVal) startVal.set(current);
    if (set) set(dragged(**startVal, g.translation.y));
  };
  drag.onEnded = [startVal](const DragValue&) { startVal.set(std::nullopt); };
  // Without this, the drag after a cancelled one would go on from the old start.
  drag.onCancelled = [startVal] { startVal.set(std::nullopt); };

  return VStack({.alignment = HorizontalAlignment::center, .spacing = 1}, {tempo, word})
      .frame(62, 36)
      .contentShape(Shape::rectangle())
      .onTapGesture(toggleAuto)
      .gesture(drag);
}

}  // namespace k72
