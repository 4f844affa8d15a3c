// Tap tempo, looper settings and requests, toasts, host-key lights, face readouts, the version line.
#include "src/dsp/RigParams.h"
#include "tests/controller/ControllerFixture.h"

#include <cmath>
#include <limits>

namespace {

using namespace k72;
using k72test::ControllerFixture;
using k72test::rigWith;

using Tempo = ControllerFixture;

// The delay time lives in the pedal's first knob as a position from 0 to 1, so these tests check
// the stored position as well as the milliseconds shown.
double delayKnob(const RigController& c) { return c.rig->config(PedalKind::delay).knobs.at(0); }

// Taps once at the current time and once more after each gap, so n gaps make n + 1 taps. That
// first tap joins any tapping still under way; advance the clock past the pause limit beforehand
// to start a fresh one.
void tapEvery(RigController& c, fnd::ManualExecutor& main, std::initializer_list<double> gaps) {
  c.tapTempo();
  for (double gap : gaps) {
    main.advance(gap);
    c.tapTempo();
  }
}

TEST_F(Tempo, TapsSetTheDelayTimeForEachSubdivision) {
  RigController& c = make(k72test::kEffect, rigWith("R", {PedalKind::delay}));
  const std::int32_t rev = revision();
  tapEvery(c, main, {0.5});
  ASSERT_TRUE(c.tappedQuarterMs());
  EXPECT_NEAR(*c.tappedQuarterMs(), 500.0, 1e-9);
  // The knob is logarithmic from 20 ms at 0 to 2000 ms at 1: 20 * 100^knob. For 500 ms that gives
  // log(500 / 20) / log(100), about 0.699.
  EXPECT_NEAR(delayKnob(c), std::log(25.0) / std::log(100.0), 1e-12);
  EXPECT_EQ(toast(), "DL-1 500 MS");
  EXPECT_NE(revision(), rev);
  EXPECT_NEAR(backend->heldParams().dlTimeMs.load(), 500.0f, 0.5f);
  EXPECT_EQ(c.delayTimeMs(), 500);

  // Order matters here: the subdivision starts at quarter, and four steps bring it back there.
  // From a 500 ms quarter the factors 3/4, 1/2 and 1/3 give 375, 250 and 166.67, which is shown
  // cut down to 166, not rounded.
  const std::pair<RigController::Subdivision, const char*> steps[] = {
      {RigController::Subdivision::dottedEighth, "DL-1 375 MS"},
      {RigController::Subdivision::eighth, "DL-1 250 MS"},
      {RigController::Subdivision::triplet, "DL-1 166 MS"},
      {RigController::Subdivision::quarter, "DL-1 500 MS"},
  };
  for (const auto& [sub, text] : steps) {
    c.nextSubdivision();
    EXPECT_EQ(c.subdivision.get(), sub);
    EXPECT_EQ(toast(), text);
  }
  EXPECT_EQ(RigController::subdivisionFromRaw(3), RigController::Subdivision::triplet);
  EXPECT_FALSE(RigController::subdivisionFromRaw(4));
  EXPECT_FALSE(RigController::subdivisionFromRaw(-1));
}

// One tap, one number: the delay face reads back the time the toast announced, for every subdivision.
TEST_F(Tempo, TheDelayReadoutShowsTheTappedTime) {
  RigController& c = make(k72test::kEffect, rigWith("R", {PedalKind::delay}));
  // The gaps are picked to give fractional times as well as whole ones; 0.05 s as a triplet is
  // 16.7 ms, which falls below the 20 ms floor.
  for (double gap : {0.5, 0.3, 0.123, 0.7, 1.1, 1.9, 0.05}) {
    SCOPED_TRACE(gap);
    main.advance(5);  // a new tapping
    tapEvery(c, main, {gap});
    // The first pass checks the toast from the tap itself, the next three those from stepping. The
    // fourth step wraps round, so the next gap begins on the same subdivision.
    for (int step = 0; step < 4; ++step) {
      const std::string expected = "DL-1 " + std::to_string(c.delayTimeMs()) + " MS";
      EXPECT_EQ(toast(), expected) << "subdivision " << int(c.subdivision.get());
      c.nextSubdivision();
    }
  }
}

TEST_F(Tempo, TappingRestartsAfterAPauseAndAveragesTheLastThreeGaps) {
  RigController& c = make(k72test::kEffect, rigWith("R", {PedalKind::delay}));
  c.nextSubdivision();  // no tempo tapped yet: nothing happens
  EXPECT_FALSE(toast());

  // Five taps leave four stored times, hence three gaps: (500 + 500 + 600) / 3 = 533.3 ms. The
  // oldest 0.5 s gap has dropped out.
  tapEvery(c, main, {0.5, 0.5, 0.5, 0.6});
  EXPECT_EQ(c.tapTimes().size(), 4u);
  EXPECT_NEAR(*c.tappedQuarterMs(), 1600.0 / 3.0, 1e-9);

  // 2.3 s is too long to be a beat, while the 2.1 s gap in the next test still counts as one. The
  // earlier tempo stays in force until a second tap gives a new gap.
  main.advance(2.3);
  c.tapTempo();  // starts over: no new tempo
  EXPECT_EQ(c.tapTimes().size(), 1u);
  EXPECT_NEAR(*c.tappedQuarterMs(), 1600.0 / 3.0, 1e-9);
  main.advance(0.3);
  c.tapTempo();
  EXPECT_NEAR(*c.tappedQuarterMs(), 300.0, 1e-9);
}

TEST_F(Tempo, TappedTimesAreClampedAndWorkWithoutADelay) {
  RigController& c = make(k72test::kEffect, rigWith("R", {PedalKind::delay}));
  // 2100 ms is over the knob's range, so it is held at 2000 ms with the knob at exactly 1.
  tapEvery(c, main, {2.1});
  EXPECT_EQ(delayKnob(c), 1.0);
  EXPECT_EQ(toast(), "DL-1 2000 MS");

  main.advance(5);
  c.subdivision = RigController::Subdivision::triplet;
  // 45 ms as a triplet is 15 ms, which is raised to the 20 ms floor and puts the knob at 0.
  tapEvery(c, main, {0.045});
  EXPECT_EQ(delayKnob(c), 0.0);
  EXPECT_EQ(toast(), "DL-1 20 MS");

  RigController& none = make(k72test::kEffect, rigWith("R", {PedalKind::comp}));
  const Rig before = none.rig.get();
  // With no delay in the chain the tap must not add or alter a pedal, yet the tempo is still
  // worked out and announced.
  tapEvery(none, main, {0.25});
  EXPECT_EQ(none.rig.get(), before);
  EXPECT_EQ(toast(), "DL-1 250 MS");
}

TEST_F(Tempo, LooperSettingsAndRecordRequests) {
  RigController& c = make(k72test::kEffect, rigWith("R", {PedalKind::looper}));
  // Tempo runs linearly from 40 to 240 BPM over knob 1, so 300 is held at 240 and the midpoint
  // reads 40 + 200 * 0.5 = 140. Setting a tempo by hand also turns off following the loop, kept in
  // knob 3, and does so without a toast.
  c.setLooperTempo(300);
  EXPECT_EQ(c.rig->chain[0].knobs[1], 1.0);
  EXPECT_EQ(c.rig->chain[0].knobs[3], 0.0);
  EXPECT_EQ(c.looperBPM(), 240);
  EXPECT_FALSE(c.looperTempoAuto().on);
  EXPECT_FALSE(toast());
  c.setLooperTempo(10);
  EXPECT_EQ(c.rig->chain[0].knobs[1], 0.0);
  c.setKnob(PedalKind::looper, 1, 0.5);
  EXPECT_EQ(c.looperBPM(), 140);
  EXPECT_FLOAT_EQ(backend->heldParams().loopBPM.load(), 140.0f);

  c.toggleLooperTempoAuto();
  EXPECT_EQ(toast(), "TEMPO: AUTO — FOLLOWS THE LOOP");
  c.toggleLooperTempoAuto();
  EXPECT_EQ(toast(), "TEMPO: MANUAL");
  c.toggleCountIn();  // on by default
  EXPECT_EQ(toast(), "COUNT-IN OFF");
  EXPECT_EQ(c.looperCountIn().value, 0.0);

  RigParams& params = backend->heldParams();
  // Starting from the largest value makes the next request step past the end of the 32-bit range,
  // which has to wrap to the smallest value.
  params.loopRecordReq.store(std::numeric_limits<std::int32_t>::max());
  c.requestLoopRecord();
  EXPECT_EQ(params.loopRecordReq.load(), std::numeric_limits<std::int32_t>::min());  // wraps
  EXPECT_EQ(toast(), "LOOP OPEN — PLAY");
  c.toggleCountIn();
  EXPECT_EQ(toast(), "COUNT-IN ON");
  c.requestLoopRecord();
  EXPECT_EQ(toast(), "COUNT-IN…");

  // Without a looper the setters change nothing and the toggles read the defaults.
  RigController& none = make(k72test::kEffect, rigWith("R", {}));
  EXPECT_EQ(none.looperBPM(), 120);
  none.setLooperTempo(200);
  none.toggleCountIn();
  EXPECT_EQ(toast(), "COUNT-IN ON");
  none.toggleLooperTempoAuto();
  EXPECT_EQ(toast(), "TEMPO: AUTO — FOLLOWS THE LOOP");
  EXPECT_TRUE(none.rig->chain.empty());
  none.requestLoopRecord();
  EXPECT_EQ(toast(), "COUNT-IN…");
}

TEST_F(Tempo, FaceReadoutsFromDefaultsAndKnobs) {
  RigController& c = make(k72test::kEffect, rigWith("R", {}));
  EXPECT_EQ(c.delayTimeMs(), 126);
  EXPECT_EQ(c.springsTempF(), 95);
  EXPECT_EQ(c.quartzPeriodMs(), 141);
  EXPECT_EQ(c.quartzWeek(), 45);
  EXPECT_EQ(c.wirelessStation(), 96);

  c.apply(rigWith("R", {PedalKind::quartz, PedalKind::wireless, PedalKind::springs}));
  c.setKnob(PedalKind::wireless, 0, 0.5);
  EXPECT_EQ(c.wirelessStation(), 107);
  c.setKnob(PedalKind::quartz, 0, 1.0);
  EXPECT_EQ(c.quartzPeriodMs(), 40);
  c.setKnob(PedalKind::springs, 4, 1.0);
  EXPECT_EQ(c.springsTempF(), 212);

  c.setKnob(PedalKind::quartz, 4, 1.0);
  EXPECT_EQ(c.quartzWeek(), 127);
  // The presets run in this order, not by size. 127 is not among them, so the first step goes to
  // 45; after 65 the walk returns to 45.
  const int walk[] = {45, 85, 62, 65, 45};
  for (int week : walk) {
    c.nextQuartzWeek();
    EXPECT_EQ(c.quartzWeek(), week);
    EXPECT_EQ(c.rig->config(PedalKind::quartz).knobs[4], week / 127.0);
    EXPECT_EQ(c.wheelTarget(), "p:6:4");
  }
}

TEST_F(Tempo, ReadoutsStayInRangeForHostileKnobs) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  // One row per knob value, holding the readouts expected when every knob of all five pedals has
  // that value.
  struct Case {
    double value;
    int delay, springs, period, week, station, bpm;
    int nextWeek;   // after one step of the week presets
    bool switchOn;  // count-in and tempo-follow after one toggle
  };
  // Finite values beyond the range stop at its ends instead of falling back to the default. The
  // quartz period runs the other way from the rest: a high knob gives the short 40 ms, a low one
  // 400 ms. The switches default to on, so one toggle turns them off, except in the last row,
  // where they start off.
  const Case cases[] = {
      {nan, 126, 95, 141, 45, 96, 120, 85, false},  // a knob that is not finite reads its default
      {inf, 126, 95, 141, 45, 96, 120, 85, false},      {-inf, 126, 95, 141, 45, 96, 120, 85, false},
      {1e300, 2000, 212, 40, 127, 160, 240, 45, false}, {-1e300, 20, 40, 400, 0, 54, 40, 45, true},
  };
  RigController& c = make();
  for (const Case& k : cases) {
    Rig r = rigWith("HOSTILE", {});
    for (PedalKind kind :
         {PedalKind::delay, PedalKind::springs, PedalKind::quartz, PedalKind::wireless, PedalKind::looper})
      r.chain.push_back(PedalConfig{kind, true, std::vector<double>(6, k.value)});
    // Assigning the rig directly, without going through setKnob, puts the raw values before the
    // readouts. It also undoes the changes the steps and toggles below made in the previous round.
    c.rig = r;
    EXPECT_EQ(c.delayTimeMs(), k.delay) << k.value;
    EXPECT_EQ(c.springsTempF(), k.springs) << k.value;
    EXPECT_EQ(c.quartzPeriodMs(), k.period) << k.value;
    EXPECT_EQ(c.quartzWeek(), k.week) << k.value;
    EXPECT_EQ(c.wirelessStation(), k.station) << k.value;
    EXPECT_EQ(c.looperBPM(), k.bpm) << k.value;
    c.nextQuartzWeek();
    EXPECT_EQ(c.quartzWeek(), k.nextWeek) << k.value;
    c.toggleCountIn();
    EXPECT_EQ(c.looperCountIn().on, k.switchOn) << k.value;
    c.toggleLooperTempoAuto();
    EXPECT_EQ(c.looperTempoAuto().on, k.switchOn) << k.value;
  }
}

TEST_F(Tempo, EachToastStaysTwoSecondsAfterTheLastOne) {
  RigController& c = make();
  c.showToast("FIRST");
  main.advance(1.0);
  c.showToast("SECOND");
  EXPECT_EQ(toast(), "SECOND");
  // By now the first toast's own time has run out; its clearing must not take the second one down.
  main.advance(1.3);  // 2.3 s after the first
  EXPECT_EQ(toast(), "SECOND");
  // The clock stands 2.15 s after the second toast here and 2.25 s after it at the next advance,
  // so the clearing has to fall between the two.
  main.advance(0.85);
  EXPECT_EQ(toast(), "SECOND");
  main.advance(0.1);
  EXPECT_FALSE(toast());

  // A pending toast does not keep the controller alive; its clearing finds no one.
  c.showToast("LAST");
  // A weak pointer adds no owner, so its expiry shows that the queued clearing holds none either.
  // The reference c must not be used after the reset.
  std::weak_ptr<RigController> gone = controller;
  controller.reset();
  EXPECT_TRUE(gone.expired());
  EXPECT_EQ(main.pending(), 1u);
  main.advance(3.0);
  EXPECT_EQ(main.pending(), 0u);
}

TEST_F(Tempo, HostKeyLightsFollowTheUnitsHeldNotes) {
  RigController& c = make(k72test::kGuitar);
  unit->allocateRenderResources();
  int announcements = 0;
  fnd::Subscription sub = c.benchLights.observeWillChange([&] { ++announcements; });

  main.advance(0.2);
  EXPECT_EQ(announcements, 0);  // nothing held, nothing published
  // 0x90 is a MIDI note-on and 0x80 a note-off, both on the first channel; 64 is the note and 100
  // the velocity. The lights change when the clock next advances, not inside the call.
  unit->state()->handleMIDI(0x90, 64, 100);
  main.advance(0.05);
  ASSERT_EQ(c.benchLights.held->size(), 1u);
  EXPECT_EQ(c.benchLights.held->begin()->second, 64);
  EXPECT_EQ(announcements, 1);
  // The note is still held, but an unchanged set of notes is not announced again.
  main.advance(0.5);
  EXPECT_EQ(announcements, 1);

  unit->state()->handleMIDI(0x80, 64, 0);
  main.advance(0.05);
  EXPECT_TRUE(c.benchLights.held->empty());

  // An effect runs no host-key timer.
  RigController& effect = make(k72test::kEffect);
  // The unit holds no notes, so a running timer would empty this hand-set light within the half
  // second.
  effect.benchLights.held = {{1, 50}};
  main.advance(0.5);
  EXPECT_EQ(effect.benchLights.held->size(), 1u);
}

TEST(VersionLine, ReadsTheBundleInformation) {
  EXPECT_EQ(appVersionLine({{"CFBundleShortVersionString", "1.2"}, {"CFBundleVersion", "34"}}), "V1.2(34)");
  EXPECT_EQ(appVersionLine({{"CFBundleVersion", "34"}}), "V?(34)");
  EXPECT_EQ(appVersionLine({}), "V?(?)");
  // This build's own line: the project's version is always known; the build shows "?" only where the
  // build has no number (a tree without git).
  EXPECT_EQ(appVersionLine().front(), 'V');
  // rfind with position 0 can match at the very start and nowhere else, so npos means the line
  // does not begin with "V?".
  EXPECT_EQ(appVersionLine().rfind("V?", 0), std::string::npos);
  EXPECT_EQ(appVersionLine().ends_with("(?)"), mainBundleInfo().count("CFBundleVersion") == 0);
}

}  // namespace
