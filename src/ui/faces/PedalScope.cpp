// The pedal scope: its timeline and canvas, the grid and glow pieces, and the six scenes.
#include "src/ui/faces/PedalScope.h"

#include "platform/ui/Painter.h"
#include "platform/ui/UI.h"
#include "src/rig/KnobTaper.h"
#include "src/ui/faces/FaceFrame.h"
#include "src/ui/faces/FaceTime.h"
#include "src/ui/faces/SceneStroke.h"
#include "src/ui/kit/Palette.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <numbers>

namespace k72 {

using namespace ui;

namespace {

// Plots one pedal's settings as a moving picture. Each tick's date becomes seconds, the grid is
// painted, and the pedal's kind picks a scene that computes its curves or bars from knobs, size
// and time alone. Nothing is carried from frame to frame, so equal inputs give an equal picture.
// The scenes share helpers for glowing strokes, dots, bars and captions. A disabled pedal gets a
// fixed phase, a clock of −1 or no moving dot, so its scene stands still.
constexpr double kPi = std::numbers::pi;

// The ends are canvas points, not fractions of the filled shape, so callers pass the bar's own top
// and its baseline.
LinearGradient vertical(const Color& top, const Color& bottom, double y0, double y1) {
  return LinearGradient{Gradient::evenly({top, bottom}), {0, y0}, {0, y1}, GradientSpace::points};
}

void line(const GraphicsContext& gc, Point a, Point b, const Color& color, const StrokeStyle& style) {
  Path p;
  p.moveTo(a);
  p.lineTo(b);
  gc.stroke(p, color, style);
}

// An empty list gives an empty path, which the reverb scene relies on when no bar fits.
Path polyline(const std::vector<Point>& points) {
  Path p;
  for (std::size_t i = 0; i < points.size(); ++i) {
    if (i == 0)
      p.moveTo(points[i]);
    else
      p.lineTo(points[i]);
  }
  return p;
}

// A layer carrying an accent glow of `opacity` and `radius` (no shadow when `glow` is false).
void beginGlow(const GraphicsContext& gc, bool glow, double opacity, double radius) {
  // The layer is opened even without a glow, so each caller must end it, and can do so
  // unconditionally.
  LayerStyle style;
  if (glow) style.shadow = Shadow{Palette::accent.withOpacity(opacity), radius, {0, 0}};
  gc.painter().beginLayer(style);
}

std::string format(const char* pattern, double value) {
  // The pattern must take exactly one double; longer text is cut at 63 characters.
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, pattern, value);
  return buffer;
}

}  // namespace

double PedalScope::knob(const PedalConfig& pedal, int index) { return FaceFrame::knobValue(pedal, index); }

// ---- view and dispatch ----

View PedalScope::body() const {
  // Copied into locals so that the tick and canvas closures hold their own values and do not refer
  // back to this view.
  const PedalKind k = kind;
  const PedalConfig p = pedal;
  View timeline = TimelineView(TimelineSchedule::animation(kTick, !p.enabled), [k, p](const TimelineContext& tc) {
    const double t = referenceSeconds(tc.date);
    return Canvas([k, p, t](GraphicsContext& gc) { draw(gc, gc.size(), k, p, t); });
  });
  // The clip comes last so that it rounds the background and the outline as well as the canvas.
  return timeline.background(View(Palette::well))
      .overlay(RoundedRectangle(8).stroke(Palette::hairline, 1))
      .clipShape(Shape::roundedRectangle(8));
}

void PedalScope::draw(const GraphicsContext& gc, Size size, PedalKind kind, const PedalConfig& pedal, double t) {
  const double w = size.width, h = size.height;
  // A canvas is always laid out finite; anything else would give the scenes' loops no end.
  if (!std::isfinite(w) || !std::isfinite(h) || w <= 0 || h <= 0) return;
  // Painted first, under the scene; a kind with no scene below shows the bare grid.
  drawGrid(gc, w, h);
  switch (kind) {
    case PedalKind::comp:
      drawCompressor(gc, w, h, pedal, t);
      break;
    case PedalKind::drive:
    case PedalKind::fuzz:
      drawShaper(gc, w, h, pedal, t);
      break;
    case PedalKind::chorus:
      drawChorus(gc, w, h, pedal, t);
      break;
    case PedalKind::delay:
      drawDelay(gc, w, h, pedal, t);
      break;
    case PedalKind::reverb:
      drawReverb(gc, w, h, pedal, t);
      break;
    default:
      break;
  }
}

// ---- shared pieces ----

void PedalScope::drawGrid(const GraphicsContext& gc, double w, double h) {
  Path grid;
  grid.moveTo({0, h / 2});
  grid.lineTo({w, h / 2});
  for (int i = 1; i <= 7; ++i) {
    grid.moveTo({w * i / 8, 0});
    grid.lineTo({w * i / 8, h});
  }
  gc.stroke(grid, Palette::hairline.withOpacity(0.32), sceneStroke(1));
}

void PedalScope::glowStroke(const GraphicsContext& gc, const Path& path, double strength, double lineWidth) {
  // One strength fades the line and its glow together: at 0.4 the line has opacity 0.4 and the
  // glow 0.22.
  beginGlow(gc, true, 0.55 * strength, 5);
  gc.stroke(path, Palette::accentSoft.withOpacity(strength), sceneStroke(lineWidth, LineCap::round, LineJoin::round));
  gc.painter().endLayer();
}

void PedalScope::glowDot(const GraphicsContext& gc, double x, double y) {
  beginGlow(gc, true, 0.8, 6);
  // Half the 7-point width is taken off each coordinate to centre the dot on x, y.
  gc.fill(Path::ellipse({x - 3.5, y - 3.5, 7, 7}), Palette::accentSoft);
  gc.painter().endLayer();
}

void PedalScope::caption(const GraphicsContext& gc, const std::string& text, Point at, Point anchor,
                         const Color& color) {
  TextStyle style;
  style.font = Font::monospaced(7, FontWeight::semibold);
  style.tracking = 1.5;
  style.lineLimit = 1;
  gc.drawText(text, style, color, at, anchor);
}

// A glow of 0.05 or less drops the shadow but still tints the gradient. The top opacity is capped
// because a full glow on a base of 0.9 would come to 1.5.
void PedalScope::glowBar(const GraphicsContext& gc, double glow, const Rect& bar, double baseOpacity, double bottom) {
  beginGlow(gc, glow > 0.05, 0.8 * glow, 7);
  gc.fill(roundedRectPath(bar, 2, CornerStyle::continuous),
          vertical(Palette::accentSoft.withOpacity(std::min(1.0, 0.6 * glow + baseOpacity)),
                   Palette::accentDeep.withOpacity(0.3 * glow + 0.35), bar.minY(), bottom));
  gc.painter().endLayer();
}

void PedalScope::impulseBar(const GraphicsContext& gc, double clock, double baseline, double fullHeight) {
  // A negative clock means no impulse, and the bar is drawn plain. Otherwise the glow decays from
  // 1 and passes the 0.05 cut-off after about 0.6 s.
  const double e = clock >= 0 ? std::exp(-5 * clock) : 0;
  beginGlow(gc, clock >= 0 && e > 0.05, 0.8 * e, 7);
  gc.fill(roundedRectPath({10, baseline - fullHeight, 4, fullHeight}, 2, CornerStyle::continuous), Palette::accentSoft);
  gc.painter().endLayer();
}

// ---- compressor ----

double PedalScope::compressorCurve(double db, double threshold) {
  // A soft knee 6 dB wide joins the unity line to the 10:1 line. The quadratic meets both without
  // a jump: at d = −3 it takes off nothing, and at d = 3 it takes off 0.9 · 36 / 12 = 2.7 dB, just
  // as 3 − 3/10 does. At the threshold itself the reduction is 0.675 dB.
  const double d = db - threshold;
  if (d <= -3) return db;
  if (d >= 3) return threshold + d / 10;
  return db - 0.9 * (d + 3) * (d + 3) / 12;
}

std::string PedalScope::compressorCaption(double threshold) { return format("THRESHOLD %.0f DB · 10:1", threshold); }

void PedalScope::drawCompressor(const GraphicsContext& gc, double w, double h, const PedalConfig& pedal, double t) {
  // Knob 0 lowers the threshold from −15 to −35 dB, and knob 1 raises the makeup from −6 to +12
  // dB.
  const double threshold = -15 - 20 * knob(pedal, 0);
  const double makeup = 18 * knob(pedal, 1) - 6;
  // Both axes map −60…0 dB into the canvas less an 8-point margin. Y adds the makeup before it
  // clamps, so output pushed above 0 dB runs flat along the top.
  auto X = [w](double db) { return 8 + (db + 60) / 60 * (w - 16); };
  auto Y = [h, makeup](double out) { return (h - 8) - std::clamp((out + makeup + 60) / 60, 0.0, 1.0) * (h - 16); };
  auto f = [threshold](double db) { return compressorCurve(db, threshold); };

  line(gc, {8, h - 8}, {w - 8, 8}, Palette::accentDeep.withOpacity(0.4),
       sceneStroke(1, LineCap::butt, LineJoin::miter, {3, 3}));

  std::vector<Point> curve;
  curve.reserve(81);
  for (int i = 0; i <= 80; ++i) {
    const double db = -60 + 60.0 * i / 80;
    curve.push_back({X(db), Y(f(db))});
  }

  // The gain-reduction wedge between the curve above the knee and the unity line at 0 dB.
  const double knee = threshold - 3;
  Path wedge;
  // The wedge starts at the exact knee, which need not fall on a sample, and then takes the
  // samples from there on. With a threshold of −25 the knee is −28 and the first sample used is
  // −27.75 dB.
  wedge.moveTo({X(knee), Y(knee)});
  if (knee <= -60) wedge.lineTo({8, Y(f(-60))});
  for (int i = 0; i <= 80; ++i) {
    if (-60 + 60.0 * i / 80 >= knee) wedge.lineTo(curve[std::size_t(i)]);
  }
  wedge.lineTo({w - 8, Y(0)});
  wedge.close();
  gc.fill(wedge, Palette::accent.withOpacity(0.13));

  glowStroke(gc, polyline(curve), 1);

  line(gc, {X(threshold), h - 8}, {X(threshold), Y(f(threshold))}, Palette::hairline,
       sceneStroke(1, LineCap::butt, LineJoin::miter, {2, 3}));

  if (pedal.enabled) {
    // The dot slides from −2 to −42 dB in 1.5 s and hides for the last 0.4 s of each cycle. A date
    // before the reference date gives a negative remainder, which also hides it.
    const double m = std::fmod(t, 1.9);
    if (m >= 0 && m / 1.5 <= 1) {
      const double level = -2 - 40 * m / 1.5;
      glowDot(gc, X(level), Y(f(level)));
    }
  }

  caption(gc, compressorCaption(threshold), {w - 8, h - 6}, UnitPoint::bottomTrailing, Palette::inkFaint);
}

// ---- drive and fuzz ----

double PedalScope::shaped(PedalKind kind, double gain, double third, double theta) {
  const double x = std::sin(theta) + third * std::sin(3 * theta);
  if (kind == PedalKind::fuzz) {
    const double y = std::tanh(3 * 0.35 * gain * x);
    return y >= 1 ? 1.0 : std::max(y, -0.86);  // the negative half flattens
  }
  // The 0.12 offset makes the two halves of the wave uneven, which adds even harmonics. Dividing
  // by the value at x = 1 keeps a plain sine's positive peak at 1 whatever the gain.
  return std::tanh(0.35 * gain * x + 0.12) / std::tanh(0.35 * gain + 0.12);
}

namespace {

struct ShaperKnobs {
  double gain, third, level;
};

ShaperKnobs shaperKnobs(const PedalConfig& pedal) {
  const double v0 = PedalScope::knob(pedal, 0);
  // Fuzz gain rises evenly from 4 to 124. Drive gain follows the square of the knob from 1 to 50,
  // so half a turn gives only 13.25.
  const double gain = pedal.kind == PedalKind::fuzz ? 4 + 120 * v0 : 1 + 49 * v0 * v0;
  return {gain, 0.25 * PedalScope::knob(pedal, 1), PedalScope::knob(pedal, 2)};
}

}  // namespace

std::array<double, 7> PedalScope::harmonicBars(const PedalConfig& pedal, double h) {
  const ShaperKnobs s = shaperKnobs(pedal);
  std::array<double, 64> signal{};
  for (int n = 0; n < 64; ++n) signal[std::size_t(n)] = shaped(pedal.kind, s.gain, s.third, 2 * kPi * n / 64);
  std::array<double, 8> magnitude{};
  // Correlates one period of 64 samples with harmonics 1 to 7. The sums are left unscaled because
  // only their ratio to the first is used, and taking the magnitude drops the phase.
  for (int k = 1; k <= 7; ++k) {
    std::complex<double> sum;
    for (int n = 0; n < 64; ++n) {
      const double theta = 2 * kPi * n / 64;
      sum += signal[std::size_t(n)] * std::complex<double>(std::cos(k * theta), std::sin(k * theta));
    }
    magnitude[std::size_t(k)] = std::abs(sum);
  }
  const double reference = std::max(1e-9, magnitude[1]);
  const double full = h - 26;
  std::array<double, 7> bars{};
  for (int k = 1; k <= 7; ++k) {
    // A bar's height is its level in dB over a 40 dB range: equal to the fundamental fills it, 20
    // dB down gives half, and 40 dB down or more gives zero. The 1e-4 floor keeps the logarithm
    // finite for a missing harmonic.
    const double level = 20 * std::log10(std::max(1e-4, magnitude[std::size_t(k)] / reference)) / 40 + 1;
    bars[std::size_t(k - 1)] = level >= 0 ? level * full : 0;
  }
  return bars;
}

void PedalScope::drawShaper(const GraphicsContext& gc, double w, double h, const PedalConfig& pedal, double t) {
  const ShaperKnobs s = shaperKnobs(pedal);
  // The wave leaves 22% of the width and 10 points more on the right for the harmonic bars.
  const double plot = w - 0.22 * w - 10;
  const double cy = h / 2, hh = cy - 8;
  const double amplitude = (0.3 + 0.7 * s.level) * hh;
  const double phase = pedal.enabled ? 0.55 * t : 0;

  std::vector<Point> input, output;
  input.reserve(121);
  output.reserve(121);
  for (int j = 0; j <= 120; ++j) {
    const double u = j / 120.0;
    // Two periods span the plot. Subtracting the phase moves the wave to the right, by 0.55
    // periods a second while the pedal is on.
    const double theta = 2 * kPi * (2 * u - phase);
    const double x = u * plot;
    input.push_back({x, cy - 0.5 * hh * std::sin(theta)});
    output.push_back({x, cy - amplitude * shaped(pedal.kind, s.gain, s.third, theta)});
  }

  gc.stroke(polyline(input), Palette::accentDeep.withOpacity(0.4), sceneStroke(1));

  Path area;
  area.moveTo({0, cy});
  for (const Point& p : output) area.lineTo(p);
  area.lineTo({plot, cy});
  area.close();
  gc.fill(area, Palette::accent.withOpacity(0.1));

  glowStroke(gc, polyline(output), 1);

  const std::array<double, 7> bars = harmonicBars(pedal, h);
  const double x0 = plot + 12;
  // The seven bars share the room right of the divider: at a width of 300 the plot is 224, the
  // pitch 8 and each bar 5 wide. The minimum of 2 keeps bars visible on a narrow canvas.
  const double pitch = (w - x0 - 8) / 7;
  const double barWidth = std::max(2.0, pitch - 3);
  const double bottom = h - 16;
  for (int k = 1; k <= 7; ++k) {
    const double bh = bars[std::size_t(k - 1)];
    // Skips bars too small to see, and the negative heights that a canvas under 26 points high
    // produces.
    if (!(bh > 1)) continue;
    const Rect bar{x0 + 1 + (k - 1) * pitch, bottom - bh, barWidth, bh};
    // The fundamental is drawn fainter so that the added harmonics stand out.
    gc.fill(roundedRectPath(bar, 1.5, CornerStyle::continuous),
            vertical(Palette::accentSoft.withOpacity(k == 1 ? 0.55 : 0.95), Palette::accentDeep.withOpacity(0.3),
                     bar.minY(), bottom));
  }

  line(gc, {plot + 5, 6}, {plot + 5, h - 6}, Palette::hairline, sceneStroke(1));
  caption(gc, "HARMONICS", {w - 8, h - 5}, UnitPoint::bottomTrailing, Palette::inkFaint);
}

// ---- chorus ----

double PedalScope::chorusRate(const PedalConfig& pedal) { return chorusRateHz(knob(pedal, 0)); }

std::string PedalScope::chorusCaption(double hz) { return format(hz < 1 ? "%.2f HZ" : "%.1f HZ", hz); }

void PedalScope::drawChorus(const GraphicsContext& gc, double w, double h, const PedalConfig& pedal, double t) {
  const double rate = chorusRate(pedal);
  const double depth = 0.9 * knob(pedal, 1);
  const double lag = 0.5 + 1.5 * knob(pedal, 2);
  const double blend = knob(pedal, 3);
  const double cy = h / 2, amplitude = 0.82 * (cy - 9);
  const double phase = pedal.enabled ? 2 * kPi * rate * t : 0;

  std::vector<Point> dry, wet;
  dry.reserve(121);
  wet.reserve(121);
  for (int i = 0; i <= 120; ++i) {
    const double u = i / 120.0;
    const double theta = 5 * kPi * u;
    // The shift between the dry and wet waves, in radians: the lag of 0.5 to 2, swung by up to 0.9
    // either way. The 2.2 · u term varies the swing across the width, so the wet wave stretches
    // and bends instead of sliding as one piece.
    const double lfo = depth * std::sin(2.2 * u + phase) + lag;
    dry.push_back({u * w, cy - 0.7 * amplitude * std::sin(theta)});
    wet.push_back({u * w, cy - amplitude * std::sin(theta - lfo)});
  }

  Path band = polyline(dry);
  // The wet points are walked backwards so that the outline runs out along one wave and home along
  // the other.
  for (auto it = wet.rbegin(); it != wet.rend(); ++it) band.lineTo(*it);
  band.close();
  gc.fill(band, Palette::accent.withOpacity(0.06 + 0.12 * blend));

  gc.stroke(polyline(dry), Palette::accentDeep.withOpacity(0.6), sceneStroke(1.2));
  glowStroke(gc, polyline(wet), 0.4 + 0.6 * blend);
  caption(gc, chorusCaption(rate), {w - 8, h - 5}, UnitPoint::bottomTrailing,
          pedal.enabled ? Palette::accentSoft : Palette::inkFaint);
}

// ---- delay ----

std::vector<PedalScope::Tap> PedalScope::delayTaps(double w, double h, const PedalConfig& pedal) {
  std::vector<Tap> taps;
  // Knobs within 0…1 keep the spacing at a tenth of the width or more and every ratio below 1, so the row
  // ends within a dozen taps whatever a rig file holds.
  const double spacing = (0.1 + 0.24 * knob(pedal, 0)) * w;
  const double right = w - 4;
  const double first = 0.95 * (h - 18);
  // The first tap must fit by width and height before the loop, which stores it without a test.
  // The negated comparisons also turn away values that are not numbers.
  if (!std::isfinite(spacing) || !std::isfinite(first) || !(right > 12) || !(first > 1.5)) return taps;
  const double firstRatio = 0.3 + 0.65 * knob(pedal, 2);
  const double laterRatio = 0.25 + 0.68 * knob(pedal, 1);
  double x = 12, height = first;
  for (;;) {
    taps.push_back({x, height});
    // The first tap is already counted here, so `firstRatio` applies once, between taps one and
    // two. With a height of 118 and knobs 1 and 2 at 0 the heights run 95, 28.5, 7.1 and 1.8, and
    // the next falls below 1.5 and ends the row.
    height *= taps.size() == 1 ? firstRatio : laterRatio;
    x += spacing;
    if (!(x < right) || !(height > 1.5)) break;
  }
  return taps;
}

void PedalScope::drawDelay(const GraphicsContext& gc, double w, double h, const PedalConfig& pedal, double t) {
  const double seconds = delayTaperMs(knob(pedal, 0)) / 1000;
  // Must stay the same formula as in `delayTaps`, or the playhead would drift away from the taps.
  const double spacing = (0.1 + 0.24 * knob(pedal, 0)) * w;
  const std::vector<Tap> taps = delayTaps(w, h, pedal);
  const double n = double(taps.size());
  const double baseline = h - 9;
  // The playhead passes one tap per delay time, then rests 0.35 s.
  const double q = pedal.enabled ? std::fmod(t, n * seconds + 0.35) / seconds : -1;

  for (std::size_t i = 0; i < taps.size(); ++i) {
    // q counts delay times, so tap i is struck when q reaches i. With a 0.4 s delay, 1 s into the
    // cycle q is 2.5 and tap 2 has faded to about 0.33. At q = −1 no tap glows.
    const double since = q - double(i);
    // The glow in 1/256 steps, as fine as 8-bit colour shows it: a tap whose glow has died away draws the same
    // from frame to frame, so it is not painted again on every tick of the scope.
    const double glow = since >= 0 ? std::round(256 * std::exp(-2.2 * since)) / 256 : 0;
    const double opacity = i == 0 ? 0.9 : 0.3 + 0.5 * knob(pedal, 2);
    glowBar(gc, glow, {taps[i].x - 2, baseline - taps[i].height, 4, taps[i].height}, opacity, baseline);
  }

  line(gc, {6, baseline + 0.5}, {w - 6, baseline + 0.5}, Palette::hairline, sceneStroke(1));
  // Hides the playhead during the rest, when q has passed n, and when there are no taps at all.
  if (q >= 0 && q < n) {
    line(gc, {12 + spacing * q, 6}, {12 + spacing * q, baseline}, Palette::accentSoft.withOpacity(0.35),
         sceneStroke(1));
  }
}

// ---- reverb ----

int PedalScope::reverbRoom(const PedalConfig& pedal) { return reverbModeRow(knob(pedal, 4)); }

const char* PedalScope::roomName(int room) {
  switch (room) {
    case 0:
      return "ROOM";
    case 1:
      return "PLATE";
    default:
      return "HALL";
  }
}

void PedalScope::drawReverb(const GraphicsContext& gc, double w, double h, const PedalConfig& pedal, double t) {
  static constexpr double kPreDelay[3] = {0.005, 0.012, 0.028};
  // Indexes `kPreDelay`, so the row must be 0, 1 or 2.
  const int room = reverbRoom(pedal);
  const double decay = double(knobTaper(room, float(knob(pedal, 0))));
  const double baseline = h - 9;
  const double full = 0.95 * (h - 18);
  // The pre-delay is drawn at 400 points a second, a gap of 2, 4.8 or 11.2 points added to the
  // 12-point start.
  const double x0 = 400 * kPreDelay[room] + 12;
  // The width from x0 to the right edge stands for 0.62 of the decay time, but never less than 0.3
  // s.
  const double span = std::max(0.3, 0.62 * decay);
  const double clock = pedal.enabled ? std::fmod(t, 0.7 + span) : -1;

  impulseBar(gc, clock, baseline, full);

  // A wide canvas gets thicker bars set further apart, which limits how many are filled per frame.
  const bool wide = w > 420;
  const double pitch = wide ? 5 : 3, barWidth = wide ? 1.5 : 1;
  const double wobblePhase = pedal.enabled ? t * (2 * knob(pedal, 2) + 1) : 0;
  const double wobbleDepth = 0.16 * knob(pedal, 2);
  const double heightScale = 0.25 + 0.75 * knob(pedal, 3);
  const double brightness = 0.3 + 0.55 * knob(pedal, 3);
  const double damping = 1 - knob(pedal, 1);

  std::vector<Point> envelope;
  for (int i = 0;; ++i) {
    const double x = x0 + 5 + i * pitch;
    if (!(x < w - 4)) break;
    const double tau = (x - x0) / (w - x0) * span;
    const double amplitude = std::pow(10.0, -3 * tau / decay);  // 60 dB down at the decay time
    // The tail ends at 2%, reached about 0.57 of the decay time in. That is some nine tenths of
    // the way across when the span is 0.62 of the decay.
    if (amplitude < 0.02) break;
    const double wobble = std::sin(0.9 * i + wobblePhase);
    // Later bars lose brightness as knob 1 goes down: at 0, a bar half a decay time in keeps 60%,
    // and at 1 there is no darkening.
    const double darken = -0.8 * damping * std::min(1.0, tau / decay);
    // A bar flares when the clock reaches its own time and then fades, so the light runs along the
    // tail behind the impulse. A clock of −1 lights none.
    const double glint = clock - tau >= 0 ? std::exp(-3.5 * (clock - tau)) : 0;
    const double bh = std::max(1.0, (1 + wobbleDepth * wobble) * amplitude * full * heightScale);
    gc.fill(Path::rect({x, baseline - bh, barWidth, bh}),
            vertical(Palette::accentSoft.withOpacity(std::min(1.0, 0.6 * glint + (1 + darken) * brightness)),
                     Palette::accentDeep.withOpacity(0.3 * glint + 0.18), baseline - bh, baseline));
    // Keeps the tops of the bars just drawn, so the outline follows their wobble and stops where
    // they stop.
    envelope.push_back({x, baseline - bh});
  }

  gc.stroke(polyline(envelope), Palette::accent.withOpacity(0.35), sceneStroke(1));
  line(gc, {6, baseline + 0.5}, {w - 6, baseline + 0.5}, Palette::hairline, sceneStroke(1));
  caption(gc, roomName(room), {w - 8, 8}, UnitPoint::topTrailing,
          pedal.enabled ? Palette::accentSoft : Palette::inkFaint);
}

}  // namespace k72
