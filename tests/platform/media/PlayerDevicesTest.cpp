// The player's device layer without devices: the lock-free ring between threads, where a MIDI message lands
// in a block, the MIDI queue itself, and how a device is picked from the list.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "platform/media/AudioDevice.h"
#include "platform/media/MidiInput.h"
#include "platform/media/SpscRing.h"

namespace {

TEST(SpscRingTest, KeepsOrderRefusesWhenFullAndCarriesEveryItemAcrossThreads) {
  media::SpscRing<int> ring(3);
  int out = 0;
  EXPECT_FALSE(ring.pop(out));
  EXPECT_TRUE(ring.push(1) && ring.push(2) && ring.push(3));
  EXPECT_FALSE(ring.push(4));  // full: nothing overwritten
  EXPECT_EQ(ring.size(), 3u);
  ASSERT_NE(ring.peek(), nullptr);
  EXPECT_EQ(*ring.peek(), 1);
  for (int want : {1, 2, 3}) {
    ASSERT_TRUE(ring.pop(out));
    EXPECT_EQ(out, want);
  }
  EXPECT_EQ(ring.peek(), nullptr);

  // One producer, one consumer, wrapping many times: every item once, in order.
  media::SpscRing<int> shared(7);
  constexpr int kCount = 100000;
  std::thread producer([&] {
    for (int i = 0; i < kCount;)
      if (shared.push(i)) ++i;
  });
  int next = 0;
  while (next < kCount) {
    int v = -1;
    if (!shared.pop(v)) continue;
    ASSERT_EQ(v, next);
    ++next;
  }
  producer.join();
}

TEST(MidiInputTest, MessagesLandWhereTheyArrivedOneBlockLaterClampedToTheBlock) {
  struct Case {
    std::int64_t ageNanos;  // how long before the block's end the message arrived
    std::uint32_t frames;
    double rate;
    std::uint32_t want;
  };
  // 256 frames at 48 kHz last 5.333 ms.
  const Case cases[] = {
      {0, 256, 48000, 255},           // just now: the block's last frame
      {5'333'333, 256, 48000, 0},     // a whole block ago: its first frame
      {2'666'667, 256, 48000, 127},   // half a block ago
      {50'000'000, 256, 48000, 0},    // long ago (a late callback): first frame
      {-1'000'000, 256, 48000, 255},  // from the future (clock skew): last frame
      {1'000'000, 1, 48000, 0},       // one-frame blocks
      {1'000'000, 0, 48000, 0},       // an empty block
      {1'000'000, 256, 0, 0},         // no rate
      {1'000'000, 256, -1, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(media::MidiInput::frameOffset(1'000'000'000 - c.ageNanos, 1'000'000'000, c.frames, c.rate), c.want)
        << c.ageNanos << " ns, " << c.frames << " frames at " << c.rate;
}

TEST(MidiInputTest, QueuesShortMessagesDropsLongOnesAndCountsWhatDidNotFit) {
  media::MidiInput in("test");
  const std::uint8_t on[3] = {0x90, 64, 100};
  const std::uint8_t sysex[5] = {0xF0, 1, 2, 3, 0xF7};
  in.receive(on, 3, 42);
  in.receive(sysex, 5, 43);
  in.receive(on, 0, 44);
  media::MidiMessage m;
  ASSERT_TRUE(in.pop(m));
  EXPECT_EQ(m.nanos, 42);
  EXPECT_EQ(m.length, 3);
  EXPECT_EQ(m.data, (std::array<std::uint8_t, 3>{0x90, 64, 100}));
  EXPECT_FALSE(in.pop(m));
  for (std::size_t i = 0; i < media::MidiInput::kQueueSize + 5; ++i) in.receive(on, 3, 1);
  EXPECT_EQ(in.dropped(), 5u);
}

TEST(MidiInputTest, APortIsFoundInEitherSystemByNameNumberOrPart) {
  const std::vector<media::MidiPort> ports = {
      {"Midi Through:Midi Through Port-0 14:0", "ALSA"}, {"sender:out", "JACK"}, {"keys:capture_1", "JACK"}};
  struct Case {
    const char* wanted;
    int want;
  };
  const Case cases[] = {
      {"", 0},            // the first port, whichever system it is in
      {"sender:out", 1},  // exact name of a JACK port
      {"2", 2},           // the list's number runs across both systems
      {"KEYS", 2},        // a part, in any case
      {"3", -1},          // past the list
      {"4", -1},          // past the list, though a port's name holds a 4
      {"14", -1},
      {"piano", -1},
  };
  for (const Case& c : cases) EXPECT_EQ(media::MidiInput::choosePort(ports, c.wanted), c.want) << c.wanted;
  EXPECT_EQ(media::MidiInput::choosePort({}, ""), -1);
}

TEST(AudioDeviceTest, PicksTheNamedNumberedOrDefaultDeviceThatCanPlay) {
  const std::vector<media::AudioDeviceInfo> list = {
      {0, "hw:Loopback", 2, 2, {48000}, 48000, false},
      {3, "USB Guitar Interface", 2, 2, {44100, 48000}, 48000, false},
      {5, "HDMI out", 0, 8, {48000}, 48000, true},
  };
  struct Case {
    const char* wanted;
    bool inputs;
    int want;
  };
  const Case cases[] = {
      {"", false, 2},                     // the default output
      {"", true, 0},                      // the default has no inputs: the first device that has
      {"USB Guitar Interface", true, 1},  // exact name
      {"guitar", true, 1},                // part of a name, any case
      {"3", true, 1},                     // the list's number
      {"4", true, -1},                    // a number nobody has
      {"Scarlett", true, -1},             // no such device
  };
  for (const Case& c : cases) EXPECT_EQ(media::chooseDevice(list, c.wanted, c.inputs), c.want) << c.wanted;
  EXPECT_EQ(media::chooseDevice({}, "", false), -1);
}

}  // namespace
