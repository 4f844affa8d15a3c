// The view tree as screens write it: view values, the build context and the scope components read state from.
// The elements each update builds live in the runtime's own header (internal/Element.h).
#pragma once

#include "platform/foundation/Observable.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Color.h"
#include "platform/ui/Environment.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/Layout.h"
#include "platform/ui/Path.h"
#include "platform/ui/State.h"
#include "platform/ui/TextMeasurer.h"

#include <any>
#include <array>
#include <concepts>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeinfo>
#include <vector>

namespace ui {

// The type's name as written in the source (demangled), for messages.
std::string typeName(const std::type_info& type);

struct BuildServices;
class BuildContext;
class Element;
class Painter;
class Runtime;
class Scope;
class View;
class Gesture;
class DropDelegate;
class TouchHandler;
struct DragItem;
struct SheetOptions;
struct AlertButton;

// Keys identify a view's place in the tree: a parent's key mixed with the child's position, explicit id or
// component type. State, animations and gestures are keyed by them.
inline std::uint64_t mixKey(std::uint64_t parent, std::uint64_t segment) {
  // splitmix64 over the pair: well spread, cheap, and order-sensitive.
  std::uint64_t z = parent * 0x9E3779B97F4A7C15ull + segment + 0x632BE59BD9B4E019ull;
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}
std::uint64_t hashKey(std::string_view text);

// Where a view is being built: its key, its environment, the animation of the running update, and the
// axis of the stack it sits in directly (spacers stretch along it).
class BuildContext {
 public:
  BuildContext(const BuildServices& services, std::uint64_t key, std::shared_ptr<const EnvironmentValues> env);

  const BuildServices& services() const { return *services_; }
  Runtime& runtime() const;
  std::uint64_t key() const { return key_; }
  std::uint64_t parentKey() const { return parentKey_; }
  const EnvironmentValues& environment() const { return *env_; }
  const std::shared_ptr<const EnvironmentValues>& environmentPointer() const { return env_; }
  const std::optional<Animation>& animation() const { return animation_; }
  std::optional<Axis> stackAxis() const { return stackAxis_; }

  // The context of a child at position or id `segment`.
  BuildContext child(std::uint64_t segment) const;
  BuildContext child(std::string_view segment) const { return child(hashKey(segment)); }
  // The same place under another key (an explicit id replaces the position in the parent).
  BuildContext withKey(std::uint64_t key) const;
  BuildContext withEnvironment(std::shared_ptr<const EnvironmentValues> env) const;
  BuildContext withAnimation(const std::optional<Animation>& animation) const;
  BuildContext inStack(std::optional<Axis> axis) const;

 private:
  const BuildServices* services_;
  std::uint64_t key_;
  std::uint64_t parentKey_ = 0;
  std::shared_ptr<const EnvironmentValues> env_;
  std::optional<Animation> animation_;
  std::optional<Axis> stackAxis_;
};

// The views being built depend on `object`: its announced changes rebuild them.
void observeObject(const BuildContext& ctx, const std::shared_ptr<fnd::ObservableObject>& object);

// A description of part of the interface. Built into elements on every update.
// Nodes are always held by shared pointers, so the runtime can tell an unchanged node (the same object) from
// one its parent made anew.
class ViewNode : public std::enable_shared_from_this<ViewNode> {
 public:
  virtual ~ViewNode() = default;
  virtual std::unique_ptr<Element> build(const BuildContext& ctx) const = 0;
};

// A view type of the system: a value with a `body` that describes its content, optionally reading state and
// the environment through a Scope.
template <class C>
concept ScopedComponent = requires(const C& c, Scope& s) {
  { c.body(s) } -> std::convertible_to<View>;
};
template <class C>
concept PlainComponent = requires(const C& c) {
  { c.body() } -> std::convertible_to<View>;
};
template <class C>
concept Component = ScopedComponent<C> || PlainComponent<C>;
// A view modifier of the system: a value with `body(scope, content)` or `body(content)`.
template <class M>
concept ModifierComponent = requires(const M& m, Scope& s, View v) {
  { m.body(s, v) } -> std::convertible_to<View>;
}
|| requires(const M& m, View v) {
  { m.body(v) } -> std::convertible_to<View>;
};

// A flexible frame's bounds: a proposal is clamped to them before it reaches the content, and the frame's
// own size is clamped to them afterwards. An unset ideal leaves the content's ideal.
struct FlexFrame {
  std::optional<double> minWidth = std::nullopt;
  std::optional<double> idealWidth = std::nullopt;
  std::optional<double> maxWidth = std::nullopt;
  std::optional<double> minHeight = std::nullopt;
  std::optional<double> idealHeight = std::nullopt;
  std::optional<double> maxHeight = std::nullopt;
  Alignment alignment = {};
};

// A view: a shared immutable description. Modifiers return a new view that wraps this one, so they read in
// the order they apply, innermost first.
class View {
 public:
  View() = default;  // nothing: no size, skipped by stacks
  explicit View(std::shared_ptr<const ViewNode> node) : node_(std::move(node)) {}
  // A colour or gradient fills the space it is offered.
  View(const Color& color);
  View(const LinearGradient& gradient);
  View(const RadialGradient& gradient);
  template <Component C>
  View(C component);

  const std::shared_ptr<const ViewNode>& node() const { return node_; }
  std::unique_ptr<Element> build(const BuildContext& ctx) const;

  // Layout (Modifiers).
  View frame(std::optional<double> width, std::optional<double> height, Alignment alignment = {}) const;
  View frame(const FlexFrame& bounds) const;
  View fixedSize(bool horizontal = true, bool vertical = true) const;
  View layoutPriority(double priority) const;
  View padding(double amount = 16) const;
  View padding(Edges edges, double amount = 16) const;
  View padding(const EdgeInsets& insets) const;
  View background(const View& view, Alignment alignment = {}) const;
  View overlay(const View& view, Alignment alignment = {}) const;
  // Drawing effects (Modifiers).
  View clipShape(const Shape& shape) const;
  View clipped() const;
  View opacity(double value) const;
  View rotationEffect(Angle angle, Point unitAnchor = {0.5, 0.5}) const;
  View offset(double x, double y) const;
  View scaleEffect(double scale, Point unitAnchor = {0.5, 0.5}) const;
  View scaleEffect(double x, double y, Point unitAnchor = {0.5, 0.5}) const;
  View shadow(const Color& color, double radius, double x = 0, double y = 0) const;
  // Hit testing (Modifiers).
  View allowsHitTesting(bool enabled) const;
  View contentShape(const Shape& shape) const;
  View disabled(bool disabled) const;
  // Text and colour through the environment (Modifiers).
  View font(const Font& font) const;
  View foregroundStyle(const Paint& paint) const;
  View foregroundColor(const Color& color) const { return foregroundStyle(color); }
  View tracking(double points) const;
  View lineLimit(std::optional<int> lines) const;
  View minimumScaleFactor(double factor) const;
  View multilineTextAlignment(TextAlignment alignment) const;
  template <class Key>
  View environment(typename Key::Value value) const {
    return environmentModified([value](EnvironmentValues& env) { env.set<Key>(value); });
  }
  template <class T>
  View environmentObject(std::shared_ptr<T> object) const {
    return environment<EnvironmentObjectKey<T>>(std::move(object));
  }
  View environmentModified(std::function<void(EnvironmentValues&)> modify) const;
  // Identity: state, animations and gestures follow the id rather than the position (Modifiers).
  View id(std::string_view id) const;
  View id(std::int64_t id) const;
  // Accessibility (Modifiers).
  View accessibilityLabel(std::string label) const;
  View accessibilityHint(std::string hint) const;
  View accessibilityValue(std::string value) const;
  View accessibilityButton() const;
  // Life cycle (Modifiers): run after the update that added or removed the view.
  View onAppear(Action action) const;
  View onDisappear(Action action) const;
  // Runs `action` with the new value after an update in which `value` differs from the previous update's
  // (not for the first value).
  template <class T>
  View onChange(const T& value, std::function<void(const T&)> action) const {
    return onChangeErased(
        value,
        [](const std::any& a, const std::any& b) { return std::any_cast<const T&>(a) == std::any_cast<const T&>(b); },
        [action](const std::any& v) { action(std::any_cast<const T&>(v)); });
  }
  // Animations (Animation): changes below animate whenever `value` differs from the previous update's.
  template <class T>
  View animation(const Animation& animation, const T& value) const {
    return animationErased(animation, value, [](const std::any& a, const std::any& b) {
      return std::any_cast<const T&>(a) == std::any_cast<const T&>(b);
    });
  }
  View transition(const Transition& transition) const;
  // Gestures and input (Gesture, DragDrop).
  View onTapGesture(int count, Action action) const;
  View onTapGesture(Action action) const { return onTapGesture(1, std::move(action)); }
  View onLongPressGesture(double minimumDuration, Action action) const;
  View gesture(const Gesture& gesture) const;
  // Recognised together with any other gesture of the views around it.
  View simultaneousGesture(const Gesture& gesture) const;
  // Makes the view a drag source of a plain-text item; `ended` hears whether a drop took it.
  View onDrag(std::function<DragItem()> makeItem, std::function<void(bool accepted)> ended = {}) const;
  View onDrop(std::shared_ptr<DropDelegate> delegate) const;
  // Preferences (defined in Preference.h): a value made from this view's bounds in window coordinates,
  // handed up to readers above; a reader told when the value gathered below it changes.
  template <class Key>
  View anchorPreference(std::function<typename Key::Value(const Rect& bounds)> make) const;
  template <class Key>
  View onPreferenceChange(std::function<void(const typename Key::Value&)> action) const;
  // Presentation (Sheet).
  View sheet(const Binding<bool>& isPresented, const SheetOptions& options, std::function<View()> content) const;
  View alert(std::string title, const Binding<bool>& isPresented, std::vector<AlertButton> buttons,
             std::string message = {}) const;
  // A custom modifier: a value with `body(scope, content)` or `body(content)`.
  template <ModifierComponent M>
  View modifier(M m) const;

 private:
  View onChangeErased(std::any value, bool (*equal)(const std::any&, const std::any&),
                      std::function<void(const std::any&)> action) const;
  View animationErased(const Animation& animation, std::any value,
                       bool (*equal)(const std::any&, const std::any&)) const;
  std::shared_ptr<const ViewNode> node_;
};

// The updater of the component being built in `ctx`: its changes rebuild that component, not the others.
Updater componentUpdater(const BuildContext& ctx);

// Builds the element of a node whose content is made by `body` (a component's body, a timeline's content, a
// geometry reader's content) at `ctx.child(segment)`. The runtime reuses the elements the same node built in the
// previous update when nothing the body read has changed, and reuses the previous body when only something
// inside it changed. `inputs` fingerprints what else the body is made from (a geometry reader's size): the
// body runs again whenever it differs from the previous update's.
std::unique_ptr<Element> buildRecorded(const BuildContext& ctx, const ViewNode& node, std::uint64_t segment,
                                       const std::function<View()>& body, std::uint64_t inputs = 0);

// What a component's body reads: its own state, settings, the environment and the runtime's clock.
class Scope {
 public:
  explicit Scope(const BuildContext& ctx) : ctx_(ctx) {}

  // The component's state named `name`, created with `initial` when the component first appears.
  template <class T>
  State<T> state(std::string_view name, T initial = T{}) const {
    auto slot = states().slot<T>(mixKey(ctx_.key(), hashKey(name)), initial);
    return State<T>(std::move(slot), componentUpdater(ctx_));
  }
  // A setting kept in the runtime's defaults under `key`; `fallback` while none is stored.
  template <class T>
  Binding<T> setting(const std::string& key, T fallback) const {
    fnd::Defaults* store = settings();
    Updater updater = settingsUpdater();
    return Binding<T>([store, key, fallback] { return store ? readDefault<T>(*store, key, fallback) : fallback; },
                      [store, key, updater](const T& v, const std::optional<Animation>& a) {
                        if (store) writeDefault<T>(*store, key, v);
                        updater.invalidate(a);
                      });
  }
  const EnvironmentValues& environment() const { return ctx_.environment(); }
  template <class Key>
  const typename Key::Value& env() const {
    return ctx_.environment().get<Key>();
  }
  // The environment object of type T, for a view that cannot be built without one: a tree that provides none
  // fails with a logic_error naming the type. An observable object's changes rebuild the views.
  template <class T>
  std::shared_ptr<T> require() const {
    std::shared_ptr<T> p = environmentObjectPointer<T>();
    if (!p) throw std::logic_error("no environment object of type " + typeName(typeid(T)));
    return p;
  }
  template <class T>
  T& environmentObject() const {
    return *require<T>();
  }
  template <class T>
  std::shared_ptr<T> environmentObjectPointer() const {
    const auto& p = ctx_.environment().get<EnvironmentObjectKey<T>>();
    if constexpr (std::is_base_of_v<fnd::ObservableObject, T>) {
      if (p) observeObject(ctx_, p);
    }
    return p;
  }
  // Rebuilds the views whenever `object` announces a change (an object a view is handed directly).
  void observe(const std::shared_ptr<fnd::ObservableObject>& object) const { observeObject(ctx_, object); }
  double now() const;
  // Asks for the component's body to run again (and whatever else changed with it).
  Updater updater() const { return componentUpdater(ctx_); }
  const BuildContext& context() const { return ctx_; }
  // The runtime's settings store; null when it has none (settings then keep their fallbacks).
  fnd::Defaults* settings() const;

 private:
  // What the inline templates above reach of the update being built.
  StateStore& states() const;
  Updater settingsUpdater() const;

  const BuildContext& ctx_;
};

std::uint64_t typeKey(const std::type_info& type);
inline constexpr std::uint64_t kBodySegment = 0xB0D7;  // key segment of a component's body

// A node whose content is a body made in a context of its own, keyed by the type that makes it (components and
// custom modifiers). The runtime builds it out of line, reusing what the body built while nothing it read changed.
class BodyNode : public ViewNode {
 public:
  std::unique_ptr<Element> build(const BuildContext& ctx) const final;

 protected:
  virtual const std::type_info& bodyType() const = 0;
  virtual View makeBody(const BuildContext& inner) const = 0;
};

template <Component C>
class ComponentNode final : public BodyNode {
 public:
  explicit ComponentNode(C component) : component_(std::move(component)) {}

 protected:
  const std::type_info& bodyType() const override { return typeid(C); }
  View makeBody(const BuildContext& inner) const override {
    if constexpr (ScopedComponent<C>) {
      Scope scope(inner);
      return View(component_.body(scope));
    } else {
      return View(component_.body());
    }
  }

 private:
  C component_;
};

template <Component C>
View::View(C component) : node_(std::make_shared<ComponentNode<C>>(std::move(component))) {}

template <ModifierComponent M>
class ModifierNode final : public BodyNode {
 public:
  ModifierNode(M modifier, View content) : modifier_(std::move(modifier)), content_(std::move(content)) {}

 protected:
  const std::type_info& bodyType() const override { return typeid(M); }
  View makeBody(const BuildContext& inner) const override {
    if constexpr (requires(const M& m, Scope& s, View v) { m.body(s, v); }) {
      Scope scope(inner);
      return View(modifier_.body(scope, content_));
    } else {
      return View(modifier_.body(content_));
    }
  }

 private:
  M modifier_;
  View content_;
};

template <ModifierComponent M>
View View::modifier(M m) const {
  return View(std::make_shared<ModifierNode<M>>(std::move(m), *this));
}

// Several views side by side in whatever container holds them: a stack takes them as its own children.
View Group(std::vector<View> views);

// Accessibility facts a view carries; empty fields are unset.
struct AccessibilityInfo {
  std::string label;
  std::string hint;
  std::string value;
  bool isButton = false;
};

}  // namespace ui
