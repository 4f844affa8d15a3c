// The demo phrase, made in code, and standard MIDI files read through libsmf.
#include "hosts/cli/Phrase.h"

#include "hosts/cli/Lv2Host.h"

#include <glib.h>
#include <smf.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

namespace k72cli {

namespace {

constexpr double kBeat = 0.5;  // 120 beats per minute
constexpr std::uintmax_t kMaxMidiFileBytes = 16u << 20;

void note(Phrase& p, double start, double length, int midi, int velocity) {
  p.events.push_back({start, 3, {0x90, std::uint8_t(midi), std::uint8_t(velocity)}});
  p.events.push_back({start + length, 3, {0x80, std::uint8_t(midi), 0}});
}

std::uint32_t bigEndian32(const unsigned char* p) {
  return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | std::uint32_t(p[3]);
}

// Whether the file's chunks are whole: a header chunk, then chunks whose lengths stay inside the file, and every
// track ending with its end-of-track event. libsmf aborts the process on a track cut short or missing its end.
bool chunksAreWhole(const std::vector<unsigned char>& bytes) {
  std::size_t at = 0, tracks = 0;
  bool first = true;
  while (at < bytes.size()) {
    if (bytes.size() - at < 8) return false;
    const std::string id(bytes.begin() + std::ptrdiff_t(at), bytes.begin() + std::ptrdiff_t(at + 4));
    const std::uint32_t length = bigEndian32(&bytes[at + 4]);
    at += 8;
    if (length > bytes.size() - at) return false;
    if (first && (id != "MThd" || length < 6)) return false;
    if (id == "MTrk") {
      if (length < 3 || bytes[at + length - 3] != 0xFF || bytes[at + length - 2] != 0x2F ||
          bytes[at + length - 1] != 0x00)
        return false;
      ++tracks;
    }
    first = false;
    at += length;
  }
  return tracks > 0;
}

// A down strum: the chord's notes from the lowest, 15 ms apart, held for `beats`.
void strum(Phrase& p, double start, double beats, const std::vector<int>& chord, int velocity) {
  for (std::size_t i = 0; i < chord.size(); ++i)
    note(p, start + 0.015 * double(i), beats * kBeat - 0.02 - 0.015 * double(i), chord[i],
         std::max(1, velocity - 6 * int(i)));
}

}  // namespace

Phrase Phrase::demo(bool bass) {
  Phrase p;
  const std::vector<std::vector<int>> chords = {
      {40, 47, 52, 55, 59, 64},  // E minor
      {48, 52, 55, 60, 64},      // C major
      {43, 47, 50, 55, 59, 67},  // G major
      {50, 57, 62, 66},          // D major
  };
  const int roots[] = {28, 36, 31, 38};
  for (int bar = 0; bar < 4; ++bar) {
    const double t = bar * 4 * kBeat;
    if (bass) {
      const int r = roots[bar];
      note(p, t, 1.4 * kBeat, r, 110);
      note(p, t + 1.5 * kBeat, 0.45 * kBeat, r, 90);
      note(p, t + 2 * kBeat, 0.9 * kBeat, r + 7, 100);
      note(p, t + 3 * kBeat, 0.9 * kBeat, r + 12, 95);
    } else {
      strum(p, t, 1.5, chords[std::size_t(bar)], 112);
      strum(p, t + 1.5 * kBeat, 1.0, chords[std::size_t(bar)], 84);
      strum(p, t + 2.5 * kBeat, 1.5, chords[std::size_t(bar)], 100);
    }
  }
  // Then a melody in E minor (a bass line on the bass), with the sustain pedal on its last notes.
  const double start = 16 * kBeat;
  const int melody[] = {64, 67, 69, 71, 74, 71, 69, 67, 69, 67, 64, 62, 64};
  const double lengths[] = {1, 0.5, 0.5, 1, 1, 0.5, 0.5, 1, 0.5, 0.5, 1, 1, 3};
  double t = start;
  for (std::size_t i = 0; i < std::size(melody); ++i) {
    if (i == std::size(melody) - 3) p.events.push_back({t, 3, {0xB0, 64, 127}});
    note(p, t, lengths[i] * kBeat * 0.9, bass ? melody[i] - 36 : melody[i], 96);
    t += lengths[i] * kBeat;
  }
  p.events.push_back({t, 3, {0xB0, 64, 0}});
  std::stable_sort(p.events.begin(), p.events.end(),
                   [](const TimedMidi& a, const TimedMidi& b) { return a.seconds < b.seconds; });
  p.seconds = p.events.back().seconds;
  return p;
}

Phrase Phrase::fromMidiFile(const std::filesystem::path& path) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) throw HostError("no MIDI file at " + path.string());
  if (std::filesystem::file_size(path, ec) > kMaxMidiFileBytes || ec)
    throw HostError(path.string() + " is too large for a MIDI file");
  std::ifstream file(path, std::ios::binary);
  const std::vector<unsigned char> bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  if (!file.good() && !file.eof()) throw HostError("could not read " + path.string());
  if (!chunksAreWhole(bytes)) throw HostError(path.string() + " is not a standard MIDI file (a chunk is cut short)");
  // The reason goes into our own message; libsmf's log lines would only repeat it.
  const guint handler = g_log_set_handler(
      "libsmf", GLogLevelFlags(G_LOG_LEVEL_MASK), [](const gchar*, GLogLevelFlags, const gchar*, gpointer) {}, nullptr);
  smf_t* smf = smf_load(path.c_str());
  g_log_remove_handler("libsmf", handler);
  if (smf == nullptr) throw HostError(path.string() + " is not a standard MIDI file");
  Phrase p;
  while (smf_event_t* event = smf_get_next_event(smf)) {
    if (smf_event_is_metadata(event) || event->midi_buffer_length < 1) continue;
    const std::uint8_t status = event->midi_buffer[0];
    if (status < 0x80 || status >= 0xF0) continue;  // channel messages only
    TimedMidi m;
    m.seconds = std::max(0.0, event->time_seconds);
    m.size = std::uint8_t(std::min(event->midi_buffer_length, 3));
    std::copy_n(event->midi_buffer, m.size, m.bytes.begin());
    p.events.push_back(m);
  }
  smf_delete(smf);
  p.seconds = p.events.empty() ? 0.0 : p.events.back().seconds;
  return p;
}

}  // namespace k72cli
