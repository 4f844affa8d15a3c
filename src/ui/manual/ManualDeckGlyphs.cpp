// The deck wave, the take row and the pickup lever.
#include "src/ui/manual/ManualDeckGlyphs.h"

#include "platform/ui/GeometryReader.h"
#include "platform/ui/Primitives.h"
#include "platform/ui/Stacks.h"
#include "src/ui/kit/Palette.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

namespace k72 {

using namespace ui;

// The order matters: each clamp uses the limit found before it, so its lower bound never exceeds
// its upper one. The result keeps 0 ≤ in ≤ out ≤ bars with at least one bar; bars 8, in 10, out 3
// gives 8, 8, 8.
DeckWaveGlyph::Span DeckWaveGlyph::span() const {
  const int n = std::max(bars, 1);
  const int in = std::clamp(inBar, 0, n);
  return {n, in, std::clamp(outBar, in, n)};
}

// A fixed curve of the index, so a bar has the same height at every build. Heights stay between 4
// and 26, inside the wave's 38; bar 0 gives 0.932 · 22 + 4, about 24.5.
double DeckWaveGlyph::barHeight(int i) { return std::abs(std::sin(0.7 * i + 1.2)) * 22 + 4; }

// Both ends count: in 2 and out 5 brighten bars 2, 3, 4 and 5.
double DeckWaveGlyph::barOpacity(int i, int inBar, int outBar) { return i >= inBar && i <= outBar ? 0.85 : 0.35; }

// An unusable width or count gives 0 rather than a division by zero or an endless width, so the
// offsets multiplied from it stay finite. A width of 320 over 16 bars gives 20.
double DeckWaveGlyph::barWidth(double width, int bars) {
  if (!std::isfinite(width) || width <= 0 || bars < 1) return 0;
  return width / bars;
}

// The width is known only at layout, so the row is built inside the reader. Wave and rail both get
// their bar width here, which keeps the handles under the bars they mark. Leading alignment makes
// the builders' offsets count from the left edge.
View DeckWaveGlyph::fittedRow(int bars, int inBar, int outBar, RowBuilder row) {
  return GeometryReader([bars, inBar, outBar, row = std::move(row)](const GeometryProxy& g) -> View {
    return ZStack(row(bars, inBar, outBar, barWidth(g.size.width, bars)), Alignment::leading())
        .frame(g.size.width, g.size.height, Alignment::leading());
  });
}

// The items are stacked in the order they are pushed: the plate, the tint, the bars, then the play
// line on top.
std::vector<View> DeckWaveGlyph::waveRow(int bars, int inBar, int outBar, double barWidth) {
  std::vector<View> items;
  items.push_back(RoundedRectangle(5).fill(Palette::well).overlay(RoundedRectangle(5).stroke(Palette::hairline, 1)));
  // An empty span has no tint. With bars 20 wide, in 4 and out 12 give a tint 160 wide starting at
  // 80.
  if (outBar > inBar) {
    items.push_back(Rectangle()
                        .fill(Palette::accentDeep.withOpacity(0.18))
                        .frame((outBar - inBar) * barWidth, std::nullopt)
                        .id("deck-tint")
                        .offset(inBar * barWidth, 0));
  }
  std::vector<View> row;
  // The floor at 0 comes before the cast, since a negative count would turn into an enormous
  // unsigned size.
  row.reserve(std::size_t(std::max(bars, 0)));
  for (int i = 0; i < bars; ++i) row.push_back(bar(i, inBar, outBar, barWidth));
  items.push_back(HStack({.alignment = VerticalAlignment::center, .spacing = 0}, std::move(row)));
  // The line stands at the left edge of the in bar; no playback position enters here.
  items.push_back(Rectangle()
                      .fill(Palette::red)
                      .frame(1.5, std::nullopt)
                      .shadow(Palette::red.withOpacity(0.7), 3)
                      .id("deck-play-line")
                      .offset(inBar * barWidth, 0));
  return items;
}

// The inner frame sizes the capsule and the outer one keeps the full pitch, so a width of 20 draws
// 18 and leaves a gap of 2 between neighbours. The floor of 1 keeps a bar visible when the pitch
// is 3 or less.
View DeckWaveGlyph::bar(int i, int inBar, int outBar, double barWidth) {
  return Capsule()
      .fill(Palette::accentSoft.withOpacity(barOpacity(i, inBar, outBar)))
      .frame(std::max(barWidth - 2, 1.0), barHeight(i))
      .id("deck-bar-" + std::to_string(i))
      .frame(barWidth, std::nullopt);
}

// Positions are bar edges rather than bar centres, so an out equal to the bar count lands on the
// right end of the track.
std::vector<View> DeckWaveGlyph::markRow(int inBar, int outBar, double barWidth) {
  std::vector<View> items;
  items.push_back(Capsule().fill(Palette::well).frame(std::nullopt, 3));
  if (outBar > inBar) {
    items.push_back(Capsule()
                        .fill(Palette::accent.withOpacity(0.6))
                        .frame((outBar - inBar) * barWidth, 3)
                        .id("deck-span")
                        .offset(inBar * barWidth, 0));
  }
  // The step back of 6 lets the handle straddle its edge instead of starting there: in 4 at width
  // 20 puts it at 74. OUT is pushed last and so lies over IN when the two meet.
  items.push_back(handle("IN").id("deck-in").offset(inBar * barWidth - 6, 0));
  items.push_back(handle("OUT").id("deck-out").offset(outBar * barWidth - 6, 0));
  return items;
}

// The ring in the chassis colour sets the knob off from the track it covers.
View DeckWaveGlyph::handle(const std::string& label) {
  return VStack({.alignment = HorizontalAlignment::center, .spacing = 1},
                {Circle().fill(Palette::accentSoft).frame(10, 10).overlay(Circle().stroke(Palette::chassis, 2)),
                 Text(label).font(Font::monospaced(6, FontWeight::semibold)).foregroundColor(Palette::inkFaint)});
}

// The span is clamped once and handed to both rows, so they cannot disagree. Each row gets a fixed
// height because its reader takes its size from the space offered, not from its content.
View DeckWaveGlyph::body() const {
  const Span s = span();
  return VStack(
      {.alignment = HorizontalAlignment::center, .spacing = 5},
      {fittedRow(s.bars, s.inBar, s.outBar, waveRow).frame(std::nullopt, 38).id("deck-wave"),
       fittedRow(s.bars, s.inBar, s.outBar, [](int, int in, int out, double w) { return markRow(in, out, w); })
           .frame(std::nullopt, 20)
           .id("deck-rail")});
}

// The symbol's name is also the cell's id, so the cells of one row need different symbols.
View TakeRowGlyph::iconCell(const std::string& symbol) {
  return Symbol(symbol)
      .font(Font::system(9, FontWeight::semibold))
      .foregroundColor(Palette::inkDim)
      .frame(22, 22)
      .overlay(RoundedRectangle(5).stroke(Palette::hairline, 1))
      .id(symbol);
}

View TakeRowGlyph::body() const {
  View texts =
      VStack({.alignment = HorizontalAlignment::leading, .spacing = 1},
             {Text("JUL 20 \u00b7 14:32")
                  .font(Font::monospaced(8, FontWeight::semibold))
                  .tracking(1)
                  .foregroundColor(Palette::ink),
              Text("0:41").font(Font::monospaced(7, FontWeight::medium)).tracking(1).foregroundColor(Palette::inkDim)});
  // The spacer pushes the last three cells to the trailing edge. The cells carry no gesture; the
  // row is a picture with fixed texts.
  return HStack({.alignment = VerticalAlignment::center, .spacing = 6},
                {iconCell("play.fill"), texts, Spacer(4), iconCell("slider.horizontal.3"),
                 iconCell("square.and.arrow.up"), iconCell("xmark")})
      .padding(6)
      .background(View(Palette::well))
      .overlay(RoundedRectangle(6).stroke(Palette::hairline, 1))
      .clipShape(Shape::roundedRectangle(6))
      .id("take-row");
}

// The handle is 20 high against the slot's 7, so it stands out above and below it, and the frame
// of 22 leaves room for it. It has no offset, so its place never changes.
View LeverGlyph::body() const {
  View lever = ZStack({Capsule().fill(Palette::well).frame(84, 7).id("lever-slot"),
                       Capsule()
                           .fill(Palette::accentSoft)
                           .frame(4, 20)
                           .shadow(Palette::accentSoft.withOpacity(0.5), 3)
                           .id("lever-handle")})
                   .frame(std::nullopt, 22);
  return VStack({.alignment = HorizontalAlignment::center, .spacing = 4},
                {lever, Text("NECK \u00b7 MID \u00b7 BRIDGE")
                            .font(Font::monospaced(6.5, FontWeight::semibold))
                            .tracking(1)
                            .foregroundColor(Palette::inkDim)})
      .id("lever");
}

}  // namespace k72
