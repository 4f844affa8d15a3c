// The status strip: read from the controller on every tick of its timeline.
#include "src/ui/main/StatusRow.h"

#include "platform/ui/Gesture.h"
#include "platform/ui/Primitives.h"
#include "platform/ui/Stacks.h"
#include "platform/ui/Timeline.h"
#include "src/audiounit/MeterBank.h"
#include "src/controller/InputRing.h"
#include "src/controller/RigController.h"
#include "src/ui/kit/SignalMeter.h"
#include "src/ui/kit/Type.h"

#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <memory>
#include <mutex>

namespace k72 {

using namespace ui;

StatusRow::MicState StatusRow::micState(bool micMuted, bool speakerGuard, bool micBleedRisk, double latencyMs) {
  if (micMuted) return {"NO INTERFACE · THE MIC IS OFF · TAP TO ARM", Palette::inkDim, true};
  if (speakerGuard) return {"MIC INTO SPEAKERS HOWLS · MUTED · USE HEADPHONES", Palette::red, true};
  if (micBleedRisk) return {"MIC LIVE", Palette::red, true};
  // A latency that is not a number reads as none rather than as "nan".
  char text[48];
  std::snprintf(text, sizeof text, "%.0f MS", std::isfinite(latencyMs) ? latencyMs : 0.0);
  return {text, Palette::inkFaint, false};
}

std::string StatusRow::routeText(const std::string& input, const std::string& output) {
  return "IN · " + input + "  →  OUT · " + output;
}

std::string StatusRow::faultText(std::int64_t underruns, std::int64_t overruns) {
  if (underruns <= 0 && overruns <= 0) return {};
  char text[64];
  std::snprintf(text, sizeof text, "D%" PRId64 " O%" PRId64 " R%d", underruns, overruns, 0);
  return text;
}

View StatusRow::body(Scope& scope) const {
  std::shared_ptr<RigController> ctl = scope.require<RigController>();
  // What the row polls at each tick: the meter's level and the input ring's fault counts.
  struct Polled {
    float level = 0;
    std::int64_t underruns = 0, overruns = 0;
  };
  auto poll = [ctl] {
    Polled p;
    if (ctl->engine) {
      MeterBank& meters = ctl->engine->heldMeters();
      {
        std::lock_guard guard(meters.lock);
        p.level = meters.levels[0];
      }
      const InputRing& ring = ctl->engine->idleRing();
      p.underruns = ring.underruns();
      p.overruns = ring.overruns();
    }
    return p;
  };
  // A tick that polls what the last one showed builds nothing; a build shows what its fingerprint polled. The
  // level counts as the meter draws it, so a tail far below the meter's first step (an echo or a filter ringing
  // down for a minute) leaves the strip at rest.
  auto read = std::make_shared<Polled>();
  auto inputs = [poll, read] {
    const Polled p = *read = poll();
    auto h = std::uint64_t(SignalMeter::filledSteps(p.level));
    for (std::int64_t v : {p.underruns, p.overruns}) h = (h ^ std::uint64_t(v)) * 0x100000001B3ull;
    return h;
  };
  return TimelineView(TimelineSchedule::periodic(scope.now(), 0.05), inputs, [ctl, read](const TimelineContext&) {
    const auto [level, underruns, overruns] = *read;
    View route = Button(
        [ctl] {
          if (!ctl->micGranted.get()) {
            ctl->noteMicRequested();
            return;
          }
          ctl->refreshHostStatus();
          ctl->showToast("INPUT OPEN");
        },
        Type::label(Text(routeText(ctl->inputName.get(), ctl->outputName.get())))
            .foregroundColor(Palette::inkDim)
            .lineLimit(1));
    View faults;
    if (std::string f = faultText(underruns, overruns); !f.empty())
      faults = Type::label(Text(std::move(f))).foregroundColor(Palette::red);
    const MicState mic =
        micState(ctl->micMuted.get(), ctl->speakerGuard.get(), ctl->micBleedRisk.get(), ctl->latencyMs.get());
    View micView;
    if (mic.button) {
      micView = Button([ctl] { ctl->toggleMic(); }, Type::button(Text(mic.text)).foregroundColor(mic.color));
    } else {
      micView = Type::label(Text(mic.text)).foregroundColor(mic.color);
    }
    return HStack({.spacing = 8}, {SignalMeter{level}.frame(64, std::nullopt), route, Spacer(), faults, micView})
        .frame(std::nullopt, 14);
  });
}

}  // namespace k72
