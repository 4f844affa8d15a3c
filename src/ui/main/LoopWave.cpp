// The loop strip: a radius-3 well, 26 points high (or taller when roomy).
#include "src/ui/main/LoopWave.h"

#include "platform/ui/UI.h"
#include "src/ui/kit/FaceKeys.h"
#include "src/ui/kit/Palette.h"

#include <optional>

namespace k72 {

using namespace ui;

View LoopWave::body(Scope& scope) const {
  const bool roomy = scope.env<PedalRoomyKey>();
  State<std::optional<int>> dragStartLen = scope.state<std::optional<int>>("dragStartLen");
  DragGesture drag;
  drag.minimumDistance = 4;
  drag.onChanged = [](const DragValue&) {};  // no loop to edit
  drag.onEnded = [dragStartLen](const DragValue&) { dragStartLen.set(std::nullopt); };
  drag.onCancelled = [dragStartLen] { dragStartLen.set(std::nullopt); };
  return ZStack({RoundedRectangle(3).fill(Palette::well).overlay(RoundedRectangle(3).stroke(Palette::hairline, 1))},
                Alignment::leading())
      .frame({.maxWidth = kInfinity, .minHeight = 26, .maxHeight = roomy ? kInfinity : 26})
      .contentShape(Shape::rectangle())
      .gesture(drag);
}

}  // namespace k72
