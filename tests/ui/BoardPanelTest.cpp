// The pedal board: which tiles and add tile show, the footswitch in and out of edit mode, selection, and
// reordering by drag and drop (including drags that end away from the tiles and drags from other views).
#include "src/dsp/RigParams.h"
#include "src/ui/main/BoardPanel.h"

#include "platform/ui/DragDrop.h"
#include "platform/ui/Primitives.h"
#include "platform/ui/Stacks.h"
#include "src/ui/faces/FacePalette.h"
#include "src/ui/kit/Palette.h"
#include "src/ui/main/StompTile.h"
#include "tests/ui/PanelsFixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace k72test {
namespace {

using k72::PedalKind;
using ui::Query;
using Phase = ui::PointerEvent::Phase;

// The width also enters the column arithmetic of the last test, (960 - 24 - 3 * 7) / 4 for one of
// four columns, so a change here has to be carried over there.
const ui::Size kBoardSize{960, 260};

// A test calls `board()`, or `make` and `show` itself, before using the helpers below: they read
// `harness` and `backend` as the last call left them.
class BoardPanelTest : public PanelsFixture {
 protected:
  // The controller is made for the rig before the panel is shown, so a test can use both
  // `controller` and `harness` as soon as this returns. `slots` is the number of grid columns as
  // well as the room for pedals.
  ui::Harness& board(const k72::Rig& rig, bool isPlugin = true, int slots = 8) {
    make(rig, isPlugin);
    return show(k72::BoardPanel{.deskFill = false, .slots = slots}, kBoardSize);
  }
  // The model codes shown, in tree (grid) order.
  std::vector<std::string> codes() {
    std::vector<std::string> out;
    for (const std::string& t : harness->texts()) {
      // Each text on screen is compared with every kind's code, so words such as EDIT or REMOVE
      // drop out. The outer loop runs over the screen's texts, which keeps their order and would
      // count a code shown twice as two.
      for (k72::PedalKind k : k72::allPedalKinds) {
        if (t == k72::modelCode(k)) out.push_back(t);
      }
    }
    return out;
  }
  // The point is the middle of the code text, not of the whole tile. It lies in the part of the
  // tile that selects and starts a drag, away from the footswitch.
  ui::Point tileCenter(PedalKind kind) {
    return harness->find(Query::text(std::string(k72::modelCode(kind)))).center();
  }
  k72::RigParams& params() { return backend->heldParams(); }
};

TEST_F(BoardPanelTest, TilesFollowTheChainAndTheAddTileShowsWhileThereIsRoom) {
  struct Row {
    const char* name;
    std::vector<PedalKind> chain;
    bool isPlugin;
    std::size_t tiles;
    bool addTile;
  };
  using K = PedalKind;
  // `tiles` counts what is drawn, not what the chain holds. With the looper inside a host the
  // chain has eight pedals and the board seven tiles, and still no add tile, because room is
  // judged by the chain.
  const std::vector<Row> rows = {
      {"eight pedals fill the board",
       {K::comp, K::drive, K::fuzz, K::chorus, K::delay, K::quartz, K::springs, K::reverb},
       true,
       8,
       false},
      {"seven pedals leave room",
       {K::comp, K::drive, K::fuzz, K::chorus, K::delay, K::quartz, K::reverb},
       true,
       7,
       true},
      {"an empty board shows only the add tile", {}, true, 0, true},
      {"inside a host the looper has no tile but still counts",
       {K::looper, K::comp, K::drive, K::fuzz, K::chorus, K::delay, K::quartz, K::reverb},
       true,
       7,
       false},
      {"outside a host the looper has a tile",
       {K::looper, K::comp, K::drive, K::fuzz, K::chorus, K::delay, K::quartz, K::reverb},
       false,
       8,
       false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    k72::Rig rig = boardRig("BOARD", {});
    for (PedalKind k : row.chain) rig.chain.push_back(k72::PedalConfig::defaults(k, true));
    board(rig, row.isPlugin);
    std::vector<std::string> expected;
    for (PedalKind k : row.chain) {
      // The expected codes are built from the chain in its own order, leaving out the looper only
      // inside a host. The comparison therefore catches a wrong order as well as a missing tile,
      // and the count after it is checked against the table on its own.
      if (!(row.isPlugin && k == K::looper)) expected.emplace_back(k72::modelCode(k));
    }
    EXPECT_EQ(codes(), expected);
    EXPECT_EQ(codes().size(), row.tiles);
    EXPECT_EQ(harness->exists(Query::symbol("plus")), row.addTile);
    // The screen goes before the controller it was shown with, and the next row makes both anew.
    harness.reset();
    controller.reset();
  }
}

TEST_F(BoardPanelTest, TheAddTileOpensTheShelf) {
  board(boardRig("ROOM", {PedalKind::comp}));
  harness->tap(Query::symbol("plus"));
  EXPECT_TRUE(controller->showShelf.get());
  // Opening the shelf leaves the chain alone; the compressor is still the only pedal.
  EXPECT_EQ(kindsOf(controller->rig.get()), std::vector<PedalKind>{PedalKind::comp});
}

TEST_F(BoardPanelTest, FootswitchesSwitchPedalsAndTheLooperAsksForARecording) {
  board(boardRig("STOMPS", {PedalKind::looper, PedalKind::drive}), /*isPlugin=*/false);
  harness->tap(Query::label("Stomp " + std::string(k72::modelName(PedalKind::drive))));
  EXPECT_FALSE(controller->rig->config(PedalKind::drive).enabled);

  // A recording is asked for by raising a counter, so the test compares with the value before the
  // tap instead of a fixed number.
  const std::int32_t before = params().loopRecordReq.load();
  const bool looperOn = controller->rig->config(PedalKind::looper).enabled;
  harness->tap(Query::label("Stomp LOOPER"));
  EXPECT_EQ(params().loopRecordReq.load(), before + 1);
  // Unlike the drive's switch, the looper's leaves `enabled` as it was and only sends the request.
  EXPECT_EQ(controller->rig->config(PedalKind::looper).enabled, looperOn);
}

TEST_F(BoardPanelTest, TheLoopersLampNeverLights) {
  struct Row {
    PedalKind kind;
    bool enabled;
    bool lit;
  };
  // The delay rows are the control: its lamp follows `enabled`, while the looper's stays dark with
  // either value.
  for (const Row& r : {Row{PedalKind::looper, true, false}, Row{PedalKind::looper, false, false},
                       Row{PedalKind::delay, true, true}, Row{PedalKind::delay, false, false}}) {
    EXPECT_EQ(k72::StompTile::lampLit(k72::PedalConfig::defaults(r.kind, r.enabled)), r.lit)
        << k72::modelCode(r.kind) << " enabled " << r.enabled;
  }
}

TEST_F(BoardPanelTest, EditModeTurnsFootswitchesIntoRemoveKeys) {
  board(boardRig("EDIT", {PedalKind::comp, PedalKind::delay, PedalKind::reverb}));
  EXPECT_TRUE(harness->exists(Query::text("EDIT")));
  EXPECT_FALSE(harness->exists(Query::text("REMOVE")));

  harness->tap(Query::text("EDIT"));
  ui::Found done = harness->find(Query::text("DONE"));
  EXPECT_EQ(done.color(), k72::Palette::accentSoft);  // lit
  // One REMOVE for each of the three pedals on the board.
  EXPECT_EQ(harness->findAll(Query::text("REMOVE")).size(), 3u);
  ui::Found remove = harness->find(Query::text("REMOVE"));
  EXPECT_EQ(remove.font.size, 8);
  EXPECT_EQ(remove.font.weight, ui::FontWeight::semibold);
  EXPECT_EQ(remove.tracking, 1.5);
  EXPECT_EQ(remove.color(), k72::Palette::accentSoft);

  // The upper part still selects; the footswitch removes.
  harness->tap(tileCenter(PedalKind::reverb));
  EXPECT_EQ(controller->selectedPedal.get(), PedalKind::reverb);
  harness->tap(Query::label("Remove " + std::string(k72::modelName(PedalKind::delay)) + " from the board"));
  // Only the delay goes, and the two left keep their order. The reverb was selected just before,
  // so the key acts on its own tile and not on the selection.
  EXPECT_EQ(kindsOf(controller->rig.get()), (std::vector<PedalKind>{PedalKind::comp, PedalKind::reverb}));

  harness->tap(Query::text("DONE"));
  // The same key carries both words, lit as DONE while editing and dim as EDIT otherwise.
  EXPECT_EQ(harness->find(Query::text("EDIT")).color(), k72::Palette::inkDim);
  EXPECT_FALSE(harness->exists(Query::text("REMOVE")));
}

TEST_F(BoardPanelTest, TheSelectedTileHasTheBrightCodeAndTheAccentBorder) {
  board(boardRig("SELECT", {PedalKind::comp, PedalKind::delay}));
  harness->tap(tileCenter(PedalKind::comp));
  ui::Found selected = harness->find(Query::text("CP-1"));
  // The delay was not tapped, so it shows the plain style the selected tile is compared with.
  ui::Found other = harness->find(Query::text(std::string(k72::modelCode(PedalKind::delay))));
  EXPECT_EQ(selected.font.weight, ui::FontWeight::semibold);
  EXPECT_EQ(selected.color(), k72::Palette::ink);
  EXPECT_EQ(other.font.weight, ui::FontWeight::medium);
  EXPECT_EQ(other.color(), k72::Palette::inkDim);

  // One tile-sized outline in the accent: around the compressor.
  ui::RecordingPainter rec = harness->record();
  int accentOutlines = 0;
  for (const auto& op : rec.ofKind(ui::RecordingPainter::Kind::stroke)) {
    // A stroke's paint need not be a plain colour; `get_if` gives null for other kinds and the
    // stroke is passed over.
    const auto* c = std::get_if<ui::Color>(&op.paint);
    if (!c || *c != k72::Palette::accent) continue;
    ui::Rect f = op.targetFrame();
    // Both sides must exceed 40 points, so smaller strokes in the same accent are not counted as
    // tile outlines.
    if (f.width() > 40 && f.height() > 40) {
      ++accentOutlines;
      EXPECT_TRUE(f.contains(selected.center()));
    }
  }
  // Exactly one: none would mean the selection is not marked, two that another tile is marked as
  // well.
  EXPECT_EQ(accentOutlines, 1);
}

TEST_F(BoardPanelTest, ThemedTilesSitOnTheirPlateColoursWithAFadedAccentBorder) {
  board(boardRig("THEMED", {PedalKind::comp, PedalKind::quartz}));
  // Selecting the compressor leaves the quartz tile unselected, so its border is the faded accent
  // looked for below and not the selection outline.
  harness->tap(tileCenter(PedalKind::comp));
  const auto colours = k72::facePalette(PedalKind::quartz);
  const auto accent = k72::faceAccent(PedalKind::quartz);
  // Both lookups can come back empty, and the checks below dereference them, so the test stops
  // here if either is missing.
  ASSERT_TRUE(colours && accent);
  const ui::Rect quartz = harness->find(Query::text(std::string(k72::modelCode(PedalKind::quartz)))).frame;
  const ui::Rect comp = harness->find(Query::text("CP-1")).frame;

  ui::RecordingPainter rec = harness->record();
  bool gradient = false, chassis = false, faded = false;
  for (const auto& op : rec.ofKind(ui::RecordingPainter::Kind::fill)) {
    const ui::Rect f = op.targetFrame();
    if (f.width() < 40) continue;
    const auto* g = std::get_if<ui::LinearGradient>(&op.paint);
    // A fill counts only if it covers the quartz code's centre and has the palette's three colours
    // in order, so another tile's gradient cannot satisfy the check.
    if (g && f.contains(quartz.center()) && g->gradient.stops.size() == 3 &&
        g->gradient.stops[0].color == (*colours)[0] && g->gradient.stops[1].color == (*colours)[1] &&
        g->gradient.stops[2].color == (*colours)[2])
      gradient = true;
    // The compressor serves as the unthemed case, with the plain chassis colour under its code.
    if (const auto* c = std::get_if<ui::Color>(&op.paint);
        c && *c == k72::Palette::chassis && f.contains(comp.center()))
      chassis = true;
  }
  for (const auto& op : rec.ofKind(ui::RecordingPainter::Kind::stroke)) {
    const auto* c = std::get_if<ui::Color>(&op.paint);
    if (c && *c == accent->withOpacity(0.55) && op.targetFrame().contains(quartz.center())) faded = true;
  }
  EXPECT_TRUE(gradient);
  EXPECT_TRUE(chassis);
  EXPECT_TRUE(faded);
}

TEST_F(BoardPanelTest, DraggingATileOverAnotherReordersAsSoonAsItEnters) {
  board(boardRig("DRAG", {PedalKind::comp, PedalKind::drive, PedalKind::delay, PedalKind::reverb}));
  ui::Harness& h = *harness;
  const ui::Point from = tileCenter(PedalKind::delay);
  const ui::Point to = tileCenter(PedalKind::comp);

  // The drag is made step by step instead of with `dragAndDrop`, because the checks look at the
  // state between lifting, entering and dropping.
  h.pointer(0, Phase::began, from);
  h.advance(0.05);
  // With eight columns a tile is about 110.9 points wide, (960 - 24 - 7 * 7) / 8, so a 20-point
  // step lifts it without reaching a neighbour.
  h.pointer(0, Phase::moved, {from.x - 20, from.y});  // lifts the item
  EXPECT_EQ(controller->dragged, PedalKind::delay);
  EXPECT_EQ(controller->selectedPedal.get(), PedalKind::delay);
  EXPECT_EQ(kindsOf(controller->rig.get()),
            (std::vector<PedalKind>{PedalKind::comp, PedalKind::drive, PedalKind::delay, PedalKind::reverb}));

  h.advance(0.016);
  h.pointer(0, Phase::moved, to);  // enters the compressor's tile: the order changes before any drop
  // The delay is inserted, not swapped: it goes from third place to first, and the compressor and
  // drive each move down one. A swap would have left delay, drive, comp, reverb.
  EXPECT_EQ(kindsOf(controller->rig.get()),
            (std::vector<PedalKind>{PedalKind::delay, PedalKind::comp, PedalKind::drive, PedalKind::reverb}));
  h.update();
  EXPECT_EQ(codes().front(), std::string(k72::modelCode(PedalKind::delay)));  // the board shows it at once

  h.pointer(0, Phase::ended, to);
  EXPECT_FALSE(controller->dragged.has_value());
  // The drop adds no second move; it only ends the drag and clears `dragged`.
  EXPECT_EQ(kindsOf(controller->rig.get()),
            (std::vector<PedalKind>{PedalKind::delay, PedalKind::comp, PedalKind::drive, PedalKind::reverb}));
}

TEST_F(BoardPanelTest, ADragOverItsOwnTileChangesNothing) {
  const k72::Rig rig = boardRig("SELF", {PedalKind::comp, PedalKind::drive, PedalKind::delay});
  board(rig);
  const ui::Point at = tileCenter(PedalKind::drive);
  // Read after the board is up, so only a change made by the drag could alter it.
  const std::int32_t revision = backend->heldParams().revision.load();
  harness->dragAndDrop(at, {at.x + 6, at.y + 12});
  EXPECT_EQ(kindsOf(controller->rig.get()), kindsOf(rig));
  // An unchanged order could hide a rewrite of the same chain; the unchanged revision rules that
  // out.
  EXPECT_EQ(backend->heldParams().revision.load(), revision);
  EXPECT_FALSE(controller->dragged.has_value());
}

// A view beside the board that drags plain text of its own, as another screen might.
struct TextSource {
  ui::View body() const {
    return ui::Text("4").frame(60, 60).onDrag([] { return ui::DragItem{"4"}; }).id("source");
  }
};

TEST_F(BoardPanelTest, OnlyDragsATileStartedReorderTheBoard) {
  make(boardRig("STALE", {PedalKind::comp, PedalKind::drive, PedalKind::delay, PedalKind::reverb}));
  show(ui::VStack({.spacing = 0}, {ui::View(TextSource{}), ui::View(k72::BoardPanel{.deskFill = false, .slots = 8})}),
       {960, 340});
  ui::Harness& h = *harness;

  // A tile's drag that ends away from every tile leaves no dragged kind behind.
  const ui::Point delay = tileCenter(PedalKind::delay);
  // The window is 340 points high, so y = 330 is near its bottom edge, straight below the tile and
  // clear of the others.
  h.dragAndDrop(delay, {delay.x, 330});
  EXPECT_FALSE(controller->dragged.has_value());
  // Taken after the first drag, so the next comparison concerns the text drag alone.
  const std::vector<PedalKind> order = kindsOf(controller->rig.get());

  // A later text drag from elsewhere, even one carrying a kind's number, neither reorders nor is taken.
  h.dragAndDrop(h.find(Query::id("source")).center(), tileCenter(PedalKind::comp));
  EXPECT_EQ(kindsOf(controller->rig.get()), order);

  // A tile's own drag still works afterwards.
  h.dragAndDrop(tileCenter(PedalKind::reverb), tileCenter(PedalKind::comp));
  EXPECT_EQ(kindsOf(controller->rig.get()).front(), PedalKind::reverb);
}

TEST_F(BoardPanelTest, ACancelledTileDragClearsTheDraggedKind) {
  board(boardRig("CANCEL", {PedalKind::comp, PedalKind::drive}));
  const ui::Point at = tileCenter(PedalKind::drive);
  harness->pointer(0, Phase::began, at);
  harness->advance(0.05);
  harness->pointer(0, Phase::moved, {at.x - 30, at.y});
  // Without a lifted tile the last check would pass for nothing, so the test stops here unless the
  // drag has begun.
  ASSERT_EQ(controller->dragged, PedalKind::drive);
  harness->pointer(0, Phase::cancelled, {at.x - 30, at.y});
  EXPECT_FALSE(controller->dragged.has_value());
}

TEST_F(BoardPanelTest, TheGridHasTheGivenNumberOfColumns) {
  board(boardRig("GRID", {PedalKind::comp, PedalKind::drive, PedalKind::fuzz, PedalKind::chorus, PedalKind::delay}),
        true, 4);
  // Four columns: the fifth tile starts a second row under the first.
  ui::Rect first = harness->find(Query::text("CP-1")).frame;
  ui::Rect fifth = harness->find(Query::text(std::string(k72::modelCode(PedalKind::delay)))).frame;
  // Centres are compared because the codes differ in width, so their left edges need not line up.
  EXPECT_NEAR(fifth.midX(), first.midX(), 0.5);
  EXPECT_GT(fifth.minY(), first.maxY());
  ui::Rect second = harness->find(Query::text(std::string(k72::modelCode(PedalKind::drive)))).frame;
  // 4 columns 7 points apart inside a panel padded 12 on a 960-point window.
  EXPECT_NEAR(second.midX() - first.midX(), (960 - 24 - 3 * 7) / 4.0 + 7, 0.5);
}

}  // namespace
}  // namespace k72test
