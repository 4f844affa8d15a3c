// The knob, the jewel and the figure chip.
#include "src/ui/manual/ManualGlyphs.h"

#include "platform/ui/Primitives.h"
#include "platform/ui/Stacks.h"
#include "src/ui/kit/Palette.h"

#include <cmath>

namespace k72 {

using namespace ui;

Color KnobGlyph::pointerColor(double angle) {
  if (!std::isfinite(angle)) angle = 0;
  return angle > -120 ? Palette::accent : Palette::ink;
}

View KnobGlyph::body() const {
  const double s = std::isfinite(size) && size > 0 ? size : 22;
  const double a = std::isfinite(angle) ? angle : 0;
  RadialGradient shade{Gradient{{{Color::rgb255(42, 46, 52), 0}, {Color::rgb255(33, 36, 41), 1}}},
                       {0.38, 0.35},
                       0,
                       0.55 * s,
                       GradientSpace::unit};
  View ring = Circle().stroke(Palette::hairline, 1).frame(s, s);
  View knobBody = Circle().fill(shade).frame(s - 3, s - 3);
  View pointer =
      Rectangle().fill(pointerColor(a)).frame(1.2, 0.3 * s).offset(0, -0.31 * s).rotationEffect(Angle::ofDegrees(a));
  return ZStack({ring, knobBody, pointer}).frame(s, s + 2).id("knob");
}

View JewelGlyph::body() const {
  RadialGradient glow{Gradient{{{Palette::accentSoft, 0}, {Palette::accentDeep, 1}}}, UnitPoint::center, 0, 6,
                      GradientSpace::unit};
  return Circle()
      .fill(glow)
      .frame(11, 11)
      .overlay(Circle().stroke(Palette::hairline, 1))
      .shadow(Palette::accent.withOpacity(0.6), 4);
}

double LoopWaveGlyph::barHeight(int i) { return std::abs(std::sin(0.8 * i + 0.6)) * 16 + 4; }

View LoopWaveGlyph::body() const {
  View window = RoundedRectangle(4).fill(Palette::well).overlay(RoundedRectangle(4).stroke(Palette::hairline, 1));
  std::vector<View> wave;
  for (int i = 0; i < bars; ++i) {
    wave.push_back(Capsule().fill(Palette::accent.withOpacity(i < played ? 0.9 : 0.35)).frame(3, barHeight(i)));
  }
  View strip = HStack({.alignment = VerticalAlignment::center, .spacing = 2}, wave).padding(Edges::horizontal, 8);
  View playhead = Rectangle()
                      .fill(Palette::accent)
                      .frame(1.5, std::nullopt)
                      .shadow(Palette::accent.withOpacity(0.7), 3)
                      .offset(8 + played * 5, 0);
  return ZStack({window, strip, playhead}, Alignment::leading()).frame(std::nullopt, 32).id("loop-wave");
}

View figureChip(const std::string& label, ManualChipStyle style) {
  Color text = Palette::inkDim, fill = Color::clear(), outline = Palette::hairline;
  if (style == ManualChipStyle::lit) {
    text = Palette::onAccent;
    fill = Palette::accent;
    outline = Palette::accent;
  } else if (style == ManualChipStyle::marked) {
    text = Palette::accentSoft;
    outline = Palette::accentDeep;
  }
  return Text(label)
      .font(Font::monospaced(8, FontWeight::semibold))
      .tracking(1)
      .foregroundColor(text)
      .lineLimit(1)
      .fixedSize()
      .padding(Edges::horizontal, 8)
      .frame(std::nullopt, 22)
      .background(View(fill))
      .overlay(RoundedRectangle(5).stroke(outline, 1))
      .clipShape(Shape::roundedRectangle(5));
}

}  // namespace k72
