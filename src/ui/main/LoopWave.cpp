// The loop strip: a radius-3 well, 26 points high (or taller when roomy).
#include "src/ui/main/LoopWave.h"

#include "platform/ui/UI.h"
#include "src/ui/kit/FaceKeys.h"
#include "src/ui/kit/Palette.h"

namespace k72 {

using namespace ui;

View LoopWave::body(Scope& scope) const {
  const bool roomy = scope.env<PedalRoomyKey>();
  DragGesture drag;
  drag.minimumDistance = 4;
  drag.onChanged = [](const DragValue&) {};  // no loop to edit
  return ZStack({RoundedRectangle(3).fill(Palette::well).overlay(RoundedRectangle(3).stroke(Palette::hairline, 1))},
                Alignment::leading())
      .frame({.maxWidth = kInfinity, .minHeight = 26, .maxHeight = roomy ? kInfinity : 26})
      .contentShape(Shape::rectangle())
      .gesture(drag);
}

}  // namespace k72
