// Small helpers the rig controller's source files share: saturating conversions, clamping, toasts
// posted for a controller that may be gone.
#pragma once

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <utility>

#include "platform/foundation/Executor.h"
#include "src/controller/RigController.h"
#include "src/dsp/DspMath.h"
#include "src/rig/KnobTaper.h"

namespace k72::controller_detail {

// A finite value clamped to lo...hi; anything else is `fallback`.
inline double clampFinite(double value, double lo, double hi, double fallback) {
  return std::isfinite(value) ? std::clamp(value, lo, hi) : fallback;
}

// Truncation toward zero into an int, saturated (NaN gives 0).
inline int truncSat(double value) { return saturatingInt<int>(value); }

// Rounding to the nearest int (halves away from zero), saturated (NaN gives 0).
inline int roundSat(double value) { return truncSat(std::isnan(value) ? value : std::round(value)); }

inline std::string modelCodeText(PedalKind kind) { return std::string(modelCode(kind)); }

// The delay time the faces read from a time knob already clamped to 0...1: the delay's taper, truncated to
// whole milliseconds.
inline int delayReadoutMs(double knob) { return truncSat(delayTaperMs(knob)); }

// Posts a toast to the main executor for a controller that may be gone by then.
inline void toastOn(fnd::Executor& main, std::weak_ptr<RigController> owner, std::string text) {
  main.post([owner = std::move(owner), text = std::move(text)]() mutable {
    if (auto self = owner.lock()) self->showToast(std::move(text));
  });
}

inline double secondsSince1970(std::chrono::system_clock::time_point date) {
  return std::chrono::duration<double>(date.time_since_epoch()).count();
}

}  // namespace k72::controller_detail
