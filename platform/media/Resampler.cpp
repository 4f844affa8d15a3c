// libsamplerate wrappers.
#include "platform/media/Resampler.h"

#include <samplerate.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace media {

namespace {

// Wraps libsamplerate in two ways: a converter object that streams at one fixed ratio, and a
// one-call conversion that builds such an object and drives it until the tail is out. The object
// and the input-length estimate share one check of rates and channels, so bad values end as a
// converter without state, an empty result or zero. The object keeps filter history between calls,
// so blocks must arrive in order, with a reset between unrelated signals.
bool validRates(int channels, double fromRate, double toRate) {
  if (channels < 1 || channels > 64) return false;
  if (!std::isfinite(fromRate) || !std::isfinite(toRate) || fromRate <= 0.0 || toRate <= 0.0) return false;
  const double ratio = toRate / fromRate;
  return ratio >= 1.0 / 256.0 && ratio <= 256.0;  // libsamplerate's range
}

}  // namespace

Resampler::Resampler(int channels, double fromRate, double toRate)
    : channels_(channels), ratio_(validRates(channels, fromRate, toRate) ? toRate / fromRate : 0.0) {
  // A ratio of 0 marks refused arguments; state_ then stays null, which valid() reports and
  // process, reset and the destructor check.
  if (ratio_ <= 0.0) return;
  int error = 0;
  state_ = src_new(SRC_SINC_BEST_QUALITY, channels, &error);
  if (error != 0 && state_) {
    src_delete(static_cast<SRC_STATE*>(state_));
    state_ = nullptr;
  }
}

Resampler::~Resampler() {
  if (state_) src_delete(static_cast<SRC_STATE*>(state_));
}

void Resampler::reset() {
  if (state_) src_reset(static_cast<SRC_STATE*>(state_));
}

std::optional<Resampler::Result> Resampler::process(const float* input, std::int64_t inputFrames, float* output,
                                                    std::int64_t outputFrames, bool endOfInput) {
  if (!state_ || inputFrames < 0 || outputFrames < 0) return std::nullopt;
  SRC_DATA d{};
  d.data_in = input;
  d.input_frames = static_cast<long>(inputFrames);
  d.data_out = output;
  d.output_frames = static_cast<long>(outputFrames);
  d.end_of_input = endOfInput ? 1 : 0;
  d.src_ratio = ratio_;
  if (src_process(static_cast<SRC_STATE*>(state_), &d) != 0) return std::nullopt;
  return Result{d.input_frames_used, d.output_frames_gen};
}

std::int64_t inputFramesFor(std::int64_t outputFrames, double fromRate, double toRate) {
  if (outputFrames <= 0 || !validRates(1, fromRate, toRate)) return 0;
  constexpr double kFilterReach = 256.0;
  const double ratio = toRate / fromRate;
  // Going from 96000 to 48000, 1000 output frames need 2000 input frames plus a reach of 512; from
  // 24000 to 48000 they need 500 plus 256.
  const double frames = std::ceil(double(outputFrames) / ratio) + std::ceil(kFilterReach / std::min(ratio, 1.0));
  return frames < 9.0e18 ? std::int64_t(frames) : std::numeric_limits<std::int64_t>::max();
}

std::optional<std::vector<float>> resample(const std::vector<float>& input, int channels, double fromRate,
                                           double toRate) {
  Resampler r(channels, fromRate, toRate);
  // valid() goes first: it proves that channels is at least 1 before the modulo divides by it.
  if (!r.valid() || input.size() % std::size_t(channels) != 0) return std::nullopt;
  const std::int64_t frames = std::int64_t(input.size()) / channels;
  const double ratio = toRate / fromRate;
  std::vector<float> out(static_cast<std::size_t>((std::ceil(double(frames) * ratio) + 64) * channels));
  std::int64_t used = 0;
  std::int64_t produced = 0;
  for (int guard = 0; guard < 1 << 20; ++guard) {
    const std::int64_t room = std::int64_t(out.size()) / channels - produced;
    // Growth comes before out.data() is taken below, since resizing may move the buffer.
    if (room <= 0) out.resize(out.size() + std::size_t(4096 * channels));
    auto res = r.process(input.data() + used * channels, frames - used, out.data() + produced * channels,
                         std::int64_t(out.size()) / channels - produced, true);
    if (!res) return std::nullopt;
    used += res->used;
    produced += res->produced;
    // Used-up input is not the end: the filter still holds a tail, so the loop runs until a call
    // yields nothing.
    if (used >= frames && res->produced == 0) break;
  }
  out.resize(static_cast<std::size_t>(produced * channels));
  return out;
}

}  // namespace media
