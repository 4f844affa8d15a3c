// The plug-in core: buses, parameters, state lookups, sample buffers and the unit lifecycle.
#include "platform/au/AudioUnitBase.h"
#include "platform/au/PCMBuffer.h"
#include "platform/au/Status.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using namespace au;

// Turns a thrown au::Error into its code so that refusals can be compared like return values. No
// throw gives noErr; an exception of another type passes through and fails the test.
Status codeOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const Error& e) {
    return e.code();
  }
  return status::noErr;
}

// The rate must be finite and above zero, and the channel count is tested on both sides of its
// limits: 1 and 8 pass, 0 and 9 do not.
TEST(AudioFormatTest, ValidityTable) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    double rate;
    std::uint32_t channels;
    bool valid;
  };
  // NaN needs its own row because comparisons with it are false: a check that only rejects rates
  // at or below zero would let it through.
  const Case cases[] = {
      {48000, 2, true}, {44100, 1, true}, {192000, 8, true}, {0, 2, false},     {-48000, 2, false},
      {nan, 2, false},  {inf, 2, false},  {48000, 0, false}, {48000, 9, false},
  };
  // The extra parentheses keep the comma inside the braces from splitting the macro's argument in
  // two.
  for (const Case& c : cases)
    EXPECT_EQ((AudioFormat{c.rate, c.channels}.isValid()), c.valid) << c.rate << " Hz, " << c.channels << " ch";
}

// The new format must be checked before it is stored: after the refused change the bus still
// reports 48000 Hz and two channels.
TEST(BusTest, RejectsAnInvalidFormatAndKeepsTheOldOne) {
  EXPECT_EQ(codeOf([] { Bus bus(AudioFormat{0, 2}); }), status::formatNotSupported);
  Bus bus(AudioFormat{48000, 2});
  EXPECT_EQ(codeOf([&] { bus.setFormat(AudioFormat{48000, 0}); }), status::formatNotSupported);
  EXPECT_EQ(bus.format(), (AudioFormat{48000, 2}));
  bus.setFormat(AudioFormat{96000, 1});
  EXPECT_EQ(bus.format(), (AudioFormat{96000, 1}));

  BusArray array({std::make_shared<Bus>(AudioFormat{})});
  EXPECT_EQ(array.count(), 1u);
  EXPECT_NE(array.at(0), nullptr);
  // An index past the end gives null and does not throw, so callers can probe for a bus.
  EXPECT_EQ(array.at(1), nullptr);
}

// The observer receives writes and the provider answers reads. Both mix in the address, so the
// numbers also prove that the right parameter was passed: 0.25 + 3 is 3.25 for the write, and 3
// times 2 is 6 for the read, not the 0.25 just written.
TEST(ParameterTreeTest, RoutesValuesThroughObserverAndProvider) {
  Parameter gain;
  gain.identifier = "gain";
  gain.address = 3;
  ParameterTree tree({gain});
  float seen = -1.0f;
  tree.setValueObserver([&](const Parameter& p, float v) { seen = v + float(p.address); });
  tree.setValueProvider([](const Parameter& p) { return float(p.address) * 2.0f; });

  EXPECT_TRUE(tree.setValue(3, 0.25f));
  EXPECT_FLOAT_EQ(seen, 3.25f);
  EXPECT_FLOAT_EQ(tree.value(3), 6.0f);

  // An unknown address reaches neither callback: the marker value stays at -1, and the read gives
  // 0 where the provider would have given 8.
  seen = -1.0f;
  EXPECT_FALSE(tree.setValue(4, 1.0f));
  EXPECT_FLOAT_EQ(seen, -1.0f);
  EXPECT_FLOAT_EQ(tree.value(4), 0.0f);
}

TEST(StateDictTest, TypedLookupsIgnoreOtherTypes) {
  // The text is wrapped in std::string because a bare literal is a pointer, which a variant may
  // store as a bool.
  const StateDict state{{"data", bytesFrom("{}")}, {"flag", true}, {"text", std::string("x")}};
  ASSERT_NE(bytesValue(state, "data"), nullptr);
  EXPECT_EQ(*bytesValue(state, "data"), bytesFrom("{}"));
  EXPECT_EQ(bytesValue(state, "text"), nullptr);
  EXPECT_EQ(bytesValue(state, "missing"), nullptr);
  EXPECT_EQ(boolValue(state, "flag"), true);
  // A value of another type answers just like a missing key, so a caller needs only one check.
  EXPECT_EQ(boolValue(state, "data"), std::nullopt);
}

// Each channel has its own buffer of 4-byte floats, so 256 frames make 1024 bytes.
TEST(PCMBufferTest, ResetPutsRepointedBuffersBackOnItsMemory) {
  PCMBuffer buffer(AudioFormat{48000, 2}, 256);
  AudioBufferList& list = buffer.audioBufferList();
  ASSERT_EQ(list.numberBuffers, 2u);
  EXPECT_EQ(list.buffers[1].data, buffer.channel(1));
  EXPECT_EQ(list.buffers[0].dataByteSize, 256u * 4u);

  // A render function may point the list at memory of its own or change the sizes. The reset must
  // undo both before the buffer is used again.
  float elsewhere[4] = {};
  list.buffers[0].data = elsewhere;
  list.buffers[1].dataByteSize = 0;
  // 100 frames of 4 bytes give 400.
  buffer.resetBufferList(100);
  EXPECT_EQ(list.buffers[0].data, buffer.channel(0));
  EXPECT_EQ(list.buffers[1].dataByteSize, 400u);
  buffer.resetBufferList(1000);  // never beyond the capacity
  EXPECT_EQ(list.buffers[0].dataByteSize, 256u * 4u);
}

// A unit with one output bus whose render writes a constant.
class ConstantUnit : public AudioUnitBase {
 public:
  explicit ConstantUnit(const ComponentDescription& d) : AudioUnitBase(d) {}
  BusArray& outputBusses() override { return outputs_; }
  int made = 0;

 protected:
  // The counter goes up when the function is made, not when it is called, which lets a test tell
  // caching from rebuilding.
  RenderFunction makeRenderFunction() override {
    ++made;
    return [](RenderActionFlags&, const TimeStamp&, std::uint32_t frames, std::int64_t, AudioBufferList& out,
              const RenderEvent*, const PullInputFunction*) -> Status {
      for (std::uint32_t b = 0; b < out.numberBuffers; ++b)
        for (std::uint32_t i = 0; i < frames; ++i) out.buffers[b].data[i] = 0.5f;
      return status::noErr;
    };
  }

 private:
  BusArray outputs_{std::vector{std::make_shared<Bus>(AudioFormat{})}};
};

// Adds no bus of its own and returns an empty render function, for tests that never render.
class BareUnit : public AudioUnitBase {
 public:
  using AudioUnitBase::AudioUnitBase;

 protected:
  RenderFunction makeRenderFunction() override { return {}; }
};

const ComponentDescription kEffect{componentType::effect, fourCC("test"), fourCC("Test")};

TEST(AudioUnitBaseTest, CreationNeedsAComponentType) {
  EXPECT_EQ(codeOf([] { BareUnit unit(ComponentDescription{}); }), status::invalidComponentDescription);
  EXPECT_EQ(fourCCString(kEffect.componentType), "aufx");
}

// Allocation refuses a unit that cannot render and leaves it unallocated. While resources are held
// the frame limit is locked: the attempt to set 64 throws and 4096 stays. After deallocation the
// same call succeeds.
TEST(AudioUnitBaseTest, AllocationChecksTheConfiguration) {
  BareUnit bare(kEffect);
  EXPECT_EQ(codeOf([&] { bare.allocateRenderResources(); }), status::failedInitialization);
  EXPECT_FALSE(bare.renderResourcesAllocated());

  ConstantUnit unit(kEffect);
  unit.setMaximumFramesToRender(0);
  EXPECT_EQ(codeOf([&] { unit.allocateRenderResources(); }), status::failedInitialization);
  unit.setMaximumFramesToRender(4096);
  unit.allocateRenderResources();
  EXPECT_TRUE(unit.renderResourcesAllocated());
  EXPECT_EQ(codeOf([&] { unit.setMaximumFramesToRender(64); }), status::cannotDoInCurrentContext);
  EXPECT_EQ(unit.maximumFramesToRender(), 4096u);
  unit.deallocateRenderResources();
  EXPECT_FALSE(unit.renderResourcesAllocated());
  unit.setMaximumFramesToRender(64);
  EXPECT_EQ(unit.maximumFramesToRender(), 64u);
}

// The pointer is taken once and used after the second request, so the unit must keep the function
// in one place for as long as it lives.
TEST(AudioUnitBaseTest, RenderFunctionIsMadeOnce) {
  ConstantUnit unit(kEffect);
  const RenderFunction* first = &unit.internalRenderBlock();
  EXPECT_EQ(&unit.internalRenderBlock(), first);
  EXPECT_EQ(unit.made, 1);

  float samples[8] = {};
  AudioBufferList out;
  out.numberBuffers = 1;
  out.buffers[0] = AudioBuffer{1, sizeof samples, samples};
  RenderActionFlags flags = 0;
  EXPECT_EQ((*first)(flags, TimeStamp{}, 8, 0, out, nullptr, nullptr), status::noErr);
  // The last of the eight samples is checked, which shows that the full frame count was written.
  EXPECT_FLOAT_EQ(samples[7], 0.5f);
}

TEST(AudioUnitBaseTest, FullStateCarriesTheIdentity) {
  BareUnit unit(kEffect);
  const StateDict state = unit.fullState();
  // The codes are stored as 64-bit integers; std::get throws if the state holds them as another
  // type.
  EXPECT_EQ(std::get<std::int64_t>(state.at("type")), std::int64_t(componentType::effect));
  EXPECT_EQ(std::get<std::int64_t>(state.at("subtype")), std::int64_t(fourCC("test")));
  EXPECT_EQ(unit.tailTime(), 0.0);
}

}  // namespace
