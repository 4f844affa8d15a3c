// Standard MIDI files read for the offline render: good files play, damaged ones are refused with a message
// instead of stopping the program.
#include "hosts/cli/Lv2Host.h"
#include "hosts/cli/Phrase.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace k72cli {
namespace {

namespace fs = std::filesystem;

// The explicit length 11 keeps the NUL bytes, which would end a plain C string: chunk length 6,
// format 0 and the high byte of the track count. The last two bytes are 0x01E0, 480 ticks to the
// quarter note.
std::string header(int tracks) {
  return std::string("MThd\0\0\0\6\0\0\0", 11) + char(tracks) + std::string("\1\xe0", 2);
}
// MIDI chunk lengths are four bytes, high byte first: the 12 bytes of kNoteOnOff + kEnd give 0, 0,
// 0, 12.
std::string track(const std::string& events) {
  const auto n = events.size();
  return std::string("MTrk") + char(n >> 24) + char(n >> 16) + char(n >> 8) + char(n) + events;
}
// Each event follows its delta time: note 64 on at 0, then off 0x60 = 96 ticks later.
const std::string kNoteOnOff("\0\x90\x40\x40\x60\x80\x40\0", 8);
const std::string kEnd("\0\xff\x2f\0", 4);

TEST(Phrase, DamagedMidiFilesAreRefusedAndGoodOnesPlay) {
  const fs::path dir = fs::temp_directory_path() / ("k72-phrase-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  struct Case {
    const char* name;
    std::string bytes;
    bool good;
  };
  const std::string whole = header(1) + track(kNoteOnOff + kEnd);
  const Case cases[] = {
      {"whole", whole, true},
      {"no end of track", header(1) + track(kNoteOnOff), false},
      {"track longer than the file", whole.substr(0, whole.size() - 3), false},
      {"empty track", header(1) + track(""), false},
      {"header only", header(1), false},
      {"header cut short", whole.substr(0, 10), false},
      {"not MIDI", std::string("RIFF\0\0\0\4WAVE", 12), false},
      {"empty file", "", false},
  };
  for (const Case& c : cases) {
    const fs::path file = dir / "in.mid";
    // The temporary stream closes at the semicolon, so the bytes are on disk before the file is
    // read, and each case truncates the previous one.
    std::ofstream(file, std::ios::binary) << c.bytes;
    if (c.good) {
      const Phrase p = Phrase::fromMidiFile(file);
      // Note on and note off; the end-of-track event is not counted.
      EXPECT_EQ(p.events.size(), 2u) << c.name;
    } else {
      EXPECT_THROW(Phrase::fromMidiFile(file), HostError) << c.name;
    }
  }
  fs::remove_all(dir);
}

}  // namespace
}  // namespace k72cli
