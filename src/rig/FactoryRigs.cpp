// The nine factory rigs.
#include "src/rig/KnobTaper.h"
#include "src/rig/Rig.h"

#include <utility>

namespace k72 {
namespace {

// A factory rig: the looper (disabled, default knobs) first, then the given pedals, all engaged.
Rig factoryRig(std::string name, std::vector<std::pair<PedalKind, std::vector<double>>> pedals, AmpConfig amp) {
  // The looper has to go in before the loop, since the order of this vector is the order of the
  // rig's chain.
  std::vector<PedalConfig> chain{PedalConfig::defaults(PedalKind::looper)};
  // The list came in by value, so the knob vectors can be moved out of it. Their lengths are not
  // compared with the kind's table here.
  for (auto& [kind, knobs] : pedals) chain.push_back(PedalConfig{kind, true, std::move(knobs)});
  return Rig(std::move(name), std::nullopt, std::move(chain), amp);
}

AmpConfig amp(double volume, double treble, double bass, double reverb, double dwell, double speed, double intensity,
              double master, std::optional<double> cabIR = std::nullopt) {
  // The fields are filled by position, and eight of them are plain doubles in a row, so two
  // swapped arguments would still compile. Keep this order in step with AmpConfig.
  return AmpConfig{volume, treble, bass, reverb, dwell, speed, intensity, master, cabIR, std::nullopt};
}

std::vector<Rig> makeFactory() {
  using K = PedalKind;
  // Delay times are written in milliseconds and turned into knob positions by the inverse taper:
  // 560 ms gives ln(28) / ln(100), about 0.72, and 440 ms about 0.67. The reverb in EMPTY HALL
  // carries a fifth, hidden value of 1.0, which reverbModeRow rounds to row 2, the hall.
  return {
      factoryRig("DELUXE CLEAN", {}, amp(0.3, 0.55, 0.5, 0.22, 0.35, 0.35, 0, 0.74)),
      factoryRig("EDGE OF BREAKUP", {{K::comp, {0.35, 0.7}}}, amp(0.62, 0.55, 0.5, 0.18, 0.4, 0.35, 0, 0.55)),
      factoryRig("D1 WASH", {{K::chorus, {0.3, 0.35, 0.3, 0.45}}, {K::delay, {delayTaperKnob(560), 0.6, 0.5, 0.35}}},
                 amp(0.34, 0.55, 0.5, 0.3, 0.45, 0.35, 0, 0.72)),
      factoryRig("FUZZ SUSTAIN", {{K::comp, {0.55, 0.65}}, {K::fuzz, {0.7, 0.45, 0.55}}},
                 amp(0.4, 0.55, 0.5, 0.25, 0.5, 0.35, 0, 0.97)),
      factoryRig("TREM ROOM", {}, amp(0.36, 0.55, 0.5, 0.35, 0.4, 0.42, 0.55, 0.71)),
      factoryRig("OCOTILLO SURF", {}, amp(0.3, 0.7, 0.4, 0.55, 0.75, 0.35, 0, 0.56, 1.0)),
      factoryRig("ZEVUDI ZUV", {{K::comp, {0.3, 0.68}}, {K::delay, {delayTaperKnob(520), 0.5, 0.28, 0.3}}},
                 amp(0.42, 0.45, 0.55, 0.3, 0.42, 0.18, 0.38, 0.96)),
      factoryRig("HOT SPRINGS HAZE",
                 {{K::fuzz, {0.55, 0.4, 0.48}},
                  {K::chorus, {0.22, 0.6, 0.45, 0.6}},
                  {K::delay, {delayTaperKnob(440), 0.7, 0.55, 0.35}}},
                 amp(0.5, 0.5, 0.55, 0.4, 0.5, 0.35, 0, 0.96)),
      factoryRig("EMPTY HALL", {{K::comp, {0.3, 0.8}}, {K::reverb, {0.45, 0.55, 0.4, 0.45, 1.0}}},
                 amp(0.4, 0.55, 0.5, 0.05, 0.3, 0.35, 0, 0.73)),
  };
}

}  // namespace

const std::vector<Rig>& Rig::factory() {
  // Made once, on the first call, and then shared by every caller as const; a caller that wants to
  // change a rig has to work on a copy.
  static const std::vector<Rig> rigs = makeFactory();
  return rigs;
}

}  // namespace k72
