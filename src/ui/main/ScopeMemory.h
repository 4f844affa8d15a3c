// The spectrum scope's analysis: the newest 4096 output samples turned into 48 logarithmic bars with falling
// peak markers, the output's peak level in dB and the frequency of the loudest bin.
#pragma once

#include <array>
#include <cstdint>
#include <span>

namespace k72 {

class ScopeBank;

class ScopeMemory {
 public:
  static constexpr int kSize = 4096;
  static constexpr int kHalf = kSize / 2;
  static constexpr int kBands = 48;
  // The bands' frequency axis: kBands equal steps of log frequency from kLowHz to kLowHz · kHzRatio (16 kHz).
  static constexpr float kLowHz = 40.0f;
  static constexpr float kHzRatio = 400.0f;
  // A peak marker at this height or lower is not drawn.
  static constexpr float kLowestMarker = 0.005f;

  // The lower edge of band b in Hz (b = kBands: the axis's top), worked in float.
  static float bandEdgeHz(int b);
  // Where `hz` lies along the axis: 0 at kLowHz, 1 at its top, worked in double.
  static double axisPosition(double hz);

  // Makes the buffers, the window and takes the shared transform plan; nothing is allocated afterwards.
  ScopeMemory();
  ~ScopeMemory();
  ScopeMemory(const ScopeMemory&) = delete;
  ScopeMemory& operator=(const ScopeMemory&) = delete;

  // One analysis frame over the newest samples of `ring`. Does nothing without a transform plan.
  void update(const ScopeBank& ring);
  // The same over samples given directly (oldest first, 4096 of them) at `sampleRate` Hz.
  void update(std::span<const float, kSize> newest, float sampleRate);

  bool hasTransform() const { return plan_ != nullptr; }
  const std::array<float, kBands>& bars() const { return bars_; }
  const std::array<float, kBands>& peaks() const { return peaks_; }
  float peakHz() const { return peakHz_; }
  float outDB() const { return outDB_; }
  std::int64_t frame() const { return frame_; }
  // Whether the bars and markers have fallen to nothing and the readouts are quiet: an analysis of a quiet
  // ring (see `quiet`) leaves everything shown as it is.
  bool atRest() const;
  // Whether the newest samples of `ring` are too quiet to light a bar or a readout.
  static bool quiet(const ScopeBank& ring, std::span<float, kSize> scratch);
  // Squared magnitudes of the last frame's bins (bin 0 holds DC and Nyquist together and is never read).
  std::span<const float, kHalf> power() const { return std::span<const float, kHalf>(power_, kHalf); }
  // The window: a Hann curve over the 4096 samples, computed in single precision.
  std::span<const float, kSize> hann() const { return std::span<const float, kSize>(hann_, kSize); }

  // The last timeline tick analysed, so that a rebuild between ticks does not analyse again.
  double lastTick = -1;

 private:
  void analyse(float sampleRate);
  void release();

  float* samples_ = nullptr;   // kSize, oldest first
  float* windowed_ = nullptr;  // kSize, samples × hann
  float* spectrum_ = nullptr;  // kHalf + 1 complex bins, interleaved
  float* real_ = nullptr;      // kHalf
  float* imag_ = nullptr;      // kHalf
  float* power_ = nullptr;     // kHalf
  float* hann_ = nullptr;      // kSize
  void* plan_ = nullptr;       // the shared forward plan; never destroyed here
  std::array<float, kBands> bars_{};
  std::array<float, kBands> peaks_{};
  float peakHz_ = 0;
  float outDB_ = -120;
  std::int64_t frame_ = 0;
};

}  // namespace k72
