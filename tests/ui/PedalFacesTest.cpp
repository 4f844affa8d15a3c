// The pedal enclosure with the generic face and the looper face, the loop sheet's model and the pedal panel:
// titles, readouts, tags, sizes in the part face and the desk, the looper's requests and the tempo box.
#include "src/dsp/RigParams.h"
#include "src/ui/kit/FaceKeys.h"
#include "src/ui/kit/Palette.h"
#include "src/ui/main/BPMDrag.h"
#include "src/ui/main/LoopState.h"
#include "src/ui/main/LooperFace.h"
#include "src/ui/main/PedalFace.h"
#include "src/ui/main/PedalPanel.h"
#include "tests/ui/MainScreenFixture.h"

#include "platform/ui/UI.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace k72 {
namespace {

using namespace ui;
using k72test::rigWithBoard;
using Kind = RecordingPainter::Kind;

// Fed in below as a knob, a drag distance and a seconds reading, to reach the fallbacks for values
// that are not finite.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Each test sets up a rig with make() first, because the view shown afterwards reads the
// controller from its environment.
class PedalFacesTest : public k72test::MainScreenFixture {
 protected:
  // Both flags reach the face through environment keys, not as arguments, so one PedalFace value
  // can be laid out in each combination of the two.
  Harness& face(View v, bool roomy, bool part, Size size = {420, 420}) {
    return show(v.environment<PedalRoomyKey>(roomy).environment<PartFaceKey>(part), size);
  }
  // Goes through the kind's own labels and keeps those found on screen, so a missing knob label
  // makes the list shorter than knobLabels(kind).
  std::vector<std::string> knobLabelsShown(Harness& h, PedalKind kind) {
    std::vector<std::string> out;
    for (auto label : knobLabels(kind)) {
      if (h.exists(Query::text(std::string(label)))) out.emplace_back(label);
    }
    return out;
  }
};

TEST_F(PedalFacesTest, EachClassicKindShowsItsTitleKnobsReadoutAndTags) {
  struct Row {
    PedalKind kind;
    std::size_t knobs;
    const char* readout;  // "" for none
    std::vector<std::string> tags;
  };
  const Row rows[] = {
      {PedalKind::comp, 2, "", {}},
      {PedalKind::drive, 3, "", {}},
      {PedalKind::chorus, 4, "", {}},
      {PedalKind::delay, 4, "126 MS", {"TAP", "1/4"}},
      {PedalKind::reverb, 4, "2.2 S", {"PLATE"}},
  };
  make(
      rigWithBoard("ALL", {PedalKind::comp, PedalKind::drive, PedalKind::chorus, PedalKind::delay, PedalKind::reverb}));
  for (const Row& r : rows) {
    SCOPED_TRACE(rawValue(r.kind));
    Harness& h = face(PedalFace{r.kind}, false, false);
    EXPECT_TRUE(h.exists(Query::text(PedalFace::title(r.kind))));
    EXPECT_EQ(knobLabelsShown(h, r.kind).size(), r.knobs);
    // Knob ids count from 0, so "3" is the fourth knob and "4" would be a fifth. The reverb does
    // hold a fifth value, its mode, but shows it as a tag and must not grow a knob for it.
    EXPECT_EQ(h.findAll(Query::id("3")).size(), r.knobs > 3 ? 1u : 0u) << "only labelled knobs";
    EXPECT_EQ(h.findAll(Query::id("4")).size(), 0u);
    if (*r.readout) {
      EXPECT_TRUE(h.exists(Query::text(r.readout)));
    }
    for (const std::string& tag : r.tags) EXPECT_TRUE(h.exists(Query::text(tag))) << tag;
    // Tags of the other rows must be absent. "MS" stands in no row, so it must be missing even on
    // the delay, which shows "126 MS": this relies on Query::text matching a whole text and not a
    // part of one.
    for (const char* other : {"TAP", "1/4", "PLATE", "MS"}) {
      const bool expected = std::find(r.tags.begin(), r.tags.end(), other) != r.tags.end();
      if (!expected) {
        EXPECT_FALSE(h.exists(Query::text(other))) << other;
      }
    }
  }
  EXPECT_EQ(PedalFace::title(PedalKind::comp), "CP-1 · COMPRESSOR");
}

TEST_F(PedalFacesTest, TheSubdivisionTagStepsRound) {
  make(rigWithBoard("DELAY", {PedalKind::delay}));
  Harness& h = face(PedalFace{PedalKind::delay}, false, false);
  std::string current = "1/4";
  // Four taps come back to the start. Each tap looks for the label the previous one left, so the
  // steps must come in exactly this order, and update() has to run before the new label is looked
  // up.
  for (const char* next : {"1/8·", "1/8", "1/8T", "1/4"}) {
    h.tap(Query::label(current));
    h.update();
    EXPECT_TRUE(h.exists(Query::text(next))) << next;
    current = next;
  }
}

TEST(PedalFace, ReverbModeAndDecayReadTheClampedKnobs) {
  struct Row {
    const char* name;
    std::vector<double> knobs;
    const char* mode;
    const char* decay;
  };
  // The first knob sets the decay within the mode's own range: 0.3 to 2.5 s for the room, 0.6 to 8
  // s for the plate, 1.2 to 20 s for the hall. The plate at 0.5 reads 2.2 S, which fits a
  // geometric scale: 0.6 · (8 / 0.6)^0.5 ≈ 2.19.
  const Row rows[] = {
      {"defaults", {0.5, 0.6, 0.3, 0.35, 0.5}, "PLATE", "2.2 S"},
      {"four knobs: the default mode", {0.5, 0.6, 0.3, 0.35}, "PLATE", "2.2 S"},
      {"0.25 rounds up", {0.5, 0.6, 0.3, 0.35, 0.25}, "PLATE", "2.2 S"},
      {"0.24 rounds down", {0, 0.6, 0.3, 0.35, 0.24}, "ROOM", "0.3 S"},
      {"0.75 is the hall", {1, 0.6, 0.3, 0.35, 0.75}, "HALL", "20.0 S"},
      {"room at full decay", {1, 0.6, 0.3, 0.35, 0}, "ROOM", "2.5 S"},
      {"plate at full decay", {1, 0.6, 0.3, 0.35, 0.5}, "PLATE", "8.0 S"},
      {"a mode past the range is the hall", {0, 0.6, 0.3, 0.35, 7}, "HALL", "1.2 S"},
      {"a mode below it is the room", {0, 0.6, 0.3, 0.35, -3}, "ROOM", "0.3 S"},
      {"not a number: the default mode", {kNaN, 0.6, 0.3, 0.35, kNaN}, "PLATE", "2.2 S"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    // The config is built by hand, with no rig or controller in between, so that knobs out of
    // range and short knob lists reach the functions as written.
    PedalConfig c{PedalKind::reverb, true, r.knobs};
    EXPECT_EQ(PedalFace::reverbModeName(PedalFace::reverbRow(c)), r.mode);
    EXPECT_EQ(PedalFace::reverbDecay(c), r.decay);
  }
}

TEST_F(PedalFacesTest, TheModeTagStepsTheReverbRoundItsThreeRooms) {
  make(rigWithBoard("VERB", {PedalKind::reverb}));
  Harness& h = face(PedalFace{PedalKind::reverb}, false, false);
  // The default is the plate, so the third tap checks the wrap from the room. Each mode is stored
  // as half its row number: 0, 0.5 or 1.
  const std::pair<const char*, double> steps[] = {{"HALL", 1.0}, {"ROOM", 0.0}, {"PLATE", 0.5}};
  for (const auto& [name, knob] : steps) {
    // The tag is tapped by its present text, so that text is looked up afresh in each round.
    const std::string current = h.exists(Query::text("PLATE"))  ? "PLATE"
                                : h.exists(Query::text("HALL")) ? "HALL"
                                                                : "ROOM";
    h.tap(Query::label(current));
    h.update();
    EXPECT_TRUE(h.exists(Query::text(name)));
    EXPECT_DOUBLE_EQ(controller->rig.get().config(PedalKind::reverb).knobs[4], knob);
  }
}

TEST_F(PedalFacesTest, PartFaceAndRoomyDecideSizesAndTheFootswitch) {
  struct Row {
    const char* name;
    bool roomy, part;
    double knob, row;
    bool footswitch;
    bool windowGrows;
  };
  // The four combinations show that the flags act apart: roomy alone sets the knob size and lets
  // the window grow, part alone takes the footswitch away.
  const Row rows[] = {
      {"part face", false, true, 38, 62, false, false},
      {"compact, not part", false, false, 38, 62, true, false},
      {"roomy desk", true, false, 50, 78, true, true},
      {"roomy in the part face", true, true, 50, 78, false, true},
  };
  make(rigWithBoard("CHORUS", {PedalKind::chorus}));
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    Harness& h = face(PedalFace{PedalKind::chorus}, r.roomy, r.part, {420, 500});
    const Rect knob = h.find(Query::id("0")).frame;
    // The frame holds more than the dial: 38 makes it 55.5 high and 50 makes it 67.5, within half
    // a point.
    EXPECT_NEAR(knob.height(), r.knob + 4 + 3 + 10.5, 0.5);
    EXPECT_EQ(h.exists(Query::id("footswitch")), r.footswitch);
    const double window = h.find(Query::id("window")).frame.height();
    if (r.windowGrows) {
      EXPECT_GT(window, 92);
    } else {
      EXPECT_DOUBLE_EQ(window, 92);
    }
  }
}

TEST_F(PedalFacesTest, LampAndFootswitchFollowTheEntryAndTheFootswitchToggles) {
  Rig rig = rigWithBoard("FUZZ", {PedalKind::fuzz});
  // Starts switched off, so that the one tap has to turn both the entry and the lamp on.
  rig.chain[0].enabled = false;
  make(rig);
  Harness& h = face(PedalFace{PedalKind::fuzz}, false, false);
  // The lamp is found by its painting: the first plain colour fill 8 points wide decides. Each
  // call records the face again, and the answer is also false when no such fill exists, so another
  // fill of that width painted earlier would mislead it.
  auto lampLit = [&] {
    for (const auto& op : h.record().ofKind(Kind::fill)) {
      const Color* c = std::get_if<Color>(&op.paint);
      if (c && std::abs(op.frame.width() - 8) < 0.01) return *c == Palette::accent;
    }
    return false;
  };
  EXPECT_FALSE(lampLit());
  h.tap(Query::id("footswitch"));
  h.update();
  EXPECT_TRUE(controller->rig.get().config(PedalKind::fuzz).enabled);
  EXPECT_TRUE(lampLit());
}

TEST_F(PedalFacesTest, AKindOffTheBoardShowsDefaultsAndItsControlsChangeNothing) {
  make(rigWithBoard("EMPTY", {PedalKind::comp}));
  // A copy taken before the gestures, so the whole rig can be compared and not just the delay's
  // entry, which this board lacks.
  const Rig before = controller->rig.get();
  Harness& h = face(PedalFace{PedalKind::delay}, false, false);
  EXPECT_TRUE(h.exists(Query::text("126 MS")));
  h.tap(Query::id("footswitch"));
  h.doubleTap(Query::id("0"));
  EXPECT_EQ(controller->rig.get(), before);
}

TEST_F(PedalFacesTest, DoubleTapReturnsAGenericKnobToItsDefault) {
  Rig rig = rigWithBoard("DRIVE", {PedalKind::drive});
  // Moved off the defaults first; otherwise the double tap would leave nothing to see. The id "1"
  // on screen is index 1 in the stored knobs.
  rig.chain[0].knobs = {0.9, 0.9, 0.9};
  make(rig);
  Harness& h = face(PedalFace{PedalKind::drive}, false, false);
  h.doubleTap(Query::id("1"));
  EXPECT_DOUBLE_EQ(controller->rig.get().config(PedalKind::drive).knobs[1], 0.5);
}

// ---- looper ----

TEST_F(PedalFacesTest, TheLooperFaceShowsTheEmptyLoopAndTheDefaultTempo) {
  make(rigWithBoard("LOOP", {PedalKind::looper}));
  Harness& h = face(LooperFace{}, false, false);
  // "120 BPM" and "120" are two separate texts, so both the line with the unit and the bare number
  // must be there.
  for (const char* text : {"LP-1 · LOOPER", "120 BPM", "EMPTY", "0S OF TAPE", "120", "AUTO", "COUNT", "HOLD", "CLEAR"})
    EXPECT_TRUE(h.exists(Query::text(text))) << text;
  EXPECT_EQ(h.find(Query::text("120")).color(), Palette::accent);
  EXPECT_EQ(h.find(Query::text("AUTO")).color(), Palette::accentSoft);
  EXPECT_EQ(h.find(Query::text("COUNT")).color(), Palette::onAccent) << "count-in on: a filled chip";
  EXPECT_FALSE(h.find(Query::text("HOLD")).enabled);
  EXPECT_FALSE(h.find(Query::text("CLEAR")).enabled);
  EXPECT_DOUBLE_EQ(h.find(Query::id("window")).frame.height(), 96);

  // Requests are counters, so the test compares with the value read before the tap. A disabled
  // CLEAR may neither raise it nor put up a toast.
  const std::int32_t clears = params().loopClearReq.load();
  h.tap(Query::label("CLEAR"));
  EXPECT_EQ(params().loopClearReq.load(), clears) << "disabled while empty";
  EXPECT_FALSE(toast().has_value());
}

TEST_F(PedalFacesTest, LooperControlsReachTheControllerAndTheParameterBlock) {
  make(rigWithBoard("LOOP", {PedalKind::looper}));
  Harness& h = face(LooperFace{}, false, false);

  const std::int32_t records = params().loopRecordReq.load();
  h.tap(Query::id("footswitch"));
  EXPECT_EQ(params().loopRecordReq.load(), records + 1);
  // The count-in is still on here, so the footswitch announces it. This must come before the tap
  // on "count" below, which turns it off.
  EXPECT_EQ(toast(), "COUNT-IN…");

  h.tap(Query::id("count"));
  // Advancing by one tick lets the face pick up the controller's new state before its colours are
  // read.
  h.advance(LooperFace::kTick);
  EXPECT_FALSE(controller->looperCountIn().on);
  EXPECT_EQ(h.find(Query::text("COUNT")).color(), Palette::inkDim);

  // A plain tap on the tempo box turns the automatic tempo off, and its caption changes from AUTO
  // to TEMPO. Dragging the same box sets the tempo instead.
  h.tap(Query::id("bpm"));
  h.advance(LooperFace::kTick);
  EXPECT_FALSE(controller->looperTempoAuto().on);
  EXPECT_EQ(h.find(Query::text("TEMPO")).color(), Palette::inkDim);

  EXPECT_FALSE(controller->showLoop.get());
  h.tap(Query::id("window"));
  EXPECT_TRUE(controller->showLoop.get());

  // The level is first moved to 0.1 through a changed copy of the rig, so that the return to 0.8
  // can only come from the double tap.
  Rig rig = controller->rig.get();
  rig.chain[0].knobs[0] = 0.1;
  controller->apply(rig);
  h.advance(LooperFace::kTick);
  h.doubleTap(Query::id("level"));
  EXPECT_DOUBLE_EQ(controller->rig.get().config(PedalKind::looper).knobs[0], 0.8);
}

// The strip inside the window takes its own drag: a drag along it, short or long, is no tap on the window.
TEST_F(PedalFacesTest, ADragOnTheLoopStripDoesNotOpenTheLoopSheet) {
  make(rigWithBoard("LOOP", {PedalKind::looper}));
  Harness& h = face(LooperFace{}, false, false);
  const Point s = h.find(Query::id("wave")).center();
  for (double dx : {5.0, 60.0}) {
    h.drag(s, {s.x + dx, s.y}, 6);
    EXPECT_FALSE(controller->showLoop.get()) << dx;
  }
  // Comes last because it sets showLoop, which would spoil the checks after the drags.
  h.tap(Query::id("wave"));
  EXPECT_TRUE(controller->showLoop.get()) << "a plain tap on the strip still opens the sheet";
}

// Whole steps of three points count and the rest is dropped towards zero: 5 down is 1.67 steps and
// so 1, giving 119, while 2.9 up is none. The result is what the drag asks for, before the
// controller limits it.
TEST(BPMDrag, UpwardDragsRaiseTheTempoOneForEveryThreePoints) {
  struct Row {
    int start;
    double dy;
    int asked;
  };
  // The extreme rows pin the arithmetic: NaN leaves the tempo alone, a huge drag stops at 1000000
  // steps, and a sum past the top of int stays at 2147483647 and does not wrap.
  const Row rows[] = {
      {120, -30, 130},  {120, 2, 120},    {120, -400, 253},       {120, 5, 119},
      {120, -2.9, 120}, {120, kNaN, 120}, {120, -1e300, 1000120}, {2147483000, -1e9, 2147483647},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.dy);
    EXPECT_EQ(BPMDrag::dragged(r.start, r.dy), r.asked);
  }
}

TEST_F(PedalFacesTest, DraggingTheTempoBoxSetsTheTempoFromWhereTheDragBegan) {
  make(rigWithBoard("LOOP", {PedalKind::looper}));
  Harness& h = face(LooperFace{}, false, false);
  Point c = h.find(Query::id("bpm")).center();
  // 30 points up are 10 steps, so 120 becomes 130. The distance counts from the tempo at the start
  // of the drag; adding it again at each move would overshoot.
  h.drag(c, {c.x, c.y - 30}, 6);
  EXPECT_EQ(controller->looperBPM(), 130);
  EXPECT_FALSE(controller->looperTempoAuto().on);
  h.advance(LooperFace::kTick);
  // The box is looked up again after the tick, in case the new caption has shifted it. From 130,
  // 400 points ask for 130 + 133 = 263, which the controller holds at 240.
  c = h.find(Query::id("bpm")).center();
  h.drag(c, {c.x, c.y - 400}, 20);
  EXPECT_EQ(controller->looperBPM(), 240) << "clamped by the controller";
}

TEST(LoopState, NamesAndLinesByState) {
  struct Row {
    LoopState state;
    const char* name;
    const char* status;
    const char* hint;
    const char* stateLine;
  };
  const Row rows[] = {
      {LoopState::empty, "EMPTY", "0S OF TAPE", "REC — FOUR CLICKS, THEN IT DROPS", "EMPTY — TAP THE PEDAL AND PLAY"},
      {LoopState::recording, "TAKING", "0.0S / 0S", "● REC — TAP TO CLOSE THE LOOP", "TAKING — 0S OF TAPE TO USE"},
      {LoopState::playing, "ROLLING", "0.0S / 0.0S", "LOOP — TAP TO DUB",
       "ROLLING — THE DRY TAKE, BACK THROUGH THE LIVE RIG"},
      {LoopState::holding, "HELD", "0.0S / 0.0S", "HELD — TAP FOR THE TOP", "HELD — THE LOOP WAITS"},
      {LoopState::counting, "IN 1", "120 BPM COUNT", "· 1 ·", "COUNTING IN AT 120 BPM"},
      {LoopState::overdubbing, "LAYERING", "0.0S / 0.0S", "DUB — TAP TO SEAL",
       "LAYERING — SOUND ON SOUND, ON TOP OF THE PASS"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    // Only the state is given, so the times keep their defaults and read as zero. The 120 passed
    // below is the tempo, which shows up in the counting row alone.
    LoopReport report{r.state};
    EXPECT_EQ(report.name(), r.name);
    EXPECT_EQ(report.statusLine(120), r.status);
    EXPECT_EQ(report.sheetHint(true), r.hint);
    EXPECT_EQ(report.sheetStateLine(120), r.stateLine);
  }
  // The flag says whether the count-in is on: an empty loop promises four clicks with it and a
  // plain start without.
  EXPECT_EQ(LoopReport{}.sheetHint(false), "REC — TAP AND PLAY");
  EXPECT_EQ(LoopReport{}.sheetLoopTime(), "—");
  // CLEAR stays off during a first count-in as well as on an empty loop, since neither has any
  // tape to wipe.
  EXPECT_FALSE(LoopReport{}.clearEnabled());
  EXPECT_FALSE(LoopReport{LoopState::counting}.clearEnabled());
  EXPECT_TRUE(LoopReport{LoopState::playing}.clearEnabled());
  EXPECT_FALSE(LoopReport{}.holdEnabled());
  EXPECT_TRUE(LoopReport{LoopState::overdubbing}.holdEnabled());
  // A broken seconds reading shows as none.
  EXPECT_EQ((LoopReport{LoopState::empty, kNaN}.statusLine(0)), "0S OF TAPE");
}

TEST(LoopState, RequestCountersWrapAndFullWritesItsTargetFirst) {
  RigParams params;
  // Starts at the largest value, so that one more request has to wrap to the smallest and still
  // leave the counter changed.
  params.loopClearReq.store(std::numeric_limits<std::int32_t>::max());
  requestLoopClear(params);
  EXPECT_EQ(params.loopClearReq.load(), std::numeric_limits<std::int32_t>::min());

  // Both start away from their expected values, so the test sees the target really written to 0
  // and the counter raised from -1 to 0.
  params.loopLenTarget.store(12345);
  params.loopLenReq.store(-1);
  requestLoopFull(params);
  // The counter is read first, with acquire, and the target after it: the order a reader on
  // another thread needs if the target is to be in place once the counter changes.
  EXPECT_EQ(params.loopLenReq.load(std::memory_order_acquire), 0);
  EXPECT_EQ(params.loopLenTarget.load(), 0);
}

// ---- pedal panel ----

TEST_F(PedalFacesTest, ThePanelShowsTheSelectedPedalsFace) {
  struct Row {
    PedalKind kind;
    // With nullptr the expected title comes from PedalFace::title; a literal pins the text itself.
    const char* title;
  };
  const Row rows[] = {
      {PedalKind::looper, "LP-1 · LOOPER"},
      {PedalKind::comp, "CP-1 · COMPRESSOR"},
      {PedalKind::reverb, nullptr},
      {PedalKind::delay, nullptr},
      {PedalKind::quartz, "QZ-69 · CHRONOGRAPH"},
      {PedalKind::springs, "HS-95 · HOT SPRINGS"},
      {PedalKind::caravan, "CV-40 · SAHARA"},
      {PedalKind::lighthouse, "LH-55 · LIGHTHOUSE"},
      {PedalKind::hourglass, "HG-3 · HOURGLASS"},
      {PedalKind::wireless, "AM-54 · WIRELESS"},
  };
  make();
  for (const Row& r : rows) {
    SCOPED_TRACE(rawValue(r.kind));
    // The panel is given no kind, so the selection in the controller is all that picks the face.
    controller->selectedPedal.set(r.kind);
    Harness& h = show(PedalPanel{.deskFill = true, .roomy = true}, {420, 500});
    const std::string title = r.title ? r.title : PedalFace::title(r.kind);
    EXPECT_TRUE(h.exists(Query::text(title))) << ::testing::PrintToString(h.texts());
  }
}

TEST_F(PedalFacesTest, ThePanelIs290HighAndCompactUnlessItFillsTheDesk) {
  struct Row {
    bool deskFill, roomy;
    double height;  // 0: the offered height
    double knob;
  };
  // Roomy counts only together with deskFill: the first row asks for it in a panel of fixed height
  // and still gets the 38 knob.
  const Row rows[] = {{false, true, 290, 38}, {false, false, 290, 38}, {true, true, 0, 50}, {true, false, 0, 38}};
  make();
  controller->selectedPedal.set(PedalKind::chorus);
  for (const Row& r : rows) {
    SCOPED_TRACE(std::to_string(r.deskFill) + std::to_string(r.roomy));
    // The spacer takes up the height the panel leaves, so a fixed panel can measure 290 and one
    // that fills the desk takes all 600.
    Harness& h =
        show(VStack({PedalPanel{.deskFill = r.deskFill, .roomy = r.roomy}.id("panel"), Spacer(0)}), {420, 600});
    EXPECT_DOUBLE_EQ(h.find(Query::id("panel")).frame.height(), r.height ? r.height : 600);
    EXPECT_NEAR(h.find(Query::id("0")).frame.height(), r.knob + 4 + 3 + 10.5, 0.5);
  }
}

TEST_F(PedalFacesTest, ChoosingAnotherPedalMidDragEndsTheDrag) {
  Rig rig = rigWithBoard("TWO", {PedalKind::comp, PedalKind::drive});
  make(rig);
  controller->selectedPedal.set(PedalKind::comp);
  Harness& h = show(PedalPanel{.deskFill = true, .roomy = true}, {420, 500});
  Point c = h.find(Query::id("0")).center();
  h.pointer(1, PointerEvent::Phase::began, c);
  h.pointer(1, PointerEvent::Phase::moved, {c.x, c.y - 11});
  h.pointer(1, PointerEvent::Phase::moved, {c.x, c.y - 22});
  // Read after the moves, whatever they made of it, so the test does not depend on how far a knob
  // turns per point.
  const double comp = controller->rig.get().config(PedalKind::comp).knobs[0];
  controller->selectedPedal.set(PedalKind::drive);
  // Swaps the faces while the pointer is still down; the events after it then arrive over a knob
  // at the same place that never saw the drag begin.
  h.update();
  // The finger keeps moving and lifts over the new face: neither pedal's knob moves any more.
  h.pointer(1, PointerEvent::Phase::moved, {c.x, c.y - 60});
  h.pointer(1, PointerEvent::Phase::ended, {c.x, c.y - 60});
  h.update();
  EXPECT_DOUBLE_EQ(controller->rig.get().config(PedalKind::comp).knobs[0], comp);
  // The drive started with its defaults, so a single move leaking into the new face would show up
  // here.
  EXPECT_EQ(controller->rig.get().config(PedalKind::drive).knobs, PedalConfig::defaults(PedalKind::drive).knobs);
}

TEST_F(PedalFacesTest, ChoosingAnotherPedalWhileThePoolIsHeldVentsTheSprings) {
  make(rigWithBoard("SPRINGS", {PedalKind::springs, PedalKind::comp}));
  controller->selectedPedal.set(PedalKind::springs);
  Harness& h = show(PedalPanel{.deskFill = true, .roomy = true}, {420, 600});
  const Point c = h.find(Query::id("pool")).center();
  h.pointer(1, PointerEvent::Phase::began, c);
  h.pointer(1, PointerEvent::Phase::moved, {c.x + 20, c.y});
  h.pointer(1, PointerEvent::Phase::moved, {c.x + 40, c.y + 10});
  // An assertion that ends the test, because without a hold the release checks below would pass
  // and prove nothing.
  ASSERT_EQ(params().hsHold.load(), 1);
  EXPECT_GT(params().hsStir.load(), 0.0f);
  controller->selectedPedal.set(PedalKind::comp);
  // No lift has been sent yet, so the release must come from the springs face going away.
  // Otherwise the hold and the stir would stay set with nothing on screen to end them.
  h.update();
  EXPECT_EQ(params().hsHold.load(), 0) << "released as on a lift";
  EXPECT_EQ(params().hsStir.load(), 0.0f);
  // The late lift finds another face and must leave the hold at 0.
  h.pointer(1, PointerEvent::Phase::ended, {c.x + 40, c.y + 10});
  EXPECT_EQ(params().hsHold.load(), 0);
}

}  // namespace
}  // namespace k72
