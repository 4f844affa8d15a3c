// The runtime: update cycle (build, layout, finalize, handlers), painting with transitions and presentations,
// pointer and wheel routing, and the wake-up schedule of timelines, long presses and animations.
#include "platform/ui/Runtime.h"

#include "platform/ui/Damage.h"
#include "platform/ui/Painter.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/internal/InputElements.h"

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
constexpr std::uint64_t kTextKeptUpdates = 120;       // updates a text layout is kept unused (two seconds or so)
constexpr std::uint64_t kTextSweepUpdates = 16;       // updates between sweeps of the unused layouts
constexpr std::size_t kTextCacheCap = 4096;           // text layouts kept at most, beyond those in use

std::uint64_t frameChannel(std::uint64_t key) { return mixKey(key, kFrameChannel); }
std::uint64_t transitionChannel(std::uint64_t key) { return mixKey(key, kTransitionChannel); }

}  // namespace

struct Runtime::Core final : UpdateSink {
  bool dirty = true;  // everything is built again
  std::optional<Animation> pending;
  std::vector<Animation> transactions;
  std::vector<std::uint64_t> dirtyRecords;  // records whose own state changed
  std::vector<const fnd::ObservableObject*> changedObjects;

  bool changed() const { return dirty || !dirtyRecords.empty() || !changedObjects.empty(); }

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

// The updater of one record: a change without an animation rebuilds that record only.
struct Runtime::RecordSink final : UpdateSink {
  std::weak_ptr<Core> core;
  std::uint64_t key = 0;

  void invalidate(const std::optional<Animation>& animation) override {
    auto c = core.lock();
    if (!c) return;
    // An animated change animates whatever moves with it anywhere: everything is built again.
    if (animation || !c->transactions.empty()) {
      c->invalidate(animation);
    } else {
      c->dirtyRecords.push_back(key);
    }
  }
  void pushTransaction(const Animation& animation) override {
    if (auto c = core.lock()) c->pushTransaction(animation);
  }
  void popTransaction() override {
    if (auto c = core.lock()) c->popTransaction();
  }
};

// What a component's body (or a timeline's content) built: the inputs it was built from, the body it made,
// its element, and what it asked of the runtime, so that a later update can reuse all of it.
struct Runtime::Record {
  std::weak_ptr<const ViewNode> node;
  std::shared_ptr<const EnvironmentValues> env;
  std::optional<Axis> stackAxis;
  std::uint64_t parentKey = 0;
  std::uint64_t inputs = 0;  // what else the body was made from (see `buildRecorded`)
  std::uint64_t owner = 0;   // the record it was built in (0: none)
  std::vector<std::uint64_t> children;
  // The body last made, and how much of what the record asked for the body itself asked (the rest came
  // from building the views in it).
  struct Body {
    View view;
    std::size_t wakes = 0, sheets = 0, alerts = 0, observed = 0, states = 0;
  } body;
  Element* element = nullptr;
  std::uint64_t elementKey = 0;
  bool dirty = false;  // something it read changed: its body runs again
  bool below = false;  // a record inside it is dirty: its body is built again as it was
  std::uint64_t generation = 0;
  struct Wake {
    double time = 0;
    WakeCheck unchanged;
  };
  std::vector<Wake> wakes;
  std::vector<SheetRequest> sheets;
  std::vector<AlertRequest> alerts;
  std::vector<const fnd::ObservableObject*> observed;
  std::vector<std::uint64_t> states;  // the state slots read by the body and the views built in it
  std::shared_ptr<RecordSink> sink;
  // The context its node was built in, when building the node there again builds this record (see
  // `buildRecorded`); without the update's animation, which belongs to that update alone.
  std::optional<BuildContext> again;
};

// One update's elements: the main views and the presented layers, and everything needed to read them.
struct Runtime::Tree {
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
  const Element* layer = nullptr;  // the root of the layer it was painted in (the main views, a sheet, an alert)
};

Runtime::Runtime(const fnd::Clock& clock, const TextMeasurer& measurer, fnd::Defaults* settings)
    : clock_(clock),
      measurer_(measurer),
      settings_(settings),
      core_(std::make_shared<Core>()),
      gestures_(std::make_unique<GestureArena>(*this)) {
  // Each slot read belongs to the record being built, so a record reused whole keeps its views' state.
  states_.setReader([this](std::uint64_t key) {
    if (!building_.empty()) records_[building_.back()].states.push_back(key);
  });
  services_ = std::make_unique<BuildServices>(BuildServices{*this, states_, settings_, Updater(core_), measurer_, 0});
}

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
    const fnd::ObservableObject* changed = object.get();
    o.readers.clear();
    o.subscription = object->observeWillChange([core, changed] {
      if (auto c = core.lock()) c->changedObjects.push_back(changed);
    });
  }
  o.generation = generation_;
  if (building_.empty()) {
    o.readers.insert(0);  // read outside any component: a change rebuilds everything
  } else {
    o.readers.insert(building_.back());
    records_[building_.back()].observed.push_back(object.get());
  }
}

void observeObject(const BuildContext& ctx, const std::shared_ptr<fnd::ObservableObject>& object) {
  ctx.runtime().observe(object);
}

void Runtime::setFrameInterval(double seconds) {
  frameInterval_ = std::isfinite(seconds) && seconds > 0 ? seconds : 0;
}

double Runtime::frameWake(double time) const {
  // A wake a hair past a frame (the rounding of a tick that falls on it) stays on that frame.
  if (frameInterval_ > 0 && std::isfinite(time)) return std::ceil(time / frameInterval_ - 1e-6) * frameInterval_;
  return time;
}

void Runtime::requestWake(double time, WakeCheck unchanged) {
  time = frameWake(time);
  if (!nextTick_ || time < *nextTick_) nextTick_ = time;
  if (!building_.empty()) {
    records_[building_.back()].wakes.push_back({time, std::move(unchanged)});
    waking_.insert(building_.back());
  } else if (!looseWake_ || time < *looseWake_) {
    looseWake_ = time;
  }
}

template <class F>
void Runtime::forWakingRecords(const F& visit) {
  for (auto it = waking_.begin(); it != waking_.end();) {
    auto found = records_.find(*it);
    if (found == records_.end() || found->second.wakes.empty()) {
      it = waking_.erase(it);
      continue;
    }
    visit(found->first, found->second);
    ++it;
  }
}

Updater Runtime::componentUpdater() {
  if (building_.empty()) return Updater(core_);
  return Updater(records_[building_.back()].sink);
}

Updater componentUpdater(const BuildContext& ctx) { return ctx.runtime().componentUpdater(); }

std::unique_ptr<Element> buildRecorded(const BuildContext& ctx, const ViewNode& node, std::uint64_t segment,
                                       const std::function<View()>& body, std::uint64_t inputs) {
  return ctx.runtime().buildRecorded(ctx, node, segment, body, inputs);
}

void Runtime::buildInside(std::uint64_t record, const std::function<void()>& build) {
  // A record that is gone (or none) leaves the content outside any component, as before.
  if (!record || !records_.count(record)) {
    build();
    return;
  }
  building_.push_back(record);
  struct Pop {
    std::vector<std::uint64_t>& stack;
    ~Pop() { stack.pop_back(); }
  } pop{building_};
  build();
}

std::unique_ptr<Element> Runtime::buildRecorded(const BuildContext& ctx, const ViewNode& node, std::uint64_t segment,
                                                const std::function<View()>& body, std::uint64_t inputs, bool again) {
  std::uint64_t key = ctx.key();
  std::uint64_t owner = building_.empty() ? 0 : building_.back();
  auto found = records_.find(key);
  if (found != records_.end() && found->second.generation == generation_) {
    // The same place twice in one update (repeated ids, or a geometry reader laid out again at another size):
    // built as it is, without a record. The record's element may be the one this replaces, so it is not
    // moved into a later update.
    found->second.element = nullptr;
    found->second.elementKey = 0;
    return body().build(ctx.child(segment));
  }
  Record& r = records_[key];
  // Reusable when built from this very node, from the same inputs, in the same surroundings, in an update that
  // animates nothing.
  bool same = reuse_ && found != records_.end() && !ctx.animation() && r.node.lock().get() == &node &&
              r.inputs == inputs && r.env == ctx.environmentPointer() && r.stackAxis == ctx.stackAxis() &&
              r.parentKey == ctx.parentKey();
  if (owner) records_[owner].children.push_back(key);
  if (same && !r.dirty && !r.below) {
    if (auto e = detach(r)) {
      e->forgetAnimation();
      keep(key, owner);
      return e;
    }
  }
  bool rerun = !same || r.dirty;
  r.node = node.weak_from_this();
  r.env = ctx.environmentPointer();
  r.stackAxis = ctx.stackAxis();
  r.parentKey = ctx.parentKey();
  r.inputs = inputs;
  r.owner = owner;
  r.children.clear();
  r.dirty = r.below = false;
  r.generation = generation_;
  if (again) {
    r.again = ctx.withAnimation(std::nullopt);
  } else {
    r.again.reset();
  }
  if (rerun) {
    r.wakes.clear();
    r.sheets.clear();
    r.alerts.clear();
    r.observed.clear();
    r.states.clear();
  } else {
    // The body is not run again: what it asked for stands; what the views in it asked for is asked again
    // as they are built.
    r.wakes.resize(r.body.wakes);
    r.sheets.resize(r.body.sheets);
    r.alerts.resize(r.body.alerts);
    r.observed.resize(r.body.observed);
    r.states.resize(r.body.states);
    replay(r);
  }
  if (!r.sink) {
    r.sink = std::make_shared<RecordSink>();
    r.sink->core = core_;
    r.sink->key = key;
  }
  building_.push_back(key);
  struct Pop {
    std::vector<std::uint64_t>& stack;
    ~Pop() { stack.pop_back(); }
  } pop{building_};
  if (rerun) {
    r.body.view = body();
    r.body.wakes = r.wakes.size();
    r.body.sheets = r.sheets.size();
    r.body.alerts = r.alerts.size();
    r.body.observed = r.observed.size();
    r.body.states = r.states.size();
  }
  // (References into the map stay valid while records are added inside.)
  std::unique_ptr<Element> e = r.body.view.build(ctx.child(segment));
  r.element = e.get();
  r.elementKey = e->key();
  return e;
}

void Runtime::keep(std::uint64_t key, std::uint64_t owner) {
  auto it = records_.find(key);
  if (it == records_.end()) return;
  Record& r = it->second;
  r.generation = generation_;
  r.owner = owner;
  replay(r);
  for (std::uint64_t c : r.children) keep(c, key);
}

void Runtime::replay(const Record& r) {
  for (const Record::Wake& w : r.wakes) {
    if (!nextTick_ || w.time < *nextTick_) nextTick_ = w.time;
  }
  for (const SheetRequest& q : r.sheets) sheetRequests_.push_back(q);
  for (const AlertRequest& q : r.alerts) {
    if (!alertRequest_ && q.isPresented.get()) alertRequest_ = q;
  }
  for (const fnd::ObservableObject* o : r.observed) {
    if (auto f = observations_.find(o); f != observations_.end()) f->second.generation = generation_;
  }
  for (std::uint64_t key : r.states) states_.touch(key);
}

std::unique_ptr<Element> Runtime::detach(const Record& r) {
  if (!tree_) return nullptr;
  auto it = tree_->byKey.find(r.elementKey);
  if (it == tree_->byKey.end() || it->second != r.element) return nullptr;
  if (Element* p = r.element->parent()) return p->detachChild(r.element);
  for (std::unique_ptr<Element>* layer : {&tree_->root, &tree_->sheet, &tree_->alert}) {
    if (layer->get() == r.element) return std::move(*layer);
  }
  return nullptr;
}

void Runtime::markDirty(std::uint64_t key) {
  auto it = records_.find(key);
  if (it == records_.end()) return;
  it->second.dirty = true;
  for (std::uint64_t o = it->second.owner; o;) {
    auto up = records_.find(o);
    if (up == records_.end() || up->second.below) break;
    up->second.below = true;
    o = up->second.owner;
  }
}

bool Runtime::markChanged(double now) {
  bool everything = core_->dirty || !tree_;
  for (std::uint64_t key : core_->dirtyRecords) {
    if (!records_.count(key)) everything = true;  // a view that has gone: nothing to tell apart
    markDirty(key);
  }
  for (const fnd::ObservableObject* o : core_->changedObjects) {
    auto it = observations_.find(o);
    if (it == observations_.end()) continue;
    for (std::uint64_t reader : it->second.readers) {
      if (!reader || !records_.count(reader)) everything = true;
      markDirty(reader);
    }
  }
  core_->dirtyRecords.clear();
  core_->changedObjects.clear();
  if (looseWake_ && *looseWake_ <= now) everything = true;
  forWakingRecords([&](std::uint64_t key, const Record& r) {
    if (std::any_of(r.wakes.begin(), r.wakes.end(), [now](const Record::Wake& w) { return w.time <= now; }))
      markDirty(key);
  });
  return !everything;
}

std::shared_ptr<const EnvironmentValues> Runtime::environmentFor(
    std::uint64_t key, const std::shared_ptr<const EnvironmentValues>& around, const ViewNode& node,
    const std::function<void(EnvironmentValues&)>& modify) {
  CachedEnvironment& c = environments_[key];
  c.generation = generation_;
  if (c.env && c.around == around && c.node.lock().get() == &node) return c.env;
  auto env = std::make_shared<EnvironmentValues>(*around);
  if (modify) modify(*env);
  c.around = around;
  c.node = node.weak_from_this();
  c.env = env;
  return env;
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

void Runtime::requestSheet(SheetRequest request) {
  if (!building_.empty()) records_[building_.back()].sheets.push_back(request);
  sheetRequests_.push_back(std::move(request));
}

void Runtime::requestAlert(AlertRequest request) {
  if (!building_.empty()) records_[building_.back()].alerts.push_back(request);
  if (!alertRequest_ && request.isPresented.get()) alertRequest_ = std::move(request);
}

void Runtime::update() {
  std::erase_if(ghosts_, [now = this->now()](const Ghost& g) { return now - g.start >= g.animation.duration(); });
  for (int pass = 0; pass < kMaxUpdatePasses; ++pass) {
    double now = this->now();
    gestures_->tick(now);
    bool due = nextTick_ && *nextTick_ <= now && scenePhase_ != ScenePhase::background;
    if (due && tree_ && !core_->changed() && deferred_.empty() && passUnchangedWakes(now)) due = false;
    if (tree_ && !core_->changed() && !due && deferred_.empty()) return;
    if (!tree_ || core_->changed() || due) rebuild();
    std::vector<Action> actions = std::move(deferred_);
    deferred_.clear();
    for (auto& a : actions) a();
  }
}

bool Runtime::passUnchangedWakes(double now) {
  // A wake from outside any view updates as it always does.
  if (looseWake_ && *looseWake_ <= now) return false;
  // Each due wake whose views say nothing they show changed moves on to its next tick, whatever the others say;
  // those that cannot tell or changed stay due, and only their records are built again.
  nextTick_ = looseWake_;
  forWakingRecords([&](std::uint64_t, Record& r) {
    for (Record::Wake& w : r.wakes) {
      if (w.time <= now && w.unchanged) {
        if (std::optional<double> next = w.unchanged(now, frameInterval_)) w.time = frameWake(*next);
      }
      if (!nextTick_ || w.time < *nextTick_) nextTick_ = w.time;
    }
  });
  return !(nextTick_ && *nextTick_ <= now);
}

void Runtime::nextGeneration() {
  // Layouts are kept for a while after their last use: timelines ticking at different rates take turns in the
  // updates, and a text one of them shows is laid out again only when it changes. Past a cap, only those used
  // by this update or the previous one (or the painting after it) stay.
  ++generation_;
  // Swept now and then rather than on every update: a steady animation's updates need not read every layout.
  if (generation_ % kTextSweepUpdates == 0)
    std::erase_if(textCache_, [this](const auto& kv) { return kv.second.generation + kTextKeptUpdates < generation_; });
  if (textCache_.size() > kTextCacheCap)
    std::erase_if(textCache_, [this](const auto& kv) { return kv.second.generation + 1 < generation_; });
}

namespace {

// Calls `visit` on `e` and every element below it, parents first.
template <class F>
void forSubtree(Element& e, const F& visit) {
  visit(e);
  for (const auto& c : e.children()) forSubtree(*c, visit);
}

}  // namespace

// What a record and those inside it read.
struct Runtime::InPlaceReads {
  std::vector<std::uint64_t> states;
  std::vector<const fnd::ObservableObject*> observed;
};

// A dirty record to be built again where it stands, with what the old content showed and answered.
struct Runtime::InPlaceTarget {
  std::uint64_t key;
  Record* record;
  std::shared_ptr<const ViewNode> node;
  Element* element;
  Element* parent;
  std::vector<std::pair<std::uint64_t, Element*>> old;  // the old subtree's elements by key
  std::vector<std::pair<ProposedSize, Size>> answers;   // what the old element answered the proposals
  std::optional<double> baselines[2];
  InPlaceReads read;  // what the record and those inside it read
  // Whether the readers of preferences around it may gather otherwise: a source inside the old or the new
  // content, or content that reaches elsewhere than the old did (sources around it may give its extent).
  bool preferences = false;
  Rect extent;
};

bool Runtime::updateInPlace(double now, std::vector<std::unique_ptr<Element>>& retired) {
  // A change every record that read it knows, with nothing else for the update to do: no animation to run, no
  // handler waiting (it may change anything).
  if (!tree_ || core_->pending || !core_->transactions.empty() || !deferred_.empty()) return false;
  std::vector<InPlaceTarget> targets;
  if (!gatherInPlaceTargets(targets) || targets.empty()) return false;

  // From here on the old elements lose the reused subtrees to the new ones: each new element takes the old
  // one's place whatever follows, and when a whole update turns out to be needed it reuses the new elements.
  nextGeneration();
  services_->now = now;
  std::vector<Element*> made;
  std::vector<std::uint64_t> under;  // the records that were inside the ones built again
  for (InPlaceTarget& t : targets) {
    if (!swapInTarget(t, made, under, retired)) return false;
  }
  if (!finalizeInPlace(targets, made, now)) return false;
  settleInPlace(targets, under);
  reuse_ = false;
  retired.clear();
  return true;
}

void Runtime::collectReads(std::uint64_t key, InPlaceReads& out) const {
  auto it = records_.find(key);
  if (it == records_.end()) return;
  const Record& r = it->second;
  out.states.insert(out.states.end(), r.states.begin(), r.states.end());
  out.observed.insert(out.observed.end(), r.observed.begin(), r.observed.end());
  for (std::uint64_t c : r.children) collectReads(c, out);
}

bool Runtime::presents(std::uint64_t key) const {
  auto it = records_.find(key);
  if (it == records_.end()) return false;
  const Record& r = it->second;
  return !r.sheets.empty() || !r.alerts.empty() ||
         std::any_of(r.children.begin(), r.children.end(), [&](std::uint64_t c) { return presents(c); });
}

bool Runtime::sharesElement(std::uint64_t key, const Element* element) const {
  auto it = records_.find(key);
  return it != records_.end() &&
         std::any_of(it->second.children.begin(), it->second.children.end(), [&](std::uint64_t c) {
           auto in = records_.find(c);
           return (in != records_.end() && in->second.element == element) || sharesElement(c, element);
         });
}

bool Runtime::gatherInPlaceTargets(std::vector<InPlaceTarget>& targets) {
  // Every dirty record must be one that can be built again alone, where it stands: a node that builds it again
  // in its own context (a timeline), an element in the main views (not one a stack spliced away, nor one the
  // same place built twice), no dirty record around it (that one builds it anyway), and nothing in it whose
  // bookkeeping spans the whole tree (transitions, sheets and alerts).
  for (auto& [key, r] : records_) {
    if (!r.dirty) continue;
    // (The record's element may have gone with the tree it stood in: it is looked up before it is read.)
    auto found = tree_->byKey.find(r.elementKey);
    if (!r.again || !r.element || found == tree_->byKey.end() || found->second != r.element) return false;
    InPlaceTarget t{key, &r, r.node.lock(), r.element, r.element->parent(), {}, {}, {}, {}, false, {}};
    if (!t.node || !t.parent || r.element->root() != tree_->root.get()) return false;
    const auto& siblings = t.parent->children();
    if (std::none_of(siblings.begin(), siblings.end(), [&](const auto& c) { return c.get() == r.element; }))
      return false;
    for (std::uint64_t o = r.owner; o;) {
      auto up = records_.find(o);
      if (up == records_.end()) break;
      if (up->second.dirty) return false;
      o = up->second.owner;
    }
    if (presents(key)) return false;
    // A record inside whose element is the timeline's own (content that is one component, reused whole) would
    // take that element out of its parent while the new content is built: a whole update moves it instead.
    if (sharesElement(key, r.element)) return false;
    if (!rememberOldContent(t)) return false;
    collectReads(key, t.read);
    targets.push_back(std::move(t));
  }
  return true;
}

bool Runtime::rememberOldContent(InPlaceTarget& t) const {
  Element& element = *t.element;
  bool transitions = false;
  t.extent = contentExtent(element);
  forSubtree(element, [&](Element& e) {
    t.old.emplace_back(e.key(), &e);
    if (e.givesPreference()) t.preferences = true;
    auto x = tree_->transitionElements.find(e.key());
    if (x != tree_->transitionElements.end() && x->second == &e) transitions = true;
  });
  if (transitions) return false;
  // The new content must lay out as the old did, or everything around it would move: it answers the proposal
  // it was placed with as the old one did and, standing in a stack, the stack's probes for the least and the
  // most it takes along the stack's axis, and every other proposal the old one still remembers answering.
  // (The old element's answers to them are still its own here.)
  const ProposedSize p = element.proposal();
  t.answers.emplace_back(p, element.measure(p));
  if (std::optional<Axis> axis = t.record->again->stackAxis()) {
    for (double probe : {0.0, kInfinity}) {
      ProposedSize q = *axis == Axis::horizontal ? ProposedSize{probe, p.height} : ProposedSize{p.width, probe};
      t.answers.emplace_back(q, element.measure(q));
    }
  }
  for (bool first : {true, false}) t.baselines[first] = element.baseline(first, element.frame().size);
  return true;
}

bool Runtime::swapInTarget(InPlaceTarget& t, std::vector<Element*>& made, std::vector<std::uint64_t>& under,
                           std::vector<std::unique_ptr<Element>>& retired) {
  Record& r = *t.record;
  collectInside(t.key, under);
  std::unique_ptr<Element> e = buildInOwner(t);
  Element* fresh = e.get();
  const bool fits = fresh == r.element && fitsAsBefore(t, *fresh);
  const Rect frame = t.element->frame();
  const ProposedSize proposal = t.element->proposal();
  retired.push_back(t.parent->replaceChild(t.element, std::move(e)));
  for (const auto& [key, old] : t.old) {
    if (auto it = tree_->byKey.find(key); it != tree_->byKey.end() && it->second == old) tree_->byKey.erase(it);
  }
  std::vector<Element*> subtree = indexSubtree(*fresh);
  // A whole update lays out everything around it again, and reuses it.
  if (!fits) return false;
  fresh->place(frame, proposal);
  // Placing builds what geometry readers hold: that content is indexed, framed and finalised with the rest,
  // as a whole update does once everything is laid out, or it would paint at the frames its keys had before.
  subtree = indexSubtree(*fresh);
  made.insert(made.end(), subtree.begin(), subtree.end());
  if (contentExtent(*fresh) != t.extent ||
      std::any_of(subtree.begin(), subtree.end(), [](const Element* x) { return x->givesPreference(); }))
    t.preferences = true;
  return readsAsBefore(t);
}

std::vector<Element*> Runtime::indexSubtree(Element& top) {
  std::vector<Element*> subtree;
  forSubtree(top, [&](Element& x) {
    for (const auto& c : x.children()) c->setParent(&x);
    tree_->byKey[x.key()] = &x;
    subtree.push_back(&x);
  });
  return subtree;
}

void Runtime::collectInside(std::uint64_t key, std::vector<std::uint64_t>& under) const {
  auto it = records_.find(key);
  if (it == records_.end()) return;
  for (std::uint64_t c : it->second.children) {
    under.push_back(c);
    collectInside(c, under);
  }
}

std::unique_ptr<Element> Runtime::buildInOwner(const InPlaceTarget& t) {
  const std::uint64_t owner = t.record->owner;
  const BuildContext ctx = *t.record->again;
  std::unique_ptr<Element> e;
  {
    // Built inside its owner, as a whole update builds it; the owner's list of records inside it already
    // has this one.
    if (owner) building_.push_back(owner);
    struct Pop {
      std::vector<std::uint64_t>& stack;
      bool on;
      ~Pop() {
        if (on) stack.pop_back();
      }
    } pop{building_, owner != 0};
    e = t.node->build(ctx);
  }
  if (auto o = records_.find(owner); o != records_.end()) {
    std::vector<std::uint64_t>& c = o->second.children;
    if (std::count(c.begin(), c.end(), t.key) > 1) c.erase(std::find(c.rbegin(), c.rend(), t.key).base() - 1);
  }
  return e;
}

bool Runtime::fitsAsBefore(const InPlaceTarget& t, Element& fresh) const {
  bool fits = fresh.key() == t.element->key() && fresh.isGroup() == t.element->isGroup() &&
              fresh.isEmpty() == t.element->isEmpty() && fresh.isSpacer() == t.element->isSpacer() &&
              fresh.layoutPriority() == t.element->layoutPriority() && !presents(t.key);
  for (std::size_t i = 0; fits && i < t.answers.size(); ++i)
    fits = fresh.measure(t.answers[i].first) == t.answers[i].second;
  fits = fits && t.element->measuresAlike(fresh);
  for (bool first : {true, false}) {
    if (fits) fits = fresh.baseline(first, t.element->frame().size) == t.baselines[first];
  }
  return fits;
}

bool Runtime::readsAsBefore(const InPlaceTarget& t) const {
  // A state or an object the old content read and the new one does not is let go by a whole update alone
  // (state slots are kept by what reads them; an observation by the updates that ask for it).
  InPlaceReads still;
  collectReads(t.key, still);
  std::sort(still.states.begin(), still.states.end());
  std::sort(still.observed.begin(), still.observed.end());
  auto in = [](const auto& sorted, const auto& v) { return std::binary_search(sorted.begin(), sorted.end(), v); };
  const InPlaceReads& was = t.read;
  return std::all_of(was.states.begin(), was.states.end(), [&](std::uint64_t k) { return in(still.states, k); }) &&
         std::all_of(was.observed.begin(), was.observed.end(), [&](const auto* o) { return in(still.observed, o); });
}

bool Runtime::finalizeInPlace(const std::vector<InPlaceTarget>& targets, const std::vector<Element*>& made,
                              double now) {
  // Finalised as a whole update finalises every element; what registers tree-wide is told apart below.
  newLifecycle_.clear();
  newTransitions_.clear();
  for (Element* e : made) {
    const Rect& f = e->frame();
    animator_.target(frameChannel(e->key()), {f.origin.x, f.origin.y, f.size.width, f.size.height}, e->animation(),
                     now);
    e->finalize();
  }
  if (!newTransitions_.empty()) return false;  // a whole update registers them with the rest
  // Appear and disappear handlers of the views that came or went inside, disappearing first as always.
  for (const InPlaceTarget& t : targets) {
    for (const auto& [key, old] : t.old) {
      auto l = lifecycle_.find(key);
      if (l == lifecycle_.end() || newLifecycle_.count(key)) continue;
      if (l->second.disappear) deferred_.push_back(l->second.disappear);
      lifecycle_.erase(l);
    }
  }
  for (auto& [key, l] : newLifecycle_) {
    auto [it, added] = lifecycle_.try_emplace(key);
    if (added && l.appear) deferred_.push_back(l.appear);
    it->second = std::move(l);
  }
  newLifecycle_.clear();
  // Preference readers around the new content gather again what it holds, when it holds a source or reaches
  // elsewhere than the old content did (a source around it may give its extent); those that went forget theirs.
  std::vector<Element*> readers;
  for (const InPlaceTarget& t : targets) {
    for (Element* a = t.parent; a && t.preferences; a = a->parent()) {
      if (preferences_.count(a->key()) && std::find(readers.begin(), readers.end(), a) == readers.end())
        readers.push_back(a);
    }
    for (const auto& [key, old] : t.old) {
      if (!tree_->byKey.count(key)) preferences_.erase(key);
    }
  }
  for (Element* a : readers) a->finalize();
  return true;
}

void Runtime::settleInPlace(const std::vector<InPlaceTarget>& targets, const std::vector<std::uint64_t>& under) {
  // The records that were inside and were not built again have gone with their views.
  for (std::uint64_t key : under) {
    if (auto it = records_.find(key); it != records_.end() && it->second.generation != generation_) records_.erase(it);
  }
  for (const InPlaceTarget& t : targets) {
    for (std::uint64_t o = t.record->owner; o;) {
      auto up = records_.find(o);
      if (up == records_.end()) break;
      // A record around whose body is the timeline itself has the new element as its own.
      if (up->second.element == t.element) up->second.element = t.record->element;
      up->second.below = false;
      o = up->second.owner;
    }
  }
  // The other records' wakes stand; the rebuilt ones asked for theirs again.
  nextTick_ = looseWake_;
  forWakingRecords([&](std::uint64_t, const Record& r) {
    for (const Record::Wake& w : r.wakes) {
      if (!nextTick_ || w.time < *nextTick_) nextTick_ = w.time;
    }
  });
  gestures_->treeRebuilt();
}

void Runtime::rebuild() {
  double now = this->now();
  // Only what read a change is built again when every change is known by the records that read it;
  // everything else (a change from outside any component, an animated change) rebuilds every view.
  reuse_ = markChanged(now);
  core_->dirty = false;
  // Subtrees an update in place swapped in before it found a whole update needed: the elements it replaced
  // live on until this update is done with the tree they stood in.
  std::vector<std::unique_ptr<Element>> retired;
  if (reuse_ && updateInPlace(now, retired)) return;
  if (!reuse_) {
    for (auto& [key, r] : records_) r.dirty = true;
  }
  nextGeneration();
  std::optional<Animation> animation = std::exchange(core_->pending, std::nullopt);
  nextTick_.reset();
  looseWake_.reset();
  // View state is kept by what reads it: the views built in this update read theirs, and the views reused
  // from the previous one keep what they read then. The rest belongs to views that left the tree.
  states_.beginUpdate();
  animator_.beginUpdate();
  watchedSeen_.clear();
  preferencesSeen_.clear();
  newLifecycle_.clear();
  newTransitions_.clear();
  sheetRequests_.clear();
  alertRequest_.reset();

  auto tree = std::make_shared<Tree>();
  services_->now = now;
  if (!rootEnvironment_ || rootEnvironment_->get<ScenePhaseKey>() != scenePhase_) {
    auto env = std::make_shared<EnvironmentValues>();
    env->set<ScenePhaseKey>(scenePhase_);
    rootEnvironment_ = env;
  }
  BuildContext ctx = BuildContext(*services_, kRootKey, rootEnvironment_).withAnimation(animation);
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
  const std::size_t made = ghosts_.size();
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
  if (previous && ghosts_.size() > made) {
    // The views leaving were found in maps without order: they paint in the order they painted before (what
    // lay over what stays so, a sheet's backdrop under its panel), each over the layer it was in.
    std::unordered_map<const Element*, std::size_t> order;
    if (ghosts_.size() - made > 1) {
      std::vector<const Element*> open;
      for (const Element* layer : {previous->root.get(), previous->sheet.get(), previous->alert.get()}) {
        if (layer) open.push_back(layer);
        while (!open.empty()) {
          const Element* e = open.back();
          open.pop_back();
          order.emplace(e, order.size());
          for (auto c = e->children().rbegin(); c != e->children().rend(); ++c) open.push_back(c->get());
        }
      }
    }
    for (auto g = ghosts_.begin() + std::ptrdiff_t(made); g != ghosts_.end(); ++g) g->layer = g->element->root();
    auto place = [&order](const Ghost& g) {
      auto it = order.find(g.element);
      return it == order.end() ? order.size() : it->second;
    };
    std::stable_sort(ghosts_.begin() + std::ptrdiff_t(made), ghosts_.end(),
                     [&](const Ghost& a, const Ghost& b) { return place(a) < place(b); });
  }
  std::erase_if(ghosts_, [&](const Ghost& g) {
    return now - g.start >= g.animation.duration() || tree->transitionElements.count(g.element->key());
  });
  for (const Ghost& g : ghosts_) animator_.target(transitionChannel(g.element->key()), {0, 0, 0, 0}, std::nullopt, now);

  std::erase_if(observations_, [this](const auto& kv) { return kv.second.generation != generation_; });
  std::erase_if(records_, [this](const auto& kv) { return kv.second.generation != generation_; });
  gestures_->treeRebuilt();
  std::erase_if(preferences_, [&](const auto& kv) { return !preferencesSeen_.count(kv.first); });
  if (!reuse_) {
    // Watchers and environments inside reused views were not visited: only a full update knows which went.
    std::erase_if(watched_, [&](const auto& kv) { return !watchedSeen_.count(kv.first); });
    std::erase_if(environments_, [this](const auto& kv) { return kv.second.generation != generation_; });
  }
  states_.endUpdate();
  animator_.endUpdate();
  reuse_ = false;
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
  // Trees keep roughly their size from one update to the next.
  std::vector<Element*> all;
  if (previous) {
    all.reserve(previous->byKey.size());
    tree.byKey.reserve(previous->byKey.size());
  }
  struct Index {
    Tree& tree;
    std::vector<Element*>& all;
    void operator()(Element* e, Element* parent) const {
      e->setParent(parent);
      tree.byKey[e->key()] = e;
      all.push_back(e);
      for (auto& c : e->children()) (*this)(c.get(), e);
    }
  } index{tree, all};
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

bool Runtime::paintsSteadily() const {
  return !displayRequested_ && animator_.starts() == recordedStarts_ && gestures_->dragPreviews().empty();
}

void Runtime::record(ScenePainter& recorder, std::uint64_t mark) {
  PaintContext pc{recorder, now()};
  pc.scene = &recorder;
  pc.sceneMark = mark;
  recordedStarts_ = animator_.starts();
  animator_.takeMovingRead();
  paint(pc);
}

void Runtime::paint(Painter& painter) {
  PaintContext pc{painter, now()};
  pc.scene = dynamic_cast<ScenePainter*>(&painter);
  paint(pc);
}

void Runtime::paint(Painter& painter, const Scene& shown, const std::vector<Rect>& damage, LayerCache* layers) {
  PaintContext pc{painter, now()};
  pc.shown = &shown;
  pc.damage = &damage;
  pc.layers = layers;
  paint(pc);
}

void Runtime::paint(PaintContext& pc) {
  update();
  paintedGeneration_ = generation_;
  paintedAt_ = now();
  paintedMoving_ = !ghosts_.empty() || animator_.isAnimating(*paintedAt_);
  displayRequested_ = false;
  Painter& painter = pc.painter;
  pc.now = this->now();
  // A leaving view of a sheet or an alert still up paints over it; the rest (the main views', those of a
  // layer that went) over the main views.
  auto keyOf = [](const std::unique_ptr<Element>& layer) { return layer ? std::optional(layer->key()) : std::nullopt; };
  const std::optional<std::uint64_t> sheet = keyOf(tree_->sheet), alert = keyOf(tree_->alert);
  auto paintGhosts = [&](const std::optional<std::uint64_t>& over) {
    for (const Ghost& g : ghosts_) {
      std::optional<std::uint64_t> layer = g.layer ? std::optional(g.layer->key()) : std::nullopt;
      if (layer != sheet && layer != alert) layer.reset();
      if (layer != over) continue;
      painter.save();
      painter.concatenate(g.parentToRoot);
      g.element->paint(pc);
      painter.restore();
    }
  };
  tree_->root->paint(pc);
  paintGhosts(std::nullopt);
  paintDragPreviews(pc);
  if (tree_->sheet) {
    tree_->sheet->paint(pc);
    paintGhosts(sheet);
  }
  if (tree_->alert) {
    tree_->alert->paint(pc);
    paintGhosts(alert);
  }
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
  double now = this->now();
  if (core_->dirty || !deferred_.empty()) return now;
  // A hidden window's timelines and animations wait: it draws nothing until it is shown again.
  if (scenePhase_ == ScenePhase::background) return gestures_->nextDeadline();
  // An animation that ended since the last painting, which showed it short of its end, draws its last frame too.
  if (!ghosts_.empty() || animator_.isAnimating(now) || paintedMoving_) {
    // On a frame clock an animation draws once a frame, on the ticks the timelines share; without one (before
    // the first painting, or on a clock set back since) at once.
    if (frameInterval_ > 0 && paintedAt_ && *paintedAt_ <= now)
      return std::max(now, frameWake(*paintedAt_ + frameInterval_ / 2));
    return now;
  }
  std::optional<double> next = nextTick_;
  if (auto d = gestures_->nextDeadline(); d && (!next || *d < *next)) next = d;
  return next;
}

bool Runtime::needsDisplay() const {
  if (scenePhase_ == ScenePhase::background) return false;
  if (paintedGeneration_ != generation_ || displayRequested_) return true;
  auto wake = nextWakeTime();
  return wake && *wake <= now();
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
      if (e->root() != previous->sheet.get()) continue;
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
