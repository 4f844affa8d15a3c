// The knob: track and value arcs, a shaded body and a pointer, turned by a drag that starts from the value
// shown when it began; the drag start is the knob's only state.
#include "src/ui/kit/Knob.h"

#include "platform/ui/Gesture.h"
#include "platform/ui/Primitives.h"
#include "platform/ui/Stacks.h"
#include "src/ui/kit/Palette.h"
#include "src/ui/kit/Type.h"

#include <algorithm>
#include <cmath>

namespace k72 {

using namespace ui;

namespace {

// An arc of the circle of `diameter` centred in the rectangle, from `from` to `to` degrees clockwise,
// measured clockwise from straight up.
ShapeView arc(double diameter, double from, double to) {
  return PathShape([diameter, from, to](const Rect& r) {
    Path p;
    p.addArc(r.center(), diameter / 2, Angle::ofDegrees(from - 90), Angle::ofDegrees(to - 90));
    return p;
  });
}

}  // namespace

View Knob::body(Scope& scope) const {
  auto startY = scope.state<std::optional<double>>("startY");
  auto startVal = scope.state<double>("startVal", 0.0);
  const double v = std::isfinite(value) ? std::clamp(value, 0.0, 1.0) : 0.0;
  const double d = size - 9;

  StrokeStyle line;
  line.lineWidth = 1.5;
  line.cap = LineCap::round;
  View track = arc(size - 1.5, -135, 135).stroke(Palette::hairline, line);
  View valueArc = v > 0 ? arc(size - 1.5, -135, -135 + 270 * v).stroke(Palette::accent.withOpacity(0.9), line) : View();
  RadialGradient shade{Gradient{{{Color::rgb255(48, 52, 59), 0}, {Color::rgb255(31, 34, 38), 1}}},
                       {0.38, 0.32},
                       0,
                       0.6 * d,
                       GradientSpace::unit};
  LinearGradient rim{Gradient{{{Color::white().withOpacity(0.16), 0}, {Color::white().withOpacity(0), 1}}},
                     UnitPoint::top, UnitPoint::bottom, GradientSpace::unit};
  View knobBody = Circle()
                      .fill(shade)
                      .overlay(Circle().stroke(rim, 1))
                      .frame(d, d)
                      .shadow(Color::black().withOpacity(0.7), 3, 0, 2);
  View pointer = Capsule()
                     .fill(value > 0.01 ? Palette::accent : Palette::ink)
                     .frame(2, 0.3 * d)
                     .offset(0, -0.29 * d)
                     .rotationEffect(Angle::ofDegrees((v - 0.5) * 270));

  DragGesture turn;
  turn.minimumDistance = 0;
  // A value that is not a number is turned from where the dial shows it, so a drag always sends a real value.
  const double from = std::isfinite(value) ? value : v;
  turn.onChanged = [startY, startVal, from, set = set](const DragValue& g) {
    if (!*startY) {
      startY.set(g.location.y);
      startVal.set(from);
    }
    double next = *startVal + (**startY - g.location.y) / kTravel;
    next = std::max(std::min(next, 1.0), 0.0);
    if (set) set(next);
  };
  turn.onEnded = [startY](const DragValue&) { startY.set(std::nullopt); };
  turn.onCancelled = [startY] { startY.set(std::nullopt); };
  TapGesture homeTap{2, [home = home, set = set] {
                       if (home && set) set(*home);
                     }};

  // The whole dial frame takes touches, not only the inked lines: a finger between the body and the track
  // still turns the knob.
  View dial = ZStack({track, valueArc, knobBody, pointer})
                  .frame(size, size + 4)
                  .contentShape(Shape::rectangle())
                  .gesture(Gesture(turn).simultaneously(homeTap));
  View caption = label.empty() ? View() : Type::label(Text(label)).foregroundColor(Palette::inkDim).lineLimit(1);
  return VStack({.spacing = 3}, {dial, caption}).opacity(enabled ? 1 : 0.4).allowsHitTesting(enabled);
}

}  // namespace k72
