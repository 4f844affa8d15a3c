// The generic face: one enclosure built from the kind's entry of the current rig.
#include "src/ui/main/PedalFace.h"

#include "platform/ui/UI.h"
#include "src/rig/KnobTaper.h"
#include "src/ui/faces/FaceFrame.h"
#include "src/ui/faces/PedalScope.h"
#include "src/ui/kit/FaceKeys.h"
#include "src/ui/kit/Knob.h"
#include "src/ui/kit/Palette.h"
#include "src/ui/kit/Tag.h"
#include "src/ui/main/PedalEnclosure.h"

#include <algorithm>
#include <cstdio>
#include <memory>

namespace k72 {

using namespace ui;

// One enclosure serves several pedal kinds: body reads the kind's entry from the rig, builds a
// knob per label, and adds a readout and tags where the kind is delay or reverb. The static
// helpers turn stored values into the texts shown. Edits go back through the controller by kind
// and knob index, so nothing is kept in the face. The reverb's mode has no field of its own here;
// it is read from and written to a knob value.
std::string PedalFace::subdivisionLabel(RigController::Subdivision subdivision) {
  switch (subdivision) {
    case RigController::Subdivision::quarter:
      return "1/4";
    case RigController::Subdivision::dottedEighth:
      return "1/8·";
    case RigController::Subdivision::eighth:
      return "1/8";
    case RigController::Subdivision::triplet:
      return "1/8T";
  }
  return "1/4";
}

// The mode tag in body writes this knob through reverbModeKnob, so that function and reverbModeRow
// must stay inverse, or the tag would skip or repeat modes.
int PedalFace::reverbRow(const PedalConfig& reverb) { return reverbModeRow(FaceFrame::knobValue(reverb, 4)); }

// Clamping keeps the index inside the three names: -1 gives ROOM and 7 gives HALL.
std::string PedalFace::reverbModeName(int row) {
  static const char* const names[] = {"ROOM", "PLATE", "HALL"};
  return names[std::clamp(row, 0, 2)];
}

// The mode row selects the taper that turns the first knob into seconds, so the readout depends on
// both knobs and can change with the mode alone. One decimal is kept: 2.24 reads "2.2 S".
std::string PedalFace::reverbDecay(const PedalConfig& reverb) {
  const float seconds = knobTaper(reverbRow(reverb), static_cast<float>(FaceFrame::knobValue(reverb, 0)));
  char text[32];
  std::snprintf(text, sizeof text, "%.1f S", static_cast<double>(seconds));
  return text;
}

std::string PedalFace::title(PedalKind k) { return std::string(modelCode(k)) + " · " + std::string(modelName(k)); }

View PedalFace::body(Scope& scope) const {
  std::shared_ptr<RigController> ctl = scope.require<RigController>();
  const bool roomy = scope.env<PedalRoomyKey>();
  const PedalConfig entry = ctl->rig.get().config(kind);
  // A local copy for the lambdas. Using the member there would capture this, and the actions can
  // run after this face value is gone.
  const PedalKind k = kind;

  // Left unset for the other kinds, which makes the enclosure draw no readout.
  std::optional<std::string> readout;
  if (kind == PedalKind::delay) readout = std::to_string(ctl->delayTimeMs()) + " MS";
  if (kind == PedalKind::reverb) readout = reverbDecay(entry);

  std::vector<View> knobs;
  const auto labels = knobLabels(kind);
  // The position in knobLabels is also the index for the value, the home position and setKnob.
  // Reordering the labels alone would attach names to the wrong parameters.
  for (std::size_t i = 0; i < labels.size(); ++i) {
    const int index = int(i);
    knobs.push_back(Knob{.label = std::string(labels[i]),
                         .value = FaceFrame::knobValue(entry, index),
                         .size = roomy ? 50.0 : 38.0,
                         .enabled = true,
                         .home = FaceFrame::homeValue(kind, index),
                         .set = [ctl, k, index](double v) { ctl->setKnob(k, index, v); }}
                        .frame({.maxWidth = kInfinity})
                        .id(std::int64_t(index)));
  }
  View knobRow = HStack({.alignment = VerticalAlignment::top, .spacing = 0}, knobs);

  View extras;
  if (kind == PedalKind::delay)
    extras = Tag{.label = "TAP", .active = false, .activeColor = Palette::accent, .enabled = true, .action = [ctl] {
                   ctl->tapTempo();
                 }};
  View trailingExtras;
  if (kind == PedalKind::delay) {
    trailingExtras = Tag{.label = subdivisionLabel(ctl->subdivision.get()),
                         .active = true,
                         .activeColor = Palette::accent,
                         .enabled = true,
                         .action = [ctl] { ctl->nextSubdivision(); }};
  } else if (kind == PedalKind::reverb) {
    // The row is fixed at build time and captured by the tag, whose tap selects the next one and
    // wraps: ROOM 0 to 1, PLATE 1 to 2, HALL (2 + 1) % 3 = 0.
    const int row = reverbRow(entry);
    trailingExtras = Tag{.label = reverbModeName(row),
                         .active = true,
                         .activeColor = Palette::accent,
                         .enabled = true,
                         .action = [ctl, row] { ctl->setKnob(PedalKind::reverb, 4, reverbModeKnob((row + 1) % 3)); }};
  }

  View window = PedalScope{kind, entry}.frame({.minHeight = 92, .maxHeight = roomy ? kInfinity : 92}).id("window");

  // The lamp and the footswitch both take entry.enabled from the same copy of the entry, so they
  // cannot show different states.
  return PedalEnclosure{.led = Palette::accent,
                        .ledLit = entry.enabled,
                        .title = title(kind),
                        .trailing = readout,
                        .switchOn = entry.enabled,
                        .switchColor = Palette::accent,
                        .stomp = [ctl, k] { ctl->togglePedal(k); },
                        .knobs = knobRow,
                        .extras = extras,
                        .trailingExtras = trailingExtras,
                        .window = window};
}

}  // namespace k72
