// Input: pointer events, gestures (tap, double tap, drag, long press, simultaneous recognition), plain
// buttons, raw multi-touch views, and the arena that decides which gesture a pointer sequence belongs to.
#pragma once

#include "platform/ui/View.h"

#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>
#include <variant>
#include <vector>

namespace ui {

// One pointer's event: the mouse is pointer 0, touches have their own ids. Locations are in window
// coordinates, timestamps in seconds on the runtime's clock.
struct PointerEvent {
  enum class Phase { began, moved, ended, cancelled };
  int pointer = 0;
  Phase phase = Phase::began;
  Point location;
  double timestamp = 0;
};

// Where a drag reports its points: the view's own coordinates (after every transform on the way to it), or
// the window's.
enum class CoordinateSpace { local, global };

struct DragValue {
  Point location;
  Point startLocation;
  Point translation;
  double time = 0;
};

// Recognised when the pointer goes up `count` times within the double-tap interval without moving far.
struct TapGesture {
  int count = 1;
  Action action;
};

// Begins once the pointer has moved `minimumDistance` (at once for 0), reports every change, then the end;
// `onCancelled` runs instead of the end when the drag is taken away (another gesture wins, the pointer is
// cancelled, or the view leaves the tree). With an `axis`, only the distance along it counts.
struct DragGesture {
  double minimumDistance = 10;
  CoordinateSpace coordinateSpace = CoordinateSpace::local;
  std::optional<Axis> axis;
  std::function<void(const DragValue&)> onChanged;
  std::function<void(const DragValue&)> onEnded;
  Action onCancelled;
};

// Recognised when the pointer stays down `minimumDuration` seconds within `maximumDistance` of where it began.
struct LongPressGesture {
  double minimumDuration = 0.5;
  double maximumDistance = 10;
  Action action;
};

// Starts a drag-and-drop session once the pointer moves far enough (used by `View::onDrag`). Inside a scroll
// view the item is lifted by holding the pointer still instead, so that moving at once scrolls.
struct DragSourceGesture {
  std::function<DragItem()> makeItem;
  std::function<void(bool accepted)> ended;
};

// One gesture or several recognised together: when one of them wins the pointer, the others stay in play.
class Gesture {
 public:
  using Part = std::variant<TapGesture, DragGesture, LongPressGesture, DragSourceGesture>;

  Gesture(TapGesture g) : parts_{std::move(g)} {}
  Gesture(DragGesture g) : parts_{std::move(g)} {}
  Gesture(LongPressGesture g) : parts_{std::move(g)} {}
  Gesture(DragSourceGesture g) : parts_{std::move(g)} {}
  Gesture simultaneously(const Gesture& other) const;
  const std::vector<Part>& parts() const { return parts_; }

 private:
  std::vector<Part> parts_;
};

// A plain button: the label as it is, `action` run by a tap unless the button sits in a disabled subtree.
// It carries the button trait for accessibility, labelled by its texts unless given a label.
View Button(Action action, View label);

// One finger (or the mouse) on a raw multi-touch view, in the view's own coordinates.
struct Touch {
  int id = 0;
  Point location;
  double timestamp = 0;
};

// Receives every touch that lands on a raw multi-touch view, for as long as it lasts. A touch that is taken
// away (its view leaves the tree, the back end cancels it) is reported cancelled.
class TouchHandler {
 public:
  virtual ~TouchHandler() = default;
  virtual void touchesBegan(const std::vector<Touch>& touches) = 0;
  virtual void touchesMoved(const std::vector<Touch>& touches) = 0;
  virtual void touchesEnded(const std::vector<Touch>& touches) = 0;
  virtual void touchesCancelled(const std::vector<Touch>& touches) = 0;
};

// A transparent view that fills the space it is offered and hands its touches to `handler`.
View TouchView(std::shared_ptr<TouchHandler> handler);

// Time and distance rules of the recognisers.
inline constexpr double kTapSlop = 10;              // points a tap may move
inline constexpr double kDoubleTapInterval = 0.35;  // seconds between the taps of a multi-tap
inline constexpr double kDoubleTapSlop = 40;        // points between the taps of a multi-tap
inline constexpr double kDragSourceDistance = 10;   // points before a drag source lifts its item
inline constexpr double kDragLiftDelay = 0.5;       // seconds held still before a scrolled drag source lifts
inline constexpr double kDragLiftSlop = 10;         // points the pointer may move while it is held

class Runtime;
class DragSession;

// Decides, for every pointer sequence, which of the gestures under the pointer act. Gestures are tried
// innermost view first; the first to be recognised (a drag that began, a long press held, a tap completed)
// wins and cancels the others, except those recognised together with it. Raw multi-touch views take their
// pointers outright.
class GestureArena {
 public:
  explicit GestureArena(Runtime& runtime);
  ~GestureArena();
  void handle(const PointerEvent& event);
  // Checks the running sequences against a rebuilt tree: gestures whose views left it are cancelled.
  void treeRebuilt();
  // Recognises long presses that have been held long enough.
  void tick(double now);
  std::optional<double> nextDeadline() const;
  // The views carried by drag-and-drop sessions, each to be drawn again moved by `offset` (window points),
  // so that it follows the pointer from where it was picked up.
  struct DragPreview {
    std::uint64_t source = 0;
    Point offset;
  };
  std::vector<DragPreview> dragPreviews() const;

 private:
  struct Candidate;
  struct Sequence;
  void began(const PointerEvent& e);
  void moved(Sequence& s, const PointerEvent& e);
  void ended(Sequence& s, const PointerEvent& e);
  void cancel(Sequence& s);
  void claim(Sequence& s, std::size_t winner);
  void lift(Sequence& s, std::size_t source, Point window);
  Point localPoint(std::uint64_t key, Point window) const;
  DragValue dragValue(const Candidate& c, const Sequence& s, Point window, double time) const;
  const Gesture::Part* part(const Candidate& c) const;
  // Takes the newest actions of the candidate's view.
  void refresh(Candidate& c) const;

  Runtime& runtime_;
  std::vector<Sequence> sequences_;
  struct TapHistory {
    int count = 0;
    double time = 0;
    Point location;
  };
  std::unordered_map<std::uint64_t, TapHistory> taps_;
};

}  // namespace ui
