// The watch dial: face, ring, marks and numerals, the step and rate hands, and the drag that sets the rate.
#include "src/ui/faces/ClockDial.h"

#include "platform/ui/UI.h"
#include "src/ui/faces/FaceTime.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>

namespace k72 {

using namespace ui;

// Turns a touch around a round dial into a rate from 0 to 1, and draws the dial with one hand for
// that rate and one for the clock. valueAt and rateAngle undo each other over the 300° sweep, so
// once the owner stores the value passed to commit, the next body draws the rate hand under the
// finger. body copies the fields it needs into its closures, which therefore do not depend on this
// ClockDial outliving the call.
std::optional<double> ClockDial::valueAt(Point p, double size) {
  const double r = size / 2;
  // Taking x first and y negated measures the angle clockwise from twelve, because y grows
  // downward. A touch straight right of the centre gives 90, which becomes (90 + 150) / 300 = 0.8.
  const double a = std::atan2(p.x - r, -(p.y - r)) * 180.0 / std::numbers::pi;
  if (!std::isfinite(a)) return std::nullopt;
  if (a < -150) return 0.0;
  return (std::min(a, 150.0) + 150.0) / 300.0;
}

double ClockDial::rateAngle(double rate) {
  // A rate that is not finite is drawn at kHome, so the hand stands at 0.45 * 300 - 150 = -15
  // degrees.
  const double v = std::isfinite(rate) ? std::clamp(rate, 0.0, 1.0) : kHome;
  return v * 300.0 - 150.0;
}

int ClockDial::stepAt(std::int64_t millis, int periodMs, bool running) {
  return running ? stepIndex(millis, periodMs, 12, kMinimumPeriodMs) : 0;
}

namespace {

// A hand: a capsule `width` by `length` from the dial's centre, turned `degrees` clockwise from twelve.
View hand(double size, double width, double length, const Color& color, double degrees) {
  // The offset lifts the capsule by half its length so that its lower end sits on the dial's
  // centre. It has to come before the square frame and the rotation, which then turn the hand
  // about that centre. The length is floored at 0 because r - 26 is negative on dials smaller than
  // 52.
  return Capsule()
      .fill(color)
      .frame(width, std::max(0.0, length))
      .offset(0, -std::max(0.0, length) / 2)
      .frame(size, size)
      .rotationEffect(Angle::ofDegrees(degrees));
}

}  // namespace

View ClockDial::body(Scope& scope) const {
  const double r = size / 2;
  // The floor keeps the timeline's interval at 40 ms or more, even for a zero or negative period.
  const int period = std::max(periodMs, kMinimumPeriodMs);
  const ClockDial dial = *this;

  TextStyle numeralStyle;
  numeralStyle.font = Font::monospaced(7, FontWeight::bold);
  // The marks: ticks between the numerals 12, 3, 6 and 9.
  View marks = Canvas([dial, r, numeralStyle](GraphicsContext& gc) {
    for (int i = 0; i < 12; ++i) {
      const double theta = i * 30.0 * std::numbers::pi / 180.0;
      if (i % 3 != 0) {
        // The bar is centred on the origin so that the rotation turns it in place before the
        // translation carries it out to radius r - 10. On a dial of 96, mark 1 lands at about (67,
        // 15).
        Path bar = Path::rect({-0.5, -2, 1, 4});
        Transform place =
            Transform::rotation(Angle::ofRadians(theta))
                .concatenating(Transform::translation(r + (r - 10) * std::sin(theta), r - (r - 10) * std::cos(theta)));
        gc.fill(bar.transformed(place), dial.silver.withOpacity(0.35));
      } else {
        const std::string numeral = i == 0 ? "12" : std::to_string(i);
        gc.drawText(numeral, numeralStyle, dial.silver.withOpacity(0.8),
                    {r + (r - 11) * std::sin(theta), r - (r - 11) * std::cos(theta)});
      }
    }
  });

  View face = Circle()
                  .fill(RadialGradient{Gradient::evenly({Color::rgb255(48, 51, 58), Color::rgb255(30, 33, 38)}),
                                       UnitPoint::center, 4, r})
                  .overlay(Circle().stroke(silver.withOpacity(0.5), 1.2));
  View ring = Circle().stroke(silver.withOpacity(0.1), 1).padding(14);

  // The step hand follows the wall clock at the step period; the timeline ticks once a period. Stopped, the hand
  // stands at its rest and nothing ticks.
  auto stepHandAt = [dial, r](std::int64_t millis) {
    const int step = stepAt(millis, dial.periodMs, dial.running);
    return hand(dial.size, 1.2, r - 18, dial.silver.withOpacity(dial.running ? 0.8 : 0.2), step * 30.0).id("step");
  };
  View stepHand =
      !dial.running
          ? stepHandAt(0)
          : TimelineView(TimelineSchedule::periodic(scope.now(), period / 1000.0),
                         [stepHandAt](const TimelineContext& tc) { return stepHandAt(referenceMillis(tc.date)); });
  View rateHand = hand(size, 3.5, r - 26, orange, rateAngle(rate)).shadow(orange.withOpacity(0.5), 2).id("rate");
  View cap = Circle().fill(silver.withOpacity(0.9)).frame(6, 6);
  View dot = Circle().fill(orange).frame(3, 3);
  View label = Text("RATE")
                   .font(Font::monospaced(5.5, FontWeight::semibold))
                   .tracking(1.5)
                   .foregroundColor(silver.withOpacity(0.5))
                   .fixedSize();

  const auto commitFn = commit;
  const double s = size;
  DragGesture drag;
  // With no minimum distance, a press that does not move already sets the rate.
  drag.minimumDistance = 0;
  drag.coordinateSpace = CoordinateSpace::local;
  drag.onChanged = [commitFn, s](const DragValue& v) {
    if (auto value = valueAt(v.location, s); value && commitFn) commitFn(*value);
  };
  return ZStack({face, ring, marks, stepHand, rateHand, cap, dot, label.offset(0, 22)})
      .frame(size, size)
      .contentShape(Shape::circle())
      .gesture(drag)
      .simultaneousGesture(TapGesture{2, [commitFn] {
                                        // The tap runs alongside the drag, so the presses of a
                                        // double tap can also commit the rate under the finger.
                                        if (commitFn) commitFn(kHome);
                                      }});
}

}  // namespace k72
