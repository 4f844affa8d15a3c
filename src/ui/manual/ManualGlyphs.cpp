// The manual's glyphs: knob, jewel, mini tile, add tile, loop wave, neck, chord chip and the figure chip.
#include "src/ui/manual/ManualGlyphs.h"

#include "platform/ui/Primitives.h"
#include "platform/ui/Stacks.h"
#include "src/ui/kit/Palette.h"

#include <cmath>

namespace k72 {

using namespace ui;

// A NaN fails the > test and would come out ink, so a non-finite angle is set to 0 first. That
// gives accent, matching the upright pointer body() draws for the same input. The test is strict:
// -120 itself is ink, -119 is accent.
Color KnobGlyph::pointerColor(double angle) {
  if (!std::isfinite(angle)) angle = 0;
  return angle > -120 ? Palette::accent : Palette::ink;
}

View KnobGlyph::body() const {
  // A size that is zero, negative or not finite falls back to 22, the field's own default, and a
  // bad angle to upright. All lengths below are taken from s, never from size.
  const double s = std::isfinite(size) && size > 0 ? size : 22;
  const double a = std::isfinite(angle) ? angle : 0;
  // The light centre lies off the middle and the shade reaches its dark end at 0.55 of the size,
  // 12.1 pt for a 22 pt knob.
  RadialGradient shade{Gradient{{{Color::rgb255(42, 46, 52), 0}, {Color::rgb255(33, 36, 41), 1}}},
                       {0.38, 0.35},
                       0,
                       0.55 * s,
                       GradientSpace::unit};
  View ring = Circle().stroke(Palette::hairline, 1).frame(s, s);
  // The body is 3 pt smaller than the ring, which leaves a 1.5 pt gap all round.
  View knobBody = Circle().fill(shade).frame(s - 3, s - 3);
  // The offset must come before the rotation: the pointer is first moved up from the centre, then
  // swung round that centre. Swapped, it would turn in place and always sit at the top. At size 22
  // it is 6.6 pt long with its middle 6.82 pt out, so it spans about 3.5 to 10.1 pt from the
  // centre.
  View pointer =
      Rectangle().fill(pointerColor(a)).frame(1.2, 0.3 * s).offset(0, -0.31 * s).rotationEffect(Angle::ofDegrees(a));
  return ZStack({ring, knobBody, pointer}).frame(s, s + 2).id("knob");
}

View JewelGlyph::body() const {
  // The glow's radius of 6 is slightly more than the disc's 5.5, so the rim stops just short of
  // the full deep colour.
  RadialGradient glow{Gradient{{{Palette::accentSoft, 0}, {Palette::accentDeep, 1}}}, UnitPoint::center, 0, 6,
                      GradientSpace::unit};
  return Circle()
      .fill(glow)
      .frame(11, 11)
      .overlay(Circle().stroke(Palette::hairline, 1))
      .shadow(Palette::accent.withOpacity(0.6), 4);
}

// The absolute value keeps heights between 4 and 20, inside the 32 pt window. Bar 0 is |sin 0.6| *
// 16 + 4, about 13.
double LoopWaveGlyph::barHeight(int i) { return std::abs(std::sin(0.8 * i + 0.6)) * 16 + 4; }

View LoopWaveGlyph::body() const {
  View window = RoundedRectangle(4).fill(Palette::well).overlay(RoundedRectangle(4).stroke(Palette::hairline, 1));
  std::vector<View> wave;
  for (int i = 0; i < bars; ++i) {
    // Bars 0 to 16 are bright and bars 17 to 29 faint.
    wave.push_back(Capsule().fill(Palette::accent.withOpacity(i < played ? 0.9 : 0.35)).frame(3, barHeight(i)));
  }
  View strip = HStack({.alignment = VerticalAlignment::center, .spacing = 2}, wave).padding(Edges::horizontal, 8);
  // The 8 is the strip's side padding and the 5 is one bar plus one gap (3 + 2), so 8 + 17 * 5 =
  // 93 is the left edge of bar 17, the first unplayed one. Change the bar width, spacing or
  // padding and this sum must follow.
  View playhead = Rectangle()
                      .fill(Palette::accent)
                      .frame(1.5, std::nullopt)
                      .shadow(Palette::accent.withOpacity(0.7), 3)
                      .offset(8 + played * 5, 0);
  // Leading alignment makes the strip and the playhead's offset start from the same edge; centred,
  // the playhead would miss its bar.
  return ZStack({window, strip, playhead}, Alignment::leading()).frame(std::nullopt, 32).id("loop-wave");
}

View MiniTile::body() const {
  const Color lamp = lit ? led : Palette::well;
  View light = Circle().fill(lamp).frame(5, 5).overlay(Circle().stroke(lit ? led : Palette::hairline, 1));
  if (lit) light = light.shadow(led.withOpacity(0.7), 3);
  LinearGradient metal{Gradient{{{Palette::metalLight, 0}, {Palette::metalMid, 0.5}, {Palette::metalDark, 1}}}};
  View stomp = Circle().fill(metal).frame(14, 14).overlay(Circle().stroke(Palette::metalDeep, 1));
  View code = Text(designation)
                  .font(Font::monospaced(8, FontWeight::semibold))
                  .tracking(0.5)
                  .foregroundColor(lit ? Palette::ink : Palette::inkDim);
  // Only the lamp and the switch are padded, on their outer sides, so the rule between code and
  // switch runs the tile's full width.
  return VStack({.alignment = HorizontalAlignment::center, .spacing = 4},
                {light.padding(Edges::top, 7), code, Rectangle().fill(Palette::hairline).frame(std::nullopt, 1),
                 stomp.padding(Edges::bottom, 6)})
      .frame({.maxWidth = wide ? wideMaxWidth : kInfinity})
      .background(View(Palette::chassis))
      .overlay(RoundedRectangle(6).stroke(Palette::hairline, 1))
      .clipShape(Shape::roundedRectangle(6));
}

View AddTileGlyph::body() const {
  StrokeStyle dashed;
  dashed.dash = {4, 3};
  return Symbol("plus")
      .font(Font::system(10, FontWeight::semibold))
      .foregroundColor(Palette::inkFaint)
      .frame({.maxWidth = kInfinity, .minHeight = 58})
      .overlay(RoundedRectangle(6).strokeBorder(Palette::hairline, dashed));
}

View NeckGlyph::body() const {
  View canvas = Canvas([](GraphicsContext& ctx) {
    const double w = ctx.size().width, h = ctx.size().height;
    const double f = w / 12;
    StrokeStyle hair;
    // A twelfth fret would fall on the right edge (12 * w / 12 = w), so the loop stops at 11.
    for (int i = 1; i <= 11; ++i) {
      Path fret;
      fret.moveTo({i * f, 2});
      fret.lineTo({i * f, h - 2});
      ctx.stroke(fret, Palette::hairline, hair);
    }
    // An inlay sits midway between frets k - 1 and k. At a width of 240 a slot is 20, so the third
    // inlay is centred at 50; the 2.5 steps back from the centre to the corner of the 5 pt dot.
    for (int k : {3, 5, 7, 9, 12}) {
      const Rect dot((k - 0.5) * f - 2.5, 0.5 * h - 2.5, 5, 5);
      ctx.fill(Path::ellipse(dot), Palette::inkFaint.withOpacity(k == 12 ? 0.8 : 0.5));
    }
    // String 0 is the lowest and thickest: at height 58 it lies at about 53.2 and is 3.1 wide,
    // while string 5 lies at about 4.8 and is 1.1 wide.
    for (int i = 0; i < 6; ++i) {
      const double y = h - (i + 0.5) * h / 6;
      Path string;
      string.moveTo({2, y});
      string.lineTo({w - 2, y});
      StrokeStyle gauge;
      gauge.lineWidth = (6 - i) * 0.4 + 0.7;
      ctx.stroke(string, Palette::inkDim.withOpacity(0.65), gauge);
    }
  });
  return canvas.frame(std::nullopt, 58)
      .background(View(Palette::well))
      .overlay(RoundedRectangle(6).stroke(Palette::hairline, 1))
      .clipShape(Shape::roundedRectangle(6))
      .id("neck");
}

View ChordChipGlyph::body() const {
  // Held wins over minor in every choice.
  const Color text = held ? Palette::onAccent : minor ? Palette::inkDim : Palette::ink;
  const Color underline = held    ? Palette::onAccent.withOpacity(0.7)
                          : minor ? Palette::inkFaint.withOpacity(0.55)
                                  : Palette::accentDeep;
  const Color fill = held ? Palette::accentSoft : minor ? Palette::well : Palette::panel;
  const Color outline = held ? Palette::accentSoft : minor ? Palette::hairline : Palette::accentDeep.withOpacity(0.45);
  // Aligning on the baseline stands the smaller "m" on the root's line instead of centring it
  // against the larger letter.
  View name = HStack({.alignment = VerticalAlignment::firstTextBaseline, .spacing = 1},
                     {Text(root).font(Font::system(15, FontWeight::bold)),
                      minor ? Text("m").font(Font::system(10, FontWeight::semibold)) : View()})
                  .foregroundColor(text);
  return VStack({.alignment = HorizontalAlignment::center, .spacing = 2},
                {name, RoundedRectangle(1).fill(underline).frame(12, 2)})
      .frame(44, 40)
      .background(View(fill))
      .overlay(RoundedRectangle(6).stroke(outline, 1))
      .clipShape(Shape::roundedRectangle(6));
}

View figureChip(const std::string& label, ManualChipStyle style) {
  // These are the plain look's colours. The other styles override only what differs, so a marked
  // chip keeps the clear fill.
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
