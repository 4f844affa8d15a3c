// The guitar dock on screen: header texts and folding, the instrument switch, fold tabs, chord chips and
// their marking, auto strum, the plate's controls and what they write, the MIDI lamp, the neck's geometry
// and a mouse pluck, and the gallery pages.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <variant>

#include "platform/foundation/Queues.h"
#include "src/dsp/StringBank.h"
#include "src/ui/guitar/DockStrings.h"
#include "src/ui/guitar/FretboardView.h"
#include "src/ui/guitar/GuitarDock.h"
#include "src/ui/guitar/MIDILamp.h"
#include "src/ui/kit/Palette.h"
#include "tests/support/GalleryPage.h"
#include "tests/ui/MainScreenFixture.h"

namespace {

using k72::ChordSpec;
using k72::GuitarDock;
using k72::Palette;
using ui::Query;

// Drives the guitar dock through taps and drags found by text or label, then checks three places
// where an action shows: the controller's state, the stored defaults and the string synthesizer
// behind the backend. A test calls make first, then showDock, and only then looks things up, since
// the bank and the controller belong to that setup. Strings are observed through their active
// flags, which the two helpers clear before they drain commands or render, so each result lists
// only what started during that call. The geometry test stands apart and needs no dock.
class GuitarDockTest : public k72test::MainScreenFixture {
 protected:
  ui::Harness& showDock(GuitarDock dock, ui::Size size = {760, 420}) {
    return show(ui::View(dock), size);
  }
  k72::StringBank& bank() { return backend->heldStrings(); }
  // Clearing the flags first means a string still sounding from an earlier step is not reported.
  // Draining also uses up the queue, so a second call reports only commands sent since the first.
  std::vector<int> drained() {
    for (auto& v : bank().strings) v.active = false;
    bank().drainCommands();
    std::vector<int> out;
    for (int s = 0; s < k72::StringBank::kStrings; ++s)
      if (bank().strings[std::size_t(s)].active) out.push_back(s);
    return out;
  }
  // Renders `seconds` of the synthesizer; the strings that started sounding meanwhile.
  std::vector<int> rendered(double seconds) {
    for (auto& v : bank().strings) v.active = false;
    // The buffer length sets the time rendered: seconds times the engine rate gives the frame
    // count. The audio itself is thrown away; only the flags raised on the way matter.
    std::vector<float> scratch(std::size_t(seconds * double(bank().engineRate())));
    bank().renderBlock(scratch.data(), int(scratch.size()));
    std::vector<int> out;
    for (int s = 0; s < k72::StringBank::kStrings; ++s)
      if (bank().strings[std::size_t(s)].active) out.push_back(s);
    return out;
  }
};

TEST_F(GuitarDockTest, HeaderFoldsAndOpensTheDock) {
  auto& ctl = make(std::nullopt, true, true);
  auto& h = showDock({});
  EXPECT_TRUE(ctl.showStrings.get());
  EXPECT_TRUE(h.exists(Query::text("G-6 \u00B7 GUITAR")));
  EXPECT_TRUE(h.exists(Query::text("TAP \u00B7 SLIDE \u00B7 BEND")));
  EXPECT_TRUE(h.exists(Query::text("CHORDS")));
  EXPECT_FALSE(h.exists(Query::text("GUITAR")));  // inside a host there is no instrument switch
  h.tap(Query::label("Fold the guitar"));
  // Folding is animated, so the checks wait for its end; the chord tab has to be gone then, not
  // merely on its way out.
  h.finishAnimations();
  EXPECT_FALSE(ctl.showStrings.get());
  EXPECT_TRUE(h.exists(Query::text("TAP TO OPEN")));
  EXPECT_FALSE(h.exists(Query::text("CHORDS")));
  EXPECT_TRUE(h.exists(Query::label("Open the guitar")));
}

TEST_F(GuitarDockTest, ChipsHoldMarkAndReleaseChords) {
  make(std::nullopt, true, true);
  auto& h = showDock({});
  h.tap(Query::label("Am"));
  EXPECT_TRUE(h.exists(Query::text("A MINOR \u00B7 STRUM LOW / MID / HIGH")));
  EXPECT_TRUE(h.exists(Query::text("LOW")));  // the neck's zone labels
  // Roots are semitones above C, so {9, true} is A minor. The related chips in the table are other
  // triads of its natural minor scale: C, F, G, D minor and E minor. B, D and A major each hold a
  // note outside that scale.
  EXPECT_TRUE(GuitarDock::isRelated({9, true}, 0, false));
  for (auto [pc, minor, related] : std::vector<std::tuple<int, bool, bool>>{{0, false, true},
                                                                            {5, false, true},
                                                                            {7, false, true},
                                                                            {2, true, true},
                                                                            {4, true, true},
                                                                            {11, false, false},
                                                                            {2, false, false},
                                                                            {9, false, false}})
    EXPECT_EQ(GuitarDock::isRelated({9, true}, pc, minor), related) << pc << minor;
  // Held E major: only the major chips A and B besides itself.
  for (int pc : {9, 11}) EXPECT_TRUE(GuitarDock::isRelated({4, false}, pc, false));
  for (int pc : {0, 2, 5, 7}) EXPECT_FALSE(GuitarDock::isRelated({4, false}, pc, false));
  // Auto strum is off: a held chord played nothing.
  EXPECT_TRUE(drained().empty());
  // A second tap on the held chip releases it, which brings back the plain hint and takes the zone
  // labels off the neck.
  h.tap(Query::label("Am"));
  EXPECT_TRUE(h.exists(Query::text("TAP \u00B7 SLIDE \u00B7 BEND")));
  EXPECT_FALSE(h.exists(Query::text("LOW")));
}

TEST_F(GuitarDockTest, AutoStrumPlaysATappedChipButNotAReleasedOne) {
  make(std::nullopt, true, true);
  auto& h = showDock({});
  h.tap(Query::text("AUTO\nSTRUM"));
  EXPECT_EQ(h.defaults().getBool("bench.autoStrum"), true);
  h.tap(Query::label("C"));
  // C major leaves string 0 out, so the strum begins on string 1. Only that string starts when the
  // commands are drained.
  EXPECT_EQ(drained(), std::vector<int>{1});
  // String 1 is missing here because its flag was cleared on entry; the other four start within
  // the 0.1 s rendered.
  EXPECT_EQ(rendered(0.1), (std::vector<int>{2, 3, 4, 5}));  // the later strings at their frames
  h.tap(Query::label("C"));  // release: no strum
  // Both checks are needed: the first would catch a pluck sent at once, the second one scheduled
  // for a later frame.
  EXPECT_TRUE(drained().empty());
  EXPECT_TRUE(rendered(0.1).empty());
}

TEST_F(GuitarDockTest, SwitchingInstrumentDropsTheChordAndPushesThatInstrumentsSettings) {
  auto& ctl = make(std::nullopt, false, true);  // outside a host: the switch shows
  ctl.showStrings = true;
  auto& h = showDock({});
  // Stored after the dock is built but before the switch, so the 0.3 expected in the synthesizer
  // below shows that switching reads the bass's own settings.
  h.defaults().setDouble("bass.tone", 0.3);
  h.tap(Query::label("G"));
  h.tap(Query::text("BASS"));
  h.update();
  EXPECT_TRUE(ctl.bass.get());
  EXPECT_TRUE(h.exists(Query::text("B-4 \u00B7 BASS")));
  EXPECT_TRUE(h.exists(Query::text("TAP \u00B7 SLIDE \u00B7 BEND")));
  EXPECT_FLOAT_EQ(bank().pluckToneKnob.load(), 0.3f);
  // This test stores only the tone, so style 0 and pickup 1 come from the bass's fallback values.
  // Style 0 is the finger style, as the plate test shows.
  EXPECT_EQ(bank().pluckStyle.load(), 0);
  EXPECT_EQ(bank().pluckPickup.load(), 1);
  // Tapping the selected segment changes nothing: a chord held stays.
  h.tap(Query::label("D"));
  h.tap(Query::text("BASS"));
  h.update();
  EXPECT_TRUE(h.exists(Query::text("D MAJOR \u00B7 STRUM LOW / MID / HIGH")));
}

TEST_F(GuitarDockTest, PlateWritesTheSettingThenTheSynthesizer) {
  make(std::nullopt, true, true);
  auto& h = showDock({});
  h.tap(Query::text("PLATE"));
  h.finishAnimations();
  EXPECT_TRUE(h.exists(Query::text("MID")));
  EXPECT_TRUE(h.exists(Query::text("VOL")));
  // The pickup lever: a slow drag from its left end to its right end writes twice.
  const auto label = h.find(Query::text("MID"));
  // The lever has no label of its own to search for, so its left end is worked out from the MID
  // text: 42 points left of the label's centre and 18 above its top edge.
  const ui::Point left{label.center().x - 42, label.frame.origin.y - 3 - 15};
  // Forty steps over 85 points move about 2 points at a time, so the lever passes through its
  // middle position instead of jumping from end to end.
  h.drag(left, {left.x + 85, left.y}, 40);
  EXPECT_EQ(h.defaults().getInt("bench.pickup"), 2);
  EXPECT_EQ(bank().pluckPickup.load(), 2);
  // The drag ends 30 points beyond the left end, where the lever must hold at position 0.
  h.drag({left.x + 40, left.y}, {left.x - 30, left.y}, 4);  // on past the lever's left end: NECK
  EXPECT_EQ(bank().pluckPickup.load(), 0);
  // Pick style.
  h.tap(Query::text("FINGER"));
  EXPECT_EQ(h.defaults().getInt("bench.pickStyle"), 0);
  EXPECT_EQ(bank().pluckStyle.load(), 0);
  // A knob dragged up rises; a double tap returns it home and writes it again.
  const auto vol = h.find(Query::label("VOL"));
  // The y axis grows downwards, so a smaller y is a drag up. The value must rise above its home of
  // 0.85 and stop at 1.0 at the latest.
  h.drag(vol.center(), {vol.center().x, vol.center().y - 130}, 5);
  const double raised = *h.defaults().getDouble("bench.volume");
  EXPECT_GT(raised, 0.85);
  EXPECT_LE(raised, 1.0);
  // The synthesizer's volume is knocked to 0.1 by hand, so finding 0.85 there later proves that
  // the double tap wrote it again. The second that passes next keeps the drag and the double tap
  // apart.
  bank().pluckVolume.store(0.1f);
  h.advance(1);
  h.doubleTap(vol.center());
  EXPECT_DOUBLE_EQ(*h.defaults().getDouble("bench.volume"), 0.85);
  EXPECT_FLOAT_EQ(bank().pluckVolume.load(), 0.85f);
}

TEST_F(GuitarDockTest, BassPlateShowsTheSplitCoilAndEditsTheBassSettings) {
  auto& ctl = make(std::nullopt, true, true);
  ctl.bass = true;
  auto& h = showDock({});
  h.tap(Query::text("PLATE"));
  h.finishAnimations();
  EXPECT_TRUE(h.exists(Query::text("SPLIT COIL")));
  EXPECT_FALSE(h.exists(Query::text("MID")));
  EXPECT_EQ(h.find(Query::text("FINGER")).color(), Palette::onAccent);  // the bass starts on the fingers
  h.tap(Query::text("PICK"));
  EXPECT_EQ(h.defaults().getInt("bass.pickStyle"), 1);
  // The guitar's keys must stay absent: the same plate edits both instruments, and a bass choice
  // saved under a bench key would change the guitar.
  EXPECT_FALSE(h.defaults().contains("bench.pickStyle"));
  EXPECT_FALSE(h.defaults().contains("bench.pickup"));
}

TEST_F(GuitarDockTest, MIDILampFollowsTheHostsNotesAndItsSwitch) {
  auto& ctl = make(std::nullopt, false, true);
  auto& h = showDock({});
  EXPECT_EQ(h.find(Query::label("MIDI input")).accessibility.value, "listening");
  EXPECT_EQ(h.find(Query::text("MIDI")).color(), Palette::inkDim);
  // The map goes from string to MIDI note, so {2, 52} is note 52 on string 2. An empty map reads
  // as listening, one with notes as playing.
  ctl.benchLights.held = {{0, 40}, {2, 52}, {3, 57}, {5, 64}};
  h.update();
  EXPECT_EQ(h.find(Query::label("MIDI input")).accessibility.value, "playing");
  EXPECT_EQ(h.find(Query::text("MIDI")).color(), Palette::ink);
  h.tap(Query::label("MIDI input"));
  EXPECT_FALSE(ctl.benchMIDIOn.get());
  EXPECT_FALSE(backend->midiOn().load()) << "the player's audio thread would still play MIDI";
  // The switch outranks the notes: the four are still held, yet the lamp reads off. That is also
  // why it returns straight to playing when switched on again.
  EXPECT_EQ(h.find(Query::label("MIDI input")).accessibility.value, "off");
  EXPECT_EQ(h.find(Query::text("MIDI OFF")).color(), Palette::inkFaint);
  h.tap(Query::label("MIDI input"));
  EXPECT_TRUE(backend->midiOn().load());
  EXPECT_EQ(h.find(Query::label("MIDI input")).accessibility.value, "playing");
}

TEST_F(GuitarDockTest, InsideAHostTheLampCannotBeSwitchedOff) {
  auto& ctl = make(std::nullopt, true, true);
  auto& h = showDock({});
  h.tap(Query::label("MIDI input"));
  EXPECT_TRUE(ctl.benchMIDIOn.get());
  EXPECT_TRUE(backend->midiOn().load());
  EXPECT_EQ(h.find(Query::label("MIDI input")).accessibility.value, "listening");
}

TEST(GuitarFretboard, GeometryAndNoteDots) {
  const auto g = k72::FretboardView::geometry({360, 200}, 6, 12, false);
  EXPECT_NEAR(g.lane, 33.333, 1e-3);
  // The length is shared out as 12 frets plus an open zone 0.7 of a fret long: 360 / 12.7 gives
  // about 28.3 points a fret and 19.8 for the open zone.
  EXPECT_NEAR(g.fretSpan, 360 / 12.7, 1e-9);
  EXPECT_NEAR(g.openSpan + 12 * g.fretSpan, 360, 1e-9);
  // The dot stays at 20 in a lane of 33 points. A lane of 18 gives 14, and one under 2 points
  // gives 0, never a negative size.
  EXPECT_DOUBLE_EQ(k72::FretboardView::dotDiameter(g), 20);
  const auto narrow = k72::FretboardView::geometry({18 * 6, 300}, 6, 12, true);
  EXPECT_DOUBLE_EQ(k72::FretboardView::dotDiameter(narrow), 14);
  EXPECT_DOUBLE_EQ(k72::FretboardView::dotDiameter(k72::FretboardView::geometry({10, 300}, 6, 12, true)), 0);
  // Below or at the open note: the middle of the open zone; far above: the last fret space.
  EXPECT_DOUBLE_EQ(k72::FretboardView::noteAlong(g, 30, 40, 12), g.openSpan / 2);
  EXPECT_DOUBLE_EQ(k72::FretboardView::noteAlong(g, 40, 40, 12), g.openSpan / 2);
  // Note 70 would be fret 30 on a string open at 40. It is held to the twelfth space, whose middle
  // is 11.5 frets past the open zone, about 345.8 points along.
  EXPECT_DOUBLE_EQ(k72::FretboardView::noteAlong(g, 70, 40, 12), g.openSpan + g.fretSpan * 11.5);
  for (int s = 0; s < 6; ++s) EXPECT_DOUBLE_EQ(k72::FretboardView::stringThickness(s, 6), (6 - s) * 0.5 + 0.8);
  // Four strings follow another rule: the formula above would give 2.8 for string 0, not 5.2.
  EXPECT_DOUBLE_EQ(k72::FretboardView::stringThickness(0, 4), 5.2);
}

TEST_F(GuitarDockTest, AMouseOnTheNeckPlucksTheStringUnderIt) {
  auto& ctl = make(std::nullopt, true, true);
  ctl.benchLights.held = {{1, 47}, {5, 70}};
  // The lights pointer aims at a member of the controller but shares ownership of the controller
  // itself, so the lights cannot vanish while the view holds it.
  auto& h = show(ui::View(k72::FretboardView{std::nullopt,
                                             false,
                                             {40, 45, 50, 55, 59, 64},
                                             std::shared_ptr<k72::BenchLights>(controller, &controller->benchLights),
                                             [this](std::span<const k72::FretCmd> c) {
                                               k72::DockStrings::send(*backend, c);
                                             },
                                             12}),
                 {360, 240});
  EXPECT_TRUE(h.exists(Query::text("B")));  // string 1 holds 47
  EXPECT_TRUE(h.exists(Query::text("A\u266F")));
  // Lane of string 0 at the bottom, in the second fret space.
  h.pointer(0, ui::PointerEvent::Phase::began, {20 + 360 / 12.7 * 1.5, 240 - 20});
  h.pointer(0, ui::PointerEvent::Phase::ended, {20 + 360 / 12.7 * 1.5, 240 - 20});
  EXPECT_EQ(drained(), std::vector<int>{0});
  // The click lies 62.5 points along, 42.7 past the open zone and so 1.5 frets in. That is the
  // second space, and open note 40 plus 2 gives 42.
  EXPECT_FLOAT_EQ(bank().strings[0].baseMidi, 42);
}

// The strings lie over everything on the neck but the note dots, and are painted once: "OPEN" stays under
// them with or without a chord, and a lit string's glow is not doubled while a chord is held.
TEST_F(GuitarDockTest, StringsArePaintedOnceOverTheOpenLabel) {
  make(std::nullopt, true, true);
  controller->benchLights.held = {{1, 47}};
  for (const std::optional<ChordSpec>& chord : {std::optional<ChordSpec>(), std::optional(ChordSpec{9, true})}) {
    SCOPED_TRACE(chord ? "a chord held" : "no chord");
    auto& h = show(ui::View(k72::FretboardView{chord,
                                               false,
                                               {40, 45, 50, 55, 59, 64},
                                               std::shared_ptr<k72::BenchLights>(controller, &controller->benchLights),
                                               [](std::span<const k72::FretCmd>) {},
                                               12}),
                   {360, 240});
    const ui::RecordingPainter rec = h.record();
    std::optional<std::size_t> openLabel, firstString;
    int lit = 0, unlit = 0;
    for (std::size_t i = 0; i < rec.ops().size(); ++i) {
      const auto& op = rec.ops()[i];
      // A later match replaces an earlier one, while firstString keeps its first. The comparison
      // below therefore sets the last OPEN against the first string drawn.
      if (op.kind == ui::RecordingPainter::Kind::text && op.text.text == "OPEN") openLabel = i;
      if (op.kind != ui::RecordingPainter::Kind::fill) continue;
      // Strings are recognised by their paint: a gradient for an unlit one, the soft accent for a
      // lit one. Drawing the set twice would push the counts past one lit and five unlit.
      const bool gradient = std::holds_alternative<ui::LinearGradient>(op.paint);
      const ui::Color* colour = std::get_if<ui::Color>(&op.paint);
      const bool litFill = colour && *colour == Palette::accentSoft;
      if (!gradient && !litFill) continue;
      if (!firstString) firstString = i;
      (gradient ? unlit : lit) += 1;
    }
    // Stops the test here if either is missing, since reading an empty optional below would be
    // undefined.
    ASSERT_TRUE(openLabel && firstString);
    EXPECT_LT(*openLabel, *firstString) << "the label lies under the strings";
    EXPECT_EQ(lit, 1);
    EXPECT_EQ(unlit, 5);
  }
}

// The gallery pages: the dock of the guitar and the bass, open with chords and plate, folded, lying, and
// the neck vertical.
TEST_F(GuitarDockTest, GalleryPages) {
  auto& ctl = make(std::nullopt, false, true);
  struct Page {
    const char* file;
    GuitarDock dock;
    ui::Size size;
    bool bass, plate, chord, folded;
  };
  const Page pages[] = {
      {"guitar-dock-wide.png", {true, true, false}, {1000, 380}, false, true, true, false},
      {"guitar-dock-bass.png", {true, false, false}, {1000, 380}, true, true, false, false},
      {"guitar-dock-lying.png", {false, false, true}, {700, 520}, false, true, false, false},
      {"guitar-dock-vertical.png", {true, true, false}, {420, 760}, false, false, true, false},
      {"guitar-dock-folded.png", {true, true, false}, {700, 60}, false, false, false, true},
  };
  for (const Page& p : pages) {
    // One controller serves all the pages, so each page sets instrument, folding and held notes
    // anew; otherwise the bass page's state would carry into the next.
    ctl.bass = p.bass;
    ctl.showStrings = !p.folded;
    ctl.benchLights.held = p.bass ? std::map<int, int>{{2, 43}} : std::map<int, int>{{3, 57}, {4, 62}};
    auto& h = showDock(p.dock, p.size);
    if (p.plate && !p.folded) h.tap(Query::text("PLATE"));
    if (p.chord) h.tap(Query::label("Am"));
    // Lets the plate and the fold settle, so the page is written in its final layout and not
    // halfway through.
    h.finishAnimations();
    EXPECT_EQ(ui::writeGalleryPage(h, std::string(K72_UI_GALLERY_DIR) + "/" + p.file), "") << p.file;
  }
}

}  // namespace
