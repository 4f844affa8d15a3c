// The scope's analysis frame: window, real FFT through FFTW, band maxima, bar and peak-marker motion, and the
// output level and loudest frequency every fifth frame.
#include "src/ui/main/ScopeMemory.h"

#include "src/audiounit/ScopeBank.h"

#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <mutex>
#include <new>

namespace k72 {

namespace {

// One forward real plan for the scope's size, made once for the process and run on each memory's own
// buffers (FFTW's new-array execute). Planning is made safe against the other FFTW users in the process.
fftwf_plan forwardPlan() {
  static fftwf_plan plan = nullptr;
  static std::once_flag once;
  std::call_once(once, [] {
    fftwf_make_planner_thread_safe();
    float* in = fftwf_alloc_real(ScopeMemory::kSize);
    fftwf_complex* out = fftwf_alloc_complex(ScopeMemory::kHalf + 1);
    if (in && out) plan = fftwf_plan_dft_r2c_1d(ScopeMemory::kSize, in, out, FFTW_ESTIMATE);
    fftwf_free(in);
    fftwf_free(out);
  });
  return plan;
}

// A falling bar below this is gone: a ten-thousandth of the plot's height.
constexpr float kRestLevel = 1e-4f;
// A band's level is 0 below −66 dB and no band's amplitude exceeds twice the samples' peak (the window's sum
// over half the size); the readouts are quiet below −60 dB.
constexpr float kQuietPeak = 2.4e-4f;

// A bin index from a non-negative float quotient, truncated toward zero and saturated.
int binOf(float x) {
  if (!(x > 0)) return 0;
  if (x >= float(std::numeric_limits<int>::max())) return std::numeric_limits<int>::max();
  return static_cast<int>(x);
}

}  // namespace

ScopeMemory::ScopeMemory() {
  samples_ = fftwf_alloc_real(kSize);
  windowed_ = fftwf_alloc_real(kSize);
  spectrum_ = fftwf_alloc_real(2 * (kHalf + 1));
  real_ = fftwf_alloc_real(kHalf);
  imag_ = fftwf_alloc_real(kHalf);
  power_ = fftwf_alloc_real(kHalf);
  hann_ = fftwf_alloc_real(kSize);
  if (!samples_ || !windowed_ || !spectrum_ || !real_ || !imag_ || !power_ || !hann_) {
    release();
    throw std::bad_alloc();
  }
  std::fill_n(samples_, kSize, 0.0f);
  std::fill_n(windowed_, kSize, 0.0f);
  std::fill_n(spectrum_, 2 * (kHalf + 1), 0.0f);
  std::fill_n(real_, kHalf, 0.0f);
  std::fill_n(imag_, kHalf, 0.0f);
  std::fill_n(power_, kHalf, 0.0f);
  for (int j = 0; j < kSize; ++j) hann_[j] = 0.5f * (1.0f - std::cos(float(j) * 6.283185f / 4095.0f));
  plan_ = forwardPlan();
}

ScopeMemory::~ScopeMemory() { release(); }

void ScopeMemory::release() {
  for (float* p : {samples_, windowed_, spectrum_, real_, imag_, power_, hann_}) fftwf_free(p);
  samples_ = windowed_ = spectrum_ = real_ = imag_ = power_ = hann_ = nullptr;
}

bool ScopeMemory::atRest() const {
  auto zero = [](const std::array<float, kBands>& a) {
    return std::all_of(a.begin(), a.end(), [](float v) { return v == 0.0f; });
  };
  return zero(bars_) && zero(peaks_) && peakHz_ == 0.0f && !(outDB_ > -60.0f);
}

bool ScopeMemory::quiet(const ScopeBank& ring, std::span<float, kSize> scratch) {
  ring.read(scratch);
  // A sample that is not a number is analysed as silence, so it is quiet here too.
  return std::all_of(scratch.begin(), scratch.end(), [](float v) { return !(std::abs(v) >= kQuietPeak); });
}

void ScopeMemory::update(const ScopeBank& ring) {
  if (!plan_) return;
  ring.read(std::span<float>(samples_, kSize));
  analyse(ring.sampleRate());
}

void ScopeMemory::update(std::span<const float, kSize> newest, float sampleRate) {
  if (!plan_) return;
  std::copy(newest.begin(), newest.end(), samples_);
  analyse(sampleRate);
}

float ScopeMemory::bandEdgeHz(int b) { return kLowHz * std::pow(kHzRatio, float(b) / float(kBands)); }

double ScopeMemory::axisPosition(double hz) { return std::log(hz / double(kLowHz)) / std::log(double(kHzRatio)); }

void ScopeMemory::analyse(float sampleRate) {
  // A sample that is not a number reads as silence, so no bar, level or frequency ever shows one.
  for (int j = 0; j < kSize; ++j) {
    if (!std::isfinite(samples_[j])) samples_[j] = 0.0f;
  }
  const float sr = std::isfinite(sampleRate) ? std::max(sampleRate, 8000.0f) : 48000.0f;
  const float binHz = sr / float(kSize);
  const float limit = 0.45f * sr;

  float peak = 0.0f;
  for (int j = 0; j < kSize; ++j) peak = std::max(peak, std::abs(samples_[j]));

  for (int j = 0; j < kSize; ++j) windowed_[j] = samples_[j] * hann_[j];
  fftwf_execute_dft_r2c(static_cast<fftwf_plan>(plan_), windowed_, reinterpret_cast<fftwf_complex*>(spectrum_));
  // The packed split-complex form: twice each coefficient below Nyquist, DC and Nyquist sharing bin 0.
  real_[0] = 2.0f * spectrum_[0];
  imag_[0] = 2.0f * spectrum_[2 * kHalf];
  for (int k = 1; k < kHalf; ++k) {
    real_[k] = 2.0f * spectrum_[2 * k];
    imag_[k] = 2.0f * spectrum_[2 * k + 1];
  }
  for (int k = 0; k < kHalf; ++k) power_[k] = real_[k] * real_[k] + imag_[k] * imag_[k];

  int bestBin = 0;
  float bestPower = 0.0f;
  float bestLevel = 0.0f;  // the level of the band the best bin lies in
  for (int b = 0; b < kBands; ++b) {
    const float lo = bandEdgeHz(b);
    const float hi = bandEdgeHz(b + 1);
    float level = 0.0f;
    if (lo < limit) {
      const int i0 = std::max(binOf(lo / binHz), 1);
      const int i1 = std::min(std::max(binOf(hi / binHz), i0), kHalf - 1);
      int at = i0;
      float m = power_[i0];
      for (int i = i0 + 1; i <= i1; ++i) {
        if (power_[i] > m) {
          m = power_[i];
          at = i;
        }
      }
      const float amp = std::sqrt(m) / float(kHalf);
      const float dB = 20.0f * std::log10(std::max(amp, 0.000001f));
      level = std::clamp((dB + 66.0f) / 54.0f, 0.0f, 1.0f);
      if (m > bestPower) {
        bestPower = m;
        bestBin = at;
        bestLevel = level;
      }
    }
    // A steady level alternates between itself and 0.84 of it: the comparison is with the bar as it stands.
    // A falling bar ends at nothing once it is far below anything drawn (it would otherwise shrink for ever,
    // and stop at the smallest float).
    const float fallen = 0.84f * bars_[std::size_t(b)];
    bars_[std::size_t(b)] = level > bars_[std::size_t(b)] ? level : (fallen < kRestLevel ? 0.0f : fallen);
    // A marker at or below the lowest one drawn is gone, so the memory is at rest once nothing shows.
    const float marker = std::max(bars_[std::size_t(b)], peaks_[std::size_t(b)] - 0.01f);
    peaks_[std::size_t(b)] = marker > kLowestMarker ? marker : 0.0f;
  }

  frame_ += 1;
  if (frame_ % 5 != 0) return;
  outDB_ = 20.0f * std::log10(std::max(peak, 0.000001f));
  // A loud tone above the top band leaves only its faint skirt in the bands: an empty best band names no
  // frequency rather than one made up from that skirt.
  if (bestBin < 2 || bestBin > kHalf - 2 || outDB_ <= -60.0f || bestLevel <= 0.0f) {
    peakHz_ = 0.0f;
    return;
  }
  const float a = std::sqrt(power_[bestBin - 1]);
  const float b = std::sqrt(power_[bestBin]);
  const float c = std::sqrt(power_[bestBin + 1]);
  const float d = a - 2.0f * b + c;
  // The parabola's vertex lies within half a bin of a true local maximum; the best bin of the bands need not
  // be one (a tone just above the analysed bands), so the offset is held to that half bin.
  const float offset = d != 0.0f ? 0.5f * (a - c) / d : 0.0f;
  const float delta = std::isfinite(offset) ? std::clamp(offset, -0.5f, 0.5f) : 0.0f;
  peakHz_ = binHz * (float(bestBin) + delta);
}

}  // namespace k72
