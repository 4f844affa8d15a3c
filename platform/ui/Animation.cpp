// Timing curves (cubic Bézier ease curves, damped springs) and the channel animator.
#include "platform/ui/Animation.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <type_traits>

namespace ui {
namespace {

// y of the unit cubic Bézier timing curve with control points (x1, y1), (x2, y2) at abscissa x.
double bezierTiming(double x1, double y1, double x2, double y2, double x) {
  // The end points are fixed at 0 and 1, so the term for the first drops out and the last has
  // weight t³. For ease-in at t = 0.5, x is 0.1575 + 0.375 + 0.125 = 0.6575 and y is 0.5.
  auto coord = [](double p1, double p2, double t) {
    double u = 1 - t;
    return 3 * u * u * t * p1 + 3 * u * t * t * p2 + t * t * t;
  };
  // x(t) is monotonic for the ease curves: bisection is exact enough and never diverges.
  double lo = 0, hi = 1, t = x;
  // Each pass halves the bracket, so 40 passes leave it about 1e-12 wide at a fixed cost.
  for (int i = 0; i < 40; ++i) {
    t = (lo + hi) / 2;
    if (coord(x1, x2, t) < x)
      lo = t;
    else
      hi = t;
  }
  return coord(y1, y2, t);
}

}  // namespace

Animation Animation::spring(double response, double dampingFraction) {
  // Written so that NaN fails the test too and takes the default, as zero and negative values do.
  response = response > 0 ? response : 0.55;
  dampingFraction = dampingFraction > 0 ? dampingFraction : 0.825;
  double omega = 2 * std::numbers::pi / response;
  // The envelope e^(-ζωt) (or e^(-ωt)·(1+ωt) when critically damped or beyond) falls below 0.1 %.
  double decay = std::min(dampingFraction, 1.0) * omega;
  // Solves e^(-decay·t) = 1/1000. The defaults give a decay of 9.42 per second, so about 0.73 s.
  double settle = std::log(1000.0) / decay;
  // The factor (1+ωt) slows the critically damped curve: at ωt = 6.9 about 0.8 % is still left, at
  // 1.5 times that about 0.04 %.
  if (dampingFraction >= 1) settle *= 1.5;
  return Animation(Curve::spring, settle, response, dampingFraction);
}

double Animation::progress(double elapsed) const {
  if (elapsed <= 0) return 0;
  // A spring's formula only approaches 1, so this cut is what makes the end exact.
  if (elapsed >= duration_ || duration_ <= 0) return 1;
  double x = elapsed / duration_;
  switch (curve_) {
    case Curve::linear:
      return x;
    case Curve::easeIn:
      return bezierTiming(0.42, 0, 1, 1, x);
    case Curve::easeOut:
      return bezierTiming(0, 0, 0.58, 1, x);
    case Curve::easeInOut:
      return bezierTiming(0.42, 0, 0.58, 1, x);
    // Springs work in seconds rather than in the fraction x; each branch starts at 0 with no
    // velocity.
    case Curve::spring: {
      double omega = 2 * std::numbers::pi / response_;
      double z = damping_;
      double t = elapsed;
      if (z < 1) {
        double wd = omega * std::sqrt(1 - z * z);
        return 1 - std::exp(-z * omega * t) * (std::cos(wd * t) + z * omega / wd * std::sin(wd * t));
      }
      // Needs its own formula: here wd and r2 - r1 would both be zero, and the other branches
      // divide by them.
      if (z == 1) return 1 - std::exp(-omega * t) * (1 + omega * t);
      // Overdamped: the sum of two decaying exponentials starting at rest.
      double s = omega * std::sqrt(z * z - 1);
      double r1 = -z * omega + s, r2 = -z * omega - s;
      return 1 - (r2 * std::exp(r1 * t) - r1 * std::exp(r2 * t)) / (r2 - r1);
    }
  }
  return 1;
}

void Animator::beginUpdate() {
  // A new number makes every earlier declaration stale without visiting the channels.
  ++update_;
  declaredChannels_ = declaredData_ = 0;
}

template <class C>
void Animator::declare(C& c) {
  // Counts a channel once however often it is declared; a double count could equal the map's size
  // and keep an undeclared channel alive in endUpdate().
  if (c.declared == update_) return;
  c.declared = update_;
  ++(std::is_same_v<C, Channel> ? declaredChannels_ : declaredData_);
}

void Animator::target(std::uint64_t channel, const AnimatableValue& value, const std::optional<Animation>& animation,
                      double now) {
  auto [it, fresh] = channels_.try_emplace(channel);
  Channel& c = it->second;
  declare(c);
  // A channel seen for the first time shows its value at once, even when an animation is given.
  if (fresh) {
    c.from = c.to = value;
    return;
  }
  // Repeating the current target leaves a running animation with its own start and curve.
  if (c.to == value) return;
  if (animation && animation->duration() > 0) {
    // Must come before `to` changes, as it reads the old path. A linear run from 0 to 10 that is
    // retargeted halfway sets off from 5.
    c.from = interpolate(c, now);
    c.to = value;
    c.start = now;
    c.animation = animation;
    animated_.insert(channel);
    ++starts_;
  } else {
    c.from = c.to = value;
    c.animation.reset();
    animated_.erase(channel);
  }
}

// Unlike target(), restarts even when the destination is unchanged. A later target() with the same
// `to` leaves this run alone.
void Animator::start(std::uint64_t channel, const AnimatableValue& from, const AnimatableValue& to,
                     const Animation& animation, double now) {
  Channel& c = channels_[channel];
  c.from = from;
  c.to = to;
  c.start = now;
  c.animation = animation;
  animated_.insert(channel);
  ++starts_;
  declare(c);
}

void Animator::targetData(std::uint64_t channel, const AnimatableData& value, const std::optional<Animation>& animation,
                          double now) {
  auto [it, fresh] = data_.try_emplace(channel);
  DataChannel& c = it->second;
  declare(c);
  if (!fresh && c.to == value) return;
  // interpolate() indexes `from` by the length of `to`, so only values of equal length may be
  // animated.
  bool comparable = !fresh && c.to.kind == value.kind && c.to.values.size() == value.values.size();
  if (comparable && animation && animation->duration() > 0) {
    c.from = interpolate(c, now);
    c.to = value;
    c.start = now;
    c.animation = animation;
    animatedData_.insert(channel);
    ++starts_;
  } else {
    c.from = c.to = value;
    c.animation.reset();
    animatedData_.erase(channel);
  }
}

AnimatableData Animator::presentData(std::uint64_t channel, const AnimatableData& fallback, double now) const {
  auto it = data_.find(channel);
  if (it == data_.end()) return fallback;
  // Reading leaves a note for takeMovingRead(), even though the method is const.
  notePresented(it->second, now);
  return interpolate(it->second, now);
}

void Animator::endUpdate() {
  // Every declared channel is in the map, so equal counts mean there is nothing to drop.
  if (declaredChannels_ < channels_.size()) {
    std::erase_if(channels_, [this](const auto& kv) {
      if (kv.second.declared == update_) return false;
      // The key leaves the set along with its channel, so isAnimating() has no dead keys to look
      // up.
      animated_.erase(kv.first);
      return true;
    });
    declaredChannels_ = channels_.size();
  }
  if (declaredData_ < data_.size()) {
    std::erase_if(data_, [this](const auto& kv) {
      if (kv.second.declared == update_) return false;
      animatedData_.erase(kv.first);
      return true;
    });
    declaredData_ = data_.size();
  }
}

AnimatableValue Animator::interpolate(const Channel& c, double now) {
  if (!c.animation) return c.to;
  double p = c.animation->progress(now - c.start);
  // A spring can pass 1 on its way, so the time must have run out too. Returning `to` itself
  // avoids rounding in the blend.
  if (p >= 1 && now - c.start >= c.animation->duration()) return c.to;
  AnimatableValue v;
  for (std::size_t i = 0; i < v.size(); ++i) v[i] = c.from[i] + (c.to[i] - c.from[i]) * p;
  return v;
}

AnimatableData Animator::interpolate(const DataChannel& c, double now) {
  if (!c.animation) return c.to;
  double p = c.animation->progress(now - c.start);
  if (p >= 1 && now - c.start >= c.animation->duration()) return c.to;
  // The copy brings the kind and the length; the loop then overwrites the numbers.
  AnimatableData v = c.to;
  for (std::size_t i = 0; i < v.values.size(); ++i)
    v.values[i] = c.from.values[i] + (c.to.values[i] - c.from.values[i]) * p;
  return v;
}

AnimatableValue Animator::present(std::uint64_t channel, const AnimatableValue& fallback, double now) const {
  auto it = channels_.find(channel);
  if (it == channels_.end()) return fallback;
  notePresented(it->second, now);
  return interpolate(it->second, now);
}

// Finished animations stay in the sets until their channel jumps, is dropped or finishAll() runs,
// so each key's time is checked as well.
bool Animator::isAnimating(double now) const {
  auto running = [now](const auto& kv) {
    const auto& c = kv.second;
    return c.animation && now - c.start < c.animation->duration();
  };
  auto runningIn = [&running](const auto& keys, const auto& channels) {
    return std::any_of(keys.begin(), keys.end(), [&](std::uint64_t k) {
      auto it = channels.find(k);
      return it != channels.end() && running(*it);
    });
  };
  return runningIn(animated_, channels_) || runningIn(animatedData_, data_);
}

// Looks only at the four-number channels; an unknown one counts as at rest.
bool Animator::isRunning(std::uint64_t channel, double now) const {
  auto it = channels_.find(channel);
  return it != channels_.end() && it->second.animation && now - it->second.start < it->second.animation->duration();
}

// The channels stay, with their declarations and the count of starts untouched; only their motion
// ends.
void Animator::finishAll() {
  for (auto& [key, c] : channels_) {
    c.from = c.to;
    c.animation.reset();
  }
  for (auto& [key, c] : data_) {
    c.from = c.to;
    c.animation.reset();
  }
  animated_.clear();
  animatedData_.clear();
}

}  // namespace ui
