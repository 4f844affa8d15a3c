// The X11 window back end: a standalone window or a child of a host's window, drawn with Cairo and fed by
// mouse, wheel, keyboard (through an input method when there is one) and XInput2 touch events, with the
// CLIPBOARD selection as its clipboard, driven entirely by the caller's idle calls.
#pragma once

#include "platform/ui/Environment.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/Painter.h"
#include "platform/ui/TextMeasurer.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace ui {

class X11Window {
 public:
  // One pointer's step. The mouse is pointer 0 (left button only); each touch gets its own id from 1 on.
  struct PointerEvent {
    enum class Phase { began, moved, ended, cancelled };
    std::uint64_t id = 0;
    Point location;  // in points, from the window's top-left corner
    Phase phase = Phase::began;
    double timestamp = 0;  // the server's event time, in seconds
  };

  struct Options {
    std::string title = "K-72";
    Size size{800, 600};       // in points
    double scale = 1;          // pixels per point; 0: the display's own (displayScale)
    unsigned long parent = 0;  // a host's window to live in; 0 opens a standalone top-level window
    std::string display;       // the X display name; empty: $DISPLAY
  };

  using DrawCallback = std::function<void(Painter&, Size)>;
  using PointerCallback = std::function<void(const PointerEvent&)>;
  // A wheel turn or touchpad scroll at `location`: points to move the content's view by (positive: down, right).
  using ScrollCallback = std::function<void(Point location, double dx, double dy)>;
  using KeyCallback = std::function<void(const KeyEvent&)>;
  // Points one wheel notch scrolls.
  static constexpr double kWheelStep = 40;

  // Opens the display and the window and maps it. None, with the reason in `error`, when the display cannot
  // be opened or the parent window does not exist.
  static std::unique_ptr<X11Window> open(const Options& options, const PangoTextMeasurer& text, DrawCallback draw,
                                         PointerCallback pointer, std::string* error = nullptr);
  ~X11Window();
  X11Window(const X11Window&) = delete;
  X11Window& operator=(const X11Window&) = delete;

  // Handles every pending event (pointers, exposure, resizes, close requests) and draws a frame when one is
  // due. Returns false once the window has been closed or its connection lost.
  bool idle();
  // Asks for a frame at the next idle call.
  void setNeedsDisplay() { needsDisplay_ = true; }
  // Resizes the window (a host's request); the next idle call draws at the new size.
  void resize(Size size);
  // Draws a frame now.
  void draw();
  // Draws a frame now, showing only `changed` (window points) of it when the window holds the last frame
  // drawn everywhere else; the whole frame after an exposure, a resize or before the first frame.
  void draw(const std::vector<Rect>& changed);
  // Shows a frame already painted off-screen, one pixel of it to a window pixel, as `draw` would show what the
  // draw callback paints: only `changed` of it while the window holds the frame before. The rectangles are
  // copied straight to the window (no group, no upload of the area around them). A frame of another size
  // than the window is drawn through the callback instead.
  void present(const Image& frame, const std::vector<Rect>& changed);

  unsigned long windowId() const { return window_; }
  Size size() const { return size_; }
  double scale() const { return scale_; }  // pixels per point
  bool isOpen() const { return open_; }
  // The connection's file descriptor, for a loop that waits on it.
  int connectionFd() const;
  // Whether events already read from the connection wait in its queue, where waiting on the descriptor
  // cannot see them (a drawing's round trip may read them): the next idle call has work at once.
  bool hasQueuedEvents() const;
  // The last X error code raised by a request of this window's connection (0: none); such errors are kept
  // here instead of ending the process.
  int lastError() const;

  void setScrollCallback(ScrollCallback scroll) { scroll_ = std::move(scroll); }
  void setKeyCallback(KeyCallback key) { key_ = std::move(key); }
  // The CLIPBOARD selection as the views' clipboard: a copy makes the window its owner; a paste asks the
  // selection's owner, waiting a moment at most. Does nothing once the window is gone.
  std::shared_ptr<Clipboard> clipboard() const;
  // Told whenever the window's scene phase changes: its mapping, covering and keyboard focus, as
  // windowScenePhase (Display.h) reads them.
  void onScenePhase(std::function<void(ScenePhase)> callback) { phaseCallback_ = std::move(callback); }
  ScenePhase scenePhase() const;

 private:
  // Clips `cr` to the whole pixels of `changed` (window points).
  void clipToChanged(cairo_t* cr, const std::vector<Rect>& changed) const;
  struct Connection;
  class SelectionClipboard;
  X11Window(const PangoTextMeasurer& text, DrawCallback draw, PointerCallback pointer);
  void handle(void* event);
  void handleKey(void* event);
  // Mouse buttons from core or XInput2 events: button 1 is the mouse pointer, 4 to 7 are wheel notches.
  void pressButton(unsigned button, double x, double y, unsigned long time);
  // Touchpad scrolling: the scroll valuators' movement in an XInput2 motion event.
  void smoothScroll(const void* deviceEvent);
  void deliver(std::uint64_t id, double x, double y, PointerEvent::Phase phase, unsigned long time);
  // Ends every pointer still down with a cancel, so no gesture is left half-way.
  void cancelPointers();
  void close();

  const PangoTextMeasurer& text_;
  DrawCallback draw_;
  PointerCallback pointer_;
  ScrollCallback scroll_;
  KeyCallback key_;
  std::shared_ptr<SelectionClipboard> pasteboard_;
  std::unique_ptr<Connection> connection_;
  unsigned long window_ = 0;
  bool shown_ = false;  // the window holds the last frame drawn (nothing exposed or resized since)
  Size size_;
  double scale_ = 1;
  int xiOpcode_ = -1;
  bool open_ = false;
  bool needsDisplay_ = false;       // the first frame waits for the window's first exposure
  std::vector<PointerEvent> down_;  // the last event of each pointer between its begin and its end
  std::function<void(ScenePhase)> phaseCallback_;
  bool mapped_ = false, obscured_ = false, focused_ = false, embedded_ = false;
  ScenePhase reportedPhase_ = ScenePhase::active;
  void updateScenePhase();
};

}  // namespace ui
