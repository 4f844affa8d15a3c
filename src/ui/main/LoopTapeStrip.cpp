// The tape strip: a radius-5 well outlined in the hairline.
#include "src/ui/main/LoopTapeStrip.h"

#include "platform/ui/UI.h"
#include "src/ui/kit/Palette.h"

namespace k72 {

using namespace ui;

View LoopTapeStrip::body() const {
  DragGesture drag;
  drag.minimumDistance = 4;
  drag.onChanged = [](const DragValue&) {};  // no loop to edit
  return ZStack({RoundedRectangle(5).fill(Palette::well)}, Alignment::leading())
      .overlay(RoundedRectangle(5).stroke(Palette::hairline, 1))
      .frame({.maxWidth = kInfinity, .maxHeight = kInfinity})
      .contentShape(Shape::rectangle())
      .gesture(drag);
}

}  // namespace k72
