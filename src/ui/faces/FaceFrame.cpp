// The face frame: header, blocks, spacer and knob row on a gradient plate clipped to a rounded rectangle.
#include "src/ui/faces/FaceFrame.h"

#include "platform/ui/UI.h"
#include "src/controller/RigController.h"
#include "src/ui/faces/FacePalette.h"
#include "src/ui/faces/StompSwitch.h"
#include "src/ui/kit/FoldTitle.h"
#include "src/ui/kit/Knob.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace k72 {

using namespace ui;

// Assembles a pedal's plate from the controller's current rig: a header, the caller's blocks, and
// a row of knobs ending in the stomp switch. body takes a copy of the pedal's config to draw from,
// and gives the controls closures that write back through the same controller. The static helpers
// supply sizes, text and scene frames for a face to pass in through the fields. homeValue is both
// the fallback for an unusable knob value and the value a knob is given as its home.
View FaceFrame::subtitleText(std::string text, Color color) {
  return smallType(Text(std::move(text))).foregroundColor(color);
}

View FaceFrame::hintText(std::string text, Color color) {
  return smallType(Text(std::move(text))).foregroundColor(color);
}

View FaceFrame::sceneFrame(View scene, bool roomy, double height) {
  return scene.frame({.maxWidth = kInfinity, .minHeight = height, .maxHeight = roomy ? kInfinity : height});
}

double FaceFrame::knobSizeFor(PedalKind kind, bool roomy) {
  const bool large = kind == PedalKind::quartz || kind == PedalKind::springs;
  if (large) return roomy ? 52 : 40;
  return roomy ? 48 : 36;
}

double FaceFrame::homeValue(PedalKind kind, int index) {
  const auto defaults = defaultKnobs(kind);
  // Both ends are checked, so a negative index also falls through to 0.5.
  if (index >= 0 && std::size_t(index) < defaults.size()) return defaults[std::size_t(index)];
  return 0.5;
}

double FaceFrame::knobValue(const PedalConfig& config, int index) {
  const double v = config.value(index);
  // This test must come before the clamp, since std::clamp hands NaN back unchanged.
  if (!std::isfinite(v)) return std::clamp(homeValue(config.kind, index), 0.0, 1.0);
  return std::clamp(v, 0.0, 1.0);
}

View FaceFrame::body(Scope& scope) const {
  // The control closures below hold copies of this pointer, which keeps the controller alive for
  // as long as they exist.
  std::shared_ptr<RigController> ctl = scope.require<RigController>();
  const PedalConfig config = ctl->rig.get().config(kind);
  const bool on = config.enabled;
  const PedalKind k = kind;

  // Header plate.
  View lamp = Circle()
                  .fill(on ? Palette::accent : Palette::well)
                  .overlay(Circle().stroke(on ? Palette::accent : Palette::hairline, 1))
                  .frame(8, 8)
                  .shadow(on ? Palette::accent.withOpacity(0.7) : Color::clear(), 4);
  View titleView = titleType(Text(title)).foregroundColor(Palette::ink).modifier(FoldTitle{});
  View header = HStack({.alignment = VerticalAlignment::center, .spacing = 8}, {lamp, titleView, Spacer(), subtitle});

  // Knob row.
  std::vector<int> indices = knobs;
  if (indices.empty()) {
    const auto labels = knobLabels(kind);
    for (std::size_t i = 0; i < labels.size(); ++i) indices.push_back(int(i));
  }
  const auto labels = knobLabels(kind);
  std::vector<View> row;
  for (int i : indices) {
    // An index outside the labels still gets a knob, with an empty label.
    std::string label = (i >= 0 && std::size_t(i) < labels.size()) ? std::string(labels[std::size_t(i)]) : "";
    // The closure and the id use the pedal's knob index, not the place in the row. With knobs {2,
    // 0}, the first knob shown reads and sets knob 2.
    row.push_back(Knob{.label = std::move(label),
                       .value = knobValue(config, i),
                       .size = knobSize,
                       .enabled = true,
                       .home = homeValue(kind, i),
                       .set = [ctl, k, i](double v) { ctl->setKnob(k, i, v); }}
                      .frame({.maxWidth = kInfinity})
                      .id(std::int64_t(i)));
  }
  row.push_back(StompSwitch{on, [ctl, k] { ctl->togglePedal(k); }}
                    .frame({.maxWidth = kInfinity})
                    .padding(Edges::top, 6)
                    .id("stomp"));
  View knobRow = HStack({.alignment = VerticalAlignment::top, .spacing = 0}, row);

  std::vector<View> stack{header};
  stack.insert(stack.end(), blocks.begin(), blocks.end());
  // The spacer takes up spare height, which keeps the knob row at the bottom of a tall plate.
  stack.push_back(Spacer(0));
  stack.push_back(knobRow);

  // Plate colours: the variation while it holds, else the kind's palette, else the panel colour alone.
  std::vector<Color> colors;
  double outlineOpacity = 0.55, outlineWidth = 1;
  if (plate) {
    colors = plate->gradient;
    outlineOpacity = plate->outlineOpacity;
    outlineWidth = plate->outlineWidth;
  } else if (auto palette = facePalette(kind)) {
    colors.assign(palette->begin(), palette->end());
  }
  // A plate whose gradient is empty also ends here, with the panel colour rather than the kind's
  // palette, but keeps its own outline settings.
  if (colors.empty()) colors = {Palette::panel};
  const Color accent = faceAccent(kind).value_or(Palette::hairline);
  View fill = View(
      LinearGradient{Gradient::evenly(colors), UnitPoint::topLeading, UnitPoint::bottomTrailing, GradientSpace::unit});
  View outline = RoundedRectangle(10).stroke(accent.withOpacity(outlineOpacity), outlineWidth);
  if (plateEase > 0) {
    // The animation is keyed to whether a plate is present, so swapping one plate for another does
    // not change the key and is not eased.
    const bool varied = plate.has_value();
    fill = fill.animation(Animation::easeInOut(plateEase), varied);
    outline = outline.animation(Animation::easeInOut(plateEase), varied);
  }

  // The order matters: the height is stretched before the background, so the gradient fills the
  // whole plate, and the clip comes last so that it rounds the fill and the outline together.
  return VStack({.alignment = HorizontalAlignment::center, .spacing = spacing}, stack)
      .padding(12)
      .frame({.maxHeight = kInfinity})
      .background(fill)
      .overlay(outline)
      .clipShape(Shape::roundedRectangle(10));
}

}  // namespace k72
