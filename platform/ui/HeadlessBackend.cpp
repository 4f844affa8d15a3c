// The headless back end: Cairo image surfaces for frames and synthetic events for input.
#include "platform/ui/HeadlessBackend.h"

#include "platform/ui/CairoPainter.h"
#include "platform/ui/Runtime.h"

namespace ui {

Image HeadlessBackend::render(double scale) const {
  // Updating comes before the size is read and the frame painted, so that pending changes reach
  // the image.
  runtime_.update();
  return CairoPainter::render(runtime_.size(), scale, text_, [this](Painter& p) { runtime_.paint(p); });
}

bool HeadlessBackend::writePng(const std::string& path, double scale) const { return render(scale).writePng(path); }

// Paints the runtime as it stands, without the update() that render() makes, so a caller with
// pending changes updates the runtime first.
RecordingPainter HeadlessBackend::record() const {
  RecordingPainter p;
  runtime_.paint(p);
  return p;
}

void HeadlessBackend::pointer(int id, PointerEvent::Phase phase, Point location) const {
  runtime_.handle(PointerEvent{id, phase, location, runtime_.now()});
}

void HeadlessBackend::wheel(Point location, double dx, double dy) const { runtime_.scroll(location, dx, dy); }

}  // namespace ui
