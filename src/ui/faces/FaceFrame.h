// The skeleton every themed pedal face is built on: the plate in the kind's gradient and outline, the header
// with its lamp, title and subtitle, the face's own blocks (its scene, its hint line), a spacer, and the knob
// row ending in the stomp switch. The frame reads the pedal from the controller in the environment; knob turns
// call `setKnob`, the stomp switch `togglePedal`.
//
// A face that writes hold or drag state into the live parameter block from a gesture of its scene resets that
// state in the gesture's cancel handler too: choosing another pedal replaces the face at once, mid-gesture.
#pragma once

#include "platform/ui/Modifiable.h"
#include "src/rig/Rig.h"
#include "src/ui/kit/Palette.h"
#include "src/ui/kit/Type.h"

#include <optional>
#include <string>
#include <vector>

namespace k72 {

// A variation of the plate (the springs pool held, the quartz pedal on): its gradient and outline.
struct FacePlate {
  std::vector<ui::Color> gradient;  // from the top-leading to the bottom-trailing corner
  double outlineOpacity = 0.55;
  double outlineWidth = 1;
};

struct FaceFrame {
  PedalKind kind = PedalKind::quartz;
  std::string title;                 // the header's title
  ui::View subtitle{};               // the header's trailing text (see subtitleText)
  std::vector<ui::View> blocks{};    // between the header and the spacer: the scene, the hint line, …
  std::vector<int> knobs{};          // knob indices shown in the row; empty: one per label of the kind
  double knobSize = 36;              // see knobSizeFor
  double spacing = 8;                // of the plate's stack
  std::optional<FacePlate> plate{};  // none: the kind's palette, outline at 0.55 and 1 point
  double plateEase = 0;              // seconds of ease-in-out when `plate` comes or goes; 0: at once

  // The header's subtitle and the hint line: 6.5-point semibold monospaced capitals, tracking 1.5.
  static constexpr TypeStyle smallType{6.5, ui::FontWeight::semibold, 1.5};
  // The title: 10-point semibold monospaced, tracking 2.
  static constexpr TypeStyle titleType{10, ui::FontWeight::semibold, 2};

  static ui::View subtitleText(std::string text, ui::Color color = Palette::inkFaint);
  static ui::View hintText(std::string text, ui::Color color = Palette::inkFaint);
  // A scene widened to the full width, `height` points high, or at least that when roomy.
  static ui::View sceneFrame(ui::View scene, bool roomy, double height = 128);
  // The knobs' size: 52 roomy and 40 otherwise on the quartz and springs faces, 48 and 36 on the others.
  static double knobSizeFor(PedalKind kind, bool roomy);
  // The kind's default at `index`, 0.5 past the default list: where a double tap returns a knob.
  static double homeValue(PedalKind kind, int index);
  // Knob `index` as a face shows it: stored, else default, else 0.5; a value that is not finite reads the
  // home value, and every value is clamped to 0…1 (the stored rig keeps what it holds).
  static double knobValue(const PedalConfig& config, int index);

  ui::View body(ui::Scope& scope) const;

  UI_MODIFIERS
};

}  // namespace k72
