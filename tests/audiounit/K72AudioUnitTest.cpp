// The audio unit: variants, parameter, saved state, rigs, allocation with the rig store, threads.
#include "src/audiounit/K72AudioUnit.h"

#include "platform/foundation/Log.h"
#include "platform/foundation/Queues.h"
#include "platform/foundation/SystemNotification.h"
#include "src/audiounit/RenderState.h"
#include "src/audiounit/RigStore.h"
#include "tests/support/CountingAllocator.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <thread>

namespace {

using namespace k72;

const au::ComponentDescription kEffect{au::componentType::effect, au::fourCC("k72a"), au::fourCC("Vntr")};
const au::ComponentDescription kGuitar{au::componentType::musicDevice, au::fourCC("k72g"), au::fourCC("Vntr")};
const au::ComponentDescription kBass{au::componentType::musicDevice, au::fourCC("k72b"), au::fourCC("Vntr")};

// A unit on private services: the repository's cabinets, no player folder, a rig store in memory
// and a mirror on a manual clock.
struct Harness {
  fnd::MemoryDefaults group, standard;
  fnd::MemoryLog log;
  std::shared_ptr<fnd::LocalNotificationCenter> center = std::make_shared<fnd::LocalNotificationCenter>();
  RigStore store{&group, standard, center, log};
  fnd::ManualExecutor executor;

  K72AudioUnit::Services services() {
    return K72AudioUnit::Services{fnd::Bundle::main(), [] { return std::optional<std::filesystem::path>(); }, &store,
                                  &executor, 1.5};
  }
  std::unique_ptr<K72AudioUnit> make(const au::ComponentDescription& d) {
    return std::make_unique<K72AudioUnit>(d, 0, services());
  }
};

au::Bytes rigBytes(const Rig& rig) { return au::bytesFrom(*rig.encode()); }

Rig namedRig(const std::string& name, double master) {
  Rig rig;
  rig.name = name;
  rig.amp.master = master;
  return rig;
}

TEST(K72AudioUnitTest, VariantsFromTheDescription) {
  struct Case {
    au::ComponentDescription d;
    bool instrument;
    bool bass;
    std::size_t inputs;
  };
  const Case cases[] = {
      {kEffect, false, false, 1},
      {{au::componentType::effect, au::fourCC("k72b"), 0}, false, false, 1},
      {kGuitar, true, false, 0},
      {kBass, true, true, 0},
      {{au::componentType::musicDevice, au::fourCC("t8bs"), 0}, true, true, 0},
  };
  Harness h;
  for (const Case& c : cases) {
    auto unit = h.make(c.d);
    const std::string label = au::fourCCString(c.d.componentType) + "/" + au::fourCCString(c.d.componentSubType);
    EXPECT_EQ(unit->isInstrument(), c.instrument) << label;
    EXPECT_EQ(unit->isBass(), c.bass) << label;
    EXPECT_EQ(unit->state()->hand.bass, c.bass) << label;
    EXPECT_EQ(unit->inputBusses().count(), c.inputs) << label;
    EXPECT_EQ(unit->outputBusses().count(), 1u);
    EXPECT_EQ(unit->outputBusses().at(0)->format(), (au::AudioFormat{48000, 2}));
    EXPECT_EQ(unit->maximumFramesToRender(), 4096u);
    EXPECT_EQ(unit->tailTime(), 10.0);

    // A save right after creation: INIT RIG, and the bass speaker only on the bass.
    const au::StateDict state = unit->fullState();
    const au::Bytes* json = au::bytesValue(state, K72AudioUnit::rigKey);
    ASSERT_NE(json, nullptr);
    EXPECT_EQ(Rig::decode(std::string(json->begin(), json->end())), Rig()) << label;
    EXPECT_EQ(au::boolValue(state, K72AudioUnit::bassSpeakerKey), c.bass) << label;
    EXPECT_EQ(std::get<std::int64_t>(state.at("type")), std::int64_t(c.d.componentType));
  }
}

TEST(K72AudioUnitTest, InputParameterRoundsAndIgnoresWhatIsNotFinite) {
  Harness h;
  auto unit = h.make(kEffect);
  const au::ParameterTree* tree = unit->parameterTree();
  ASSERT_NE(tree, nullptr);
  const au::Parameter* p = tree->parameter(0);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->identifier, "inChannel");
  EXPECT_EQ(p->name, "INPUT");
  EXPECT_EQ(p->unit, au::ParameterUnit::indexed);
  EXPECT_EQ(p->valueStrings, (std::vector<std::string>{"STEREO", "CH 1", "CH 2"}));
  EXPECT_EQ(p->maxValue, 2.0f);

  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    float value;
    std::int32_t channel;
  };
  const Case cases[] = {
      {1.4f, 1},
      {1.6f, 2},
      {0.5f, 1},
      {2.0f, 2},
      {nan, 2},
      {inf, 2},
      {0.0f, 0},
      {-0.5f, -1},
      {-inf, -1},
      {3.0e9f, std::numeric_limits<std::int32_t>::max()},
      {-3.0e9f, std::numeric_limits<std::int32_t>::min()},
  };
  for (const Case& c : cases) {
    tree->setValue(0, c.value);
    EXPECT_EQ(unit->state()->inChannel.load(), c.channel) << c.value;
    EXPECT_EQ(tree->value(0), float(c.channel));
  }
}

TEST(K72AudioUnitTest, UndecodableRigIsKeptAndSavedBackByteForByte) {
  Harness h;
  auto unit = h.make(kGuitar);
  unit->applyRig(namedRig("MINE", 0.3));
  const std::int32_t revision = unit->state()->params->revision.load();
  const au::Bytes garbage{'{', '"', 'n', 0xFF, 0x00, 0xC3, '[', '\n'};
  unit->setFullState(au::StateDict{{K72AudioUnit::rigKey, garbage}});

  EXPECT_EQ(unit->unread(), garbage);
  EXPECT_EQ(unit->rig().name, "MINE");
  EXPECT_EQ(unit->state()->params->revision.load(), revision);  // the sound stays
  EXPECT_EQ(*au::bytesValue(unit->fullState(), K72AudioUnit::rigKey), garbage);
  EXPECT_EQ(*au::bytesValue(unit->fullState(), K72AudioUnit::rigKey), garbage);

  unit->applyRig(namedRig("NEXT", 0.5));
  EXPECT_EQ(unit->unread(), std::nullopt);
  EXPECT_EQ(*au::bytesValue(unit->fullState(), K72AudioUnit::rigKey), rigBytes(namedRig("NEXT", 0.5)));
}

TEST(K72AudioUnitTest, RestoreReadsLenientlyNormalisesAppliesAndCallsTheHook) {
  Harness h;
  auto unit = h.make(kEffect);
  std::vector<std::string> applied;
  unit->setOnRigApplied([&](const Rig& r) { applied.push_back(r.name); });

  // A rig with a knob of the wrong type and two drives: read leniently, the second drive dropped.
  const std::string json = R"({"name":"SALVAGED","chain":[{"kind":1,"enabled":true,"knobs":[0.9,0.5,0.5]},)"
                           R"({"kind":1,"enabled":false,"knobs":[0.1]}],"amp":{"volume":"loud","master":0.25}})";
  unit->setFullState(au::StateDict{{K72AudioUnit::rigKey, au::bytesFrom(json)}});
  ASSERT_EQ(applied, std::vector<std::string>{"SALVAGED"});
  const Rig rig = unit->rig();
  EXPECT_EQ(rig.chain.size(), 1u);
  EXPECT_FLOAT_EQ(unit->state()->params->ampMaster.load(), 0.25f);
  EXPECT_FLOAT_EQ(unit->state()->params->driveDrive.load(), 0.9f);

  // Nothing, or no rig data: nothing happens.
  unit->setFullState(std::nullopt);
  unit->setFullState(au::StateDict{{K72AudioUnit::rigKey, std::string("text, not data")}});
  EXPECT_EQ(applied.size(), 1u);
}

// Knobs far past their ends (a rig file may hold any JSON number) play as the ends themselves, in
// the pedals and the amp, while the rig keeps what it was given.
TEST(K72AudioUnitTest, KnobsBeyondTheirEndsPlayAsTheEnds) {
  Harness h;
  const auto blockFor = [&](double high, double low) {
    auto unit = h.make(kEffect);
    Rig rig;
    rig.chain = {PedalConfig{PedalKind::drive, true, {high, low, high}},
                 PedalConfig{PedalKind::quartz, true, {high, high, high, high, high}}};
    rig.amp.volume = high;
    rig.amp.treble = low;
    rig.amp.master = high;
    unit->setFullState(au::StateDict{{K72AudioUnit::rigKey, rigBytes(rig)}});
    EXPECT_EQ(unit->rig().amp.volume, high);  // stored as given
    const auto& p = *unit->state()->params;
    return std::vector<double>{p.driveDrive.load(),     p.driveTone.load(), p.driveLevel.load(), p.qzRate.load(),
                               double(p.qzBits.load()), p.ampVolume.load(), p.ampTreble.load(),  p.ampMaster.load()};
  };
  const std::vector<double> ends = blockFor(1.0, 0.0);
  for (const auto& [high, low] : {std::pair{2.0, -1.0}, {1e300, -1e300}, {std::numeric_limits<double>::max(), -1e39}}) {
    SCOPED_TRACE(high);
    EXPECT_EQ(blockFor(high, low), ends);
  }
}

TEST(K72AudioUnitTest, TheBassAlwaysKeepsItsBassCabinetAndTheOthersNeverTakeIt) {
  const au::Bytes json = rigBytes(Rig());
  struct Case {
    const au::ComponentDescription* d;
    std::optional<au::StateValue> flag;
    bool withRig;
    std::int32_t speaker;
  };
  const Case cases[] = {
      {&kBass, au::StateValue(false), true, 1},  // a guitar or effect project opened in the bass
      {&kBass, au::StateValue(true), true, 1},
      {&kBass, std::nullopt, true, 1},
      {&kBass, au::StateValue(false), false, 1},  // the flag alone
      {&kBass, au::StateValue(std::int64_t(0)), false, 1},
      {&kGuitar, au::StateValue(true), true, 0},  // a bass project opened in the guitar
      {&kGuitar, au::StateValue(true), false, 0},
      {&kEffect, au::StateValue(true), true, 0},
  };
  Harness h;
  for (const Case& c : cases) {
    auto unit = h.make(*c.d);
    au::StateDict state;
    if (c.withRig) state[K72AudioUnit::rigKey] = json;
    if (c.flag) state[K72AudioUnit::bassSpeakerKey] = *c.flag;
    unit->setFullState(state);
    EXPECT_EQ(unit->state()->params->ampBassSpeaker.load(), c.speaker) << au::fourCCString(c.d->componentSubType);
    EXPECT_EQ(au::boolValue(unit->fullState(), K72AudioUnit::bassSpeakerKey), c.speaker == 1);
  }
}

TEST(K72AudioUnitTest, AllocationKeepsTheRestoredRigWhenTheStoreHoldsNone) {
  Harness h;
  auto unit = h.make(kEffect);
  std::atomic<int> hooks{0};
  unit->setOnRigApplied([&](const Rig&) { ++hooks; });
  unit->setFullState(au::StateDict{{K72AudioUnit::rigKey, rigBytes(namedRig("PROJECT RIG", 0.2))}});
  unit->allocateRenderResources();

  EXPECT_EQ(unit->rig().name, "PROJECT RIG");
  EXPECT_FLOAT_EQ(unit->state()->params->ampMaster.load(), 0.2f);
  EXPECT_EQ(unit->irCountLoaded(), 5);
  ASSERT_EQ(unit->loadedIRs().size(), 5u);
  EXPECT_EQ(unit->loadedIRs()[3].name, "4×12 PAIR");
  EXPECT_EQ(unit->state()->params->ampCabIndex.load(), 4);  // the default cabinet, now that five loaded
  h.executor.advance(3.0);
  EXPECT_FLOAT_EQ(unit->state()->params->ampMaster.load(), 0.2f);
  EXPECT_EQ(hooks.load(), 1);
  EXPECT_EQ(*au::bytesValue(unit->fullState(), K72AudioUnit::rigKey), rigBytes(namedRig("PROJECT RIG", 0.2)));

  // The mirror runs all the same: a rig that another app of the group stores later is followed.
  ASSERT_TRUE(h.store.saveCurrent(namedRig("GROUP RIG", 0.7)));
  h.executor.advance(1.0);
  EXPECT_FLOAT_EQ(unit->state()->params->ampMaster.load(), 0.7f);
}

std::string savedRigName(const K72AudioUnit& unit) {
  const au::StateDict state = unit.fullState();
  const au::Bytes* json = au::bytesValue(state, K72AudioUnit::rigKey);
  if (json == nullptr) return "<none>";
  auto rig = Rig::decodeLeniently(std::string(json->begin(), json->end()), Rig());
  return rig ? rig->name : "<undecodable>";
}

// The store holds another app's rig B; the host's project holds rig A.
TEST(K72AudioUnitTest, TheProjectsRigWinsOverTheStoredRig) {
  for (bool restoreFirst : {true, false}) {
    SCOPED_TRACE(restoreFirst ? "restored before activation" : "restored after activation");
    Harness h;
    ASSERT_TRUE(h.store.saveCurrent(namedRig("STORE B", 0.6)));
    auto unit = h.make(kGuitar);
    const au::StateDict project{{K72AudioUnit::rigKey, rigBytes(namedRig("PROJECT A", 0.2))}};
    if (restoreFirst) unit->setFullState(project);
    unit->allocateRenderResources();
    if (!restoreFirst) unit->setFullState(project);

    for (int allocation = 0; allocation < 2; ++allocation) {
      h.executor.advance(3.0);  // the mirror's polls see nothing new
      EXPECT_EQ(unit->rig().name, "PROJECT A");
      EXPECT_FLOAT_EQ(unit->state()->params->ampMaster.load(), 0.2f);
      EXPECT_EQ(savedRigName(*unit), "PROJECT A");
      unit->deallocateRenderResources();
      unit->allocateRenderResources();
    }
  }
}

TEST(K72AudioUnitTest, UndecodableProjectBytesKeepTheStoredRigOut) {
  Harness h;
  ASSERT_TRUE(h.store.saveCurrent(namedRig("STORE B", 0.6)));
  auto unit = h.make(kEffect);
  const au::Bytes garbage{'n', 'o', 'p', 'e'};
  unit->setFullState(au::StateDict{{K72AudioUnit::rigKey, garbage}});
  unit->allocateRenderResources();
  h.executor.advance(3.0);
  EXPECT_EQ(unit->rig(), Rig());  // the sound stays the unit's own
  EXPECT_FLOAT_EQ(unit->state()->params->ampMaster.load(), float(Rig().amp.master));
  EXPECT_EQ(*au::bytesValue(unit->fullState(), K72AudioUnit::rigKey), garbage);
}

TEST(K72AudioUnitTest, OnlyAUnitWithoutARigOfItsOwnStartsFromTheStore) {
  Harness h;
  ASSERT_TRUE(h.store.saveCurrent(namedRig("STORE B", 0.6)));
  auto fresh = h.make(kEffect);
  int hooks = 0;
  fresh->setOnRigApplied([&](const Rig&) { ++hooks; });
  fresh->allocateRenderResources();
  EXPECT_EQ(fresh->rig().name, "STORE B");
  EXPECT_FLOAT_EQ(fresh->state()->params->ampMaster.load(), 0.6f);
  EXPECT_EQ(savedRigName(*fresh), "STORE B");
  EXPECT_EQ(hooks, 0);  // no hook for the store's rig

  // From then on the rig is the unit's: an edit survives re-allocation.
  fresh->applyRig(namedRig("EDITED", 0.3));
  fresh->deallocateRenderResources();
  fresh->allocateRenderResources();
  EXPECT_EQ(fresh->rig().name, "EDITED");
  EXPECT_FLOAT_EQ(fresh->state()->params->ampMaster.load(), 0.3f);
}

TEST(K72AudioUnitTest, ARigStoredLaterBecomesTheUnitsRigAndTheHostIsTold) {
  Harness h;
  ASSERT_TRUE(h.store.saveCurrent(namedRig("STORE B", 0.6)));
  auto unit = h.make(kGuitar);
  std::vector<std::string> applied;
  int changes = 0;
  unit->setOnRigApplied([&](const Rig& r) { applied.push_back(r.name); });
  unit->setOnStateChanged([&] { ++changes; });
  unit->setFullState(au::StateDict{{K72AudioUnit::rigKey, rigBytes(namedRig("PROJECT A", 0.2))}});
  unit->allocateRenderResources();
  h.executor.advance(2.0);
  EXPECT_EQ(changes, 0);

  // Another app saves its current rig: the unit plays it, saves it, and says so.
  ASSERT_TRUE(h.store.saveCurrent(namedRig("LATER C", 0.4)));
  h.executor.advance(1.5);
  EXPECT_EQ(unit->rig().name, "LATER C");
  EXPECT_FLOAT_EQ(unit->state()->params->ampMaster.load(), 0.4f);
  EXPECT_EQ(savedRigName(*unit), "LATER C");
  EXPECT_EQ(applied, (std::vector<std::string>{"PROJECT A", "LATER C"}));
  EXPECT_EQ(changes, 1);

  // Released resources: nothing follows the store any more.
  unit->deallocateRenderResources();
  EXPECT_EQ(unit->state()->pullBuffer, nullptr);
  ASSERT_TRUE(h.store.saveCurrent(namedRig("AFTER", 0.9)));
  h.executor.advance(3.0);
  EXPECT_EQ(unit->rig().name, "LATER C");
  EXPECT_EQ(changes, 1);
}

// An edit from the faceplate changes what the host saves, so the host is told, as for a mirrored
// rig; state the host restores, and a rig the unit already holds, tell nothing.
TEST(K72AudioUnitTest, AnAppliedEditTellsTheHostThatTheStateChanged) {
  Harness h;
  auto unit = h.make(kEffect);
  int changes = 0;
  unit->setOnStateChanged([&] { ++changes; });
  unit->setFullState(au::StateDict{{K72AudioUnit::rigKey, rigBytes(namedRig("PROJECT A", 0.2))}});
  unit->allocateRenderResources();
  EXPECT_EQ(changes, 0);
  unit->applyRig(unit->rig());  // the faceplate installing itself
  EXPECT_EQ(changes, 0);
  unit->applyRig(namedRig("PROJECT A", 0.7));
  EXPECT_EQ(changes, 1);
  unit->applyRig(namedRig("PROJECT A", 0.7));
  EXPECT_EQ(changes, 1);
  // Undecodable saved bytes are replaced by an applied rig, even one equal to the rig played.
  unit->setFullState(au::StateDict{{K72AudioUnit::rigKey, au::Bytes{0xFF, 0xFE}}});
  EXPECT_EQ(changes, 1);
  unit->applyRig(unit->rig());
  EXPECT_EQ(changes, 2);
}

TEST(K72AudioUnitTest, AllocationRefusesRatesOutsideTheRange) {
  Harness h;
  for (double rate : {7999.0, 384001.0, 1.0e7}) {
    auto unit = h.make(kEffect);
    unit->outputBusses().at(0)->setFormat(au::AudioFormat{rate, 2});
    EXPECT_THROW(unit->allocateRenderResources(), au::Error) << rate;
    EXPECT_FALSE(unit->renderResourcesAllocated()) << rate;
    EXPECT_EQ(unit->state()->pullBuffer, nullptr);
  }
}

TEST(K72AudioUnitTest, RendersThroughItsRenderFunctionAtTheBusRate) {
  Harness h;
  auto unit = h.make(kGuitar);
  unit->outputBusses().at(0)->setFormat(au::AudioFormat{96000, 2});
  const au::RenderFunction& render = unit->internalRenderBlock();
  std::vector<float> left(5000, 1.0f), right(5000, 1.0f);
  au::AudioBufferList out;
  out.numberBuffers = 2;
  out.buffers[0] = {1, 5000 * 4, left.data()};
  out.buffers[1] = {1, 5000 * 4, right.data()};
  au::RenderEvent note;
  note.length = 3;
  note.data = {0x90, 57, 120};
  au::RenderActionFlags flags = 0;

  // Not allocated: silence.
  EXPECT_EQ(render(flags, {}, 256, 0, out, &note, nullptr), 0);
  EXPECT_EQ(left[255], 0.0f);

  unit->allocateRenderResources();
  EXPECT_EQ(unit->state()->rate, 96000.0f);
  EXPECT_EQ(unit->state()->strings->engineRate(), 96000.0f);
  std::fill(left.begin(), left.end(), 1.0f);
  EXPECT_EQ(render(flags, {}, 5000, 0, out, &note, nullptr), 0);  // beyond the maximum: silence
  EXPECT_EQ(left[4999], 0.0f);
  EXPECT_EQ(render(flags, {}, 4096, 0, out, &note, nullptr), 0);
  float peak = 0.0f;
  for (int i = 0; i < 4096; ++i) peak = std::max(peak, std::fabs(left[std::size_t(i)]));
  EXPECT_GT(peak, 0.001f);
  EXPECT_LE(peak, 1.0f);
}

// Each activation starts from nothing the instance played before: the same chord at frame 0 renders the
// same samples after every deactivate and activate, on guitar and bass.
TEST(K72AudioUnitTest, ReactivationRendersTheSameChordBitForBit) {
  for (const au::ComponentDescription* d : {&kGuitar, &kBass}) {
    Harness h;
    auto unit = h.make(*d);
    // Pedals fading in, modulation, echoes, tremolo and the spring: everything that keeps a phase or a tail.
    Rig rig;
    for (PedalKind kind : {PedalKind::comp, PedalKind::chorus, PedalKind::delay, PedalKind::reverb})
      rig.chain.push_back(PedalConfig::defaults(kind, true));
    rig.amp.intensity = 0.7;
    rig.amp.reverb = 0.6;
    unit->setFullState(au::StateDict{{K72AudioUnit::rigKey, rigBytes(rig)}});
    const au::RenderFunction& render = unit->internalRenderBlock();
    std::vector<au::RenderEvent> notes(4);
    const std::uint8_t pitches[] = {40, 47, 52, 56};
    for (std::size_t i = 0; i < notes.size(); ++i) {
      notes[i].length = 3;
      notes[i].data = {0x90, pitches[i], 110};
      notes[i].next = i + 1 < notes.size() ? &notes[i + 1] : nullptr;
    }
    auto chord = [&] {
      std::vector<float> played;
      std::vector<float> left(1024), right(1024);
      au::AudioBufferList out;
      out.numberBuffers = 2;
      out.buffers[0] = {1, 1024 * 4, left.data()};
      out.buffers[1] = {1, 1024 * 4, right.data()};
      au::RenderActionFlags flags = 0;
      for (int call = 0; call < 12; ++call) {
        EXPECT_EQ(render(flags, {}, 1024, 0, out, call == 0 ? notes.data() : nullptr, nullptr), 0);
        played.insert(played.end(), left.begin(), left.end());
        played.insert(played.end(), right.begin(), right.end());
      }
      return played;
    };
    unit->allocateRenderResources();
    const std::vector<float> first = chord();
    float peak = 0.0f;
    for (float x : first) peak = std::max(peak, std::fabs(x));
    EXPECT_GT(peak, 0.01f);
    for (int again = 0; again < 3; ++again) {
      unit->deallocateRenderResources();
      unit->allocateRenderResources();
      EXPECT_EQ(chord(), first) << au::fourCCString(d->componentSubType) << " activation " << again + 2;
    }
  }
}

// Render on one thread while others apply rigs, save and restore state and the mirror follows the store; run
// under the thread sanitizer this shows the unit's shared fields are safely shared.
TEST(K72AudioUnitTest, RenderApplySaveAndMirrorRunTogether) {
  Harness h;
  ASSERT_TRUE(h.store.saveCurrent(namedRig("GROUP", 0.5)));
  K72AudioUnit::Services services = h.services();
  services.mirrorExecutor = nullptr;  // the mirror's own serial queue
  auto unit = std::make_unique<K72AudioUnit>(kEffect, 0, services);
  unit->allocateRenderResources();
  const au::RenderFunction& render = unit->internalRenderBlock();

  std::atomic<bool> stop{false};
  std::thread applier([&] {
    for (int i = 0; !stop.load(); ++i) {
      unit->applyRig(Rig::factory()[std::size_t(i) % Rig::factory().size()]);
      if (i % 4 == 0) unit->state()->params->increment(unit->state()->params->flushRequest);
    }
  });
  std::thread saver([&] {
    while (!stop.load()) {
      const au::StateDict s = unit->fullState();
      EXPECT_NE(au::bytesValue(s, K72AudioUnit::rigKey), nullptr);
      unit->state()->params->apply(h.store.loadCurrent(), 5);
    }
  });
  // The host restores while the render goes on (the plug-in promises a thread-safe restore).
  std::thread restorer([&] {
    const au::StateDict project{{K72AudioUnit::rigKey, rigBytes(namedRig("PROJECT", 0.3))},
                                {K72AudioUnit::bassSpeakerKey, true}};
    while (!stop.load()) unit->setFullState(project);
  });
  std::vector<float> in(512, 0.25f), left(512), right(512);
  const au::PullInputFunction pull = [&](au::RenderActionFlags&, const au::TimeStamp&, std::uint32_t frames,
                                         std::int64_t, au::AudioBufferList& list) -> au::Status {
    for (std::uint32_t b = 0; b < list.numberBuffers; ++b) std::copy_n(in.begin(), frames, list.buffers[b].data);
    return 0;
  };
  for (int call = 0; call < 200; ++call) {
    au::AudioBufferList out;
    out.numberBuffers = 2;
    out.buffers[0] = {1, 512 * 4, left.data()};
    out.buffers[1] = {1, 512 * 4, right.data()};
    au::RenderActionFlags flags = 0;
    ASSERT_EQ(render(flags, {}, 512, 0, out, nullptr, &pull), 0);
    for (float x : left) ASSERT_TRUE(std::isfinite(x));
    if (call % 50 == 0) h.store.saveCurrent(namedRig("GROUP", 0.1 * (call / 50)));
  }
  stop = true;
  applier.join();
  saver.join();
  restorer.join();
  unit->deallocateRenderResources();
}

}  // namespace
