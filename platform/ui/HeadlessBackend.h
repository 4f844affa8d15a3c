// The headless back end: a window without a screen that renders a runtime's frames into images and feeds it
// synthetic pointer events stamped with the runtime's clock.
#pragma once

#include "platform/ui/Gesture.h"
#include "platform/ui/Painter.h"
#include "platform/ui/RecordingPainter.h"

#include <string>

namespace ui {

class Runtime;

class HeadlessBackend {
 public:
  HeadlessBackend(Runtime& runtime, const PangoTextMeasurer& text) : runtime_(runtime), text_(text) {}

  // The current frame at `scale` pixels per point.
  Image render(double scale = 2) const;
  bool writePng(const std::string& path, double scale = 2) const;
  // The current frame's painting, operation by operation.
  RecordingPainter record() const;
  // A pointer event at `location` (window points), stamped now.
  void pointer(int id, PointerEvent::Phase phase, Point location) const;
  void wheel(Point location, double dx, double dy) const;

 private:
  Runtime& runtime_;
  const PangoTextMeasurer& text_;
};

}  // namespace ui
