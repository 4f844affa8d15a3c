// Animations (named timing curves and springs), transitions, and the animator that interpolates values.
#pragma once

#include "platform/ui/Layout.h"

#include <array>
#include <cstdint>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace ui {

// How a change moves from its old value to its new one over time.
class Animation {
 public:
  enum class Curve { linear, easeIn, easeOut, easeInOut, spring };

  static Animation linear(double duration = 0.35) { return {Curve::linear, duration}; }
  static Animation easeIn(double duration = 0.35) { return {Curve::easeIn, duration}; }
  static Animation easeOut(double duration = 0.35) { return {Curve::easeOut, duration}; }
  static Animation easeInOut(double duration = 0.35) { return {Curve::easeInOut, duration}; }
  // A damped spring: `response` is the period of the undamped spring in seconds, `dampingFraction` 1 is
  // critical damping, below 1 overshoots.
  static Animation spring(double response = 0.55, double dampingFraction = 0.825);

  Curve curve() const { return curve_; }
  // Seconds until the value rests at its target (for a spring: until it stays within 0.1 % of it).
  double duration() const { return duration_; }
  // The fraction of the way from the old value to the new one after `elapsed` seconds: 0 at the start,
  // exactly 1 from `duration()` on; a spring may pass 1 on the way.
  double progress(double elapsed) const;
  friend bool operator==(const Animation&, const Animation&) = default;

 private:
  Animation(Curve c, double duration, double response = 0, double damping = 0)
      : curve_(c), duration_(duration), response_(response), damping_(damping) {}
  Curve curve_ = Curve::linear;
  double duration_ = 0.35;
  double response_ = 0;
  double damping_ = 0;
};

// How a view enters and leaves the tree when that happens inside an animated update: it moves in from
// (and out to) one of its edges by its own size, fades, or both.
struct Transition {
  bool fade = false;
  std::optional<Edges> moveEdge;  // one of top, leading, bottom, trailing

  static Transition opacity() { return {true, std::nullopt}; }
  static Transition move(Edges edge) { return {false, edge}; }
  Transition combined(const Transition& other) const {
    return {fade || other.fade, moveEdge ? moveEdge : other.moveEdge};
  }
  friend bool operator==(const Transition&, const Transition&) = default;
};

// Values of up to four numbers that can be interpolated (opacity, a colour, a frame, an angle).
using AnimatableValue = std::array<double, 4>;

// Values of any length (a gradient's geometry and stops, a shadow). `kind` names what the numbers mean: a
// value animates only from one of the same kind and length, otherwise it jumps (a gradient with another
// number of stops, a linear gradient that becomes a radial one).
struct AnimatableData {
  std::uint64_t kind = 0;
  std::vector<double> values;
  friend bool operator==(const AnimatableData&, const AnimatableData&) = default;
};

// The presented values of every animatable channel, keyed by a number unique in the view tree. Each update
// declares every channel's target; a target that moved inside an animated update animates from the value
// presented at that moment, otherwise the channel jumps. Channels not declared by an update are dropped.
class Animator {
 public:
  void beginUpdate();
  void target(std::uint64_t channel, const AnimatableValue& value, const std::optional<Animation>& animation,
              double now);
  // Starts the channel over: from `from` to `to` with `animation` (a view entering with a transition).
  void start(std::uint64_t channel, const AnimatableValue& from, const AnimatableValue& to, const Animation& animation,
             double now);
  // The same for values of any length, kept apart from the four-number channels.
  void targetData(std::uint64_t channel, const AnimatableData& value, const std::optional<Animation>& animation,
                  double now);
  AnimatableData presentData(std::uint64_t channel, const AnimatableData& fallback, double now) const;
  // Drops the channels the update did not declare.
  void endUpdate();
  // The value presented at `now`: the target, or a point on the way to it.
  AnimatableValue present(std::uint64_t channel, const AnimatableValue& fallback, double now) const;
  bool isAnimating(double now) const;
  // Whether the channel is on its way to its target at `now`.
  bool isRunning(std::uint64_t channel, double now) const;
  // Moves every running animation to its end.
  void finishAll();
  // How many times a channel has set off on its way so far: a painting that kept what elements drew before
  // must not keep them across a new start, which may move what they show without changing them.
  std::uint64_t starts() const { return starts_; }
  // Whether a value presented since the last call was on its way to its target at that moment (and so will
  // be presented otherwise next frame); clears the note.
  bool takeMovingRead() const { return std::exchange(movingRead_, false); }
  void noteMovingRead(bool moving) const { movingRead_ = movingRead_ || moving; }

 private:
  // `declared` holds the update that last declared the channel; an update counts the channels it declared, so
  // one that declared them all drops none without looking at each.
  struct Channel {
    AnimatableValue from{};
    AnimatableValue to{};
    double start = 0;
    std::optional<Animation> animation;
    std::uint64_t declared = 0;
  };
  struct DataChannel {
    AnimatableData from;
    AnimatableData to;
    double start = 0;
    std::optional<Animation> animation;
    std::uint64_t declared = 0;
  };
  static AnimatableValue interpolate(const Channel& c, double now);
  static AnimatableData interpolate(const DataChannel& c, double now);
  template <class C>
  void declare(C& c);
  std::unordered_map<std::uint64_t, Channel> channels_;
  std::unordered_map<std::uint64_t, DataChannel> data_;
  std::uint64_t update_ = 1;
  std::size_t declaredChannels_ = 0, declaredData_ = 0;
  // The channels given an animation (running or run out): `isAnimating` looks at these alone.
  std::unordered_set<std::uint64_t> animated_, animatedData_;
  std::uint64_t starts_ = 0;
  mutable bool movingRead_ = false;
  template <class C>
  void notePresented(const C& c, double now) const {
    if (c.animation && now - c.start < c.animation->duration()) movingRead_ = true;
  }
};

}  // namespace ui
