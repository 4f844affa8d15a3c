// Offline rendering through a plug-in instance: audio and/or MIDI in, block by block, timed.
#pragma once

#include "hosts/cli/Lv2Host.h"
#include "hosts/cli/Phrase.h"

#include <cstdint>
#include <vector>

namespace k72cli {

struct RenderInput {
  std::vector<std::vector<float>> audio;  // one list per channel at the instance's rate; may be empty
  Phrase phrase;                          // MIDI for instruments; may be empty
  std::int64_t frames = 0;                // frames to render (input past its end reads silence)
  std::uint32_t blockSize = 512;          // 1 to the instance's maximum block
};

struct RenderResult {
  std::vector<std::vector<float>> channels;  // one list per output port
  std::vector<double> blockSeconds;          // wall time of each run call
  double seconds = 0.0;                      // their sum
};

// Runs the instance (activating it first) over the whole input. Mono audio feeds every input port;
// MIDI events play at their frame within their block.
RenderResult renderOffline(Lv2Instance& instance, const RenderInput& input);

// Peak and RMS of a signal in dB full scale (−inf for silence).
double peakDb(const std::vector<float>& signal);
double rmsDb(const std::vector<float>& signal);
// The same over every channel of a render: the highest peak of any channel, and the RMS of all their samples
// together (of a stereo signal, the mean of both channels' power).
double peakDb(const std::vector<std::vector<float>>& channels);
double rmsDb(const std::vector<std::vector<float>>& channels);

}  // namespace k72cli
