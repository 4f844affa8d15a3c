// A timed list of MIDI messages: the built-in demo phrase, or one read from a standard MIDI file.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <vector>

namespace k72cli {

struct TimedMidi {
  double seconds = 0.0;
  std::uint8_t size = 3;
  std::array<std::uint8_t, 3> bytes{};
};

struct Phrase {
  std::vector<TimedMidi> events;  // in time order
  double seconds = 0.0;           // the time of the last event

  // Strummed chords (Em, C, G, D) and a melody over them on the guitar; the roots and a walking
  // line on the bass.
  static Phrase demo(bool bass);
  // The channel messages of every track of a standard MIDI file, merged in time order. Throws
  // HostError when the file is missing, too large or not a standard MIDI file.
  static Phrase fromMidiFile(const std::filesystem::path& path);
};

}  // namespace k72cli
