// The test harness: lays a view out at a size on a headless runtime with a manual clock and in-memory
// defaults, finds elements by text, accessibility label, id or symbol, reads what they show, and drives them
// with taps, drags, drops and touches while stepping the clock.
#pragma once

#include "platform/foundation/Clock.h"
#include "platform/foundation/Defaults.h"
#include "platform/ui/HeadlessBackend.h"
#include "platform/ui/Runtime.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ui {

// What to look for.
struct Query {
  enum class By { text, label, id, symbol };
  By by = By::text;
  std::string value;

  static Query text(std::string v) { return {By::text, std::move(v)}; }
  static Query label(std::string v) { return {By::label, std::move(v)}; }
  static Query id(std::string v) { return {By::id, std::move(v)}; }
  static Query symbol(std::string v) { return {By::symbol, std::move(v)}; }
  std::string describe() const;
};

// What a found element shows, read when it was found.
struct Found {
  std::uint64_t key = 0;
  Rect frame;        // window coordinates: the bounding box of the element after every transform
  std::string text;  // the text drawn, for texts
  Font font;         // the environment's font there
  double tracking = 0;
  std::optional<Paint> paint;       // what the element fills, strokes or writes with
  double opacity = 1;               // the product of every opacity around it, as presented now
  bool enabled = true;              // false inside a disabled subtree
  bool hitTestable = true;          // false when it or a view around it does not take part in hit testing
  AccessibilityInfo accessibility;  // merged over the element's wrappers; buttons labelled by their texts

  Point center() const { return frame.center(); }
  // The paint's colour; none for gradients or nothing.
  std::optional<Color> color() const;
};

class Harness {
 public:
  // Lays `root` out in a window of `size` points. The clock starts at `startTime` seconds.
  explicit Harness(View root, Size size = {400, 300}, double startTime = 100);
  ~Harness();

  Runtime& runtime() { return *runtime_; }
  fnd::ManualClock& clock() { return clock_; }
  fnd::MemoryDefaults& defaults() { return defaults_; }
  const PangoTextMeasurer& measurer() const;
  void setRoot(View root);
  void resize(Size size);

  // Elements matching `q` in the main views and any presented sheet or alert, in tree order.
  std::vector<Found> findAll(const Query& q);
  // The first match; throws std::runtime_error naming the query when there is none.
  Found find(const Query& q);
  bool exists(const Query& q);
  // Every text drawn, in tree order.
  std::vector<std::string> texts();

  // Input. Points are in window coordinates; `tap` and friends aim at the element's centre.
  void tap(Point p);
  void tap(const Query& q) { tap(find(q).center()); }
  void doubleTap(Point p);
  void doubleTap(const Query& q) { doubleTap(find(q).center()); }
  void longPress(Point p, double seconds = 0.6);
  // Down at `from`, `steps` moves to `to`, up (or cancelled), each step `stepSeconds` apart.
  void drag(Point from, Point to, int steps = 10, double stepSeconds = 0.016, bool cancel = false);
  // Lifts a drag item at `from` (held still first, as inside a scroll view), carries it over `to` in `steps`
  // moves and drops it there.
  void dragAndDrop(Point from, Point to, int steps = 10);
  void pointer(int id, PointerEvent::Phase phase, Point p);
  void wheel(Point p, double dx, double dy);
  // Keyboard: a key press (with modifiers) routed as the window would; true when a view took it.
  bool press(Key key, KeyModifiers modifiers = KeyModifiers::none);
  // Types `text` one character at a time, as key presses.
  void type(std::string_view text);

  // Moves the clock on and updates (timelines tick, animations move, long presses fire).
  void advance(double seconds);
  void finishAnimations();
  void update();

  // The frame as operations, or as pixels.
  RecordingPainter record();
  Image render(double scale = 2);
  bool writePng(const std::string& path, double scale = 2);

 private:
  void collect(Element& e, const Query& q, std::vector<Found>& out);
  Found read(Element& e);

  fnd::ManualClock clock_;
  fnd::MemoryDefaults defaults_;
  std::unique_ptr<Runtime> runtime_;
  std::unique_ptr<HeadlessBackend> backend_;
};

}  // namespace ui
