// libsndfile-backed reading and 16-bit WAV writing.
#include "platform/media/SoundFile.h"

#include <fcntl.h>
#include <sndfile.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "platform/foundation/Files.h"

namespace media {

namespace {

// Reads sound files as interleaved float and writes 16-bit WAV, both through libsndfile and, for
// long signals, in chunks of this many frames. Whole-file reading opens a reader and loops over
// it. Whole-file writing turns separate channels into interleaved samples, streams them into a
// temporary file, closes it and only then renames it into place. The two streaming write forms
// convert to 16 bits in a small buffer and meet in one function that counts frames and remembers
// failure. After a failed write the writer takes no more audio, and closing reports the failure.
constexpr std::int64_t kChunkFrames = 8192;

SNDFILE* openRead(const fs::path& path, SF_INFO& info) {
  // libsndfile wants the format field zero when it opens a file for reading, so earlier contents
  // are cleared.
  info = SF_INFO{};
  return sf_open(path.c_str(), SFM_READ, &info);
}

// Opens a new file for writing 16-bit WAV; the file must not exist. libsndfile owns the descriptor
// from the moment it is handed over: a failed open has closed it already, and closing it again
// could hit a descriptor that another thread has just been given.
SNDFILE* createWav(const fs::path& path, int channels, double sampleRate) {
  // The rate test is a negation so that NaN, which fails every ordered comparison, is refused too.
  if (channels < 1 || channels > 64 || !(sampleRate >= 1.0) || sampleRate > 1e6) return nullptr;
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) return nullptr;
  SF_INFO info{};
  info.samplerate = static_cast<int>(std::lround(sampleRate));
  info.channels = channels;
  info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16 | SF_ENDIAN_FILE;
  SNDFILE* f = sf_open_fd(fd, SFM_WRITE, &info, SF_TRUE);
  // O_EXCL proved that this call created the file, so the unlink cannot remove one that was there
  // before.
  if (!f) ::unlink(path.c_str());
  return f;
}

}  // namespace

std::vector<float> Sound::channel(int index) const {
  std::vector<float> out;
  if (index < 0 || index >= channels) return out;
  const std::int64_t n = frames();
  out.resize(static_cast<std::size_t>(n));
  // In a stereo sound, index 1 picks samples 1, 3, 5 and so on.
  for (std::int64_t i = 0; i < n; ++i) out[std::size_t(i)] = samples[std::size_t(i * channels + index)];
  return out;
}

std::vector<float> Sound::mono() const {
  std::vector<float> out;
  if (channels <= 0) return out;
  const std::int64_t n = frames();
  out.resize(static_cast<std::size_t>(n));
  for (std::int64_t i = 0; i < n; ++i) {
    float sum = 0.0f;
    for (int c = 0; c < channels; ++c) sum += samples[std::size_t(i * channels + c)];
    out[std::size_t(i)] = sum / static_cast<float>(channels);
  }
  return out;
}

std::int16_t toPcm16(float sample) {
  // This must precede the clamp, which would let NaN through to the integer conversion. Infinities
  // become 0 as well, not full scale.
  if (!std::isfinite(sample)) return 0;
  const float clipped = std::clamp(sample, -1.0f, 1.0f);
  // Both ends are symmetric: 1.0 gives 32767 and -1.0 gives -32767, so -32768 does not occur.
  return static_cast<std::int16_t>(std::lrint(clipped * 32767.0f));
}

std::optional<SoundInfo> soundInfo(const fs::path& path) {
  SF_INFO info;
  SNDFILE* f = openRead(path, info);
  if (!f) return std::nullopt;
  sf_close(f);
  return SoundInfo{double(info.samplerate), info.channels, std::int64_t(info.frames)};
}

std::optional<Sound> readSound(const fs::path& path, std::int64_t maxFrames) {
  const auto reader = SoundReader::open(path);
  if (!reader) return std::nullopt;
  const SoundInfo& info = reader->info();
  Sound s;
  s.sampleRate = info.sampleRate;
  s.channels = info.channels;
  // The default maxFrames leaves the file's own count in charge. A negative limit becomes 0, and
  // 2^31 frames is the ceiling.
  const std::int64_t want =
      std::clamp<std::int64_t>(std::min<std::int64_t>(info.frames, maxFrames), 0, std::int64_t(1) << 31);
  s.samples.resize(static_cast<std::size_t>(want * info.channels));
  std::int64_t got = 0;
  while (got < want) {
    const std::int64_t n = reader->read(s.samples.data() + got * info.channels, std::min(kChunkFrames, want - got));
    if (n <= 0) break;
    got += n;
  }
  // A failure after some frames were read still returns those frames; only a read that got nothing
  // it wanted counts as an error.
  if (reader->failed() && got == 0 && want > 0) return std::nullopt;
  s.samples.resize(static_cast<std::size_t>(got * info.channels));
  return s;
}

// ---- SoundReader

std::unique_ptr<SoundReader> SoundReader::open(const fs::path& path) {
  SF_INFO info;
  SNDFILE* f = openRead(path, info);
  if (!f) return nullptr;
  if (info.channels < 1 || info.samplerate < 1) {
    sf_close(f);
    return nullptr;
  }
  // Integer files read as float in -1…1 (libsndfile's default normalisation).
  sf_command(f, SFC_SET_NORM_FLOAT, nullptr, SF_TRUE);
  return std::unique_ptr<SoundReader>(
      new SoundReader(f, SoundInfo{double(info.samplerate), info.channels, std::int64_t(info.frames)}));
}

SoundReader::~SoundReader() { sf_close(static_cast<SNDFILE*>(file_)); }

std::int64_t SoundReader::read(float* out, std::int64_t frames) {
  if (frames <= 0) return 0;
  const sf_count_t n = sf_readf_float(static_cast<SNDFILE*>(file_), out, frames);
  // The end of the file and an error both come back as 0; failed() tells them apart.
  return n > 0 ? std::int64_t(n) : 0;
}

bool SoundReader::failed() const { return sf_error(static_cast<SNDFILE*>(file_)) != SF_ERR_NO_ERROR; }

bool writeWav16(const fs::path& path, const float* interleaved, std::int64_t frames, int channels, double sampleRate,
                bool replace) {
  // A null pointer is accepted with zero frames, which produces a WAV without audio.
  if (frames < 0 || (frames > 0 && !interleaved)) return false;
  const fs::path dir = path.has_parent_path() ? path.parent_path() : fs::path(".");
  const fs::path temp = fnd::temporaryBeside(path);
  auto writer = WavWriter::create(temp, channels, sampleRate);
  if (!writer) return false;
  bool ok = writer->writeInterleaved(interleaved, frames);
  // close() stands left of && so that it runs even after a failed write; its own result matters,
  // since the last data may fail to reach the file only here.
  ok = writer->close() && ok;
  writer.reset();
  // Renaming replaces the target in one step, so until then an existing file keeps its old
  // contents.
  if (ok && replace) ok = ::rename(temp.c_str(), path.c_str()) == 0 && fnd::syncFolder(dir);
  if (ok && !replace) ok = fnd::renameNoReplace(temp, path);
  if (!ok) ::unlink(temp.c_str());
  return ok;
}

bool writeWav16(const fs::path& path, const std::vector<std::vector<float>>& channels, double sampleRate,
                bool replace) {
  if (channels.empty()) return false;
  std::size_t n = channels[0].size();
  // Lists of 100 and 90 samples give 90 frames, or 180 interleaved samples; the longer list's last
  // 10 are left out.
  for (const auto& c : channels) n = std::min(n, c.size());
  std::vector<float> inter(n * channels.size());
  for (std::size_t i = 0; i < n; ++i)
    for (std::size_t c = 0; c < channels.size(); ++c) inter[i * channels.size() + c] = channels[c][i];
  return writeWav16(path, inter.data(), std::int64_t(n), int(channels.size()), sampleRate, replace);
}

// ---- WavWriter

std::unique_ptr<WavWriter> WavWriter::create(const fs::path& path, int channels, double sampleRate) {
  SNDFILE* f = createWav(path, channels, sampleRate);
  if (!f) return nullptr;
  sf_command(f, SFC_SET_UPDATE_HEADER_AUTO, nullptr, SF_TRUE);
  return std::unique_ptr<WavWriter>(new WavWriter(f, channels));
}

WavWriter::WavWriter(void* file, int channels) : file_(file), channels_(channels) {}

// A close made here has no way to report its result, so a caller that needs to know must call
// close() first. The second call then finds file_ null and does nothing.
WavWriter::~WavWriter() { close(); }

bool WavWriter::writePcm(const std::int16_t* samples, std::int64_t frames) {
  if (!file_ || failed_) return false;
  const sf_count_t written = sf_writef_short(static_cast<SNDFILE*>(file_), samples, frames);
  if (written > 0) frames_ += written;  // a short write still leaves these frames in the file
  // A short write is final: failed_ blocks later writes, so the file cannot continue after a gap.
  if (written != frames) {
    failed_ = true;
    return false;
  }
  return true;
}

bool WavWriter::writeInterleaved(const float* samples, std::int64_t frames) {
  // Zero frames succeed only on an open writer that has not failed; a negative count is refused.
  if (frames <= 0) return frames == 0 && !failed_ && file_;
  std::vector<std::int16_t> pcm(static_cast<std::size_t>(std::min(frames, kChunkFrames) * channels_));
  for (std::int64_t done = 0; done < frames;) {
    // 20000 frames go out as 8192, 8192 and 3616, so the buffer never needs more than one chunk.
    const std::int64_t n = std::min(kChunkFrames, frames - done);
    for (std::int64_t i = 0; i < n * channels_; ++i) pcm[std::size_t(i)] = toPcm16(samples[done * channels_ + i]);
    if (!writePcm(pcm.data(), n)) return false;
    done += n;
  }
  return true;
}

bool WavWriter::writePlanar(const float* const* channels, std::int64_t frames) {
  if (frames <= 0) return frames == 0 && !failed_ && file_;
  std::vector<std::int16_t> pcm(static_cast<std::size_t>(std::min(frames, kChunkFrames) * channels_));
  for (std::int64_t done = 0; done < frames;) {
    const std::int64_t n = std::min(kChunkFrames, frames - done);
    for (std::int64_t i = 0; i < n; ++i)
      for (int c = 0; c < channels_; ++c) pcm[std::size_t(i * channels_ + c)] = toPcm16(channels[c][done + i]);
    if (!writePcm(pcm.data(), n)) return false;
    done += n;
  }
  return true;
}

bool WavWriter::close() {
  // Repeated calls are allowed and give the remembered outcome.
  if (!file_) return !failed_;
  auto* f = static_cast<SNDFILE*>(file_);
  sf_write_sync(f);
  // sf_close comes before the failed_ test so that the handle is released even after a failed
  // write.
  const bool ok = sf_close(f) == 0 && !failed_;
  // The handle is gone whatever sf_close returned; the null makes later writes fail and keeps the
  // destructor from closing it twice.
  file_ = nullptr;
  if (!ok) failed_ = true;
  return ok;
}

}  // namespace media
