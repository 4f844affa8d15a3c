// The neck's drawing in either orientation, and the touch surface laid exactly over it.
#include "src/ui/guitar/FretboardView.h"

#include "platform/ui/GeometryReader.h"
#include "platform/ui/Gesture.h"
#include "platform/ui/Painter.h"
#include "platform/ui/Primitives.h"
#include "platform/ui/Stacks.h"
#include "src/ui/kit/Palette.h"
#include "src/ui/kit/RandomSource.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace k72 {

using namespace ui;

namespace {

// A view centred on (x, y) of a top-leading stack.
View centred(const View& v, double x, double y) { return v.frame(2 * std::max(x, 0.0), 2 * std::max(y, 0.0)); }

// The strings, lit (glowing) or shaded across their thickness.
void drawStrings(GraphicsContext& ctx, const FretboardView::Geometry& g, int n, int activeString,
                 const std::map<int, int>& held, bool vertical, double height) {
  Painter& p = ctx.painter();
  for (int s = 0; s < n; ++s) {
    const double t = FretboardView::stringThickness(s, n);
    // On a lying neck string 0 is at the bottom, and y grows downward, so the position is taken
    // from the height: with lanes of 40 and a height of 240, string 0 is centred at 220 and string
    // 5 at 20. An upright neck puts string 0 at the left.
    const double c = vertical ? g.lane * (s + 0.5) : height - g.lane * (s + 0.5);
    const Rect r = vertical ? Rect(c - t / 2, 0, t, g.along) : Rect(0, c - t / 2, g.along, t);
    // A string glows for either of two reasons: it is the one reported by the touch surface, or
    // the host holds a note on it. An activeString of -1 matches no index, so it lights nothing.
    if (s == activeString || held.count(s) > 0) {
      LayerStyle glow;
      glow.shadow = Shadow{Palette::accentSoft.withOpacity(0.6), 3, {}};
      p.beginLayer(glow);
      ctx.fill(Path::rect(r), Palette::accentSoft);
      p.endLayer();
    } else {
      // The gradient runs across the string, not along it, so its direction turns with the neck.
      // Dim edges around a bright middle make the flat rectangle look round.
      LinearGradient shade{Gradient::evenly({Palette::inkDim.withOpacity(0.35), Palette::ink.withOpacity(0.8),
                                             Palette::inkDim.withOpacity(0.35)}),
                           vertical ? UnitPoint::leading : UnitPoint::top,
                           vertical ? UnitPoint::trailing : UnitPoint::bottom, GradientSpace::unit};
      ctx.fill(Path::rect(r), shade);
    }
  }
}

}  // namespace

FretboardView::Geometry FretboardView::geometry(Size size, int strings, int frets, bool vertical) {
  Geometry g;
  // A size that is negative, infinite or not a number becomes 0, so the divisions below yield zero
  // spans instead of passing bad values on to drawing and touch.
  const auto usable = [](double v) { return std::isfinite(v) ? std::max(v, 0.0) : 0.0; };
  g.cross = usable(vertical ? size.width : size.height);
  g.along = usable(vertical ? size.height : size.width);
  g.lane = g.cross / std::max(strings, 1);
  // With a length of 508 and 12 frets the span is 508 / 12.7 = 40 and the open zone 28, and 28 +
  // 12 × 40 gives 508 again.
  g.fretSpan = g.along / (std::max(frets, 1) + 0.7);
  g.openSpan = 0.7 * g.fretSpan;
  g.neckLength = g.along;
  return g;
}

// Thickness falls as the index rises: 5.2 down to 2.5 on four strings, 3.8 down to 1.3 on six. Any
// count other than 4 takes the second formula.
double FretboardView::stringThickness(int s, int n) { return n == 4 ? (4 - s) * 0.9 + 1.6 : (6 - s) * 0.5 + 0.8; }

double FretboardView::noteAlong(const Geometry& g, int midi, int openNote, int frets) {
  // A note past the last fret is pinned to that fret, and one at or below the open note sits mid
  // open zone. With spans of 40 and 28, three semitones up lands at 28 + 40 × 2.5 = 128.
  const int fret = std::min(midi - openNote, frets);
  return fret <= 0 ? g.openSpan / 2 : g.openSpan + g.fretSpan * (fret - 0.5);
}

// The dot stays 4 narrower than its lane, up to 20: a lane of 16 gives 12. A lane of 4 or less
// gives 0, and body then draws no dots.
double FretboardView::dotDiameter(const Geometry& g) { return std::max(std::min(20.0, g.lane - 4), 0.0); }

View FretboardView::body(Scope& scope) const {
  if (lights) scope.observe(lights);
  // The lowest string under a finger, or -1 for none. The surface's onActive callback writes it
  // and drawStrings reads it.
  auto active = scope.state<int>("activeString", -1);
  // The surface is made once and kept with the view, so fingers stay tracked across updates.
  const std::shared_ptr<FretTouchUIView> pad = *scope.state<std::shared_ptr<FretTouchUIView>>(
      "surface", std::make_shared<FretTouchUIView>(RandomSource::sharedUniform()));
  // String index to MIDI note, as the host holds them. Without lights the map is empty, so neither
  // glow nor dots come from the host.
  const std::map<int, int> held = lights ? lights->held.get() : std::map<int, int>{};
  const int activeString = *active;
  const auto self = *this;

  return GeometryReader([self, pad, held, activeString, active](const GeometryProxy& proxy) -> View {
    const int n = static_cast<int>(self.open.size());
    // This floored count goes to the geometry, the touch surface, the wires and the dots alike, so
    // they agree on where the neck ends.
    const int frets = std::max(self.fretCount, 1);
    const Geometry g = geometry(proxy.size, n, frets, self.vertical);
    const double W = proxy.size.width, H = proxy.size.height;

    FretTouchUIView::Config config;
    // The touch surface gets the same numbers the canvases draw with. If the two differed, a
    // finger would play another string or fret than the one seen under it.
    config.lane = g.lane;
    config.fretSpan = g.fretSpan;
    config.openSpan = g.openSpan;
    config.fretCount = frets;
    config.neckLength = g.neckLength;
    config.vertical = self.vertical;
    config.open = self.open;
    config.chord = self.chord;
    config.send = self.send;
    config.onActive = [active](const std::set<int>& strings) {
      // The set is ordered, so its first element is the lowest string. The state is written on a
      // change alone, which spares an update while fingers move within the same strings.
      const int lowest = strings.empty() ? -1 : *strings.begin();
      if (lowest != *active) active.set(lowest);
    };
    pad->configure(std::move(config));

    const bool upright = self.vertical;
    // A rectangle `alongLen` long and `crossLen` wide centred at (along, cross).
    const auto box = [upright](double along, double cross, double alongLen, double crossLen) {
      // An upright neck swaps the axes: box(14, 120, 28, 240) gives a rectangle at (0, 0), 240
      // wide and 28 high.
      return upright ? Rect(cross - crossLen / 2, along - alongLen / 2, crossLen, alongLen)
                      : Rect(along - alongLen / 2, cross - crossLen / 2, alongLen, crossLen);
    };
    // Canvas cross coordinate of the centre of string s.
    const auto stringCross = [upright, g, H](int s) { return upright ? g.lane * (s + 0.5) : H - g.lane * (s + 0.5); };

    // Bottom to top: the plate with its open zone, "OPEN", the nut, wires and inlays, the zone labels while a
    // chord is held, then the strings once over all of them.
    View plate = Canvas([g, box](GraphicsContext& ctx) {
      const Size size = ctx.size();
      ctx.fill(roundedRectPath(Rect({0, 0}, size), 8, CornerStyle::continuous), Palette::well);
      StrokeStyle hair;
      // The outline is inset by half a point and its corner radius drops from 8 to 7.5 to match,
      // so it follows the plate's edge evenly.
      ctx.stroke(roundedRectPath(Rect(0.5, 0.5, size.width - 1, size.height - 1), 7.5, CornerStyle::continuous),
                 Palette::hairline, hair);
      ctx.fill(Path::rect(box(g.openSpan / 2, g.cross / 2, g.openSpan, g.cross)), Palette::panel);
    });
    View wires = Canvas([g, frets, box](GraphicsContext& ctx) {
      ctx.fill(Path::rect(box(g.openSpan, g.cross / 2, 3, g.cross)), Palette::inkDim);
      // The loop stops before the last fret, since that fret's far wire would fall on the end of
      // the neck.
      for (int i = 1; i < frets; ++i)
        ctx.fill(Path::rect(box(g.openSpan + g.fretSpan * i, g.cross / 2, 1.5, g.cross)),
                 Palette::inkFaint.withOpacity(0.75));
      // Inlays sit midway between two wires, and those past the fret count are skipped. The
      // twelfth fret gets a pair, one lane to each side of the middle.
      for (int f : {3, 5, 7, 9, 12}) {
        if (f > frets) continue;
        const double along = g.openSpan + g.fretSpan * (f - 0.5);
        const std::vector<double> crosses = f == 12 ? std::vector<double>{g.cross / 2 - g.lane, g.cross / 2 + g.lane}
                                                    : std::vector<double>{g.cross / 2};
        for (double c : crosses) ctx.fill(Path::ellipse(box(along, c, 7, 7)), Palette::inkFaint.withOpacity(0.7));
      }
    });
    View stringsDrawn = Canvas([g, n, held, activeString, upright](GraphicsContext& ctx) {
      drawStrings(ctx, g, n, activeString, held, upright, ctx.size().height);
    });

    std::vector<View> layers{plate};
    // "OPEN" in the middle of the open zone, reading bottom to top on a lying neck.
    const Rect openBox = box(g.openSpan / 2, g.cross / 2, 0, 0);
    View openLabel = Text("OPEN")
                         .font(Font::monospaced(6.5, FontWeight::semibold))
                         .tracking(2)
                         .foregroundColor(Palette::inkFaint)
                         .fixedSize()
                         .rotationEffect(Angle::ofDegrees(upright ? 0 : -90));
    layers.push_back(centred(openLabel, openBox.origin.x, openBox.origin.y));
    layers.push_back(wires);
    if (self.chord) {
      const char* names[] = {"LOW", "MID", "HIGH"};
      for (int i = 0; i < 3; ++i) {
        // Each label is centred in a third of the whole neck, open zone included: a length of 480
        // puts them at 80, 240 and 400.
        const double along = g.neckLength * (i + 0.5) / 3;
        const double x = upright ? W - 18 : along;
        const double y = upright ? along : H - 10;
        layers.push_back(centred(Text(names[i])
                                     .font(Font::monospaced(7, FontWeight::semibold))
                                     .tracking(2)
                                     .foregroundColor(Palette::accentSoft.withOpacity(0.45))
                                     .fixedSize(),
                                 x, y));
      }
    }
    layers.push_back(stringsDrawn);
    const double d = dotDiameter(g);
    std::vector<View> dots;
    for (const auto& [s, m] : held) {
      // The host's map can name a string this neck lacks, for example after a switch to fewer
      // strings. The check comes before open is indexed.
      if (s < 0 || s >= n || d <= 0) continue;
      const double along = noteAlong(g, m, self.open[std::size_t(s)], frets);
      const double c = stringCross(s);
      const double x = upright ? c : along;
      const double y = upright ? along : c;
      // The dot ignores hits so that touches reach the surface. Its id is the string, so a new
      // note on that string keeps the same dot and only a newly held or released string brings the
      // fade.
      View dot = ZStack({Circle().fill(Palette::accentSoft.withOpacity(0.85)),
                         Text(noteName(m))
                             .font(Font::monospaced(d > 15 ? 8 : 7, FontWeight::semibold))
                             .foregroundColor(Palette::onAccent)})
                     .frame(d, d)
                     .shadow(Palette::accent.withOpacity(0.6), 5)
                     .allowsHitTesting(false)
                     .transition(Transition::opacity())
                     .id(std::int64_t(s));
      dots.push_back(centred(dot, x, y));
    }
    View drawn = ZStack(std::move(layers), Alignment::topLeading()).frame(W, H, Alignment::topLeading());
    // The touch view comes last and therefore lies on top, at the same size as the drawing, so its
    // coordinates match the neck's.
    return ZStack({drawn, ZStack(std::move(dots), Alignment::topLeading()).frame(W, H, Alignment::topLeading()),
                   TouchView(pad).frame(W, H)},
                  Alignment::topLeading())
        .frame(W, H, Alignment::topLeading());
  });
}

}  // namespace k72
