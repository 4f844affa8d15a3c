// The controller's state, construction, backend and rig edits, through a real unit.
#include "src/dsp/RigParams.h"
#include "src/dsp/StringBank.h"
#include "tests/controller/ControllerFixture.h"

#include <cmath>
#include <limits>

namespace {

using namespace k72;
using k72test::ControllerFixture;
using k72test::kindsOf;
using k72test::rigWith;

using RigEdits = ControllerFixture;

TEST_F(RigEdits, BackendSharesTheRenderStateBlocksAndHoldsTheUnitWeakly) {
  make(k72test::kGuitar);
  EXPECT_EQ(&backend->heldParams(), unit->state()->params.get());
  EXPECT_EQ(&backend->heldMeters(), unit->state()->meters.get());
  EXPECT_EQ(&backend->heldStrings(), unit->state()->strings.get());
  // The input ring starts empty: nothing to read, not primed, no frames lost.
  EXPECT_EQ(backend->idleRing().available(), 0u);
  EXPECT_FALSE(backend->idleRing().primed());
  EXPECT_EQ(backend->idleRing().underruns(), 0);
  EXPECT_EQ(backend->idleRing().overruns(), 0);
  EXPECT_EQ(backend->idleTape().seconds, 240);
  EXPECT_FALSE(backend->idleTape().trackNotes);
  EXPECT_FALSE(backend->idleTape().capture(10, 0));

  // The blocks stay usable after the unit is gone; the unit itself is not kept alive.
  std::weak_ptr<K72AudioUnit> weak = unit;
  unit.reset();
  EXPECT_TRUE(weak.expired());
  EXPECT_EQ(backend->au(), nullptr);
  const std::int32_t requests = backend->heldParams().loopRecordReq.load();
  backend->heldParams().increment(backend->heldParams().loopRecordReq);
  EXPECT_EQ(backend->heldParams().loopRecordReq.load(), requests + 1);

  EXPECT_THROW(AURigBackend(nullptr), std::invalid_argument);
}

TEST_F(RigEdits, ConstructionAppliesTheRigAndReadsTheHostStatus) {
  const Rig given = rigWith("GIVEN", {PedalKind::drive});
  RigController& c = make(k72test::kBass, given);
  EXPECT_EQ(c.rig.get(), given);
  EXPECT_EQ(unit->rig(), given);
  EXPECT_TRUE(c.isPlugin);
  EXPECT_TRUE(c.isInstrument());
  EXPECT_TRUE(c.showStrings.get());
  EXPECT_TRUE(c.bass.get());
  EXPECT_EQ(c.selectedPedal.get(), PedalKind::delay);
  EXPECT_EQ(c.inputName.get(), "TAP TO CONNECT");
  EXPECT_EQ(c.outputName.get(), "HOST");
  EXPECT_EQ(c.latencyMs.get(), 0.0);
  EXPECT_TRUE(c.benchMIDIOn.get());
  EXPECT_FALSE(c.toast.get());

  // The route-change hook refreshes the status on the main thread.
  c.inputName = "SOMETHING";
  ASSERT_TRUE(backend->onRouteChange());
  backend->onRouteChange()();
  EXPECT_EQ(c.inputName.get(), "SOMETHING");
  main.runReady();
  EXPECT_EQ(c.inputName.get(), "TAP TO CONNECT");

  // Without a given rig the store's current rig is used; an effect shows no strings.
  Rig stored = rigWith("STORED", {PedalKind::fuzz});
  ASSERT_TRUE(store.saveCurrent(stored));
  stored.normalize();
  RigController& effect = make(k72test::kEffect);
  EXPECT_EQ(effect.rig->name, "STORED");
  EXPECT_FALSE(effect.showStrings.get());
  EXPECT_FALSE(effect.isInstrument());
}

TEST_F(RigEdits, StoredInputMaskIsBroughtIntoRangeAndWrittenBack) {
  struct Case {
    std::optional<std::int64_t> stored;
    int mask;
  };
  const Case cases[] = {{std::nullopt, 1}, {0, 1}, {-5, 1}, {1, 1}, {2, 2}, {3, 3}, {7, 3}, {9, 3}};
  for (const Case& k : cases) {
    if (k.stored)
      standard.setInt(RigController::inputMaskKey, *k.stored);
    else
      standard.remove(RigController::inputMaskKey);
    RigController& c = make();
    EXPECT_EQ(c.inputMask.get(), k.mask);
    EXPECT_EQ(backend->inputMask(), k.mask);
    EXPECT_EQ(standard.getInt(RigController::inputMaskKey), k.mask);
  }
  controller->inputMask = 2;
  EXPECT_EQ(backend->inputMask(), 2);
  EXPECT_EQ(standard.getInt(RigController::inputMaskKey), 2);
}

TEST_F(RigEdits, PullAndToggleReachTheUnitWithTheirToasts) {
  RigController& c = make(k72test::kEffect, rigWith("R", {PedalKind::drive, PedalKind::delay}));
  c.selectedPedal = PedalKind::drive;
  std::int32_t rev = revision();

  c.togglePedal(PedalKind::drive);
  EXPECT_EQ(toast(), "OD-9 OFF");
  EXPECT_NE(revision(), rev);
  EXPECT_FALSE(unit->rig().chain[0].enabled);
  EXPECT_EQ(backend->heldParams().bypassMask.load() & (1u << rawValue(PedalKind::drive)), 0u);
  c.togglePedal(PedalKind::drive);
  EXPECT_EQ(toast(), "OD-9 ON");
  rev = revision();
  c.togglePedal(PedalKind::reverb);  // not on the board: still published and pushed
  EXPECT_EQ(toast(), "RV-1 OFF");
  EXPECT_NE(revision(), rev);

  c.pull(PedalKind::drive);
  EXPECT_EQ(kindsOf(unit->rig()), std::vector<PedalKind>{PedalKind::delay});
  EXPECT_EQ(c.selectedPedal.get(), PedalKind::delay);  // the first one left
  EXPECT_EQ(toast(), "OD-9 PULLED");
  c.pull(PedalKind::delay);
  EXPECT_EQ(c.selectedPedal.get(), PedalKind::looper);  // the board is empty
  rev = revision();
  c.pull(PedalKind::fuzz);
  EXPECT_EQ(toast(), "FZ-3 PULLED");
  EXPECT_NE(revision(), rev);
}

TEST_F(RigEdits, DraggingMovesThePedalPastOrBeforeTheTarget) {
  using K = PedalKind;
  struct Case {
    K dragged;
    K target;
    std::vector<K> order;
  };
  const Case cases[] = {
      {K::comp, K::fuzz, {K::drive, K::fuzz, K::comp}},
      {K::fuzz, K::comp, {K::fuzz, K::comp, K::drive}},
      {K::comp, K::drive, {K::drive, K::comp, K::fuzz}},
      {K::comp, K::comp, {K::comp, K::drive, K::fuzz}},   // onto itself: nothing
      {K::comp, K::delay, {K::comp, K::drive, K::fuzz}},  // target off the board: nothing
      {K::delay, K::comp, {K::comp, K::drive, K::fuzz}},  // dragged off the board: nothing
  };
  RigController& c = make();
  for (const Case& k : cases) {
    c.rig = rigWith("R", {K::comp, K::drive, K::fuzz});
    c.dragged = k.dragged;
    c.moveDragged(k.target);
    EXPECT_EQ(kindsOf(c.rig.get()), k.order) << rawValue(k.dragged) << "→" << rawValue(k.target);
    EXPECT_EQ(kindsOf(unit->rig()), k.order);
    EXPECT_EQ(c.dragged, k.dragged);
  }
  c.dragged.reset();
  c.moveDragged(K::comp);
  EXPECT_EQ(kindsOf(c.rig.get()), (std::vector<K>{K::comp, K::drive, K::fuzz}));
}

TEST_F(RigEdits, KnobAndAmpEditsReachTheParameterBlockAndSetTheWheelTarget) {
  RigController& c = make(k72test::kEffect, rigWith("R", {PedalKind::delay}));
  RigParams& params = backend->heldParams();
  std::int32_t rev = revision();

  c.setKnob(PedalKind::delay, 0, 1.0);
  EXPECT_NE(revision(), rev);
  EXPECT_FLOAT_EQ(params.dlTimeMs.load(), 2000.0f);
  EXPECT_EQ(c.wheelTarget(), "p:4:0");
  EXPECT_EQ(standard.getString(RigController::wheelTargetKey), "p:4:0");

  c.setKnob(PedalKind::delay, 6, 0.2);  // missing knobs are filled
  EXPECT_EQ(c.rig->chain[0].knobs.size(), 7u);
  rev = revision();
  c.setKnob(PedalKind::comp, 1, 0.9);  // off the board: pushed, and still the wheel target
  EXPECT_NE(revision(), rev);
  EXPECT_EQ(c.wheelTarget(), "p:0:1");

  c.setAmp("treble", 2.0);
  EXPECT_EQ(c.rig->amp.treble, 1.0);
  EXPECT_FLOAT_EQ(params.ampTreble.load(), 1.0f);
  EXPECT_EQ(c.wheelTarget(), "a:treble");

  c.toggleAmp();  // absent "on" counts as on
  EXPECT_EQ(c.rig->amp.on, false);
  EXPECT_EQ(params.ampOn.load(), 0);
  EXPECT_EQ(toast(), "AMP OFF · PEDALS ONLY");
  c.toggleAmp();
  EXPECT_EQ(c.rig->amp.on, true);
  EXPECT_EQ(toast(), "AMP ON");

  // The wheel target is remembered across controllers.
  RigController& again = make();
  EXPECT_EQ(again.wheelTarget(), "a:treble");
}

TEST_F(RigEdits, SpeakerIndexAndCyclingFollowTheLoadedResponses) {
  RigController* c = &make();
  EXPECT_EQ(c->speakerIndex(), 0);  // nothing loaded before allocation
  c->cycleSpeaker();
  EXPECT_EQ(toast(), "NO IRS — DROP A WAV IN FILES ▸ K-72 ▸ IRS");

  useCabinets(3);
  c = &make();
  unit->allocateRenderResources();
  ASSERT_EQ(unit->loadedIRs().size(), 3u);
  EXPECT_EQ(c->speakerIndex(), 3);
  c->cycleSpeaker();
  EXPECT_EQ(c->rig->amp.cabIR, 1.0);
  EXPECT_EQ(toast(), "SPEAKER: 4×12 EVEN");
  EXPECT_EQ(backend->heldParams().ampCabIndex.load(), 1);
  c->cycleSpeaker();
  c->cycleSpeaker();
  EXPECT_EQ(c->rig->amp.cabIR, 3.0);
  c->cycleSpeaker();
  EXPECT_EQ(c->rig->amp.cabIR, 1.0);

  // Cabinet numbers that are no cabinet count as absent.
  const double odd[] = {std::nan(""), 1e300, -1e300, std::numeric_limits<double>::infinity(), 0.0, 7.0};
  for (double cab : odd) {
    Rig r = c->rig.get();
    r.amp.cabIR = cab;
    c->rig = r;
    EXPECT_EQ(c->speakerIndex(), 3) << cab;
  }

  useCabinets(5);
  c = &make();
  unit->allocateRenderResources();
  EXPECT_EQ(c->speakerIndex(), 4);
  c->cycleSpeaker();
  EXPECT_EQ(c->rig->amp.cabIR, 5.0);
  c->cycleSpeaker();
  EXPECT_EQ(c->rig->amp.cabIR, 1.0);
}

TEST_F(RigEdits, NewSpeakersAreAnnouncedAfterTheFirstCount) {
  useCabinets(2);
  irs = home / "IRs";
  RigController& c = make();
  unit->allocateRenderResources();
  c.checkForNewSpeakers();  // only counts
  EXPECT_FALSE(toast());
  c.checkForNewSpeakers();
  EXPECT_FALSE(toast());

  dropIR("my cab.wav");
  dropIR("zz.wav");
  unit->deallocateRenderResources();
  unit->allocateRenderResources();
  ASSERT_EQ(unit->loadedIRs().size(), 4u);
  c.checkForNewSpeakers();
  EXPECT_EQ(toast(), "SPEAKER ADDED — ZZ");
}

TEST_F(RigEdits, PresetSteppingWrapsThroughLibraryAndFactory) {
  const auto& factory = Rig::factory();
  RigController& c = make(k72test::kEffect, factory.back());
  c.stepPreset(1);
  EXPECT_EQ(c.rig->name, factory.front().name);  // empty library: the first factory rig
  c.stepPreset(-1);
  EXPECT_EQ(c.rig->name, factory.back().name);

  c.setUserLibrary({rigWith("MINE A", {}), rigWith("MINE B", {})});
  c.stepPreset(1);
  EXPECT_EQ(c.rig->name, "MINE A");
  c.stepPreset(-1);
  EXPECT_EQ(c.rig->name, factory.back().name);
  c.stepPreset(-3 * int(factory.size() + 2) - 1);
  EXPECT_EQ(c.rig->name, factory[factory.size() - 2].name);

  for (int n : {1, -1, 7, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()}) {
    c.rig = rigWith("NOWHERE", {});
    c.stepPreset(n);
    EXPECT_EQ(c.rig->name, "MINE A") << n;
    EXPECT_EQ(unit->rig().name, "MINE A");
    EXPECT_EQ(toast(), "MINE A");
  }
}

TEST_F(RigEdits, ApplyNormalisesSelectsAndClosesTheSheet) {
  RigController& c = make();
  c.showRigs = true;
  Rig r = rigWith("LOOPY", {PedalKind::drive, PedalKind::looper, PedalKind::drive});
  c.apply(r);
  EXPECT_EQ(kindsOf(c.rig.get()), (std::vector<PedalKind>{PedalKind::drive, PedalKind::looper}));
  EXPECT_EQ(c.selectedPedal.get(), PedalKind::looper);
  EXPECT_FALSE(c.showRigs.get());
  EXPECT_EQ(toast(), "LOOPY");
  EXPECT_EQ(unit->rig(), c.rig.get());

  c.apply(rigWith("FUZZ FIRST", {PedalKind::fuzz, PedalKind::comp}));
  EXPECT_EQ(c.selectedPedal.get(), PedalKind::fuzz);
  c.apply(rigWith("EMPTY", {}));
  EXPECT_EQ(c.selectedPedal.get(), PedalKind::looper);
}

TEST_F(RigEdits, HostRigsAreAdoptedWithoutBeingPushedBack) {
  RigController& c = make(k72test::kEffect, rigWith("MINE", {PedalKind::comp}));
  int announcements = 0;
  fnd::Subscription sub = c.observeWillChange([&] { ++announcements; });
  const std::int32_t rev = revision();

  c.adoptHostRig(c.rig.get());
  EXPECT_EQ(announcements, 0);

  Rig host = rigWith("HOST RIG", {PedalKind::fuzz});
  c.adoptHostRig(host);
  EXPECT_EQ(announcements, 1);
  EXPECT_EQ(c.rig.get(), host);
  EXPECT_EQ(revision(), rev);  // the unit already has it
  EXPECT_EQ(unit->rig().name, "MINE");

  c.setKnob(PedalKind::fuzz, 0, 0.1);  // later edits push again
  EXPECT_NE(revision(), rev);

  // Outside a host nothing is adopted.
  RigController& app = make(k72test::kEffect, rigWith("APP", {}), false);
  app.adoptHostRig(host);
  EXPECT_EQ(app.rig->name, "APP");
}

TEST_F(RigEdits, MicSwitchReachesTheBackend) {
  RigController& c = make();
  c.toggleMic();
  EXPECT_TRUE(c.micEnabled.get());
  EXPECT_TRUE(backend->micAllowed());
  EXPECT_TRUE(c.didRequestMic());
  EXPECT_EQ(toast(), "MIC LIVE — WATCH LEVELS");
  c.toggleMic();
  EXPECT_FALSE(backend->micAllowed());
  EXPECT_EQ(toast(), "MIC OFF");
  EXPECT_TRUE(c.didRequestMic());
}

TEST_F(RigEdits, BassChangeClearsTheLightsOnlyOutsideAHost) {
  RigController& hosted = make(k72test::kGuitar);
  EXPECT_FALSE(hosted.bass.get());
  hosted.benchLights.held = {{0, 40}};
  hosted.bass = true;
  EXPECT_EQ(hosted.benchLights.held->size(), 1u);

  RigController& app = make(k72test::kGuitar, std::nullopt, false);
  EXPECT_TRUE(app.isInstrument());
  app.benchLights.held = {{0, 40}};
  app.bass = false;  // unchanged
  EXPECT_EQ(app.benchLights.held->size(), 1u);
  app.bass = true;
  EXPECT_TRUE(app.benchLights.held->empty());
}

// The unit answers the instrument question in a host and outside one (the player): the effect has no dock, an
// instrument's dock shows the notes its MIDI holds; only a host opens the dock by itself.
TEST_F(RigEdits, TheUnitDecidesTheDockAndItsLightsInAHostOrNot) {
  struct Case {
    au::ComponentDescription unit;
    bool isPlugin;
    bool instrument;
    bool bass;
    bool strings;  // the dock opens by itself
  };
  const Case cases[] = {{k72test::kBass, true, true, true, true},      {k72test::kBass, false, true, true, false},
                        {k72test::kGuitar, true, true, false, true},   {k72test::kGuitar, false, true, false, false},
                        {k72test::kEffect, true, false, false, false}, {k72test::kEffect, false, false, false, false}};
  for (const Case& k : cases) {
    RigController& c = make(k.unit, std::nullopt, k.isPlugin);
    const std::string label = std::string(k.instrument ? (k.bass ? "bass" : "guitar") : "effect") +
                              (k.isPlugin ? " in a host" : " outside a host");
    EXPECT_EQ(c.isInstrument(), k.instrument) << label;
    EXPECT_EQ(c.bass.get(), k.bass) << label;
    EXPECT_EQ(c.bass.get(), backend->heldStrings().isBass()) << label;
    EXPECT_EQ(c.showStrings.get(), k.strings) << label;

    // A note the unit's MIDI holds lights the dock within one tick of the host keys, and goes out with its release.
    unit->allocateRenderResources();
    unit->state()->handleMIDI(0x90, 45, 100);
    main.advance(RigController::hostKeysInterval);
    EXPECT_EQ(c.benchLights.held->size(), k.instrument ? 1u : 0u) << label;
    unit->state()->handleMIDI(0x80, 45, 0);
    main.advance(RigController::hostKeysInterval);
    EXPECT_TRUE(c.benchLights.held->empty()) << label;
    unit->deallocateRenderResources();
  }
}

// The dock's MIDI switch reaches the backend, where the player's audio thread reads it.
TEST_F(RigEdits, TheMidiSwitchIsCopiedToTheBackend) {
  RigController& app = make(k72test::kGuitar, std::nullopt, false);
  EXPECT_TRUE(backend->midiOn().load());
  app.benchMIDIOn = false;
  EXPECT_FALSE(backend->midiOn().load());
  app.benchMIDIOn = true;
  EXPECT_TRUE(backend->midiOn().load());
}

TEST_F(RigEdits, OutsideAHostTheStatusIsTheAudioSessions) {
  RigController& app = make(k72test::kEffect, std::nullopt, false);
  // Before the session reports, the status reads as a plug-in's.
  EXPECT_EQ(app.inputName.get(), "TAP TO CONNECT");
  EXPECT_EQ(app.outputName.get(), "HOST");

  app.setAudioRoute({"system", "system", 5.33, true});
  EXPECT_EQ(app.inputName.get(), "system");
  EXPECT_EQ(app.outputName.get(), "system");
  EXPECT_DOUBLE_EQ(app.latencyMs.get(), 5.33);
  EXPECT_TRUE(app.micGranted.get());
  // The route-change hook reads the same session again.
  app.inputName = "SOMETHING";
  backend->onRouteChange()();
  main.runReady();
  EXPECT_EQ(app.inputName.get(), "system");

  // Without an input stream nothing is granted; a latency that is not a number reads as none.
  app.setAudioRoute({"", "hw:Card", std::nan(""), false});
  EXPECT_EQ(app.inputName.get(), "NO INPUT");
  EXPECT_EQ(app.outputName.get(), "hw:Card");
  EXPECT_EQ(app.latencyMs.get(), 0.0);
  EXPECT_FALSE(app.micGranted.get());

  // Inside a host the plug-in's status stays.
  RigController& hosted = make(k72test::kEffect);
  hosted.setAudioRoute({"system", "system", 5.33, true});
  EXPECT_EQ(hosted.inputName.get(), "TAP TO CONNECT");
  EXPECT_EQ(hosted.outputName.get(), "HOST");
  EXPECT_EQ(hosted.latencyMs.get(), 0.0);
  EXPECT_FALSE(hosted.micGranted.get());
}

TEST_F(RigEdits, TheInputRingCountsFramesLostAtEitherEnd) {
  InputRing ring;
  std::vector<float> left(InputRing::frameCapacity + 10), right(left.size());
  for (std::size_t i = 0; i < left.size(); ++i) {
    left[i] = float(i);
    right[i] = -float(i);
  }
  // Reading before anything was written is silence, not an underrun.
  std::vector<float> l(4, 9.0f), r(4, 9.0f);
  ring.read(l.data(), r.data(), 4);
  EXPECT_EQ(l, std::vector<float>(4, 0.0f));
  EXPECT_EQ(ring.underruns(), 0);

  // Mono input is both sides; frames come out in order, across the wrap.
  ring.write(left.data(), nullptr, 3);
  ring.read(l.data(), r.data(), 3);
  EXPECT_EQ(std::vector<float>(l.begin(), l.begin() + 3), (std::vector<float>{0, 1, 2}));
  EXPECT_EQ(std::vector<float>(r.begin(), r.begin() + 3), (std::vector<float>{0, 1, 2}));

  // A full ring drops what does not fit and counts it.
  ring.write(left.data(), right.data(), left.size());
  EXPECT_EQ(ring.overruns(), 10);
  EXPECT_EQ(ring.available(), InputRing::frameCapacity);
  std::vector<float> all(InputRing::frameCapacity), allRight(all.size());
  ring.read(all.data(), allRight.data(), all.size());
  EXPECT_EQ(all.back(), float(InputRing::frameCapacity - 1));
  EXPECT_EQ(allRight[5], -5.0f);

  // Once primed, a short ring reads silence for the missing frames and counts them.
  ring.write(left.data() + 7, right.data() + 7, 1);
  ring.read(l.data(), r.data(), 4);
  EXPECT_EQ(l, (std::vector<float>{7, 0, 0, 0}));
  EXPECT_EQ(r, (std::vector<float>{-7, 0, 0, 0}));
  EXPECT_EQ(ring.underruns(), 3);
  EXPECT_EQ(ring.overruns(), 10);
}

TEST_F(RigEdits, OutsideAHostABurstOfEditsIsSavedOnce) {
  RigController& c = make(k72test::kEffect, rigWith("APP", {PedalKind::delay}), false);
  const std::int64_t rev = store.revision();
  c.setKnob(PedalKind::delay, 0, 0.1);
  main.advance(0.5);
  c.setKnob(PedalKind::delay, 0, 0.2);
  main.advance(0.5);
  EXPECT_EQ(store.revision(), rev);
  main.advance(0.2);
  EXPECT_EQ(store.revision(), rev + 1);
  EXPECT_EQ(store.loadCurrent().chain[0].knobs[0], 0.2);

  c.setUserLibrary({rigWith("SAVED", {})});
  ASSERT_EQ(store.loadLibrary().size(), 1u);

  // Inside a host neither the rig nor the library is written.
  RigController& hosted = make(k72test::kEffect, rigWith("HOSTED", {}));
  hosted.setKnob(PedalKind::comp, 0, 0.3);
  hosted.setUserLibrary({});
  main.advance(5);
  EXPECT_EQ(store.revision(), rev + 1);
  EXPECT_EQ(store.loadLibrary().size(), 1u);
}

TEST_F(RigEdits, EditsWithoutTheUnitStillPublish) {
  RigController& c = make(k72test::kGuitar, rigWith("R", {PedalKind::comp}));
  unit.reset();
  c.togglePedal(PedalKind::comp);
  EXPECT_FALSE(c.rig->chain[0].enabled);
  EXPECT_EQ(c.speakerIndex(), 0);
  EXPECT_FALSE(c.isInstrument());
  c.cycleSpeaker();
  EXPECT_EQ(toast(), "NO IRS — DROP A WAV IN FILES ▸ K-72 ▸ IRS");
  c.showToast("BEFORE");
  c.checkForNewSpeakers();  // counts nothing, announces nothing
  EXPECT_EQ(toast(), "BEFORE");
  c.benchLights.held = {{2, 45}};
  main.advance(1.0);  // the host-key timer ticks without a unit: no notes are held
  EXPECT_TRUE(c.benchLights.held->empty());
}

}  // namespace
