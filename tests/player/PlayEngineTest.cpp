// The player's audio path without a device: a stand-in device thread runs the engine slot while the main
// thread hands the engine over, reads the meters, the input ring and the played frames, and takes it back
// after the stream stops, as the player starts and stops (the thread sanitizer runs this too).
#include "hosts/cli/PlayEngine.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <numbers>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/foundation/Queues.h"
#include "platform/media/SoundFile.h"
#include "src/audiounit/RenderState.h"
#include "tests/support/RigFixture.h"

namespace {

// A rig's unit on the stand-in device's rate and block; the guitar's tests play it through an engine that reads
// MIDI from `midi`, one block at a time.
class PlayEngineTest : public k72test::RigFixture {
 protected:
  static constexpr double rate = 48000;
  static constexpr unsigned frames = 256;

  void TearDown() override {
    engine.reset();  // it reads the unit and the backend
    midi.reset();
    RigFixture::TearDown();
  }

  // A guitar rig with its render resources allocated and an engine over it, MIDI from an input named `source`.
  k72::RigController& playGuitar(const std::string& source) {
    k72::RigController& c = makeRig(k72test::kGuitar, std::nullopt, false);
    for (std::size_t i = 0; i < unit->outputBusses().count(); ++i)
      unit->outputBusses().at(i)->setFormat(au::AudioFormat{rate, unit->outputBusses().at(i)->format().channelCount});
    unit->allocateRenderResources();
    midi.emplace(source);
    engine.emplace(*unit, backend->idleRing(), backend->heldMeters(), &*midi, backend->midiOn(), rate);
    return c;
  }
  void block() { engine->render(nullptr, 0, outs, 2, frames); }
  // MIDI bytes that arrived at `nanos`; by default a millisecond ago, so the next block plays them.
  void send(std::initializer_list<std::uint8_t> bytes, std::int64_t nanos = media::MidiInput::now() - 1'000'000) {
    midi->receive(bytes.begin(), bytes.size(), nanos);
  }
  // The notes the unit holds.
  int held() const {
    int n = 0;
    for (const auto& h : unit->state()->held) n += h.load() >= 0 ? 1 : 0;
    return n;
  }

  std::vector<float> outL = std::vector<float>(frames), outR = std::vector<float>(frames);
  float* outs[2] = {outL.data(), outR.data()};
  std::optional<media::MidiInput> midi;
  std::optional<k72cli::PlayEngine> engine;
};

TEST_F(PlayEngineTest, StartAndStopWhileTheDeviceThreadRuns) {
  makeRig(k72test::kEffect, std::nullopt, false);
  for (au::BusArray* array : {&unit->inputBusses(), &unit->outputBusses()})
    for (std::size_t i = 0; i < array->count(); ++i)
      array->at(i)->setFormat(au::AudioFormat{rate, array->at(i)->format().channelCount});
  unit->allocateRenderResources();
  engine.emplace(*unit, backend->idleRing(), backend->heldMeters(), nullptr, backend->midiOn(), rate);
  k72cli::EngineSlot slot;

  // The device: a −10 dB sine on both inputs, blocks as fast as they come, until told to stop.
  std::atomic<bool> running{true};
  std::atomic<int> silentBlocks{0}, blocks{0};
  std::thread device([&] {
    std::vector<float> in(frames), left(frames), right(frames);
    const float* ins[2] = {in.data(), in.data()};
    float* outputs[2] = {left.data(), right.data()};
    std::uint64_t t = 0;
    while (running.load()) {
      for (unsigned i = 0; i < frames; ++i, ++t)
        in[i] = 0.316f * static_cast<float>(std::sin(2 * std::numbers::pi * 220 * double(t) / rate));
      slot.render(ins, 2, outputs, 2, frames);
      float peak = 0;
      for (float x : left) peak = std::max(peak, std::abs(x));
      if (peak == 0) silentBlocks.fetch_add(1);
      blocks.fetch_add(1);
    }
  });
  auto waitBlocks = [&](int n) {
    const int until = blocks.load() + n;
    while (blocks.load() < until) std::this_thread::yield();
  };

  waitBlocks(20);
  EXPECT_EQ(silentBlocks.load(), blocks.load());  // nothing plays before the hand-over

  // Started: the main thread follows what plays, as the player's loop does.
  slot.hand(&*engine);
  float level = 0;
  std::size_t played = 0;
  for (int i = 0; i < 200; ++i) {
    level = std::max(level, backend->heldMeters().readLevels()[0]);
    k72cli::StereoFrame frame;
    while (engine->played().pop(frame)) ++played;
    (void)backend->idleRing().underruns();
    std::this_thread::yield();
    waitBlocks(1);
  }
  // Stopped: the stream ends before the engine is taken back.
  running = false;
  device.join();
  slot.hand(nullptr);

  EXPECT_GT(level, 0.01f);
  EXPECT_GT(played, 0u);
  EXPECT_TRUE(backend->idleRing().primed());
  EXPECT_EQ(backend->idleRing().available(), 0u);  // the unit pulled every frame it was given
  EXPECT_EQ(backend->idleRing().underruns(), 0);
  EXPECT_EQ(backend->idleRing().overruns(), 0);
  unit->deallocateRenderResources();
}

// Take previews are mixed into what the slot plays, on the device's thread, while the main thread starts, replaces
// and stops them: the device thread sees each file from its beginning, or nothing once it stopped.
TEST_F(PlayEngineTest, PreviewsMixIntoTheSlotWhileTheDeviceThreadRuns) {
  const std::filesystem::path file = home / "preview.wav";
  std::vector<float> ramp(4800);
  for (std::size_t i = 0; i < ramp.size(); ++i) ramp[i] = 0.25f + float(i % 100) / 1000.0f;
  ASSERT_TRUE(media::writeWav16(file, {ramp, ramp}, rate));
  fnd::ManualExecutor finishChecks;
  media::StreamOutput previews(finishChecks);
  previews.setRate(rate);
  k72cli::EngineSlot slot;
  slot.handPreviews(&previews);

  std::atomic<bool> running{true};
  std::atomic<int> sounding{0}, blocks{0};
  std::thread device([&] {
    std::vector<float> left(frames), right(frames);
    float* outputs[2] = {left.data(), right.data()};
    while (running.load()) {
      slot.render(nullptr, 0, outputs, 2, frames);
      if (left[0] >= 0.2f && left[0] == right[0]) sounding.fetch_add(1);
      blocks.fetch_add(1);
    }
  });
  auto waitBlocks = [&](int n) {
    const int until = blocks.load() + n;
    while (blocks.load() < until) std::this_thread::yield();
  };

  // The preview's reader runs on a thread of its own: a started file sounds once it has read ahead (and may have
  // played whole by the time the main thread looks).
  auto waitSounding = [&](int before) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (sounding.load() == before && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
  };

  for (int round = 0; round < 50; ++round) {
    int before = sounding.load();
    auto first = previews.start(file, [] {});
    ASSERT_NE(first, nullptr);
    waitSounding(before);
    before = sounding.load();
    auto second = previews.start(file, [] {});
    first.reset();
    waitSounding(before);
    second.reset();
  }
  const int whilePlaying = sounding.load();
  waitBlocks(5);
  const int afterwards = sounding.load() - whilePlaying;
  running = false;
  device.join();
  slot.handPreviews(nullptr);
  EXPECT_GE(whilePlaying, 100);
  EXPECT_EQ(afterwards, 0) << "a stopped preview still sounds";
}

// Dense MIDI as a keyboard can send it between two blocks: every message reaches the strings. Six notes
// held, twenty pitch bends at one instant ending at the centre, then seventy more notes struck and let go
// at one instant: the strings come back to their pitch exactly, and nothing rings on.
TEST_F(PlayEngineTest, ADenseBurstOfMidiLosesNoMessage) {
  playGuitar("burst");
  const auto& strings = unit->state()->strings->strings;

  for (std::uint8_t note : {40, 45, 50, 55, 59, 64}) send({0x90, note, 100});
  block();
  std::array<float, 6> pitch{};
  for (std::size_t s = 0; s < pitch.size(); ++s) {
    ASSERT_TRUE(strings[s].active) << "string " << s;
    pitch[s] = strings[s].dTarget;
  }
  for (int i = 1; i <= 20; ++i) {
    const int value = 8192 + i * 400;
    send({0xE0, std::uint8_t(value & 0x7F), std::uint8_t(value >> 7)});
  }
  send({0xE0, 0x00, 0x40});  // back to the centre
  block();
  for (std::size_t s = 0; s < pitch.size(); ++s) EXPECT_EQ(strings[s].dTarget, pitch[s]) << "string " << s << " bent";

  for (std::uint8_t note : {40, 45, 50, 55, 59, 64}) send({0x80, note, 0});
  for (int i = 0; i < 70; ++i) send({0x90, std::uint8_t(30 + i), 90});
  for (int i = 0; i < 70; ++i) send({0x80, std::uint8_t(30 + i), 0});
  for (int i = 0; i < int(rate) / int(frames); ++i) block();  // a second
  for (std::size_t s = 0; s < strings.size(); ++s) EXPECT_FALSE(strings[s].active) << "string " << s << " rings on";
  EXPECT_EQ(midi->dropped(), 0u);
  unit->deallocateRenderResources();
}

// The dock's MIDI lamp is the player's MIDI switch. Switched off, it lets go of what MIDI held (notes, notes
// kept by the sustain pedal, the pedal itself) and leaves the strings played on the screen alone; while off,
// nothing that comes in plays, nor later; on again, MIDI plays.
TEST_F(PlayEngineTest, TheMidiSwitchStopsMidiAndLetsGoOfWhatItHeld) {
  k72::RigController& c = playGuitar("switch");
  auto play = [&](double seconds) {
    for (int i = 0; i < int(seconds * rate / frames) + 1; ++i) block();
  };
  const auto& strings = unit->state()->strings->strings;
  constexpr std::size_t screenString = 5;
  // The strings that sound, and those of them that MIDI played (all but the screen's).
  auto sounding = [&] {
    std::vector<int> out;
    for (std::size_t s = 0; s < strings.size(); ++s)
      if (strings[s].active) out.push_back(int(s));
    return out;
  };
  auto midiSounding = [&] {
    std::vector<int> out = sounding();
    std::erase(out, int(screenString));
    return out;
  };

  // Three notes under the sustain pedal, two of them let go (the pedal keeps them), all bent a little.
  send({0xB0, 64, 127});
  for (std::uint8_t note : {40, 45, 50}) send({0x90, note, 100});
  send({0x80, 45, 0});
  send({0x80, 50, 0});
  send({0xE0, 0x00, 0x50});
  play(0.01);
  ASSERT_EQ(sounding().size(), 3u);
  EXPECT_EQ(held(), 1);
  backend->heldStrings().pluck(int(screenString), 64, 0.9f);  // a string played on the screen
  play(0.01);
  ASSERT_EQ(sounding().size(), 4u);

  c.benchMIDIOn = false;  // the lamp's tap
  play(0.01);
  EXPECT_EQ(held(), 0);
  play(1.0);  // a string counts as silent after half a second of near silence
  EXPECT_EQ(sounding(), std::vector<int>{int(screenString)})
      << "MIDI's strings ring on, or the screen's string was stopped";

  // While off: notes, the pedal and bends play nothing, now or once the switch is on again.
  send({0xB0, 64, 127});
  send({0x90, 52, 100});
  send({0xE0, 0x00, 0x60});
  play(0.5);
  EXPECT_EQ(held(), 0);
  EXPECT_TRUE(midiSounding().empty());
  c.benchMIDIOn = true;
  play(0.5);
  EXPECT_TRUE(midiSounding().empty()) << "what came in while off played later";
  EXPECT_EQ(held(), 0);

  // On again: a note plays, and is let go when released (no pedal was left down).
  send({0x90, 55, 100});
  play(0.01);
  EXPECT_EQ(midiSounding().size(), 1u);
  EXPECT_EQ(held(), 1);
  send({0x80, 55, 0});
  play(1.0);
  EXPECT_TRUE(midiSounding().empty());
  EXPECT_EQ(held(), 0);
  EXPECT_EQ(midi->dropped(), 0u);
  unit->deallocateRenderResources();
}

// A source that goes away lets go of what it held in the next block, as a release: the held notes, and those
// the sustain pedal kept; a note it sent just before it went plays first and is let go with the rest.
TEST_F(PlayEngineTest, ASourceThatGoesLetsGoOfWhatItHeld) {
  playGuitar("gone");
  const auto& strings = unit->state()->strings->strings;
  auto sounding = [&] { return std::count_if(strings.begin(), strings.end(), [](const auto& s) { return s.active; }); };

  send({0xB0, 64, 127});
  for (std::uint8_t note : {40, 47, 52}) send({0x90, note, 100});
  send({0x80, 52, 0});  // kept by the pedal
  block();
  ASSERT_EQ(held(), 2);
  ASSERT_EQ(sounding(), 3);
  send({0x90, 56, 100}, media::MidiInput::now() + 1'000'000'000);  // arrived as it went
  midi->sourceWent();
  block();
  EXPECT_EQ(held(), 0);
  for (int i = 0; i < int(rate) / int(frames); ++i) block();  // a second
  EXPECT_EQ(sounding(), 0) << "the source's strings ring on";
  EXPECT_EQ(midi->peek(), nullptr);

  // The next source plays, and nothing it holds is let go for the loss before.
  send({0x90, 45, 100});
  block();
  block();
  EXPECT_EQ(held(), 1);
  EXPECT_EQ(sounding(), 1);
  unit->deallocateRenderResources();
}

}  // namespace
