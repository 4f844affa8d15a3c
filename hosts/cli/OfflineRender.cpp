// Block-by-block offline rendering with timing, and level measurements.
#include "hosts/cli/OfflineRender.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>

namespace k72cli {

// Drives a plug-in over a set number of frames in blocks, and turns sample lists into decibel
// levels. Each pass refills the input buffers, points the outputs into the result, gathers the
// MIDI due before the block ends, then times the run call alone. The event cursor only moves
// forward, so the phrase must be in time order.
RenderResult renderOffline(Lv2Instance& instance, const RenderInput& input) {
  if (input.blockSize == 0 || input.blockSize > instance.maxBlock()) throw HostError("block size out of range");
  const std::uint32_t block = input.blockSize;
  RenderResult result;
  // Sized once up front, because the plug-in writes straight into these lists; a negative frame
  // count gives empty ones.
  result.channels.assign(instance.audioOutputs(),
                         std::vector<float>(std::size_t(std::max<std::int64_t>(0, input.frames))));
  std::vector<std::vector<float>> inBuffers(instance.audioInputs(), std::vector<float>(block));
  std::vector<const float*> in(instance.audioInputs());
  std::vector<float*> out(instance.audioOutputs());
  std::vector<MidiEvent> events;
  const double rate = instance.sampleRate();
  std::size_t nextEvent = 0;

  instance.activate();
  for (std::int64_t start = 0; start < input.frames; start += block) {
    // The last block may be shorter: 1000 frames in blocks of 512 run as 512 and 488.
    const auto n = std::uint32_t(std::min<std::int64_t>(block, input.frames - start));
    for (std::size_t c = 0; c < inBuffers.size(); ++c) {
      std::vector<float>& buffer = inBuffers[c];
      // Without this, samples of the previous block would sound again once the source has ended.
      std::fill(buffer.begin(), buffer.end(), 0.0f);
      if (!input.audio.empty()) {
        // Ports beyond the last given channel reuse that channel.
        const std::vector<float>& source = input.audio[std::min(c, input.audio.size() - 1)];
        for (std::uint32_t i = 0; i < n && start + i < std::int64_t(source.size()); ++i)
          buffer[i] = source[std::size_t(start + i)];
      }
      in[c] = buffer.data();
    }
    for (std::size_t c = 0; c < out.size(); ++c) out[c] = result.channels[c].data() + start;
    events.clear();
    while (nextEvent < input.phrase.events.size()) {
      const TimedMidi& m = input.phrase.events[nextEvent];
      const auto frame = std::int64_t(std::llround(m.seconds * rate));
      // An event exactly on the block's end waits for the next block. At 48000 Hz with blocks of
      // 512, 0.5 s is frame 24000: offset 448 in the block starting at 23552.
      if (frame >= start + n) break;
      events.push_back({std::uint32_t(std::max<std::int64_t>(0, frame - start)), m.size, m.bytes});
      ++nextEvent;
    }
    const auto t0 = std::chrono::steady_clock::now();
    instance.run(in.data(), out.data(), n, events.data(), events.size());
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    result.blockSeconds.push_back(s);
    result.seconds += s;
  }
  instance.deactivate();
  return result;
}

double peakDb(const std::vector<float>& signal) {
  float peak = 0.0f;
  for (float x : signal) peak = std::max(peak, std::fabs(x));
  return peak > 0.0f ? 20.0 * std::log10(double(peak)) : -std::numeric_limits<double>::infinity();
}

double rmsDb(const std::vector<float>& signal) { return rmsDb(std::vector<std::vector<float>>{signal}); }

double peakDb(const std::vector<std::vector<float>>& channels) {
  double peak = -std::numeric_limits<double>::infinity();
  for (const auto& channel : channels) peak = std::max(peak, peakDb(channel));
  return peak;
}

double rmsDb(const std::vector<std::vector<float>>& channels) {
  double sum = 0.0;
  std::size_t count = 0;
  for (const auto& channel : channels) {
    for (float x : channel) sum += double(x) * double(x);
    count += channel.size();
  }
  // No samples counts as silence, avoiding 0/0. One full-scale channel beside an equally long
  // silent one gives a mean of 0.5, about −3 dB.
  const double rms = count == 0 ? 0.0 : std::sqrt(sum / double(count));
  return rms > 0.0 ? 20.0 * std::log10(rms) : -std::numeric_limits<double>::infinity();
}

}  // namespace k72cli
