// The dock's path to the string synthesizer: the settings push, the touch commands and the chord strum,
// each command only while the unit exists and is an instrument.
#pragma once

#include "src/controller/RigBackend.h"
#include "src/ui/guitar/FretCmd.h"
#include "src/ui/guitar/GuitarSettings.h"

#include <functional>
#include <memory>
#include <span>
#include <vector>

namespace k72 {

class DockStrings {
 public:
  using Uniform = std::function<double(double lo, double hi)>;

  // Open strings, lowest first: six for the guitar, four for the bass.
  static const std::vector<int>& openStrings(bool bass);

  // True while the backend's unit exists and is the instrument variant.
  static bool instrumentReady(const RigBackend& engine);
  // Writes the four settings fields directly (no lock, no instrument check).
  static void pushPluckSettings(RigBackend& engine, const PluckSettings& settings);
  // Pluck, slide and bend go to the synthesizer's queue after the instrument check (a pluck with its
  // delay); a lift changes nothing. Strings outside the synthesizer's six are dropped. Commands sent
  // together reach the render thread together, so the delays of a strum's plucks count from one frame.
  static void send(RigBackend& engine, std::span<const FretCmd> cmds);
  static void send(RigBackend& engine, const FretCmd& cmd) { send(engine, std::span<const FretCmd>(&cmd, 1)); }

  // One pluck of a chord strum: when it sounds, after the strum began.
  struct StrumPluck {
    int string = 0;
    int midi = 0;
    float strength = 0;
    double delay = 0;
  };
  // The plucks of the lowest-zone voicing of `chord` on `open`, from the lowest sounding string up:
  // strengths 0.72…0.88, gaps of 12…17 ms between sounding strings, muted strings skipped.
  static std::vector<StrumPluck> chordStrum(const ChordSpec& chord, const std::vector<int>& open,
                                            const Uniform& uniform);
  // Plays a chord strum: after the instrument check, every pluck goes to the synthesizer at once with
  // its delay, and the render thread starts each at its frame, whatever the pace of this thread. Plucks
  // still waiting when the unit goes away go with it.
  static void strumChord(const std::shared_ptr<RigBackend>& engine, const ChordSpec& chord, bool bass,
                         const Uniform& uniform);
};

}  // namespace k72
