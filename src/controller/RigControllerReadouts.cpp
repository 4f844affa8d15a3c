// The rig controller's knob readouts for the themed faces, and the version line.
#include <algorithm>
#include <cmath>

#include "src/controller/RigController.h"
#include "src/controller/RigControllerHelpers.h"
#include "src/manual/VantorBuild.h"

namespace k72 {

using namespace controller_detail;

// ---- version line ----

const BundleInfo& mainBundleInfo() {
  // Built once, on the first call. An empty build value adds no key, which is how appVersionLine
  // comes to print "?" in its place.
  static const BundleInfo info = [] {
    BundleInfo i;
    if (!build::shortVersion.empty()) i.emplace("CFBundleShortVersionString", build::shortVersion);
    if (!build::buildNumber.empty()) i.emplace("CFBundleVersion", build::buildNumber);
    return i;
  }();
  return info;
}

// A key missing from the map reads as "?": "1.2" and "34" give "V1.2(34)", an empty map gives
// "V?(?)".
std::string appVersionLine(const BundleInfo& info) {
  auto value = [&](std::string_view key) {
    auto it = info.find(key);
    return it != info.end() ? it->second : std::string("?");
  };
  return "V" + value("CFBundleShortVersionString") + "(" + value("CFBundleVersion") + ")";
}

// The readouts below scale this value without checking it, so it must be finite and within 0...1.
// A stored NaN or infinity falls back to the pedal's default for that knob.
double RigController::knob(PedalKind kind, int index) const {
  const double v = rig->config(kind).value(index);
  if (std::isfinite(v)) return std::clamp(v, 0.0, 1.0);
  return std::clamp(PedalConfig::defaults(kind).value(index), 0.0, 1.0);
}

int RigController::delayTimeMs() const { return delayReadoutMs(knob(PedalKind::delay, 0)); }

// ---- face readouts ----

int RigController::springsTempF() const { return truncSat(knob(PedalKind::springs, 4) * 172.0 + 40.0); }

int RigController::quartzPeriodMs() const {
  return truncSat(quartzTaperMs(static_cast<float>(knob(PedalKind::quartz, 0))));
}

// Rounding makes the 128 weeks survive the trip through the knob: 64 is stored as 64/127 and reads
// back as 64, where truncation could give 63.
int RigController::quartzWeek() const { return roundSat(knob(PedalKind::quartz, 4) * 127.0) & 0x7F; }

// A week that is not among the presets goes to the first one, as does the last preset, so the
// search result is never advanced past the end.
void RigController::nextQuartzWeek() {
  const int week = quartzWeek();
  auto it = std::find(quartzWeekPresets.begin(), quartzWeekPresets.end(), week);
  const int next =
      it == quartzWeekPresets.end() || it + 1 == quartzWeekPresets.end() ? quartzWeekPresets.front() : *(it + 1);
  setKnob(PedalKind::quartz, 4, double(next) / 127.0);
}

// Knob 0 reads 54, 0.5 reads 107 and 1 reads 160.
int RigController::wirelessStation() const { return roundSat(knob(PedalKind::wireless, 0) * 106.0 + 54.0); }

}  // namespace k72
