// The test harness: queries over the element trees, readings of what elements show, and scripted input.
#include "tests/support/Harness.h"
#include "platform/ui/internal/Element.h"

#include <functional>
#include <stdexcept>

namespace ui {
namespace {

// Fontconfig set-up is slow; every harness of a test process shares one measurer.
const PangoTextMeasurer& sharedMeasurer() {
  static const PangoTextMeasurer measurer;
  return measurer;
}

// The first non-empty value of each field wins, so the order of calls decides: called from the
// outermost wrapper inwards, an outer label hides an inner one. The button flag is set if any of
// them has it.
void mergeInto(AccessibilityInfo& into, const AccessibilityInfo& from) {
  if (into.label.empty()) into.label = from.label;
  if (into.hint.empty()) into.hint = from.hint;
  if (into.value.empty()) into.value = from.value;
  into.isButton = into.isButton || from.isButton;
}

void gatherTexts(const Element& e, std::vector<std::string>& out) {
  if (const std::string* t = e.text()) out.push_back(*t);
  for (const auto& c : e.children()) gatherTexts(*c, out);
}

// The top of the run of single-child wrappers an element belongs to: one accessibility element.
Element* chainTop(Element& e) {
  // With A holding B and D, and B holding just C, the top for C is B: the climb stops below a
  // parent with several children.
  Element* top = &e;
  while (top->parent() && top->parent()->children().size() == 1) top = top->parent();
  return top;
}

// Starts from the top of the run whichever element is passed in, so each wrapper in a run reads
// the same merged result.
AccessibilityInfo mergedAccessibility(Element& e) {
  Element* top = chainTop(e);
  AccessibilityInfo info;
  // The element where the run ends, with no child or several, is still merged before the walk
  // stops.
  for (Element* x = top; x; x = x->children().size() == 1 ? x->children().front().get() : nullptr) {
    if (const AccessibilityInfo* a = x->accessibility()) mergeInto(info, *a);
  }
  // The texts come from the whole subtree, past the point where the run branches: a button over
  // "Save" and "All" is labelled "Save All". An explicit label anywhere in the run prevents this.
  if (info.isButton && info.label.empty()) {
    std::vector<std::string> texts;
    gatherTexts(*top, texts);
    for (const auto& t : texts) info.label += (info.label.empty() ? "" : " ") + t;
  }
  return info;
}

}  // namespace

std::string Query::describe() const {
  // Indexed by the value of Query::By, so the order must match that enum.
  static const char* names[] = {"text", "label", "id", "symbol"};
  return std::string(names[int(by)]) + " \"" + value + "\"";
}

std::optional<Color> Found::color() const {
  if (!paint) return std::nullopt;
  if (auto c = std::get_if<Color>(&*paint)) return *c;
  return std::nullopt;
}

// The runtime takes the clock and the defaults, and the backend takes the runtime, so the members
// must stay declared in that order; they are destroyed in reverse. The size is set before the
// first update so that it applies to the first layout.
Harness::Harness(View root, Size size, double startTime)
    : clock_(startTime),
      runtime_(std::make_unique<Runtime>(clock_, sharedMeasurer(), &defaults_)),
      backend_(std::make_unique<HeadlessBackend>(*runtime_, sharedMeasurer())) {
  runtime_->setSize(size);
  runtime_->setRoot(std::move(root));
  runtime_->update();
}

Harness::~Harness() = default;

const PangoTextMeasurer& Harness::measurer() const { return sharedMeasurer(); }

void Harness::setRoot(View root) {
  runtime_->setRoot(std::move(root));
  runtime_->update();
}

void Harness::resize(Size size) {
  runtime_->setSize(size);
  runtime_->update();
}

void Harness::update() { runtime_->update(); }

Found Harness::read(Element& e) {
  Found f;
  f.key = e.key();
  // Just the size of the element's frame is used; its position comes from the transform.
  f.frame = e.transformToRoot().apply(Rect({0, 0}, e.frame().size));
  if (const std::string* t = e.text()) f.text = *t;
  f.font = e.environment().get<FontKey>();
  f.tracking = e.environment().get<TrackingKey>();
  f.paint = e.paintUsed();
  f.enabled = e.environment().get<IsEnabledKey>();
  Element* layer = &e;
  // Begins at the element itself, so its own opacity counts: 0.5 inside a parent at 0.5 reads
  // 0.25. When the loop ends, `layer` is the root of the element's tree, ready to compare with the
  // top layer.
  for (Element* x = &e; x; x = x->parent()) {
    f.opacity *= x->opacityFactor(true);
    if (x->blocksHitTesting()) f.hitTestable = false;
    layer = x;
  }
  auto layers = runtime_->layers();
  if (!layers.empty() && layer != layers.back()) f.hitTestable = false;  // covered by a sheet or alert
  f.accessibility = mergedAccessibility(e);
  return f;
}

// A match does not stop the descent, so nested matches are all reported, outer ones first.
void Harness::collect(Element& e, const Query& q, std::vector<Found>& out) {
  bool match = false;
  switch (q.by) {
    case Query::By::text:
      match = e.text() && *e.text() == q.value;
      break;
    case Query::By::id:
      match = e.identifier() && *e.identifier() == q.value;
      break;
    case Query::By::symbol:
      match = e.symbol() && *e.symbol() == q.value;
      break;
    case Query::By::label:
      // One match per accessibility element: at the top of its run of wrappers.
      match = chainTop(e) == &e && mergedAccessibility(e).label == q.value;
      break;
  }
  if (match) out.push_back(read(e));
  for (const auto& c : e.children()) collect(*c, q, out);
}

// Updates first, so changes made since the last step are in the tree being searched.
std::vector<Found> Harness::findAll(const Query& q) {
  runtime_->update();
  std::vector<Found> out;
  for (Element* layer : runtime_->layers()) collect(*layer, q, out);
  return out;
}

// With several matches the earliest layer wins, so a text shown both in the main views and in a
// sheet is found in the main views, where it reads as not hit-testable.
Found Harness::find(const Query& q) {
  auto all = findAll(q);
  if (all.empty()) {
    std::string shown;
    for (const auto& t : texts()) shown += " \"" + t + "\"";
    throw std::runtime_error("no element with " + q.describe() + "; texts shown:" + shown);
  }
  return all.front();
}

bool Harness::exists(const Query& q) { return !findAll(q).empty(); }

std::vector<std::string> Harness::texts() {
  runtime_->update();
  std::vector<std::string> out;
  for (Element* layer : runtime_->layers()) gatherTexts(*layer, out);
  return out;
}

void Harness::pointer(int id, PointerEvent::Phase phase, Point p) { backend_->pointer(id, phase, p); }

void Harness::tap(Point p) {
  // The clock does not move between the two phases, so the press lasts no time at all.
  pointer(0, PointerEvent::Phase::began, p);
  pointer(0, PointerEvent::Phase::ended, p);
}

void Harness::doubleTap(Point p) {
  tap(p);
  advance(0.1);
  tap(p);
}

void Harness::longPress(Point p, double seconds) {
  pointer(0, PointerEvent::Phase::began, p);
  // The clock moves while the pointer is down, so the update inside can fire the long press before
  // the release.
  advance(seconds);
  pointer(0, PointerEvent::Phase::ended, p);
}

void Harness::drag(Point from, Point to, int steps, double stepSeconds, bool cancel) {
  // At least one step keeps the division below valid and guarantees a move that reaches `to`.
  steps = std::max(1, steps);
  pointer(0, PointerEvent::Phase::began, from);
  // Time passes before each move: 4 steps from 0 to 100 move to 25, 50, 75 and 100, so the pointer
  // is already at `to` when it is released.
  for (int i = 1; i <= steps; ++i) {
    advance(stepSeconds);
    double t = double(i) / steps;
    pointer(0, PointerEvent::Phase::moved, from + (to - from) * t);
  }
  pointer(0, cancel ? PointerEvent::Phase::cancelled : PointerEvent::Phase::ended, to);
}

void Harness::dragAndDrop(Point from, Point to, int steps) {
  // Held still long enough to lift the item even where moving at once would scroll.
  steps = std::max(1, steps);
  pointer(0, PointerEvent::Phase::began, from);
  // The extra 0.05 s puts the clock clearly past the lift delay before the first move.
  advance(kDragLiftDelay + 0.05);
  for (int i = 1; i <= steps; ++i) {
    advance(0.016);
    pointer(0, PointerEvent::Phase::moved, from + (to - from) * (double(i) / steps));
  }
  pointer(0, PointerEvent::Phase::ended, to);
}

void Harness::wheel(Point p, double dx, double dy) { backend_->wheel(p, dx, dy); }

bool Harness::press(Key key, KeyModifiers modifiers) {
  // Character keys need their text, which `type` supplies; here they are refused without sending
  // an event.
  if (key == Key::character) return false;
  return runtime_->handleKey(KeyEvent::of(key, modifiers));
}

// Continuation bytes (10xxxxxx) stay with their lead byte: "é" is C3 A9, and A9 & C0 = 80, so both
// go in one key press. A combining mark is a character of its own and gets its own press.
void Harness::type(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    // One UTF-8 character per key press.
    std::size_t n = 1;
    while (i + n < text.size() && (static_cast<unsigned char>(text[i + n]) & 0xC0) == 0x80) ++n;
    runtime_->handleKey(KeyEvent::typing(std::string(text.substr(i, n))));
    i += n;
  }
}

// However long the time, it is one jump followed by one update; callers that need the states in
// between advance in small steps, as `drag` does.
void Harness::advance(double seconds) {
  clock_.advance(seconds);
  runtime_->update();
}

void Harness::finishAnimations() {
  runtime_->finishAnimations();
  runtime_->update();
}

RecordingPainter Harness::record() { return backend_->record(); }
Image Harness::render(double scale) { return backend_->render(scale); }
bool Harness::writePng(const std::string& path, double scale) { return backend_->writePng(path, scale); }

}  // namespace ui
