// Touch tracking of the fretboard: lanes and frets from positions, slides, bends, strums and lifts.
#include "src/ui/guitar/FretTouchUIView.h"

#include "src/dsp/DspMath.h"

#include <algorithm>
#include <cmath>

namespace k72 {

namespace {

// Touch-down has no speed to measure, so it plucks at this fixed strength; strums derive theirs
// from the finger's speed.
constexpr float kTouchStrength = 0.75f;
constexpr double kStrumLane = 0.6;     // lanes a finger must leave its anchor by before it strums
constexpr float kBendStrumLimit = 25;  // cents above which a finger in the next lane keeps bending
constexpr double kBendLanes = 0.9;     // lanes across the string for the full bend
constexpr double kFastSweepSeconds = 0.09;
// Cents the bend must change by before another command goes out, which thins the stream. It equals
// 2% of a full bend.
constexpr float kBendStep = 4;

// A quotient truncated toward zero; a non-finite one reads as 0 (geometry is checked before use).
int truncated(double q) { return saturatingInt<int>(q, 0); }

}  // namespace

FretTouchUIView::FretTouchUIView(std::function<double(double, double)> uniform) : uniform_(std::move(uniform)) {}

// Fingers on strings that still exist keep their state across a new configuration. The others are
// lifted through the new `send`, as the configuration is replaced first.
void FretTouchUIView::configure(Config config) {
  config_ = std::move(config);
  if (config_.fretCount < 1) config_.fretCount = 1;
  const int n = stringCount();
  bool dropped = false;
  for (auto it = fingers_.begin(); it != fingers_.end();) {
    if (it->second.string >= n) {
      send(FretCmd::lift(it->second.string));
      it = fingers_.erase(it);
      dropped = true;
    } else {
      ++it;
    }
  }
  if (dropped) reportActive();
}

// The lane and fret span are divisors and must be positive; the other two need only be finite.
// `touchesEnded` does not ask, so fingers are still lifted if the geometry becomes unusable during
// a touch.
bool FretTouchUIView::usable() const {
  const auto positive = [](double v) { return std::isfinite(v) && v > 0; };
  return stringCount() > 0 && positive(config_.lane) && positive(config_.fretSpan) && std::isfinite(config_.openSpan) &&
         std::isfinite(config_.neckLength);
}

int FretTouchUIView::openNote(int string) const {
  if (string < 0 || string >= stringCount()) return -1;
  return config_.open[static_cast<std::size_t>(string)];
}

// Each third of the neck selects one voicing: on a neck of 300, position 150 is zone 1. Needs a
// chord to be set, which `fret` checks before calling.
int FretTouchUIView::chordFret(int string, double along) const {
  const int zone = std::clamp(truncated(along / std::max(config_.neckLength / 3, 1.0)), 0, 2);
  if (string < 0 || string >= 6) return -1;
  return config_.chord->frets(zone)[static_cast<std::size_t>(string)];
}

int FretTouchUIView::fret(int string, double along) const {
  if (config_.chord) return chordFret(string, along);
  if (along < config_.openSpan) return 0;
  // With an open span of 40 and frets of 30, position 95 gives 55 / 30, truncated to 1, plus 1:
  // fret 2.
  const int f = truncated((along - config_.openSpan) / config_.fretSpan) + 1;
  return std::max(std::min(f, config_.fretCount), 1);
}

void FretTouchUIView::locate(ui::Point p, double& cross, double& along, int& string) const {
  cross = config_.vertical ? p.x : p.y;
  along = config_.vertical ? p.y : p.x;
  const int n = stringCount();
  const int laneIndex = std::clamp(truncated(cross / config_.lane), 0, n - 1);
  // When horizontal, the top lane is the highest string: lane 0 of six is string 5. Positions
  // beyond the edges have already been clamped to the outer lanes.
  string = config_.vertical ? laneIndex : n - 1 - laneIndex;
}

void FretTouchUIView::send(const FretCmd& cmd) const {
  if (config_.send) config_.send(std::span<const FretCmd>(&cmd, 1));
}

void FretTouchUIView::reportActive() const {
  if (!config_.onActive) return;
  const auto held = heldStrings();
  // The set merges fingers that share a string, so it can be smaller than the number of fingers.
  config_.onActive(std::set<int>(held.begin(), held.end()));
}

std::vector<int> FretTouchUIView::heldStrings() const {
  std::vector<int> out;
  for (const auto& [id, finger] : fingers_) out.push_back(finger.string);
  return out;
}

void FretTouchUIView::touchesBegan(const std::vector<ui::Touch>& touches) {
  if (!usable()) return;
  for (const auto& touch : touches) {
    double cross = 0, along = 0;
    int string = 0;
    locate(touch.location, cross, along, string);
    const int f = fret(string, along);
    FingerState st;
    st.string = string;
    st.fret = f;
    st.anchorCross = cross;
    st.canBend = !config_.chord.has_value();
    st.bornTime = touch.timestamp;
    st.lastCross = cross;
    st.lastTime = touch.timestamp;
    fingers_[touch.id] = st;
    // A string the chord mutes has fret −1 and makes no sound, but its finger is tracked all the
    // same and can start a strum.
    if (f >= 0) send(FretCmd::pluck(string, openNote(string) + f, kTouchStrength));
  }
  reportActive();
}

void FretTouchUIView::touchesMoved(const std::vector<ui::Touch>& touches) {
  if (!usable()) return;
  const double lane = config_.lane;
  for (const auto& touch : touches) {
    auto it = fingers_.find(touch.id);
    if (it == fingers_.end()) continue;
    FingerState st = it->second;
    double cross = 0, along = 0;
    int s = 0;
    locate(touch.location, cross, along, s);
    const int nf = fret(s, along);
    const double now = touch.timestamp;
    // The floor of one millisecond keeps two events with the same time from dividing by zero.
    const double dt = std::max(now - st.lastTime, 0.001);
    const double speed = std::abs(cross - st.lastCross) / dt;
    // Speed in lanes per second sets the strength: with lanes of 40, 840 points per second is 21
    // lanes, giving 21 / 70 + 0.25 = 0.55.
    const float strength = static_cast<float>(std::min(speed / std::max(lane, 1.0) / 70 + 0.25, 1.0));

    // Without a chord, the distance test stops a finger that landed near a lane's edge from
    // strumming on a slight wobble. One already bent past the limit stays on its string even over
    // the next lane.
    if (s != st.string && st.lastBend <= kBendStrumLimit &&
        (config_.chord || std::abs(cross - st.anchorCross) > kStrumLane * lane)) {
      strum(st.string, s, along, strength, speed);
      st.string = s;
      st.fret = nf;
      st.lastBend = 0;
      // Bending stays off until this finger touches down again, so the rest of the sweep can only
      // strum or slide.
      st.canBend = false;
      st.anchorCross = cross;
    } else if (!config_.chord) {
      if (nf != st.fret) {
        // The anchor stays where it was, so if the finger is still off it, the next event on this
        // fret can send the bend again.
        st.lastBend = 0;
        send(FretCmd::slide(st.string, openNote(st.string) + nf));
        st.fret = nf;
      } else if (st.canBend) {
        // Either direction raises the pitch: with lanes of 40, 18 points from the anchor is 18 /
        // 36 = 0.5, or 100 cents.
        const double b = std::min(std::abs(cross - st.anchorCross) / (kBendLanes * lane), 1.0);
        if (b > 0.25 && now - st.bornTime < kFastSweepSeconds) {
          // A fast sweep right after touch-down is the start of a strum, not a bend.
          st.canBend = false;
        } else {
          const float cents = static_cast<float>(b * 200);
          if (std::abs(cents - st.lastBend) > kBendStep) {
            st.lastBend = cents;
            send(FretCmd::bend(st.string, cents));
          }
        }
      }
    }
    st.lastCross = cross;
    st.lastTime = now;
    it->second = st;
  }
  reportActive();
}

void FretTouchUIView::touchesEnded(const std::vector<ui::Touch>& touches) {
  for (const auto& touch : touches) {
    auto it = fingers_.find(touch.id);
    if (it == fingers_.end()) continue;
    const int string = it->second.string;
    // The string is copied out first because erasing invalidates the iterator.
    fingers_.erase(it);
    send(FretCmd::lift(string));
  }
  reportActive();
}

// Plucks the strings after `from` up to and including `to`; `from` has already sounded or was
// muted. The loop ends only on reaching `to`, so equal ends must return first.
void FretTouchUIView::strum(int from, int to, double along, float strength, double speed) {
  if (from == to) return;
  const int step = from < to ? 1 : -1;
  const double lane = config_.lane;
  // The gap is the time the finger takes to cross one lane: 40 points at 4000 per second is 10 ms.
  // Slow movement is held to 16 ms and very fast movement to 4 ms.
  double gap = speed >= 60 ? lane / speed : lane / 60;
  gap = std::clamp(std::isfinite(gap) ? gap : 0.016, 0.004, 0.016);
  std::vector<FretCmd> plucks;
  for (int g = from + step;; g += step) {
    const int f = fret(g, along);
    const int open = openNote(g);
    if (f >= 0 && open >= 0) {
      const float r = static_cast<float>(uniform_ ? uniform_(0.88, 1.05) : 1.0);
      // The delay counts plucks already collected, not strings crossed, so a muted string adds no
      // gap. The cap keeps the random factor from pushing the strength above 1.
      plucks.push_back(FretCmd::pluck(g, open + f, std::min(strength * r, 1.0f), double(plucks.size()) * gap));
    }
    if (g == to) break;
  }
  if (!plucks.empty() && config_.send) config_.send(plucks);
}

}  // namespace k72
