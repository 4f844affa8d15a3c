// Sample-rate conversion (libsamplerate, best sinc quality): a whole signal at once, or a stream.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace media {

// Converts interleaved `input` (`channels` channels at `fromRate`) to `toRate`, flushing the
// converter's tail so the output holds about frames × toRate ÷ fromRate frames. Nothing when the
// rates or channel count are invalid or the converter fails.
std::optional<std::vector<float>> resample(const std::vector<float>& input, int channels, double fromRate,
                                           double toRate);

// The input frames from the start that give the first `outputFrames` frames of `resample` exactly
// as the whole signal would: those frames' span at the input rate plus the reach of the
// converter's filter past them (about 150 input frames when raising the rate, stretched by the
// ratio when lowering it; 256 are kept). Zero for invalid rates.
std::int64_t inputFramesFor(std::int64_t outputFrames, double fromRate, double toRate);

// A streaming converter for one fixed ratio.
class Resampler {
 public:
  Resampler(int channels, double fromRate, double toRate);
  ~Resampler();
  Resampler(const Resampler&) = delete;
  Resampler& operator=(const Resampler&) = delete;

  bool valid() const { return state_ != nullptr; }
  // Converts interleaved input into `output` (capacity `outputFrames` frames). Returns the frames
  // used and produced; `endOfInput` flushes the tail. Nothing on a converter error.
  struct Result {
    std::int64_t used = 0;
    std::int64_t produced = 0;
  };
  std::optional<Result> process(const float* input, std::int64_t inputFrames, float* output, std::int64_t outputFrames,
                                bool endOfInput);
  void reset();

 private:
  void* state_ = nullptr;
  int channels_;
  double ratio_;
};

}  // namespace media
