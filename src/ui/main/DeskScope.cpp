// The desk scope: its timeline runs one analysis per tick (never more often than 1/30 s), then builds the
// header and the canvas from the memory.
#include "src/ui/main/DeskScope.h"

#include "platform/ui/Primitives.h"
#include "platform/ui/Stacks.h"
#include "platform/ui/Timeline.h"
#include "src/audiounit/MeterBank.h"
#include "src/controller/RigController.h"
#include "src/ui/kit/FoldTitle.h"
#include "src/ui/kit/Palette.h"
#include "src/ui/kit/Type.h"
#include "src/ui/main/GrilleBand.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>

namespace k72 {

using namespace ui;

namespace {

constexpr double kFrameInterval = 1.0 / 30;

std::string formatted(const char* format, double value) {
  char text[64];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

// The memory a scope keeps in its view state: made on first build, dropped when the scope leaves.
struct MemorySlot {
  mutable std::shared_ptr<ScopeMemory> memory;
};

View readout(const char* label, std::string value, bool lit) {
  return HStack({.spacing = 5}, {Type::caption(Text(label)).foregroundColor(Palette::inkFaint),
                                 Type::readout(Text(std::move(value)))
                                     .foregroundColor(lit ? Palette::red : Palette::accentSoft)
                                     .frame({.minWidth = 52, .alignment = Alignment::leading()})})
      .lineLimit(1);
}

struct Mark {
  double hz;
  const char* label;
};
constexpr std::array<Mark, 8> kWideMarks = {
    {{50, "50"}, {100, "100"}, {200, "200"}, {500, "500"}, {1000, "1K"}, {2000, "2K"}, {5000, "5K"}, {10000, "10K"}}};
constexpr std::array<Mark, 3> kNarrowMarks = {{{100, "100"}, {1000, "1K"}, {10000, "10K"}}};

// A bar or marker height as drawn: 0…1, anything that is not a number empty.
double drawn(float v) { return std::isfinite(v) ? std::clamp(double(v), 0.0, 1.0) : 0.0; }

}  // namespace

std::string DeskScope::frequencyLabel(double hz) {
  return hz >= 1000 ? formatted("%.2f K", hz / 1000) : formatted("%.0f HZ", hz);
}

std::string DeskScope::peakText(float peakHz) { return peakHz > 0 ? frequencyLabel(double(peakHz)) : "—"; }

std::string DeskScope::outText(float outDB) {
  if (!(outDB > -60.0f)) return "QUIET";
  // A level just under 0 dB rounds to zero: it reads "0 DB", never "-0 DB".
  const double shown = std::nearbyint(double(outDB)) == 0 ? 0.0 : double(outDB);
  return formatted("%.0f DB", shown);
}

void DeskScope::drawSpectrum(const GraphicsContext& gc, std::span<const float, ScopeMemory::kBands> bars,
                             std::span<const float, ScopeMemory::kBands> peaks) {
  const double w = gc.size().width;
  const double h = gc.size().height;
  const double lx = h > 84 ? 24 : 0;
  const double pw = std::max(w - lx, 1.0);
  const double ph = std::max(h - 14, 1.0);
  StrokeStyle line;
  line.lineWidth = 1;
  TextStyle small;
  small.font = Font::monospaced(6.5, FontWeight::medium);
  small.lineLimit = 1;

  for (double g : {-24.0, -36.0, -48.0, -60.0}) {
    const double y = (-12 - g) / 54 * ph;
    Path rule;
    rule.moveTo({lx, y});
    rule.lineTo({w, y});
    gc.stroke(rule, Palette::hairline.withOpacity(0.35), line);
    if (h > 84) gc.drawText(formatted("%.0f", g), small, Palette::inkFaint, {19, y}, UnitPoint::trailing);
  }

  // A plot narrower than the 94 points of gaps and margins leaves no room for a bar.
  const double bw = (pw - 94) / 48;
  if (bw > 0) {
    const double step = bw + 2;
    const double r = std::min(0.5 * bw, 1.5);
    const LinearGradient fill{
        Gradient{{{Palette::accentSoft.withOpacity(0.9), 0}, {Palette::accentDeep.withOpacity(0.28), 1}}},
        UnitPoint::top, UnitPoint::bottom, GradientSpace::unit};
    for (std::size_t i = 0; i < std::size_t(ScopeMemory::kBands); ++i) {
      const double x = lx + double(i) * step;
      const double bh = drawn(bars[i]) * ph;
      if (bh > 0.5) gc.fill(roundedRectPath({x, ph - bh, bw, bh}, r, CornerStyle::continuous), fill);
      const double pk = drawn(peaks[i]);
      if (pk > double(ScopeMemory::kLowestMarker)) gc.fill(Path::rect({x, ph - pk * ph, bw, 1.5}), Palette::accentSoft);
    }
  }

  auto scale = [&](std::span<const Mark> marks) {
    for (const Mark& m : marks) {
      const double x = ScopeMemory::axisPosition(m.hz) * pw + lx;
      Path tick;
      tick.moveTo({x, ph});
      tick.lineTo({x, ph + 3});
      gc.stroke(tick, Palette::hairline, line);
      gc.drawText(m.label, small, Palette::inkFaint, {x, h - 5}, UnitPoint::center);
    }
  };
  if (pw > 420)
    scale(kWideMarks);
  else
    scale(kNarrowMarks);
}

View DeskScope::body(Scope& scope) const {
  // A display only: without a controller (or its engine) the scope shows its memory as it is, silence at first.
  std::shared_ptr<RigController> ctl = scope.environmentObjectPointer<RigController>();
  auto slot = scope.state<MemorySlot>("memory");
  if (!slot->memory) slot->memory = memory ? memory : std::make_shared<ScopeMemory>();
  std::shared_ptr<ScopeMemory> mem = slot->memory;
  // At rest in silence a tick would analyse a quiet ring into the same picture: such ticks keep the fingerprint
  // of the last build, so they build nothing, the tick after the one that came to rest included. Any other tick
  // gets a fingerprint of its own, so it is built; a sound is seen at the next tick.
  auto scratch = std::make_shared<std::array<float, ScopeMemory::kSize>>();
  auto inputs = [mem, ctl, scratch, count = std::make_shared<std::uint64_t>(0)]() -> std::uint64_t {
    const bool rest =
        mem->atRest() && (!ctl || !ctl->engine || ScopeMemory::quiet(ctl->engine->heldMeters().scope, *scratch));
    return rest ? *count : ++*count;
  };
  return TimelineView(
             TimelineSchedule::animation(kFrameInterval), inputs,
             [mem, ctl](const TimelineContext& t) {
               // A rebuild between ticks (the controller published something) shows the memory as it is.
               if (mem->lastTick < 0 || t.time - mem->lastTick >= kFrameInterval - 1e-9) {
                 mem->lastTick = t.time;
                 if (ctl && ctl->engine) mem->update(ctl->engine->heldMeters().scope);
               }
               View header = HStack(
                   {.spacing = 10},
                   {Type::header(Text("SPECTRUM")).foregroundColor(Palette::inkDim).lineLimit(1).modifier(FoldTitle{}),
                    Spacer(4), readout("PEAK", peakText(mem->peakHz()), false),
                    readout("OUT", outText(mem->outDB()), outLit(mem->outDB())),
                    Type::caption(Text("POST")).foregroundColor(Palette::inkFaint)});
               std::array<float, ScopeMemory::kBands> bars = mem->bars();
               std::array<float, ScopeMemory::kBands> peaks = mem->peaks();
               View canvas = Canvas([bars, peaks](GraphicsContext& gc) { drawSpectrum(gc, bars, peaks); });
               return VStack({.alignment = HorizontalAlignment::leading, .spacing = 8}, {header, canvas})
                   .padding(Edges::horizontal, 12)
                   .padding(Edges::vertical, 10);
             })
      // The grille stays out of the timeline: a tick builds and draws only what the analysis changed.
      .background(GrilleBand{}.opacity(0.55));
}

}  // namespace k72
