// Sound files: WAV/AIFF read as float at the file's own rate and channel count, whole or in pieces; 16-bit PCM
// WAV written whole (through a temporary name) or streamed (long recordings).
#pragma once

#include <cstdint>
#include <filesystem>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

namespace media {

namespace fs = std::filesystem;

struct SoundInfo {
  double sampleRate = 0.0;
  int channels = 0;
  std::int64_t frames = 0;
};

// Interleaved float samples (nominally -1…1).
struct Sound {
  double sampleRate = 0.0;
  int channels = 0;
  std::vector<float> samples;

  std::int64_t frames() const { return channels > 0 ? std::int64_t(samples.size()) / channels : 0; }
  // One channel as its own list (empty for a channel the sound does not have).
  std::vector<float> channel(int index) const;
  // The mean of all channels, frame by frame.
  std::vector<float> mono() const;
};

// One float sample as 16-bit PCM: clipped to -1…1 and scaled by 32767 (so that ÷ 32767 reads it
// back); a non-finite sample becomes 0.
std::int16_t toPcm16(float sample);

// The file's format, or nothing when it cannot be opened as a sound file.
std::optional<SoundInfo> soundInfo(const fs::path& path);

// Reads at most `maxFrames` frames from the start. Nothing when the file cannot be opened or read.
std::optional<Sound> readSound(const fs::path& path, std::int64_t maxFrames = std::numeric_limits<std::int64_t>::max());

// A sound file read from its start in pieces, as float at its own rate and channel count.
class SoundReader {
 public:
  // Nothing when the file cannot be opened as a sound file.
  static std::unique_ptr<SoundReader> open(const fs::path& path);
  ~SoundReader();
  SoundReader(const SoundReader&) = delete;
  SoundReader& operator=(const SoundReader&) = delete;

  // The format as the file said when it was opened; `frames` is what it held then.
  const SoundInfo& info() const { return info_; }
  // Reads up to `frames` frames, interleaved, into `out` (room for `frames` × channels samples); how many were
  // read. Fewer only at the end of what the file held when it was opened, or where it can no longer be read.
  std::int64_t read(float* out, std::int64_t frames);
  // A read failed, rather than reached the end.
  bool failed() const;

 private:
  SoundReader(void* file, SoundInfo info) : file_(file), info_(info) {}

  void* file_;
  SoundInfo info_;
};

// Writes a whole 16-bit PCM WAV file (little-endian) from interleaved samples, through a temporary
// file renamed into place; with `replace` false an existing file is kept and the write fails.
bool writeWav16(const fs::path& path, const float* interleaved, std::int64_t frames, int channels, double sampleRate,
                bool replace = false);
// The same from one list per channel (the frame count is the shortest list's length).
bool writeWav16(const fs::path& path, const std::vector<std::vector<float>>& channels, double sampleRate,
                bool replace = false);

// A 16-bit PCM WAV file written in pieces. The header is brought up to date after every write, so
// the file stays readable if the writer never closes it.
class WavWriter {
 public:
  // Creates a new file (an existing one is never replaced); nothing on failure.
  static std::unique_ptr<WavWriter> create(const fs::path& path, int channels, double sampleRate);
  ~WavWriter();
  WavWriter(const WavWriter&) = delete;
  WavWriter& operator=(const WavWriter&) = delete;

  // Appends `frames` frames from one list per channel (pointers to `channels` arrays).
  bool writePlanar(const float* const* channels, std::int64_t frames);
  bool writeInterleaved(const float* samples, std::int64_t frames);
  // The frames in the file, those of a short write included.
  std::int64_t framesWritten() const { return frames_; }
  int channels() const { return channels_; }
  // Finishes the file; false when the last writes could not be flushed.
  bool close();

 private:
  WavWriter(void* file, int channels);
  bool writePcm(const std::int16_t* samples, std::int64_t frames);

  void* file_;
  int channels_;
  std::int64_t frames_ = 0;
  bool failed_ = false;
};

}  // namespace media
