// The runtime: update cycle (build, layout, finalize, handlers), painting with transitions and presentations,
// pointer and wheel routing, and the wake-up schedule of timelines, long presses and animations.
#include "platform/ui/Runtime.h"

#include "platform/ui/Damage.h"
#include "platform/ui/Painter.h"
#include "platform/ui/ScrollView.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>

namespace ui {
namespace {

constexpr std::uint64_t kRootKey = 1;
constexpr std::uint64_t kFrameChannel = 0xF4A3E;      // see Element::presentedFrame
constexpr std::uint64_t kTransitionChannel = 0x7A45;  // see the transition modifier
constexpr int kMaxUpdatePasses = 8;                   // handlers that keep changing state stop here

std::uint64_t frameChannel(std::uint64_t key) { return mixKey(key, kFrameChannel); }
std::uint64_t transitionChannel(std::uint64_t key) { return mixKey(key, kTransitionChannel); }

}  // namespace

struct Runtime::Core final : UpdateSink {
  bool dirty = true;
  std::optional<Animation> pending;
  std::vector<Animation> transactions;

  void invalidate(const std::optional<Animation>& animation) override {
    dirty = true;
    if (animation)
      pending = animation;
    else if (!transactions.empty())
      pending = transactions.back();
  }
  void pushTransaction(const Animation& animation) override { transactions.push_back(animation); }
  void popTransaction() override {
    if (!transactions.empty()) transactions.pop_back();
  }
};

// One update's elements: the main views and the presented layers, and everything needed to read them.
struct Runtime::Tree {
  std::unique_ptr<BuildServices> services;
  std::unique_ptr<Element> root;
  std::unique_ptr<Element> sheet;
  std::unique_ptr<Element> alert;
  std::unordered_map<std::uint64_t, Element*> byKey;
  std::unordered_map<std::uint64_t, Element*> transitionElements;
};

// A view that left the tree inside an animated update, painted on its way out.
struct Runtime::Ghost {
  std::shared_ptr<Tree> tree;  // keeps the old elements alive
  Element* element = nullptr;
  Transform parentToRoot;
  double start = 0;
  Animation animation = Animation::linear();
};

Runtime::Runtime(const fnd::Clock& clock, const TextMeasurer& measurer, fnd::Defaults* settings)
    : clock_(clock),
      measurer_(measurer),
      settings_(settings),
      core_(std::make_shared<Core>()),
      gestures_(std::make_unique<GestureArena>(*this)) {}

Runtime::~Runtime() {
  // Gestures may hold drag sessions whose callbacks reach into the tree: end them first.
  gestures_.reset();
  ghosts_.clear();
  tree_.reset();
}

void Runtime::setRoot(View root) {
  root_ = std::move(root);
  invalidate();
}

void Runtime::setSize(Size size) {
  if (size == size_) return;
  size_ = size;
  invalidate();
}

void Runtime::setScenePhase(ScenePhase phase) {
  if (phase == scenePhase_) return;
  scenePhase_ = phase;
  invalidate();
}

void Runtime::invalidate(const std::optional<Animation>& animation) { core_->invalidate(animation); }

Updater Runtime::updater() const { return Updater(core_); }

std::size_t Runtime::TextKeyHash::operator()(const TextKey& k) const {
  std::uint64_t h = hashKey(k.text);
  const TextStyle& s = k.style;
  for (double d : {s.font.size, s.tracking, s.minimumScaleFactor, k.maxWidth, k.maxHeight}) {
    std::uint64_t bits;
    std::memcpy(&bits, &d, sizeof bits);
    h = mixKey(h, bits);
  }
  h = mixKey(h, (std::uint64_t(s.font.weight) << 8) | (std::uint64_t(s.font.design) << 4) | std::uint64_t(s.alignment));
  return std::size_t(mixKey(h, std::uint64_t(s.lineLimit.value_or(-1))));
}

const TextLayout& Runtime::layoutText(std::string_view text, const TextStyle& style, double maxWidth,
                                      double maxHeight) {
  TextKey key{std::string(text), style, maxWidth, maxHeight};
  auto it = textCache_.find(key);
  if (it == textCache_.end()) {
    TextLayout layout = measurer_.layout(text, style, maxWidth, maxHeight);
    it = textCache_.emplace(std::move(key), CachedLayout{std::move(layout), generation_}).first;
  }
  it->second.generation = generation_;
  return it->second.layout;
}

void Runtime::observe(const std::shared_ptr<fnd::ObservableObject>& object) {
  if (!object) return;
  Observation& o = observations_[object.get()];
  if (o.object.lock() != object) {
    std::weak_ptr<Core> core = core_;
    o.object = object;
    o.subscription = object->observeWillChange([core] {
      if (auto c = core.lock()) c->invalidate(std::nullopt);
    });
  }
  o.generation = generation_;
}

void observeObject(const BuildContext& ctx, const std::shared_ptr<fnd::ObservableObject>& object) {
  ctx.runtime().observe(object);
}

void Runtime::requestWake(double time) {
  if (!nextTick_ || time < *nextTick_) nextTick_ = time;
}

void Runtime::defer(Action action) { deferred_.push_back(std::move(action)); }

std::optional<std::any> Runtime::exchangeWatched(std::uint64_t key, std::any value) {
  std::optional<std::any> previous;
  if (auto it = watched_.find(key); it != watched_.end()) previous = std::move(it->second);
  watched_[key] = std::move(value);
  watchedSeen_.insert(key);
  return previous;
}

std::optional<std::any> Runtime::exchangePreference(std::uint64_t key, std::any value) {
  std::optional<std::any> previous;
  if (auto it = preferences_.find(key); it != preferences_.end()) previous = std::move(it->second);
  preferences_[key] = std::move(value);
  preferencesSeen_.insert(key);
  return previous;
}

void Runtime::registerLifecycle(std::uint64_t key, Action appear, Action disappear) {
  Lifecycle& l = newLifecycle_[key];
  if (appear) l.appear = std::move(appear);
  if (disappear) l.disappear = std::move(disappear);
}

void Runtime::registerTransition(Element* element, const Transition& transition) {
  newTransitions_.push_back({element, transition});
}

void Runtime::requestSheet(SheetRequest request) { sheetRequests_.push_back(std::move(request)); }

void Runtime::requestAlert(AlertRequest request) {
  if (!alertRequest_ && request.isPresented.get()) alertRequest_ = std::move(request);
}

void Runtime::update() {
  std::erase_if(ghosts_, [now = clock_.now()](const Ghost& g) { return now - g.start >= g.animation.duration(); });
  for (int pass = 0; pass < kMaxUpdatePasses; ++pass) {
    double now = clock_.now();
    gestures_->tick(now);
    bool due = nextTick_ && *nextTick_ <= now;
    if (tree_ && !core_->dirty && !due && deferred_.empty()) return;
    if (!tree_ || core_->dirty || due) rebuild();
    std::vector<Action> actions = std::move(deferred_);
    deferred_.clear();
    for (auto& a : actions) a();
  }
}

void Runtime::rebuild() {
  core_->dirty = false;
  // Layouts used by neither this update nor the previous one (or the painting after it) are forgotten.
  ++generation_;
  std::erase_if(textCache_, [this](const auto& kv) { return kv.second.generation + 1 < generation_; });
  std::optional<Animation> animation = std::exchange(core_->pending, std::nullopt);
  double now = clock_.now();
  nextTick_.reset();
  states_.beginUpdate();
  animator_.beginUpdate();
  watchedSeen_.clear();
  preferencesSeen_.clear();
  newLifecycle_.clear();
  newTransitions_.clear();
  sheetRequests_.clear();
  alertRequest_.reset();

  auto tree = std::make_shared<Tree>();
  tree->services =
      std::make_unique<BuildServices>(BuildServices{*this, states_, settings_, Updater(core_), measurer_, now});
  auto env = std::make_shared<EnvironmentValues>();
  env->set<ScenePhaseKey>(scenePhase_);
  BuildContext ctx = BuildContext(*tree->services, kRootKey, env).withAnimation(animation);
  tree->root = root_.build(ctx);
  Size s = tree->root->measure(ProposedSize::of(size_));
  tree->root->place(Rect({(size_.width - s.width) / 2, (size_.height - s.height) / 2}, s), ProposedSize::of(size_));
  buildPresentations(*tree, ctx);

  std::shared_ptr<Tree> previous = std::move(tree_);
  tree_ = tree;
  finalizeTree(*tree, previous.get(), now);

  // Views that left the tree: their disappear handlers, and their transitions on the way out.
  for (auto& [key, l] : lifecycle_) {
    if (!newLifecycle_.count(key) && l.disappear) deferred_.push_back(l.disappear);
  }
  for (auto& [key, l] : newLifecycle_) {
    if (!lifecycle_.count(key) && l.appear) deferred_.push_back(l.appear);
  }
  lifecycle_ = std::move(newLifecycle_);
  newLifecycle_.clear();
  if (previous) {
    for (auto& [key, element] : previous->transitionElements) {
      if (tree->transitionElements.count(key)) continue;
      // The update that removed it animates it when the nearest surviving ancestor was built animated.
      std::optional<Animation> exit;
      for (Element* p = element->parent(); p; p = p->parent()) {
        if (auto it = tree->byKey.find(p->key()); it != tree->byKey.end()) {
          exit = it->second->animation();
          break;
        }
      }
      if (!exit) continue;
      AnimatableValue from = animator_.present(transitionChannel(key), {1, 0, 0, 0}, now);
      animator_.start(transitionChannel(key), from, {0, 0, 0, 0}, *exit, now);
      Ghost g;
      g.tree = previous;
      g.element = element;
      g.parentToRoot = element->parent() ? element->parent()->transformToRoot() : Transform::identity();
      g.start = now;
      g.animation = *exit;
      ghosts_.push_back(std::move(g));
    }
  }
  if (previous) defaultTransitions(*tree, previous, now);
  std::erase_if(ghosts_, [&](const Ghost& g) {
    return now - g.start >= g.animation.duration() || tree->transitionElements.count(g.element->key());
  });
  for (const Ghost& g : ghosts_) animator_.target(transitionChannel(g.element->key()), {0, 0, 0, 0}, std::nullopt, now);

  std::erase_if(observations_, [this](const auto& kv) { return kv.second.generation != generation_; });
  gestures_->treeRebuilt();
  std::erase_if(watched_, [&](const auto& kv) { return !watchedSeen_.count(kv.first); });
  std::erase_if(preferences_, [&](const auto& kv) { return !preferencesSeen_.count(kv.first); });
  states_.endUpdate();
  animator_.endUpdate();
}

void Runtime::buildPresentations(Tree& tree, const BuildContext& ctx) {
  if (presentedSheet_) {
    auto it = std::find_if(sheetRequests_.begin(), sheetRequests_.end(),
                           [&](const SheetRequest& r) { return r.key == *presentedSheet_; });
    if (it == sheetRequests_.end() || !it->isPresented.get()) presentedSheet_.reset();
  }
  if (!presentedSheet_) {
    // One sheet at a time: the next one whose flag is up is shown once the previous has gone.
    auto it = std::find_if(sheetRequests_.begin(), sheetRequests_.end(),
                           [](const SheetRequest& r) { return r.isPresented.get(); });
    if (it != sheetRequests_.end()) {
      presentedSheet_ = it->key;
      sheetDetent_ = 0;
    }
  }
  auto layout = [this](Element& e) {
    e.place(Rect({0, 0}, e.measure(ProposedSize::of(size_))), ProposedSize::of(size_));
  };
  if (presentedSheet_) {
    const SheetRequest& r = *std::find_if(sheetRequests_.begin(), sheetRequests_.end(),
                                          [&](const SheetRequest& q) { return q.key == *presentedSheet_; });
    BuildContext sctx =
        BuildContext(ctx.services(), mixKey(r.key, 0x5EE7), r.environment).withAnimation(ctx.animation());
    auto setDetent = [this](std::size_t i) {
      sheetDetent_ = i;
      invalidate();
    };
    tree.sheet = sheetLayer(r, size_, sheetDetent_, setDetent).build(sctx);
    layout(*tree.sheet);
  }
  if (alertRequest_) {
    BuildContext actx = BuildContext(ctx.services(), mixKey(alertRequest_->key, 0xA1E7), alertRequest_->environment)
                            .withAnimation(ctx.animation());
    tree.alert = alertLayer(*alertRequest_).build(actx);
    layout(*tree.alert);
  }
}

void Runtime::finalizeTree(Tree& tree, const Tree* previous, double now) {
  std::vector<Element*> all;
  std::function<void(Element*, Element*)> index = [&](Element* e, Element* parent) {
    e->setParent(parent);
    tree.byKey[e->key()] = e;
    all.push_back(e);
    for (auto& c : e->children()) index(c.get(), e);
  };
  for (Element* layer : {tree.root.get(), tree.sheet.get(), tree.alert.get()}) {
    if (layer) index(layer, nullptr);
  }
  for (Element* e : all) {
    const Rect& f = e->frame();
    animator_.target(frameChannel(e->key()), {f.origin.x, f.origin.y, f.size.width, f.size.height}, e->animation(),
                     now);
    e->finalize();
  }
  for (const Entering& t : newTransitions_) {
    std::uint64_t key = t.element->key();
    tree.transitionElements[key] = t.element;
    bool entering = !previous || !previous->transitionElements.count(key);
    if (entering && t.element->animation()) {
      animator_.start(transitionChannel(key), {0, 0, 0, 0}, {1, 0, 0, 0}, *t.element->animation(), now);
    } else {
      animator_.target(transitionChannel(key), {1, 0, 0, 0}, std::nullopt, now);
    }
  }
}

void Runtime::paint(Painter& painter) {
  PaintContext pc{painter, clock_.now()};
  pc.scene = dynamic_cast<ScenePainter*>(&painter);
  paint(pc);
}

void Runtime::paint(Painter& painter, const Scene& shown, const std::vector<Rect>& damage) {
  PaintContext pc{painter, clock_.now()};
  pc.shown = &shown;
  pc.damage = &damage;
  paint(pc);
}

void Runtime::paint(PaintContext& pc) {
  update();
  paintedGeneration_ = generation_;
  Painter& painter = pc.painter;
  pc.now = clock_.now();
  tree_->root->paint(pc);
  for (const Ghost& g : ghosts_) {
    painter.save();
    painter.concatenate(g.parentToRoot);
    g.element->paint(pc);
    painter.restore();
  }
  paintDragPreviews(pc);
  if (tree_->sheet) tree_->sheet->paint(pc);
  if (tree_->alert) tree_->alert->paint(pc);
}

void Runtime::paintDragPreviews(PaintContext& pc) {
  // The lifted view again, over everything else in the main views, slightly see-through and casting a
  // shadow, kept under the pointer at the point where it was picked up.
  for (const GestureArena::DragPreview& d : gestures_->dragPreviews()) {
    Element* e = element(d.source);
    if (!e) continue;
    pc.painter.save();
    pc.painter.translate(d.offset.x, d.offset.y);
    if (e->parent()) pc.painter.concatenate(e->parent()->transformToRoot());
    LayerStyle lifted;
    lifted.opacity = 0.85;
    lifted.shadow = Shadow{Color::black().withOpacity(0.35), 10, {0, 4}};
    pc.painter.beginLayer(lifted);
    e->paint(pc);
    pc.painter.endLayer();
    pc.painter.restore();
  }
}

void Runtime::handle(const PointerEvent& event) {
  update();
  gestures_->handle(event);
  update();
}

void Runtime::scroll(Point location, double dx, double dy) {
  update();
  for (Element* e : hitTest(location)) {
    auto* s = dynamic_cast<ScrollElement*>(e);
    if (!s) continue;
    double delta = s->axis() == Axis::vertical ? dy : dx;
    if (delta != 0 && s->scrollBy(delta)) break;
  }
  update();
}

std::optional<double> Runtime::nextWakeTime() const {
  double now = clock_.now();
  if (core_->dirty || !deferred_.empty() || !ghosts_.empty() || animator_.isAnimating(now)) return now;
  std::optional<double> next = nextTick_;
  if (auto d = gestures_->nextDeadline(); d && (!next || *d < *next)) next = d;
  return next;
}

bool Runtime::needsDisplay() const {
  if (paintedGeneration_ != generation_) return true;
  auto wake = nextWakeTime();
  return wake && *wake <= clock_.now();
}

void Runtime::finishAnimations() {
  animator_.finishAll();
  ghosts_.clear();
}

std::vector<Element*> Runtime::layers() const {
  std::vector<Element*> out;
  if (!tree_) return out;
  for (Element* e : {tree_->root.get(), tree_->sheet.get(), tree_->alert.get()}) {
    if (e) out.push_back(e);
  }
  return out;
}

Element* Runtime::element(std::uint64_t key) const {
  if (!tree_) return nullptr;
  auto it = tree_->byKey.find(key);
  return it == tree_->byKey.end() ? nullptr : it->second;
}

std::vector<Element*> Runtime::hitTest(Point p) const {
  std::vector<Element*> chain;
  std::vector<Element*> ls = layers();
  if (!ls.empty()) ls.back()->hitTest(p, chain);
  return chain;
}

namespace {

// Whether `e` or a view below it brings a transition of its own.
bool hasTransition(const Element& e, const std::unordered_map<std::uint64_t, Element*>& explicitTransitions) {
  if (explicitTransitions.count(e.key())) return true;
  for (const auto& c : e.children()) {
    if (hasTransition(*c, explicitTransitions)) return true;
  }
  return false;
}

}  // namespace

void Runtime::defaultTransitions(Tree& tree, const std::shared_ptr<Tree>& previous, double now) {
  // Inserted: the topmost new view under a view that was there before. One still fading in keeps fading.
  for (auto& [key, e] : tree.byKey) {
    Element* parent = e->parent();
    if (!parent || !previous->byKey.count(parent->key())) continue;
    auto old = previous->byKey.find(key);
    if (old != previous->byKey.end()) {
      if (old->second->defaultFade() && animator_.isRunning(transitionChannel(key), now)) {
        e->setDefaultFade(true);
        animator_.target(transitionChannel(key), {1, 0, 0, 0}, std::nullopt, now);
      }
      continue;
    }
    if (!e->animation() || hasTransition(*e, tree.transitionElements)) continue;
    e->setDefaultFade(true);
    animator_.start(transitionChannel(key), {0, 0, 0, 0}, {1, 0, 0, 0}, *e->animation(), now);
  }
  // A dismissed sheet leaves as it came: the transitions of its layer play out.
  if (previous->sheet && (!tree.sheet || tree.sheet->key() != previous->sheet->key())) {
    for (auto& [key, e] : previous->transitionElements) {
      const Element* root = e;
      while (root->parent()) root = root->parent();
      if (root != previous->sheet.get()) continue;
      AnimatableValue from = animator_.present(transitionChannel(key), {1, 0, 0, 0}, now);
      animator_.start(transitionChannel(key), from, {0, 0, 0, 0}, sheetPresentation(), now);
      Ghost g;
      g.tree = previous;
      g.element = e;
      g.parentToRoot = e->parent() ? e->parent()->transformToRoot() : Transform::identity();
      g.start = now;
      g.animation = sheetPresentation();
      ghosts_.push_back(std::move(g));
    }
  }
  // Removed: the topmost view gone from under a view still there, painted while it fades out when that view
  // was built animated.
  for (auto& [key, e] : previous->byKey) {
    Element* parent = e->parent();
    if (!parent || tree.byKey.count(key)) continue;
    auto kept = tree.byKey.find(parent->key());
    if (kept == tree.byKey.end() || !kept->second->animation()) continue;
    if (hasTransition(*e, previous->transitionElements)) continue;
    AnimatableValue from = animator_.present(transitionChannel(key), {1, 0, 0, 0}, now);
    animator_.start(transitionChannel(key), from, {0, 0, 0, 0}, *kept->second->animation(), now);
    e->setDefaultFade(true);
    Ghost g;
    g.tree = previous;
    g.element = e;
    g.parentToRoot = parent->transformToRoot();
    g.start = now;
    g.animation = *kept->second->animation();
    ghosts_.push_back(std::move(g));
  }
}

}  // namespace ui
