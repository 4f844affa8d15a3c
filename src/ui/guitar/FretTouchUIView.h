// The touch fretboard surface: fingers on the neck become pluck, slide, bend, strum and lift commands.
#pragma once

#include "platform/ui/Gesture.h"
#include "src/dsp/StandardTuning.h"
#include "src/ui/guitar/FretCmd.h"

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <vector>

namespace k72 {

class FretTouchUIView final : public ui::TouchHandler {
 public:
  // Commands sent in one call reach the synthesizer together (a strum's plucks with their delays).
  using Send = std::function<void(std::span<const FretCmd>)>;
  using OnActive = std::function<void(const std::set<int>&)>;

  // What the surface's owner sets, all at once, whenever its own values change.
  struct Config {
    double lane = 40;      // one string's lane across the neck
    double fretSpan = 40;  // one fret along the neck
    double openSpan = 28;  // the open zone before the nut
    int fretCount = 12;
    double neckLength = 320;
    bool vertical = false;  // true: the neck runs top to bottom
    std::vector<int> open = std::vector<int>(kGuitarTuning.begin(), kGuitarTuning.end());
    std::optional<ChordSpec> chord;
    Send send;
    OnActive onActive;
  };

  struct FingerState {
    int string = 0;
    int fret = 0;  // 0 open, 1…fretCount, −1 a muted string of a chord voicing
    double anchorCross = 0;
    float lastBend = 0;
    bool canBend = true;
    double bornTime = 0;
    double lastCross = 0;
    double lastTime = 0;
  };

  // `uniform` draws the strum's strength factors (lo…hi).
  explicit FretTouchUIView(std::function<double(double lo, double hi)> uniform);

  // Takes the owner's values. Fingers on strings that no longer exist (a switch to fewer strings) are
  // lifted and dropped; the others stay tracked.
  void configure(Config config);
  const Config& config() const { return config_; }

  void touchesBegan(const std::vector<ui::Touch>& touches) override;
  void touchesMoved(const std::vector<ui::Touch>& touches) override;
  void touchesEnded(const std::vector<ui::Touch>& touches) override;
  void touchesCancelled(const std::vector<ui::Touch>& touches) override { touchesEnded(touches); }

  // The fret under along-neck coordinate `along` on `string` (−1 for a muted chord string).
  int fret(int string, double along) const;
  // Plucks the strings after `from` up to and including `to`, one lane's crossing time apart: all are
  // sent at once, each with its delay after the first.
  void strum(int from, int to, double along, float strength, double speed);
  // The string of every finger (a string held by two fingers is listed twice).
  std::vector<int> heldStrings() const;
  const std::map<int, FingerState>& fingers() const { return fingers_; }
  // False while the lanes or frets have no usable size: touches are then ignored.
  bool usable() const;

 private:
  int stringCount() const { return static_cast<int>(config_.open.size()); }
  int openNote(int string) const;
  int chordFret(int string, double along) const;
  // Cross- and along-neck coordinates of a location, and the string under it.
  void locate(ui::Point p, double& cross, double& along, int& string) const;
  void send(const FretCmd& cmd) const;
  void reportActive() const;

  std::function<double(double, double)> uniform_;
  Config config_;
  std::map<int, FingerState> fingers_;
};

}  // namespace k72
