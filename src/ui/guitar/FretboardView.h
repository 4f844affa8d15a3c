// The dock's playable neck: plate, open zone, nut, frets, inlays, strings lit under fingers or by the
// host's notes, lettered dots on the host's notes, voicing-zone labels, and the touch surface over it all.
#pragma once

#include "platform/ui/View.h"
#include "src/controller/BenchLights.h"
#include "src/dsp/StandardTuning.h"
#include "src/ui/guitar/FretCmd.h"
#include "src/ui/guitar/FretTouchUIView.h"

#include <memory>
#include <optional>
#include <vector>

namespace k72 {

struct FretboardView {
  std::optional<ChordSpec> chord;
  bool vertical = false;
  std::vector<int> open = std::vector<int>(kGuitarTuning.begin(), kGuitarTuning.end());
  std::shared_ptr<BenchLights> lights;
  FretTouchUIView::Send send;
  int fretCount = 12;

  // Lanes and frets for a neck of `size`: lane = cross extent / strings, fret span = along extent /
  // (frets + 0.7), open zone 0.7 of a fret, so the open zone and the frets fill the neck's length.
  struct Geometry {
    double cross = 0, along = 0;
    double lane = 0, fretSpan = 0, openSpan = 0, neckLength = 0;
  };
  static Geometry geometry(ui::Size size, int strings, int fretCount, bool vertical);
  // Thickness of string s of an n-string neck.
  static double stringThickness(int s, int n);
  // The along-neck centre of a held note on a string opening at `openNote`.
  static double noteAlong(const Geometry& g, int midi, int openNote, int fretCount);
  // A held note's dot diameter (never below 0).
  static double dotDiameter(const Geometry& g);

  ui::View body(ui::Scope& scope) const;
};

}  // namespace k72
