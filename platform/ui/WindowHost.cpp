// The window host: the window's pointer events stamped with the runtime's clock, its frames painted by the
// runtime at the window's size.
#include "platform/ui/WindowHost.h"

#include "platform/ui/Focus.h"

#include <utility>

namespace ui {

std::unique_ptr<WindowHost> WindowHost::open(Runtime& runtime, const X11Window::Options& options,
                                             const PangoTextMeasurer& text, std::string* error) {
  std::unique_ptr<WindowHost> host(new WindowHost(runtime));
  Runtime* rt = &runtime;
  WindowHost* self = host.get();
  runtime.setSize(options.size);
  runtime.setFrameInterval(kFrameInterval);
  host->frames_ = std::make_unique<FrameRenderer>(text);
  // Frames are kept between draws: each paints only what changed into the kept frame, which the window
  // then shows whole.
  auto draw = [rt, self](Painter& painter, Size size) {
    // A frame brought up to date just before (WindowHost::idle) is shown as it is.
    if (!std::exchange(self->rendered_, false)) {
      rt->setSize(size);
      self->frames_->render(*rt, self->window_->scale());
      ++self->renderedFrames_;
    }
    painter.drawImage(self->frames_->image(), Rect({0, 0}, size));
  };
  auto pointer = [rt](const X11Window::PointerEvent& e) {
    // Times on the runtime's clock, so taps and drags are timed like everything else on screen.
    PointerEvent p;
    p.pointer = int(e.id);
    switch (e.phase) {
      case X11Window::PointerEvent::Phase::began:
        p.phase = PointerEvent::Phase::began;
        break;
      case X11Window::PointerEvent::Phase::moved:
        p.phase = PointerEvent::Phase::moved;
        break;
      case X11Window::PointerEvent::Phase::ended:
        p.phase = PointerEvent::Phase::ended;
        break;
      case X11Window::PointerEvent::Phase::cancelled:
        p.phase = PointerEvent::Phase::cancelled;
        break;
    }
    p.location = e.location;
    p.timestamp = rt->now();
    rt->handle(p);
  };
  host->window_ = X11Window::open(options, text, draw, pointer, error);
  if (!host->window_) return nullptr;
  // The window's focus and visibility are the views' scene phase.
  host->window_->onScenePhase([rt](ScenePhase phase) { rt->setScenePhase(phase); });
  // Wheel turns scroll the views, keys go to the focused view, copies and pastes use the window's clipboard.
  host->window_->setScrollCallback([rt](Point p, double dx, double dy) { rt->scroll(p, dx, dy); });
  host->window_->setKeyCallback([rt](const KeyEvent& e) { rt->handleKey(e); });
  runtime.focus().setClipboard(host->window_->clipboard());
  return host;
}

// A hidden window's runtime asks for no frames, only for a change still to build or a gesture's deadline.
std::optional<double> WindowHost::nextWakeTime() const { return runtime_.nextWakeTime(); }

bool WindowHost::idle() {
  bool open = window_->idle();
  if (!open) return false;
  // Changes are built even while no frame is drawn (a hidden window), so none waits for the window to show.
  runtime_.update();
  drawIfNeeded();
  return open;
}

void WindowHost::drawIfNeeded() {
  if (!runtime_.needsDisplay()) return;
  // The frame first, so that the window is sent only the rectangles it painted again.
  runtime_.setSize(window_->size());
  frames_->render(runtime_, window_->scale());
  ++renderedFrames_;
  rendered_ = true;
  window_->present(frames_->image(), frames_->damage());
  rendered_ = false;
}

}  // namespace ui
