// The thermometer: tube, column and bulb, and the drag that sets the temperature from its starting value.
#include "src/ui/faces/Thermometer.h"

#include "platform/ui/UI.h"
#include "src/ui/kit/Palette.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace k72 {

using namespace ui;

namespace {
// Maps infinities and not-a-number to 0, so the value, height and colour made from it stay finite.
double unit(double v) { return std::isfinite(v) ? std::clamp(v, 0.0, 1.0) : 0.0; }
}  // namespace

// Upward travel is a negative translation, hence the subtraction: from 0.32 in a height of 100,
// −17 gives 0.32 + 17 / 85 = 0.52. With no usable height or translation the result is the clamped
// start.
double Thermometer::dragValue(double start, double translationY, double height) {
  const double travel = 0.85 * height;
  double v = start;
  if (travel > 0 && std::isfinite(translationY)) v = start - translationY / travel;
  return unit(v);
}

// The empty end still shows 12% of the usable height: at 114 points tall, 0 gives 12, 0.5 gives 56
// and 1 gives 100. The floor of 10 takes over in small frames.
double Thermometer::columnHeight(double t, double height) {
  return std::max(10.0, (0.12 + 0.88 * unit(t)) * (height - 14));
}

Color Thermometer::fluid(double t) { return Color::rgb255(157, 195, 176).mixed(Palette::accent, unit(t)); }

View Thermometer::body(Scope& scope) const {
  State<std::optional<double>> dragStart = scope.state<std::optional<double>>("dragStart");
  // A non-finite temperature shows the field's default here, not the 0 that `unit` would give.
  const double t = std::isfinite(temp) ? std::clamp(temp, 0.0, 1.0) : 0.32;
  const auto commitFn = commit;
  return GeometryReader([t, dragStart, commitFn](const GeometryProxy& g) {
    const double h = g.size.height;
    const Color fluidColor = fluid(t);
    View tube = RoundedRectangle(5)
                    .fill(Palette::well)
                    .overlay(RoundedRectangle(5).stroke(Palette::hairline, 1))
                    .frame(10, std::max(0.0, h));
    // The column's foot sits 7 points up while the bulb reaches 13 points above the bottom, so the
    // bulb, drawn later, hides the joint.
    View column = RoundedRectangle(3).fill(fluidColor).frame(5, columnHeight(t, h)).padding(Edges::bottom, 7);
    View bulb = Circle().fill(fluidColor).overlay(Circle().stroke(Palette::hairline, 1)).frame(15, 15).offset(0, 2);
    View stack = ZStack({tube, column, bulb}, Alignment::bottom())
                     .frame({.maxWidth = kInfinity, .maxHeight = kInfinity, .alignment = Alignment::bottom()});
    DragGesture drag;
    drag.minimumDistance = 0;
    drag.coordinateSpace = CoordinateSpace::local;
    drag.onChanged = [t, h, dragStart, commitFn](const DragValue& v) {
      // The translation counts from the drag's start, so it must be added to the value held at
      // that moment. Adding it to the current temperature would count earlier travel again after
      // each commit.
      double start = t;
      if (*dragStart) {
        start = **dragStart;
      } else {
        dragStart.set(t);
      }
      if (commitFn) commitFn(dragValue(start, v.translation.y, h));
    };
    // Both endings must clear the start, or the next drag would continue from the old one.
    drag.onEnded = [dragStart](const DragValue&) { dragStart.set(std::nullopt); };
    drag.onCancelled = [dragStart] { dragStart.set(std::nullopt); };
    return stack.contentShape(Shape::rectangle()).gesture(drag);
  });
}

}  // namespace k72
