// Input: gesture modifiers, buttons, raw multi-touch views, and the arena that recognises gestures per pointer.
#include "platform/ui/Gesture.h"

#include "platform/ui/DragDrop.h"
#include "platform/ui/Primitives.h"
#include "platform/ui/Runtime.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/internal/InputElements.h"

#include <algorithm>
#include <cmath>

namespace ui {
namespace {

// Key segment of the content or label, shared by every wrapper element below.
constexpr std::uint64_t kContent = 0xC0;

double distance(Point a, Point b) { return std::hypot(a.x - b.x, a.y - b.y); }

class GestureModifierElement final : public GestureElement {
 public:
  GestureModifierElement(const BuildContext& ctx, const View& content, std::shared_ptr<const Gesture> g,
                         bool simultaneous)
      : GestureElement(ctx, content, ctx.child(kContent)), gesture_(std::move(g)), simultaneous_(simultaneous) {}
  std::shared_ptr<const Gesture> gesture() const override {
    // A disabled view offers no gesture, so began() enters no candidate for it and the views
    // around it can still win the pointer. A press already running goes on, because refresh()
    // keeps the old gesture when it gets null here.
    return environment().get<IsEnabledKey>() ? gesture_ : nullptr;
  }
  bool simultaneous() const override { return simultaneous_; }

 private:
  std::shared_ptr<const Gesture> gesture_;
  bool simultaneous_;
};

class GestureNode final : public ViewNode {
 public:
  GestureNode(View content, Gesture g, bool simultaneous)
      : content_(std::move(content)),
        gesture_(std::make_shared<const Gesture>(std::move(g))),
        simultaneous_(simultaneous) {}
  std::unique_ptr<Element> build(const BuildContext& ctx) const override {
    return std::make_unique<GestureModifierElement>(ctx, content_, gesture_, simultaneous_);
  }

 private:
  View content_;
  std::shared_ptr<const Gesture> gesture_;
  bool simultaneous_;
};

class ButtonElement final : public GestureElement {
 public:
  ButtonElement(const BuildContext& ctx, const View& label, std::shared_ptr<const Gesture> tap)
      : GestureElement(ctx, label, ctx.child(kContent)), tap_(std::move(tap)) {
    info_.isButton = true;
  }
  std::shared_ptr<const Gesture> gesture() const override { return environment().get<IsEnabledKey>() ? tap_ : nullptr; }
  const AccessibilityInfo* accessibility() const override { return &info_; }

 private:
  std::shared_ptr<const Gesture> tap_;
  AccessibilityInfo info_;
};

class ButtonNode final : public ViewNode {
 public:
  // A button is an ordinary one-tap gesture, so it competes in the arena under the same rules as
  // the taps of other views.
  ButtonNode(Action action, View label)
      : label_(std::move(label)), tap_(std::make_shared<const Gesture>(TapGesture{1, std::move(action)})) {}
  std::unique_ptr<Element> build(const BuildContext& ctx) const override {
    return std::make_unique<ButtonElement>(ctx, label_, tap_);
  }

 private:
  View label_;
  std::shared_ptr<const Gesture> tap_;
};

class TouchElement final : public GestureElement {
 public:
  TouchElement(const BuildContext& ctx, std::shared_ptr<TouchHandler> handler)
      : GestureElement(ctx, Fill(Color::clear()), ctx.child(kContent)), handler_(std::move(handler)) {}
  // Touches go through touchHandler() alone. When the view is disabled both are null and began()
  // passes over it.
  std::shared_ptr<const Gesture> gesture() const override { return nullptr; }
  std::shared_ptr<TouchHandler> touchHandler() const override {
    return environment().get<IsEnabledKey>() ? handler_ : nullptr;
  }

 protected:
  // The whole bounds take touches, whatever the clear fill inside them paints.
  bool hitsSelf(Point p, Size size) const override { return Rect({0, 0}, size).contains(p); }

 private:
  std::shared_ptr<TouchHandler> handler_;
};

class TouchNode final : public ViewNode {
 public:
  explicit TouchNode(std::shared_ptr<TouchHandler> handler) : handler_(std::move(handler)) {}
  std::unique_ptr<Element> build(const BuildContext& ctx) const override {
    return std::make_unique<TouchElement>(ctx, handler_);
  }

 private:
  std::shared_ptr<TouchHandler> handler_;
};

}  // namespace

Gesture Gesture::simultaneously(const Gesture& other) const {
  Gesture g = *this;
  // The other gesture's parts go behind this one's. All of them end up on one view and so in one
  // candidate group, whose members claim() never cancels for each other.
  g.parts_.insert(g.parts_.end(), other.parts_.begin(), other.parts_.end());
  return g;
}

View View::gesture(const Gesture& g) const { return View(std::make_shared<GestureNode>(*this, g, false)); }
View View::simultaneousGesture(const Gesture& g) const { return View(std::make_shared<GestureNode>(*this, g, true)); }
View View::onTapGesture(int count, Action action) const { return gesture(TapGesture{count, std::move(action)}); }
View View::onLongPressGesture(double minimumDuration, Action action) const {
  LongPressGesture g;
  g.minimumDuration = minimumDuration;
  g.action = std::move(action);
  return gesture(g);
}

View Button(Action action, View label) {
  return View(std::make_shared<ButtonNode>(std::move(action), std::move(label)));
}

View TouchView(std::shared_ptr<TouchHandler> handler) { return View(std::make_shared<TouchNode>(std::move(handler))); }

// One gesture part under the pointer. Its actions are taken from the current tree each time, and the last
// gesture seen is kept so that a view that leaves the tree can still be told its gesture was cancelled.
struct GestureArena::Candidate {
  std::uint64_t key = 0;
  // Index into the gesture's parts(); refresh() accepts a new gesture only if it has as many, so
  // the index stays in range.
  std::size_t part = 0;
  // Number of the view among those under the pointer that have gestures, innermost 0. Parts of one
  // view share it.
  int group = 0;
  bool simultaneous = false;
  // Once false it stays false for the rest of the sequence, so a tap that strayed is not revived
  // by moving back.
  bool alive = true;
  bool began = false;     // a drag that began, a drag source that lifted, a long press that fired
  bool scrolled = false;  // inside a scroll view (a drag source there lifts by holding)
  std::shared_ptr<const Gesture> gesture;
};

// One pointer from press to release. Either a touch handler owns it, with touchKey and
// touchHandler set and no candidates, or it has candidates and no handler.
struct GestureArena::Sequence {
  int pointer = 0;
  Point start;
  double startTime = 0;
  Point last;
  double lastTime = 0;
  std::vector<Candidate> candidates;
  std::optional<std::uint64_t> touchKey;
  std::shared_ptr<TouchHandler> touchHandler;
  // Made by lift() and reset after its drop or cancel; while it exists dragPreviews() reports it.
  std::unique_ptr<DragSession> session;
  std::uint64_t sessionSource = 0;
};

GestureArena::GestureArena(Runtime& runtime) : runtime_(runtime) {}
// Defined here because the header only declares Candidate and Sequence, and destroying the vector
// needs them complete.
GestureArena::~GestureArena() = default;

const Gesture::Part* GestureArena::part(const Candidate& c) const {
  // The result points into the gesture the candidate holds. refresh() may replace that gesture, so
  // fetch the part again after calling it.
  return c.gesture && c.part < c.gesture->parts().size() ? &c.gesture->parts()[c.part] : nullptr;
}

void GestureArena::refresh(Candidate& c) const {
  // The view's current gesture, when it is still in the tree and has the same parts.
  if (auto* g = dynamic_cast<GestureElement*>(runtime_.element(c.key))) {
    if (auto fresh = g->gesture(); fresh && fresh->parts().size() == c.gesture->parts().size()) c.gesture = fresh;
  }
}

Point GestureArena::localPoint(std::uint64_t key, Point window) const {
  Element* e = runtime_.element(key);
  // When the view has left the tree there is no transform to invert, and the window point is
  // returned unchanged.
  return e ? e->transformToRoot().inverted().apply(window) : window;
}

DragValue GestureArena::dragValue(const Candidate& c, const Sequence& s, Point window, double time) const {
  const auto* drag = std::get_if<DragGesture>(part(c));
  bool local = !drag || drag->coordinateSpace == CoordinateSpace::local;
  DragValue v;
  v.location = local ? localPoint(c.key, window) : window;
  v.startLocation = local ? localPoint(c.key, s.start) : s.start;
  // Both ends go through the view's present transform before they are subtracted, so the
  // translation is in the view's own units: in a view scaled by 2, a pointer that moved 20 window
  // points gives 10.
  v.translation = v.location - v.startLocation;
  v.time = time;
  return v;
}

void GestureArena::handle(const PointerEvent& e) {
  if (e.phase == PointerEvent::Phase::began) {
    // A pointer that begins again without having ended is first cancelled.
    auto stale =
        std::find_if(sequences_.begin(), sequences_.end(), [&](const Sequence& s) { return s.pointer == e.pointer; });
    if (stale != sequences_.end()) {
      cancel(*stale);
      sequences_.erase(stale);
    }
    began(e);
    return;
  }
  auto it =
      std::find_if(sequences_.begin(), sequences_.end(), [&](const Sequence& s) { return s.pointer == e.pointer; });
  // A pointer that went down where nothing wanted it has no sequence, and its later events end
  // here.
  if (it == sequences_.end()) return;
  if (e.phase == PointerEvent::Phase::moved) {
    moved(*it, e);
    return;
  }
  // Ended or cancelled: the sequence is taken out before its handlers run.
  Sequence s = std::move(*it);
  sequences_.erase(it);
  if (e.phase == PointerEvent::Phase::ended)
    ended(s, e);
  else
    cancel(s);
}

void GestureArena::began(const PointerEvent& e) {
  Sequence s;
  s.pointer = e.pointer;
  s.start = s.last = e.location;
  s.startTime = s.lastTime = e.timestamp;
  std::vector<Element*> chain = runtime_.hitTest(e.location);
  int group = 0;
  for (std::size_t at = 0; at < chain.size(); ++at) {
    auto* g = dynamic_cast<GestureElement*>(chain[at]);
    if (!g) continue;
    if (auto handler = g->touchHandler()) {
      // A touch view takes the pointer only if no view inside it offered a gesture; otherwise it
      // is skipped and the gestures compete as usual.
      if (s.candidates.empty()) {
        s.touchKey = g->key();
        s.touchHandler = handler;
        handler->touchesBegan({Touch{e.pointer, localPoint(g->key(), e.location), e.timestamp}});
        sequences_.push_back(std::move(s));
        return;
      }
      continue;
    }
    auto gesture = g->gesture();
    if (!gesture) continue;
    // The chain runs innermost first: a scroll view further along it encloses this view.
    bool scrolled = std::any_of(chain.begin() + std::ptrdiff_t(at) + 1, chain.end(),
                                [](Element* outer) { return dynamic_cast<ScrollElement*>(outer) != nullptr; });
    for (std::size_t i = 0; i < gesture->parts().size(); ++i) {
      Candidate c;
      c.key = g->key();
      c.part = i;
      c.group = group;
      c.simultaneous = g->simultaneous();
      c.scrolled = scrolled;
      c.gesture = gesture;
      s.candidates.push_back(std::move(c));
    }
    // Counts only views that gave candidates, after all parts of the view got the same number.
    ++group;
  }
  if (s.candidates.empty()) return;
  sequences_.push_back(std::move(s));
  Sequence& live = sequences_.back();
  // Drags with no minimum distance start on the press itself. This waits until every candidate is
  // listed, so that claim() can also rule out the outer views; an outer drag beaten this way is no
  // longer alive when the loop reaches it.
  for (std::size_t i = 0; i < live.candidates.size(); ++i) {
    Candidate& c = live.candidates[i];
    const auto* drag = std::get_if<DragGesture>(part(c));
    if (!c.alive || !drag || drag->minimumDistance > 0) continue;
    c.began = true;
    claim(live, i);
    if (drag->onChanged) drag->onChanged(dragValue(c, live, e.location, e.timestamp));
  }
}

void GestureArena::claim(Sequence& s, std::size_t winner) {
  const Candidate& w = s.candidates[winner];
  for (std::size_t i = 0; i < s.candidates.size(); ++i) {
    Candidate& c = s.candidates[i];
    // A winner spares the parts of its own view, and a simultaneous candidate neither cancels nor
    // is cancelled. With an inner drag in group 0 and an outer tap in group 1, the drag's start
    // kills the tap unless either is simultaneous.
    if (i == winner || !c.alive || c.group == w.group || c.simultaneous || w.simultaneous) continue;
    c.alive = false;
    // Losers that had not begun drop out silently, since none of their actions has run.
    if (c.began) {
      if (const auto* drag = std::get_if<DragGesture>(part(c)); drag && drag->onCancelled) drag->onCancelled();
    }
  }
}

void GestureArena::moved(Sequence& s, const PointerEvent& e) {
  s.last = e.location;
  s.lastTime = e.timestamp;
  if (s.touchHandler) {
    s.touchHandler->touchesMoved({Touch{e.pointer, localPoint(*s.touchKey, e.location), e.timestamp}});
    return;
  }
  if (s.session) {
    s.session->move(e.location);
    runtime_.setNeedsDisplay();  // the preview follows the pointer
  }
  double moved = distance(e.location, s.start);
  for (std::size_t i = 0; i < s.candidates.size(); ++i) {
    Candidate& c = s.candidates[i];
    if (!c.alive) continue;
    // Refresh comes before part(), which would otherwise point into the replaced gesture.
    refresh(c);
    const Gesture::Part* p = part(c);
    if (std::holds_alternative<TapGesture>(*p)) {
      if (moved > kTapSlop) c.alive = false;
    } else if (const auto* lp = std::get_if<LongPressGesture>(p)) {
      // The distance limit holds only until the press fires; later movement does not matter.
      if (!c.began && moved > lp->maximumDistance) c.alive = false;
    } else if (const auto* drag = std::get_if<DragGesture>(p)) {
      // With a vertical axis and a minimum of 10, a move of 30 across and 4 down counts as 4 and
      // does not begin the drag. The reported translation still has both components.
      double along = !drag->axis                     ? moved
                     : *drag->axis == Axis::vertical ? std::abs(e.location.y - s.start.y)
                                                     : std::abs(e.location.x - s.start.x);
      if (!c.began && along >= drag->minimumDistance) {
        c.began = true;
        claim(s, i);
      }
      if (c.began && drag->onChanged) drag->onChanged(dragValue(c, s, e.location, e.timestamp));
    } else if (std::holds_alternative<DragSourceGesture>(*p)) {
      if (c.began) continue;
      // In a scroll view movement never lifts the item: it only rules the source out, and tick()
      // does the lifting after the hold.
      if (c.scrolled) {
        if (moved > kDragLiftSlop) c.alive = false;  // moved before the hold: the scroll view's
      } else if (moved >= kDragSourceDistance) {
        lift(s, i, e.location);
      }
    }
  }
}

void GestureArena::lift(Sequence& s, std::size_t source, Point window) {
  Candidate& c = s.candidates[source];
  c.began = true;
  claim(s, source);
  const auto& g = std::get<DragSourceGesture>(*part(c));
  DragItem item = g.makeItem ? g.makeItem() : DragItem{};
  s.session = std::make_unique<DragSession>(runtime_, std::move(item), g.ended);
  s.sessionSource = c.key;
  // moved() passes the pointer on before it looks at the candidates, when this session did not
  // exist yet, so the session gets its first position here.
  s.session->move(window);
  runtime_.setNeedsDisplay();
}

std::vector<GestureArena::DragPreview> GestureArena::dragPreviews() const {
  std::vector<DragPreview> out;
  for (const Sequence& s : sequences_) {
    // A press at (100, 100) now at (130, 90) gives an offset of (30, -10).
    if (s.session) out.push_back({s.sessionSource, s.last - s.start});
  }
  return out;
}

void GestureArena::ended(Sequence& s, const PointerEvent& e) {
  if (s.touchHandler) {
    s.touchHandler->touchesEnded({Touch{e.pointer, localPoint(*s.touchKey, e.location), e.timestamp}});
    return;
  }
  if (s.session) {
    s.session->drop(e.location);
    s.session.reset();
    runtime_.setNeedsDisplay();
  }
  double moved = distance(e.location, s.start);
  for (std::size_t i = 0; i < s.candidates.size(); ++i) {
    Candidate& c = s.candidates[i];
    if (!c.alive) continue;
    refresh(c);
    const Gesture::Part* p = part(c);
    if (const auto* drag = std::get_if<DragGesture>(p)) {
      if (c.began && drag->onEnded) drag->onEnded(dragValue(c, s, e.location, e.timestamp));
    } else if (const auto* tap = std::get_if<TapGesture>(p)) {
      // Checked again because the release can lie farther away than the last move reported.
      if (moved > kTapSlop) continue;
      // The history outlives the sequence, since each tap of a multi-tap is a sequence of its own.
      // Keying it by view and part lets a single and a double tap on one view count separately.
      std::uint64_t historyKey = mixKey(c.key, c.part);
      TapHistory& h = taps_[historyKey];
      // Taps at 1.0 s and 1.3 s, 5 points apart, continue (0.3 is within 0.35) and make 2; a tap
      // at 1.4 s instead would start again at 1.
      bool continues = h.count > 0 && e.timestamp - h.time <= kDoubleTapInterval &&
                       distance(h.location, e.location) <= kDoubleTapSlop;
      h.count = continues ? h.count + 1 : 1;
      h.time = e.timestamp;
      h.location = e.location;
      // A count below 1 acts as a single tap. Resetting to 0 makes the next tap start a new
      // series, so three quick taps fire a double tap once.
      if (h.count >= std::max(1, tap->count)) {
        h.count = 0;
        claim(s, i);
        if (tap->action) tap->action();
      }
    }
  }
}

void GestureArena::cancel(Sequence& s) {
  if (s.touchHandler) {
    s.touchHandler->touchesCancelled({Touch{s.pointer, localPoint(*s.touchKey, s.last), s.lastTime}});
    return;
  }
  if (s.session) {
    s.session->cancel();
    s.session.reset();
    runtime_.setNeedsDisplay();
  }
  for (Candidate& c : s.candidates) {
    if (!c.alive) continue;
    c.alive = false;
    // Only gestures that had begun are told, and only drags have an action for it.
    if (!c.began) continue;
    if (const auto* drag = std::get_if<DragGesture>(part(c)); drag && drag->onCancelled) drag->onCancelled();
  }
}

void GestureArena::treeRebuilt() {
  for (auto it = sequences_.begin(); it != sequences_.end();) {
    Sequence& s = *it;
    if (s.touchKey) {
      if (!runtime_.element(*s.touchKey)) {
        // Taken out of the list before its handler runs, as in handle().
        Sequence gone = std::move(s);
        it = sequences_.erase(it);
        cancel(gone);
        continue;
      }
      ++it;
      continue;
    }
    // The session is separate from its candidate: if the source view leaves the tree, the
    // candidate dies but the session stays until the pointer ends or is cancelled.
    if (s.session) s.session->treeRebuilt();
    for (Candidate& c : s.candidates) {
      if (!c.alive || runtime_.element(c.key)) continue;
      c.alive = false;
      if (!c.began) continue;
      if (const auto* drag = std::get_if<DragGesture>(part(c)); drag && drag->onCancelled) drag->onCancelled();
    }
    ++it;
  }
}

void GestureArena::tick(double now) {
  for (Sequence& s : sequences_) {
    for (std::size_t i = 0; i < s.candidates.size(); ++i) {
      Candidate& c = s.candidates[i];
      // A source pressed at 2.0 s lifts at the first tick from 2.5 s on, at the pointer's latest
      // position. If a long press is due in the same tick, the earlier candidate in the list, so
      // the inner view's, goes first and may rule out the other.
      if (c.alive && !c.began && c.scrolled && std::holds_alternative<DragSourceGesture>(*part(c)) &&
          now - s.startTime >= kDragLiftDelay) {
        lift(s, i, s.last);
        continue;
      }
      const auto* lp = c.alive ? std::get_if<LongPressGesture>(part(c)) : nullptr;
      if (!lp || c.began || now - s.startTime < lp->minimumDuration) continue;
      c.began = true;
      claim(s, i);
      if (lp->action) lp->action();
    }
  }
}

std::optional<double> GestureArena::nextDeadline() const {
  std::optional<double> next;
  for (const Sequence& s : sequences_) {
    for (const Candidate& c : s.candidates) {
      // These conditions mirror those in tick() and must change with them: a deadline tick() does
      // not act on would be returned again and again. The result is empty when nothing is waiting
      // on time.
      if (!c.alive || c.began) continue;
      const auto* lp = std::get_if<LongPressGesture>(part(c));
      bool lifts = c.scrolled && std::holds_alternative<DragSourceGesture>(*part(c));
      if (!lp && !lifts) continue;
      double t = s.startTime + (lp ? lp->minimumDuration : kDragLiftDelay);
      if (!next || t < *next) next = t;
    }
  }
  return next;
}

}  // namespace ui
