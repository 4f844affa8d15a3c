// The render path through buffer lists no host would make: routing, in-place memory, MIDI, flush.
#include "src/audiounit/RenderState.h"

#include "tests/support/CountingAllocator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <thread>
#include <vector>

namespace {

using namespace k72;

// Builds a state that can render at once: kernel and strings are prepared at the same rate, then
// the render resources are allocated for stereo and at most 4096 frames. That 4096 is the capacity
// which the 5000-frame calls in the tests below exceed.
std::unique_ptr<RenderState> makeState(bool instrument, float rate = 48000.0f) {
  auto s = std::make_unique<RenderState>();
  s->isInstrument = instrument;
  s->kernel.prepare(rate);
  s->rate = rate;
  s->strings->prepare(rate);
  s->allocate(au::AudioFormat{rate, 2}, 4096);
  return s;
}

// Output buffers owned by the test: `count` buffers of `frames` frames, with or without memory.
struct Outputs {
  // The buffer list points into these vectors, so they must not be resized after construction, and
  // a copy of this struct would still point at the original's samples.
  std::vector<std::vector<float>> memory;
  au::AudioBufferList list;
  Outputs(std::uint32_t count, std::uint32_t frames, bool withMemory = true) {
    // The fill value 9.0 makes an untouched buffer visible: a render that returns without writing
    // cannot pass for silence.
    memory.assign(count, std::vector<float>(frames, 9.0f));
    list.numberBuffers = count;
    // Each buffer is mono with four bytes per float sample, so 128 frames give a byte size of 512.
    for (std::uint32_t b = 0; b < count; ++b)
      list.buffers[b] = au::AudioBuffer{1, frames * 4, withMemory ? memory[b].data() : nullptr};
  }
  // Reads through the list and not through `memory`, so it also follows pointers that the render
  // call put into buffers that came without memory.
  const float* channel(std::uint32_t b) const { return list.buffers[b].data; }
};

// The phase comes from the sample index at a fixed 48000 Hz, so equal arguments give identical
// samples and each tone starts at zero.
std::vector<float> tone(std::uint32_t frames, float hz, float amp) {
  std::vector<float> x(frames);
  for (std::uint32_t i = 0; i < frames; ++i) x[i] = amp * std::sin(6.2831853f * hz * float(i) / 48000.0f);
  return x;
}

// An input pull that hands over the given channels (a list of one is a mono input).
au::PullInputFunction pullOf(const std::vector<std::vector<float>>& channels, au::Status result = 0) {
  // The channels are captured by reference: the vectors must outlive the returned function, which
  // is why the tests keep them in named variables.
  return [&channels, result](au::RenderActionFlags&, const au::TimeStamp&, std::uint32_t frames, std::int64_t,
                             au::AudioBufferList& in) -> au::Status {
    // Lowering the buffer count is how the pull reports a mono input. The samples go into memory
    // the list already carries, and each channel must hold at least `frames` samples.
    in.numberBuffers = std::uint32_t(channels.size());
    for (std::uint32_t b = 0; b < in.numberBuffers; ++b) std::copy_n(channels[b].begin(), frames, in.buffers[b].data);
    // The status is returned after the copy, so a failing pull still leaves real audio in the
    // input buffers.
    return result;
  };
}

// The comparison is exact: even a tiny residue fails, and so does NaN, since it is unequal to
// zero.
bool allZero(const float* x, std::uint32_t n) {
  for (std::uint32_t i = 0; i < n; ++i)
    if (x[i] != 0.0f) return false;
  return true;
}

// This is a sum and not a mean, so thresholds compared with it depend on the frame count.
float energy(const float* x, std::uint32_t n) {
  float e = 0.0f;
  for (std::uint32_t i = 0; i < n; ++i) e += x[i] * x[i];
  return e;
}

// Renders each pair of routings on two fresh states, so no filter memory or tail from an earlier
// case can enter the comparison.
TEST(RenderStateTest, EffectRoutesByInputChannel) {
  const std::uint32_t n = 512;
  const std::vector<float> a = tone(n, 220.0f, 0.3f), b = tone(n, 330.0f, 0.2f);
  const std::vector<std::vector<float>> stereo{a, b}, swapped{b, a}, mono{a};
  // Each pair of routings must feed the chain the same inputs.
  struct Case {
    std::int32_t channel;
    const std::vector<std::vector<float>>* in;
    std::int32_t sameChannel;
    const std::vector<std::vector<float>>* sameIn;
  };
  // In the last case -3 counts as CH 1 and takes b from {b, a}, while CH 2 takes b from {a, b}, so
  // both chains are fed b.
  const Case cases[] = {
      {2, &mono, 1, &stereo},     // CH 2 with a mono input: both chain inputs take the only channel
      {2, &stereo, 1, &swapped},  // CH 2 takes the right input
      {7, &stereo, 1, &stereo},   // values other than 0 and 2 mean CH 1
      {-3, &swapped, 2, &stereo},
  };
  for (const Case& c : cases) {
    auto s1 = makeState(false), s2 = makeState(false);
    s1->inChannel = c.channel;
    s2->inChannel = c.sameChannel;
    Outputs o1(2, n), o2(2, n);
    const au::PullInputFunction p1 = pullOf(*c.in), p2 = pullOf(*c.sameIn);
    ASSERT_EQ(s1->render(n, {}, o1.list, nullptr, &p1), 0);
    ASSERT_EQ(s2->render(n, {}, o2.list, nullptr, &p2), 0);
    // Equal chain inputs must give bit-identical output, so no tolerance is used.
    EXPECT_EQ(o1.memory, o2.memory) << "inChannel " << c.channel;
    // Two silent outputs would also be equal; this rules that out.
    EXPECT_GT(energy(o1.channel(0), n), 0.0f);
  }
}

TEST(RenderStateTest, SingleOutputBufferGetsTheRightChannel) {
  const std::uint32_t n = 256;
  const std::vector<std::vector<float>> in{tone(n, 220.0f, 0.3f), tone(n, 97.0f, 0.5f)};
  const au::PullInputFunction pull = pullOf(in);
  auto twoState = makeState(false), oneState = makeState(false);
  Outputs two(2, n), one(1, n);
  ASSERT_EQ(twoState->render(n, {}, two.list, nullptr, &pull), 0);
  ASSERT_EQ(oneState->render(n, {}, one.list, nullptr, &pull), 0);
  // With one output buffer the second channel is kept, not the first and not a mix of the two.
  EXPECT_EQ(one.memory[0], two.memory[1]);
  // If both channels came out alike, the check above could not tell which of them was delivered.
  EXPECT_NE(two.memory[0], two.memory[1]);
}

// Output buffers with a null data pointer must come back pointing at the pull buffer's own
// channels, where the result was rendered.
TEST(RenderStateTest, BuffersWithoutMemoryAreProcessedInPlace) {
  const std::uint32_t n = 128;
  const std::vector<std::vector<float>> in{tone(n, 220.0f, 0.3f), tone(n, 110.0f, 0.3f)};
  const au::PullInputFunction pull = pullOf(in);
  auto s = makeState(false);
  Outputs o(2, n, false);
  ASSERT_EQ(s->render(n, {}, o.list, nullptr, &pull), 0);
  EXPECT_EQ(o.list.buffers[0].data, s->pullBuffer->channel(0));
  EXPECT_EQ(o.list.buffers[1].data, s->pullBuffer->channel(1));
  EXPECT_EQ(o.list.buffers[1].dataByteSize, n * 4);
  EXPECT_GT(energy(o.channel(0), n), 0.0f);

  // Three output buffers on a mono input: the extra ones take the only input buffer's memory.
  const std::vector<std::vector<float>> monoIn{in[0]};
  // The same state is used again, now with one input channel for three outputs, so buffer index 2
  // has no input buffer of its own.
  const au::PullInputFunction monoPull = pullOf(monoIn);
  Outputs three(3, n, false);
  ASSERT_EQ(s->render(n, {}, three.list, nullptr, &monoPull), 0);
  EXPECT_EQ(three.list.buffers[2].data, s->pullBuffer->channel(0));

  // The instrument renders into its pull buffer's memory.
  auto inst = makeState(true);
  Outputs io(2, n, false);
  // No pull and no events are passed: the instrument must hand out its memory even when nothing
  // plays.
  ASSERT_EQ(inst->render(n, {}, io.list, nullptr, nullptr), 0);
  EXPECT_EQ(io.list.buffers[1].data, inst->pullBuffer->channel(1));
}

// One state goes through all the failures in turn, each with new output buffers filled with 9.0,
// so every silent result was written by its own call.
TEST(RenderStateTest, FailuresOutputSilence) {
  const std::uint32_t n = 64;
  const std::vector<std::vector<float>> in{tone(n, 220.0f, 0.5f), tone(n, 220.0f, 0.5f)};
  auto s = makeState(false);

  // This pull copies the tones before it returns -50, so the zeros must come from the render call,
  // which also passes the status on unchanged.
  const au::PullInputFunction failing = pullOf(in, -50);
  Outputs o(2, n);
  EXPECT_EQ(s->render(n, {}, o.list, nullptr, &failing), -50);
  EXPECT_TRUE(allZero(o.channel(0), n) && allZero(o.channel(1), n));

  Outputs noPull(2, n);
  EXPECT_EQ(s->render(n, {}, noPull.list, nullptr, nullptr), 0);
  EXPECT_TRUE(allZero(noPull.channel(0), n));

  // Here the pull reports success but removes the first buffer's memory, so the status alone does
  // not tell the render call that input is usable.
  const au::PullInputFunction noMemory = [](au::RenderActionFlags&, const au::TimeStamp&, std::uint32_t, std::int64_t,
                                            au::AudioBufferList& list) -> au::Status {
    list.buffers[0].data = nullptr;
    return 0;
  };
  Outputs o2(2, n);
  EXPECT_EQ(s->render(n, {}, o2.list, nullptr, &noMemory), 0);
  EXPECT_TRUE(allZero(o2.channel(1), n));

  // More frames than the pull buffer holds: silence, status 0.
  const std::uint32_t big = 5000;
  std::vector<std::vector<float>> bigIn{std::vector<float>(big, 0.5f)};
  // When called, this pull copies all 5000 frames, more than the 4096 allocated, so the render
  // call has to give up before pulling.
  const au::PullInputFunction bigPull = pullOf(bigIn);
  Outputs o3(2, big);
  EXPECT_EQ(s->render(big, {}, o3.list, nullptr, &bigPull), 0);
  EXPECT_TRUE(allZero(o3.channel(0), big));

  // Without render resources: silence.
  s->deallocate();
  const au::PullInputFunction pull = pullOf(in);
  Outputs o4(2, n);
  EXPECT_EQ(s->render(n, {}, o4.list, nullptr, &pull), 0);
  EXPECT_TRUE(allZero(o4.channel(0), n));
}

// A linked list of MIDI events for one render call.
struct Events {
  // The events are linked by pointers into this vector, so a copy of the struct would still link
  // to the original's elements.
  std::vector<au::RenderEvent> list;
  Events(std::initializer_list<std::array<std::uint8_t, 3>> messages, std::uint16_t length = 3) {
    list.reserve(messages.size());
    for (const auto& m : messages) {
      au::RenderEvent e;
      // A length below 3 still leaves all three bytes in `data`, which lets a test show that bytes
      // past the length are ignored.
      e.length = length;
      e.data = m;
      list.push_back(e);
    }
    // Linking waits until all elements are in place. Writing `i + 1 < size` keeps an empty list
    // from wrapping around, as `size - 1` would.
    for (std::size_t i = 0; i + 1 < list.size(); ++i) list[i].next = &list[i + 1];
  }
  const au::RenderEvent* head() const { return list.empty() ? nullptr : &list[0]; }
};

TEST(RenderStateTest, InstrumentCallBeyondCapacityIsSilentAndPlaysNoNotes) {
  auto s = makeState(true);
  // The same events are sent again at the end of the test, where they do sound, so the silence
  // before is not due to unplayable notes.
  Events notes({{0x90, 52, 100}, {0x90, 64, 100}});
  Outputs big(2, 5000);
  EXPECT_EQ(s->render(5000, {}, big.list, notes.head(), nullptr), 0);
  EXPECT_TRUE(allZero(big.channel(0), 5000) && allZero(big.channel(1), 5000));
  for (const auto& h : s->held) EXPECT_EQ(h.load(), -1);

  // A normal call without events shows that the refused notes were not kept for later.
  Outputs next(2, 512);
  EXPECT_EQ(s->render(512, {}, next.list, nullptr, nullptr), 0);
  for (const auto& v : s->strings->strings) EXPECT_FALSE(v.active);

  Outputs played(2, 2048);
  EXPECT_EQ(s->render(2048, {}, played.list, notes.head(), nullptr), 0);
  EXPECT_GT(energy(played.channel(0), 2048), 0.0f);
}

TEST(RenderStateTest, VelocitySetsThePluckStrength) {
  // The guitar excitation level grows as 0.4 + 0.8 × strength; strength = 0.15 + 0.85 × v / 127.
  auto loud = makeState(true), soft = makeState(true);
  // Both states write to the same buffers; this is harmless because only the strings' excitation
  // levels are compared.
  Outputs o(2, 16);
  Events v127({{0x90, 64, 127}}), v1({{0x90, 64, 1}});
  loud->render(16, {}, o.list, v127.head(), nullptr);
  soft->render(16, {}, o.list, v1.head(), nullptr);
  // Looks for note 64 on the last string and otherwise assumes the first; the assertion stops the
  // test if it is on neither.
  const int s = loud->held[5].load() == 64 ? 5 : 0;
  ASSERT_EQ(loud->held[std::size_t(s)].load(), 64);
  const float ratio = loud->strings->strings[std::size_t(s)].excAmp / soft->strings->strings[std::size_t(s)].excAmp;
  const float strength1 = 0.15f + 0.85f / 127.0f;
  // Velocity 127 gives strength 1 and level 1.2. Velocity 1 gives strength about 0.157 and level
  // about 0.525, so the ratio is about 2.284.
  EXPECT_NEAR(ratio, 1.2f / (0.4f + 0.8f * strength1), 1e-4f);
}

TEST(RenderStateTest, SustainKeepsStringsRingingUntilThePedalLifts) {
  auto s = makeState(true);
  Outputs o(2, 64);
  // The events are a parameter of the lambda, so the linked list stays alive until the render call
  // has returned.
  auto renderWith = [&](Events e) { return s->render(64, {}, o.list, e.head(), nullptr); };
  // The pedal (controller 64) goes down ahead of the note in the same list, so it is already held
  // when the note is released later.
  renderWith(Events({{0xB0, 64, 127}, {0x90, 40, 100}}));
  int string = -1;
  for (int i = 0; i < 6; ++i)
    if (s->held[std::size_t(i)].load() == 40) string = i;
  ASSERT_GE(string, 0);
  // Taken while the note is held, this is the reference for both later checks: unchanged after the
  // release, lower once the pedal lifts.
  const float ringing = s->strings->strings[std::size_t(string)].fb;

  renderWith(Events({{0x80, 40, 0}}));
  EXPECT_EQ(s->held[std::size_t(string)].load(), -1);               // the lamp goes off
  EXPECT_EQ(s->strings->strings[std::size_t(string)].fb, ringing);  // the string rings on
  EXPECT_EQ(s->hand.note[std::size_t(string)], 40);

  // A pedal value of 10 counts as up. Only now is the string damped and the note taken from the
  // hand.
  renderWith(Events({{0xB0, 64, 10}}));
  EXPECT_LT(s->strings->strings[std::size_t(string)].fb, ringing);
  EXPECT_EQ(s->hand.note[std::size_t(string)], -1);
}

TEST(RenderStateTest, AllNotesOffAndPitchBend) {
  auto s = makeState(true);
  Outputs o(2, 32);
  Events chord({{0x90, 40, 100}, {0x90, 47, 100}, {0x90, 52, 100}});
  s->render(32, {}, o.list, chord.head(), nullptr);
  int string = -1;
  for (int i = 0; i < 6; ++i)
    if (s->held[std::size_t(i)].load() == 52) string = i;
  ASSERT_GE(string, 0);
  // The unbent value is the reference for both bends. It falls as pitch rises, so it acts like a
  // delay length.
  const float base = s->strings->strings[std::size_t(string)].dTarget;

  Events up({{0xE0, 0x7F, 0x7F}});  // full bend up: 200 cents
  s->render(32, {}, o.list, up.head(), nullptr);
  const float bent = s->strings->strings[std::size_t(string)].dTarget;
  // Two semitones up shorten it by a factor of 2^(-2/12), about 0.891.
  EXPECT_NEAR(bent / base, std::pow(2.0f, -2.0f / 12.0f), 0.01f);

  // The low half of the status byte names another MIDI channel than the notes used, and the bend
  // must still apply.
  Events down({{0xE5, 0x00, 0x00}});  // below the centre: back to pitch, never below
  s->render(32, {}, o.list, down.head(), nullptr);
  EXPECT_FLOAT_EQ(s->strings->strings[std::size_t(string)].dTarget, base);

  // Controller 123 is All Notes Off, again sent on a different channel from the chord.
  Events off({{0xB3, 123, 0}});
  s->render(32, {}, o.list, off.head(), nullptr);
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(s->held[std::size_t(i)].load(), -1);
    EXPECT_EQ(s->hand.note[std::size_t(i)], -1);
  }
  EXPECT_FALSE(s->hand.pedalDown);
}

TEST(RenderStateTest, MidiDataBytesAreSevenBitAndShortMessagesCount) {
  auto s = makeState(true);
  Outputs o(2, 32);
  Events high({{0x90, 0xC0, 0xFF}});  // note 0x40, velocity 0x7F
  s->render(32, {}, o.list, high.head(), nullptr);
  bool found = false;
  // Every string is searched, so the test does not depend on which one the note was given to.
  for (const auto& h : s->held) found = found || h.load() == 0x40;
  EXPECT_TRUE(found);

  // A two-byte note on reads velocity 0: a release.
  Events twoBytes({{0x90, 0x40, 0x55}}, 2);
  s->render(32, {}, o.list, twoBytes.head(), nullptr);
  for (const auto& h : s->held) EXPECT_NE(h.load(), 0x40);
}

TEST(RenderStateTest, FlushBetweenCallsClearsTheTails) {
  Rig rig;
  // Delay and reverb are switched on so that sound outlasts the input; without a tail there would
  // be nothing to clear.
  for (PedalConfig& p : rig.chain)
    if (p.kind == PedalKind::delay || p.kind == PedalKind::reverb) p.enabled = true;
  const std::uint32_t n = 2048;
  std::vector<std::vector<float>> burst{tone(n, 330.0f, 0.8f), tone(n, 330.0f, 0.8f)};
  std::vector<std::vector<float>> quiet{std::vector<float>(n, 0.0f), std::vector<float>(n, 0.0f)};
  const au::PullInputFunction loud = pullOf(burst), silent = pullOf(quiet);
  // The run without a flush is the control: it proves that a tail is there, so the quiet result of
  // the second run comes from the flush.
  for (bool flush : {false, true}) {
    auto s = makeState(false);
    s->params->apply(rig, 0);
    Outputs o(2, n);
    // Six calls of 2048 frames feed about 0.26 seconds of tone, which fills the effects before the
    // input goes silent.
    for (int i = 0; i < 6; ++i) s->render(n, {}, o.list, nullptr, &loud);
    // The request is only a counter raised between calls; the next render call notices it and does
    // the clearing.
    if (flush) s->params->increment(s->params->flushRequest);
    s->render(n, {}, o.list, nullptr, &silent);
    if (flush)
      EXPECT_LT(energy(o.channel(0), n), 1e-9f);
    else
      EXPECT_GT(energy(o.channel(0), n), 1e-3f);
  }
}

TEST(RenderStateTest, RenderAllocatesNothing) {
  for (bool instrument : {true, false}) {
    auto s = makeState(instrument);
    const std::uint32_t n = 1024;
    std::vector<std::vector<float>> in{tone(n, 220.0f, 0.4f), tone(n, 110.0f, 0.4f)};
    const au::PullInputFunction pull = pullOf(in);
    // Note on, pedal down, note off under the pedal, bend and pedal up: one list takes the note
    // handling through its main branches in every call.
    Events midi({{0x90, 45, 90}, {0xB0, 64, 127}, {0x80, 45, 0}, {0xE0, 0, 0x60}, {0xB0, 64, 0}});
    const Rig& a = Rig::factory().at(2);
    const Rig& b = Rig::factory().at(8);
    Outputs o(2, n);
    for (int call = 0; call < 12; ++call) {
      // Rig applies and flushes come from another thread, between render calls.
      std::thread([&] {
        // Odd calls apply one rig and even calls the other, so each render follows a change of
        // rig. Flushes fall on calls 0, 3, 6 and 9 and so meet both rigs.
        s->params->apply(call % 2 ? a : b, 3);
        if (call % 3 == 0) s->params->increment(s->params->flushRequest);
      }).join();
      // Counting starts after the join, so the thread's own allocations stay out of it and only
      // the render call is measured.
      k72test::AllocationCounter counter;
      s->render(n, {}, o.list, midi.head(), &pull);
      EXPECT_EQ(counter.count(), 0u) << (instrument ? "instrument" : "effect") << " call " << call;
    }
  }
}

}  // namespace
