// The amp head: power and speaker plates, the knob rows and their home values, the desk's states and its
// persisted spectrum switch, and the status strip outside a host.
#include "src/ui/main/AmpPanel.h"

#include "src/ui/kit/Palette.h"
#include "tests/ui/PanelsFixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace k72test {
namespace {

using k72::AmpPanel;
using ui::Query;

// Each test draws the amp panel in a harness window of fixed size, finds parts by their text or
// label, taps or drags them, and checks the redrawn panel or the controller's rig. The labels
// stand in the panel's order: left to right in a single row, the first four above the last four in
// two rows. The controller outlives the harness unless it is reset, so a test that needs a new one
// resets both. The spectrum switch lives in the harness's defaults, and tests that write it
// directly must redraw before they look.
const std::vector<std::string> kLabels = {"VOLUME", "TREBLE", "BASS",  "MASTER",
                                          "REVERB", "DWELL",  "SPEED", "INTENSITY"};

class AmpPanelTest : public PanelsFixture {
 protected:
  // The braces at the calls fill the panel in the order singleRow, deskFill, face, so {true,
  // false, true} is one knob row, a desk of fixed height, and a face.
  ui::Harness& head(AmpPanel panel, ui::Size size = {760, 420}, std::optional<k72::Rig> rig = std::nullopt,
                    bool isPlugin = true) {
    // An existing controller is reused, and then rig and isPlugin have no effect. A test that
    // wants other values must reset the controller first.
    if (!controller) make(std::move(rig), isPlugin);
    return show(panel, size);
  }
  double knobOpacity(const std::string& label) { return harness->find(Query::text(label)).opacity; }
};

TEST_F(AmpPanelTest, ARigWithoutAnOnFlagShowsTheAmpOn) {
  k72::Rig rig;
  // The flag is optional, and an unset one has to count as on.
  rig.amp.on.reset();
  head({true, false, true}, {900, 420}, rig);
  ui::Found power = harness->find(Query::text("AMP ON"));
  EXPECT_EQ(power.color(), k72::Palette::accentSoft);
  EXPECT_EQ(power.font.weight, ui::FontWeight::semibold);
  EXPECT_TRUE(harness->exists(Query::label("Amp on. Press to turn it off and hear the pedals alone")));
  for (const std::string& l : kLabels) EXPECT_EQ(knobOpacity(l), 1.0) << l;

  harness->tap(Query::text("AMP ON"));
  // The tap stores an explicit false; the flag does not stay unset.
  EXPECT_EQ(controller->rig->amp.on, false);
  ui::Found off = harness->find(Query::text("AMP OFF"));
  EXPECT_EQ(off.color(), k72::Palette::inkDim);
  EXPECT_TRUE(harness->exists(Query::label("Amp off. Press to turn it on")));
  // Switching off dims all eight knobs to 0.4 but leaves them in place.
  for (const std::string& l : kLabels) EXPECT_NEAR(knobOpacity(l), 0.4, 1e-9) << l;
}

TEST_F(AmpPanelTest, DimmedKnobsStillTurnAndDoubleTapsSendHomeValues) {
  k72::Rig rig;
  rig.amp.on = false;
  // Both values start away from home, 0.2 against 0.7 and 0.9 against 0, so a double tap that does
  // nothing would show.
  rig.amp.master = 0.2;
  rig.amp.intensity = 0.9;
  head({true, false, true}, {900, 420}, rig);
  // A double tap on the dial (above its label) sends the default amp's value.
  auto dial = [&](const std::string& label) {
    // The harness finds the label, not the dial, so the point is taken from the label's top edge,
    // 22 points up.
    ui::Rect f = harness->find(Query::text(label)).frame;
    return ui::Point{f.midX(), f.minY() - 22};
  };
  harness->doubleTap(dial("MASTER"));
  EXPECT_DOUBLE_EQ(controller->rig->amp.master, 0.7);
  // A second passes between the gestures, keeping the taps on one dial apart from those on the
  // next.
  harness->advance(1);
  harness->doubleTap(dial("INTENSITY"));
  EXPECT_DOUBLE_EQ(controller->rig->amp.intensity, 0.0);
  harness->advance(1);
  // A drag up turns the dimmed knob.
  const ui::Point bass = dial("BASS");
  // y grows downwards, so subtracting 22 points drags up.
  harness->drag(bass, {bass.x, bass.y - 22});
  EXPECT_NEAR(controller->rig->amp.bass, 0.7, 1e-9);
  // Turning a dimmed knob must not switch the amp on.
  EXPECT_EQ(controller->rig->amp.on, false);
}

TEST_F(AmpPanelTest, KnobRows) {
  // Single row: the eight in order along one line, then the jewel.
  head({true, false, true}, {900, 420});
  // x starts at -1, left of any label, so the first comparison in the loop holds as well.
  double x = -1, y = harness->find(Query::text("VOLUME")).frame.midY();
  for (const std::string& l : kLabels) {
    ui::Rect f = harness->find(Query::text(l)).frame;
    EXPECT_GT(f.midX(), x) << l;
    EXPECT_NEAR(f.midY(), y, 0.5) << l;
    x = f.midX();
  }
  // Only the harness goes; head() then reuses the controller, and the two layouts differ in
  // nothing but panel and window size.
  harness.reset();

  // Two rows of four lined up one over the other; the jewel's column and the clear column match.
  head({false, false, true}, {600, 460});
  for (int i = 0; i < 4; ++i) {
    // Pairs label i with i + 4: VOLUME over REVERB, TREBLE over DWELL, BASS over SPEED, MASTER
    // over INTENSITY.
    ui::Rect top = harness->find(Query::text(kLabels[std::size_t(i)])).frame;
    ui::Rect bottom = harness->find(Query::text(kLabels[std::size_t(i + 4)])).frame;
    EXPECT_NEAR(top.midX(), bottom.midX(), 0.5) << kLabels[std::size_t(i)];
    EXPECT_GT(bottom.minY(), top.maxY());
  }
}

TEST_F(AmpPanelTest, TheSpeakerPlate) {
  // No impulse responses: the built-in speaker in the dim style.
  head({true, false, true}, {900, 420});
  ui::Found builtIn = harness->find(Query::text("SPKR · 1×12"));
  EXPECT_EQ(builtIn.color(), k72::Palette::inkDim);
  EXPECT_EQ(builtIn.font.weight, ui::FontWeight::medium);
  // With no cabinet to step to, the tap explains where to put one.
  harness->tap(Query::text("SPKR · 1×12"));
  EXPECT_EQ(toast(), "NO IRS — DROP A WAV IN FILES ▸ K-72 ▸ IRS");
}

TEST_F(AmpPanelTest, TheSpeakerPlateNamesTheLoadedCabinet) {
  // The cabinets are set up before the controller is made and the unit allocated; the list read
  // afterwards must hold both.
  useCabinets(2);
  make();
  allocate();
  const std::vector<k72::LoadedIR> loaded = unit->loadedIRs();
  ASSERT_EQ(loaded.size(), 2u);
  show(AmpPanel{.singleRow = true, .deskFill = false, .face = true}, {900, 420});
  // Index 0 is the built-in speaker and cabinets count from 1, so a name is found at n - 1. The
  // assertion below keeps that subtraction from going under zero.
  const int n = controller->speakerIndex();
  ASSERT_GT(n, 0);
  ui::Found plate = harness->find(Query::text("SPKR · " + loaded[std::size_t(n - 1)].name));
  EXPECT_EQ(plate.color(), k72::Palette::accentSoft);
  EXPECT_EQ(plate.font.weight, ui::FontWeight::semibold);

  harness->tap(plate.center());
  // The plate must show the name that belongs to the new index, so text and selection cannot drift
  // apart.
  const int next = controller->speakerIndex();
  EXPECT_NE(next, n);
  EXPECT_TRUE(harness->exists(Query::text("SPKR · " + loaded[std::size_t(next - 1)].name)));
}

TEST_F(AmpPanelTest, SpeakerIndexAndNameComeFromOneListOfNames) {
  // The panel's index follows the controller's rule for the same count.
  useCabinets(3);
  make();
  allocate();
  // Covers an unset value, one of the three cabinets, one past the end, a negative one, and 1e300,
  // which no integer type holds and which therefore has to be bounded before it is converted.
  for (std::optional<double> cab : {std::optional<double>{}, std::optional<double>{2.0}, std::optional<double>{9.0},
                                    std::optional<double>{-1.0}, std::optional<double>{1e300}}) {
    // The rig is copied, changed and assigned back whole, so the controller and the panel's own
    // function judge the same amp settings.
    k72::Rig rig = controller->rig.get();
    rig.amp.cabIR = cab;
    controller->rig = rig;
    EXPECT_EQ(AmpPanel::speakerIndex(rig.amp, 3), controller->speakerIndex()) << cab.value_or(-99);
  }
  // An index past the names (a list replaced meanwhile) falls back to the built-in speaker.
  const std::vector<std::string> names = {"A", "B"};
  struct Row {
    int n;
    const char* name;
  };
  // With two names, 1 gives A and 2 gives B; 0, 3 and -1 all lie outside the list and give the
  // built-in speaker.
  for (const Row& r : {Row{0, "1×12"}, Row{1, "A"}, Row{2, "B"}, Row{3, "1×12"}, Row{-1, "1×12"}})
    EXPECT_EQ(AmpPanel::speakerName(names, r.n), r.name) << r.n;
  EXPECT_EQ(AmpPanel::speakerIndex(k72::AmpConfig{}, 0), 0);
}

TEST_F(AmpPanelTest, KnobValuesAreDrawnWithinRange) {
  k72::AmpConfig amp;
  amp.volume = 1.7;
  amp.treble = -0.2;
  // NaN compares false with both bounds, so limiting the range alone would let it through; it is
  // drawn at 0.5 instead.
  amp.bass = std::numeric_limits<double>::quiet_NaN();
  EXPECT_EQ(AmpPanel::knobValue(amp, "volume"), 1.0);
  EXPECT_EQ(AmpPanel::knobValue(amp, "treble"), 0.0);
  EXPECT_EQ(AmpPanel::knobValue(amp, "bass"), 0.5);
  // The same home values that the double taps send: 0.7 for master, 0 for intensity.
  EXPECT_EQ(AmpPanel::homeValue("master"), 0.7);
  EXPECT_EQ(AmpPanel::homeValue("intensity"), 0.0);
}

TEST_F(AmpPanelTest, TheDeskAndItsSpectrumSwitch) {
  struct Row {
    const char* name;
    bool face;
    std::optional<bool> stored;
    bool scope;
    bool legend;
  };
  // The spectrum needs a face and a switch that is not stored as off. The legend needs a face and
  // a stored off. Without a face neither appears, whatever is stored.
  const Row rows[] = {
      {"the spectrum by default", true, std::nullopt, true, false},
      {"switched off: a grille with the legend", true, false, false, true},
      {"no face: a plain grille whatever is stored", false, true, false, false},
      {"no face and off: a plain grille", false, false, false, false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    make();
    ui::Harness& shown = show(AmpPanel{.singleRow = true, .deskFill = false, .face = r.face}, {900, 420});
    // No stored value leaves the key unset, which is how the default gets tested.
    if (r.stored) shown.defaults().setBool(AmpPanel::scopeKey, *r.stored);
    // The panel was already drawn when the setting changed, so it is invalidated and updated
    // before anything is looked up.
    shown.runtime().invalidate();
    shown.update();
    EXPECT_EQ(shown.exists(Query::text("POST")), r.scope);
    EXPECT_EQ(shown.exists(Query::label("Spectrum")), r.legend);
    EXPECT_EQ(shown.exists(Query::symbol("chevron.right")), r.legend);
    EXPECT_TRUE(shown.exists(Query::text("K·72")));
    // The harness goes before the controller, since the panel it shows works on that controller.
    // Dropping both gives the next row a fresh start.
    harness.reset();
    controller.reset();
  }
}

TEST_F(AmpPanelTest, TheLegendSwitchesTheScopeOnAndItsTitleSwitchesItOff) {
  make();
  ui::Harness& h = show(AmpPanel{.singleRow = true, .deskFill = false, .face = true}, {900, 420});
  h.defaults().setBool(AmpPanel::scopeKey, false);
  h.runtime().invalidate();
  h.update();
  // The closed desk is a 24-point strip, and its centre is the place to tap.
  const ui::Rect grille = h.find(Query::label("Spectrum")).frame;
  EXPECT_NEAR(grille.height(), 24, 0.5);

  h.tap(grille.center());
  // Lets the unfolding finish, so the lookups below see the settled panel and not a state halfway.
  h.finishAnimations();
  EXPECT_EQ(h.defaults().getBool(AmpPanel::scopeKey), true);
  EXPECT_TRUE(h.exists(Query::text("POST")));
  // The scope's title carries the fold mark and folds the spectrum away.
  ui::Found title = h.find(Query::text("SPECTRUM"));
  EXPECT_TRUE(h.exists(Query::symbol("chevron.down")));
  h.tap(title.center());
  h.finishAnimations();
  // The fold is stored as well as shown, so the desk opens and closes through the same setting.
  EXPECT_EQ(h.defaults().getBool(AmpPanel::scopeKey), false);
  EXPECT_FALSE(h.exists(Query::text("POST")));
  EXPECT_TRUE(h.exists(Query::label("Spectrum")));
}

TEST_F(AmpPanelTest, DeskHeights) {
  struct Row {
    const char* name;
    AmpPanel panel;
    bool scopeOn;
    double height;  // the desk's height in a 420-point window; 0: more than the fixed height
  };
  // The row without a face has the scope switched on and still expects 24 points: a stored switch
  // must not make room for a spectrum that is not drawn.
  const Row rows[] = {
      {"scope, fixed", {true, false, true}, true, 112},   {"grille with legend, fixed", {true, false, true}, false, 24},
      {"no face, fixed", {true, false, false}, true, 24}, {"scope, filling", {true, true, true}, true, 0},
      {"grille, filling", {true, true, true}, false, 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    make();
    ui::Harness& h = show(r.panel, {900, 420});
    h.defaults().setBool(AmpPanel::scopeKey, r.scopeOn);
    h.runtime().invalidate();
    h.update();
    // The panel is the window's only view; the badge sits 5 points above the desk's (and the panel's) foot.
    const ui::Rect badge = h.find(Query::text("K·72")).frame;
    const double deskBottom = badge.maxY() + 5;
    // The desk starts 1.5 points under the knob block, whose foot is the row's bottom plus 12 points.
    const double blockBottom = h.find(Query::text("VOLUME")).frame.maxY();
    // The distance also takes in the 12 points under the row and the 1.5-point gap, so a fixed
    // scope should measure 112 + 13.5 = 125.5 and a grille 24 + 13.5 = 37.5. A filling desk must
    // pass 145.5, which is 20 more than the fixed scope.
    const double desk = deskBottom - blockBottom;
    if (r.height > 0)
      EXPECT_NEAR(desk, r.height + 12 + 1.5, 1.0);
    else
      EXPECT_GT(desk, 112 + 12 + 1.5 + 20);
    harness.reset();
    controller.reset();
  }
}

TEST_F(AmpPanelTest, TheStatusStripFollowsTheDeskOnlyOutsideAHost) {
  head({true, false, true}, {900, 460}, std::nullopt, true);
  EXPECT_FALSE(harness->exists(Query::text("FLUSH")));
  // rfind from position 0 matches only at the start of the text, so this is a prefix test.
  for (const std::string& t : harness->texts()) EXPECT_EQ(t.rfind("IN · ", 0), std::string::npos) << t;
  harness.reset();
  // Needed here: head() would otherwise keep the plugin controller and ignore the false passed
  // below.
  controller.reset();

  head({true, false, true}, {900, 460}, std::nullopt, false);
  bool route = false;
  // One text with the prefix is enough, so the results are joined with or.
  for (const std::string& t : harness->texts()) route = route || t.rfind("IN · ", 0) == 0;
  EXPECT_TRUE(route);
}

}  // namespace
}  // namespace k72test
