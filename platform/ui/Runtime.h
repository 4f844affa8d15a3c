// The runtime: rebuilds the view tree from state when something changed, lays it out, paints it, routes pointer
// events to gestures, drives timelines and animations from one clock, and presents sheets and alerts.
#pragma once

#include "platform/foundation/Clock.h"
#include "platform/foundation/Defaults.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Gesture.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/Sheet.h"
#include "platform/ui/View.h"

#include <any>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace ui {

class FocusSystem;
class LayerCache;
struct PaintContext;
struct Scene;
class Painter;
class ScenePainter;

class Runtime {
 public:
  // `clock` drives timelines and animations; `settings` holds settings bound to views (may be null: they
  // then keep their defaults). All three must outlive the runtime.
  Runtime(const fnd::Clock& clock, const TextMeasurer& measurer, fnd::Defaults* settings = nullptr);
  ~Runtime();
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;

  void setRoot(View root);
  void setSize(Size size);
  Size size() const { return size_; }
  // The window's phase, read by views from the environment. In the background (a hidden or fully covered
  // window) timelines do not tick, animations wait and no frame is out of date; changes of state are still
  // built by `update`, and the first frame after the window shows again is drawn at once.
  void setScenePhase(ScenePhase phase);

  // The frame clock timelines tick on: each wake asked for is moved to the next frame at or after it (frames
  // every `seconds` from the clock's zero; a timeline asks for the frame its next tick falls in), so timelines
  // ticking at nearby times are built and drawn in one frame. 0 (the default) wakes them at their own times.
  void setFrameInterval(double seconds);
  double frameInterval() const { return frameInterval_; }
  // Rebuilds and lays out the views when something changed or a timeline is due; runs the handlers the
  // update queued (change, appear, preference handlers), updating again while they change state.
  void update();
  // Updates, then paints the views, leaving transitions and presentations on top.
  void paint(Painter& painter);
  // The same, skipping the elements that reach none of `damage` (window rectangles) in `shown`, the scene of
  // the frame being painted (for painting only what changed into a frame kept from before); `layers`, when
  // given, draws the subtrees that did not change from their images.
  void paint(Painter& painter, const Scene& shown, const std::vector<Rect>& damage, LayerCache* layers = nullptr);
  // Routes a pointer event (window coordinates) to the gestures under it.
  void handle(const PointerEvent& event);
  // Scrolls the scroll view under `location` by a wheel or touchpad delta in points.
  void scroll(Point location, double dx, double dy);
  // Routes a key press to the focused view, its key handlers and the shortcuts (Focus); true when taken.
  bool handleKey(const KeyEvent& event);
  // The window's keyboard focus and clipboard (Focus).
  FocusSystem& focus();
  // When the views next need an update or a new frame: a timeline tick, a long press, a running
  // animation (now); none when nothing will change by itself.
  std::optional<double> nextWakeTime() const;
  // Whether the last frame painted is out of date: the views changed, something animates or is due.
  bool needsDisplay() const;
  // Asks for a new frame without rebuilding anything (what is drawn changed outside the views' state).
  void setNeedsDisplay() { displayRequested_ = true; }
  // Whether the next painting draws each element as its state and the animations already under way say: no
  // animation or transition set off since the last recording, no view is lifted by a drag, and no new frame
  // was asked for without a rebuild. Only then may a painting keep what an unchanged element drew in an
  // earlier one (one that shows a value on its way somewhere is never kept while it moves).
  bool paintsSteadily() const;
  // Holds the views' time (`now`) at the clock's reading until `releaseTime`: a frame made in pieces (an update,
  // the recording that finds what changed, the painting of that) then shows every animation at one point of its
  // way, however long the pieces take. Otherwise the last frame of a move or a fade could be recorded short of
  // its end and painted at its end, and what was painted is not what the next frame compares with.
  void holdTime() { heldTime_ = clock_.now(); }
  void releaseTime() { heldTime_.reset(); }
  // Updates, then fingerprints the views into `recorder`, which brings a kept scene up to date: elements marked
  // `mark` (not 0) keep their pieces, and those painted are marked with it.
  void record(ScenePainter& recorder, std::uint64_t mark);
  // Asks for an update before the next frame.
  void invalidate(const std::optional<Animation>& animation = std::nullopt);
  Updater updater() const;
  // Moves every running animation and transition to its end.
  void finishAnimations();

  // The laid-out trees: the main views, then any presented sheet, then any alert (the topmost last).
  std::vector<Element*> layers() const;
  // The element with `key` in the current trees.
  Element* element(std::uint64_t key) const;
  // Hit-tests the top layer under `p` (window coordinates): elements under it, innermost first.
  std::vector<Element*> hitTest(Point p) const;

  // Used by elements while they are built, laid out and finalized.
  double now() const { return heldTime_ ? *heldTime_ : clock_.now(); }
  std::chrono::system_clock::time_point date() const { return clock_.date(); }
  const TextMeasurer& measurer() const { return measurer_; }
  // `text` laid out by the measurer, remembered for a while after its last use: texts that keep their content
  // and style are not laid out again, even when other views' updates come between theirs.
  const TextLayout& layoutText(std::string_view text, const TextStyle& style, double maxWidth, double maxHeight);
  Animator& animator() { return animator_; }
  GestureArena& gestures() { return *gestures_; }
  // A timeline wants an update at `time`. `unchanged`, when given, is asked when the wake is due, before
  // anything is built (with the time and the frame clock's interval): the time of the following wake when
  // nothing the waking views show changed (the wake then builds and draws nothing), none when they are to be
  // built again.
  using WakeCheck = std::function<std::optional<double>(double now, double frameInterval)>;
  void requestWake(double time, WakeCheck unchanged = nullptr);
  // The component record being built now (0 outside any). Views that build their content later, during layout
  // (geometry readers), build it inside the record that built them, so a change read inside that content marks
  // the records around it and reaches it in a partial update.
  std::uint64_t currentRecord() const { return building_.empty() ? 0 : building_.back(); }
  void buildInside(std::uint64_t record, const std::function<void()>& build);
  // See `buildRecorded` (View.h) and `componentUpdater`. `again`: `node.build(ctx)` makes this very call (the
  // node hands the context it is built in straight to it), so a change read by this record alone can be built
  // where the record stands, without building anything around it again.
  std::unique_ptr<Element> buildRecorded(const BuildContext& ctx, const ViewNode& node, std::uint64_t segment,
                                         const std::function<View()>& body, std::uint64_t inputs = 0,
                                         bool again = false);
  Updater componentUpdater();
  // The environment an environment modifier at `key` gives its content: the same object as in the previous
  // update while the modifier and the environment around it are the same, so what is inside can be reused.
  std::shared_ptr<const EnvironmentValues> environmentFor(std::uint64_t key,
                                                          const std::shared_ptr<const EnvironmentValues>& around,
                                                          const ViewNode& node,
                                                          const std::function<void(EnvironmentValues&)>& modify);
  // Runs `action` after the update, once the tree is complete.
  void defer(Action action);
  // The previous update's value of a change watcher or animation trigger under `key`; stores `value`.
  std::optional<std::any> exchangeWatched(std::uint64_t key, std::any value);
  void registerLifecycle(std::uint64_t key, Action appear, Action disappear);
  void registerTransition(Element* element, const Transition& transition);
  void requestSheet(SheetRequest request);
  void requestAlert(AlertRequest request);
  // Rebuilds whenever `object` announces a change, for as long as updates keep asking for it.
  void observe(const std::shared_ptr<fnd::ObservableObject>& object);
  // The last value an `onPreferenceChange` reader reported under `key`; stores `value`.
  std::optional<std::any> exchangePreference(std::uint64_t key, std::any value);

 private:
  struct Core;
  struct Record;
  struct RecordSink;
  struct Tree;
  struct Ghost;
  struct TextKey {
    std::string text;
    TextStyle style;
    double maxWidth;
    double maxHeight;
    friend bool operator==(const TextKey&, const TextKey&) = default;
  };
  struct TextKeyHash {
    std::size_t operator()(const TextKey& k) const;
  };
  struct CachedLayout {
    TextLayout layout;
    std::uint64_t generation;
  };
  void rebuild();
  // A new update's number; forgets the text layouts no update used for a while.
  void nextGeneration();
  // Builds again, where they stand, the records whose reads changed, when that alone is what a whole update
  // would change; false when a whole update is needed (the subtrees already swapped in then stay, parked in
  // `retired`, and are reused by it).
  bool updateInPlace(double now, std::vector<std::unique_ptr<Element>>& retired);
  // The steps of an update in place, in the order it takes them (see `updateInPlace` in Runtime.cpp).
  struct InPlaceReads;
  struct InPlaceTarget;
  // Lists the dirty records with what their old content showed; false when one cannot be built again alone.
  bool gatherInPlaceTargets(std::vector<InPlaceTarget>& targets);
  bool rememberOldContent(InPlaceTarget& target) const;
  // Builds a target again and puts the new content in the old one's place; false when a whole update is needed.
  bool swapInTarget(InPlaceTarget& target, std::vector<Element*>& made, std::vector<std::uint64_t>& under,
                    std::vector<std::unique_ptr<Element>>& retired);
  std::unique_ptr<Element> buildInOwner(const InPlaceTarget& target);
  // Gives every element under `top` its parent and lists it by key; returns them, parents first.
  std::vector<Element*> indexSubtree(Element& top);
  bool fitsAsBefore(const InPlaceTarget& target, Element& fresh) const;
  bool readsAsBefore(const InPlaceTarget& target) const;
  // Finalises the new elements and hands on what they registered; false when a whole update must register it.
  bool finalizeInPlace(const std::vector<InPlaceTarget>& targets, const std::vector<Element*>& made, double now);
  // Forgets the records that went with the old content and gathers the wakes again.
  void settleInPlace(const std::vector<InPlaceTarget>& targets, const std::vector<std::uint64_t>& under);
  void collectReads(std::uint64_t key, InPlaceReads& out) const;
  void collectInside(std::uint64_t key, std::vector<std::uint64_t>& under) const;
  bool presents(std::uint64_t key) const;  // whether the record or one inside it presents a sheet or an alert
  bool sharesElement(std::uint64_t key, const Element* element) const;  // whether a record inside has `element`
  // Moves each due wake whose views say nothing changed on to its next tick; true when no wake is due any more.
  bool passUnchangedWakes(double now);
  double frameWake(double time) const;
  // Marks the records whose reads changed since the last update; false when a change reaches every view.
  bool markChanged(double now);
  void markDirty(std::uint64_t key);
  // A reused record and those inside it: alive in this update, with what they asked of the runtime again.
  void keep(std::uint64_t key, std::uint64_t owner);
  // Asks again what a record asked of the runtime (wakes, sheets, alerts, observations).
  void replay(const Record& record);
  std::unique_ptr<Element> detach(const Record& record);
  void buildPresentations(Tree& tree, const BuildContext& ctx);
  void finalizeTree(Tree& tree, const Tree* previous, double now);
  void paint(PaintContext& pc);
  void paintDragPreviews(PaintContext& pc);
  // Fades in the views an animated update inserted, and out those it removed, when they bring no transition.
  void defaultTransitions(Tree& tree, const std::shared_ptr<Tree>& previous, double now);

  const fnd::Clock& clock_;
  std::optional<double> heldTime_;  // see `holdTime`
  const TextMeasurer& measurer_;
  fnd::Defaults* settings_;
  std::shared_ptr<Core> core_;
  View root_;
  Size size_;
  ScenePhase scenePhase_ = ScenePhase::active;
  StateStore states_;
  Animator animator_;
  std::unique_ptr<GestureArena> gestures_;
  std::shared_ptr<Tree> tree_;
  std::vector<Action> deferred_;
  std::optional<double> nextTick_;
  std::unordered_map<std::uint64_t, std::any> watched_;
  std::unordered_set<std::uint64_t> watchedSeen_;
  std::unordered_map<std::uint64_t, std::any> preferences_;
  std::unordered_set<std::uint64_t> preferencesSeen_;
  struct Lifecycle {
    Action appear;
    Action disappear;
  };
  std::unordered_map<std::uint64_t, Lifecycle> lifecycle_;
  std::unordered_map<std::uint64_t, Lifecycle> newLifecycle_;
  struct Entering {
    Element* element;
    Transition transition;
  };
  std::vector<Entering> newTransitions_;
  std::vector<Ghost> ghosts_;
  std::vector<SheetRequest> sheetRequests_;
  std::optional<AlertRequest> alertRequest_;
  std::optional<std::uint64_t> presentedSheet_;
  std::size_t sheetDetent_ = 0;
  std::unordered_map<TextKey, CachedLayout, TextKeyHash> textCache_;
  struct Observation {
    std::weak_ptr<fnd::ObservableObject> object;
    fnd::Subscription subscription;
    std::unordered_set<std::uint64_t> readers;  // the records that observed it
    std::uint64_t generation = 0;
  };
  std::unordered_map<const fnd::ObservableObject*, Observation> observations_;
  std::uint64_t generation_ = 0;
  // What each component (and timeline) built in the updates so far, by key; see `buildRecorded`.
  std::unordered_map<std::uint64_t, Record> records_;
  // The records that asked for a wake, so that a tick reads those alone: every record with a wake is here; one
  // found gone or without wakes is dropped as the list is read (see `forWakingRecords`).
  std::unordered_set<std::uint64_t> waking_;
  template <class F>
  void forWakingRecords(const F& visit);
  std::vector<std::uint64_t> building_;  // the records being built, innermost last
  bool reuse_ = false;                   // during a rebuild: whether records may be reused
  std::optional<double> looseWake_;      // wakes asked for outside any record (layout, painting)
  double frameInterval_ = 0;
  std::unique_ptr<BuildServices> services_;
  std::shared_ptr<const EnvironmentValues> rootEnvironment_;
  struct CachedEnvironment {
    std::shared_ptr<const EnvironmentValues> around;
    std::weak_ptr<const ViewNode> node;
    std::shared_ptr<const EnvironmentValues> env;
    std::uint64_t generation = 0;
  };
  std::unordered_map<std::uint64_t, CachedEnvironment> environments_;
  std::uint64_t paintedGeneration_ = ~std::uint64_t(0);
  std::optional<double> paintedAt_;   // the clock when the views were last painted
  // Whether that painting showed an animation or a leaving view on its way: the frame at their end is still due.
  bool paintedMoving_ = false;
  std::uint64_t recordedStarts_ = 0;  // the animator's starts when the views were last recorded
  bool displayRequested_ = false;
  std::shared_ptr<FocusSystem> focus_;  // made on first use (Focus.cpp)
};

}  // namespace ui
