// The field manual's views: the pages over a small book (search, no-hit block, clear, links), the mark's
// delayed opens and found flag, the glyphs' geometry and the sheet's figure catalogue; and gallery pages.
#include "platform/foundation/Queues.h"
#include "platform/ui/Primitives.h"
#include "platform/ui/Stacks.h"
#include "src/ui/kit/Palette.h"
#include "src/ui/manual/ManualGlyphs.h"
#include "src/ui/manual/ManualSheetView.h"
#include "src/ui/manual/VantorManualMark.h"
#include "src/ui/manual/VantorManualPages.h"
#include "tests/support/GalleryPage.h"
#include "tests/support/Harness.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace k72 {
namespace {

const char* kBook = R"({
  "thesis": {"heading": "A rig in a box", "body": ["Plug in, turn **up**, play. See [[delay-1|the delay]]."],
             "line": "read it once"},
  "groups": [
    {"numeral": "I", "title": "The amp", "entries": [
      {"id": "gain", "title": "Gain", "where": "head", "body": ["{{GAIN}} sets how hard the preamp is driven."]},
      {"id": "reverb", "title": "Reverb", "body": ["A spring tank after the amp."]}
    ]},
    {"numeral": "II", "title": "The pedals", "entries": [
      {"id": "delay-1", "title": "Delay", "where": "board",
       "body": ["Echoes; see [[gain|gain]] or https://example.org."]}
    ]}
  ],
  "colophon": "Made on Linux."
})";

const VantorManualBook& testBook() {
  static const VantorManualBook book = VantorManualBook::decode(kBook).value().numbered();
  return book;
}

VantorManualPages pages(fnd::Executor* main = nullptr, bool* closed = nullptr) {
  return VantorManualPages{
      .plate = "K-72",
      .ink = ManualSheetView::ink(),
      .hint = "SPKR, REVERB, CHORDS",
      .figured = {"gain"},
      .close =
          [closed] {
            if (closed) *closed = true;
          },
      .front = [](std::function<void(const std::string&)>) { return ui::View(); },
      .figure = [](const std::string& id) { return ManualSheetView::figure(id == "gain" ? "master" : id); },
      .book = &testBook(),
      .main = main};
}

bool showsText(ui::Harness& h, const std::string& needle) {
  for (const std::string& t : h.texts())
    if (t.find(needle) != std::string::npos) return true;
  return false;
}

TEST(ManualPages, PlateSplitsAtItsFirstDashOnly) {
  const std::vector<std::pair<std::string, std::vector<std::string>>> cases{
      {"K-72", {"K", "72"}}, {"A-B-C", {"A", "B-C"}}, {"-72", {"72"}}, {"K72", {"K72"}}, {"", {}}, {"K-", {"K"}}};
  for (const auto& [plate, pieces] : cases) EXPECT_EQ(VantorManualPages::platePieces(plate), pieces) << plate;
}

TEST(ManualPages, SearchNarrowsShowsNothingFoundAndClears) {
  ui::Harness h(pages(), {700, 900});
  EXPECT_TRUE(showsText(h, "A RIG IN A BOX"));
  EXPECT_TRUE(showsText(h, "DELAY"));

  h.tap(ui::Query::id("manual-search"));
  h.type("  echoes ");
  h.update();
  EXPECT_FALSE(showsText(h, "A RIG IN A BOX"));  // the opening hides while hits show
  EXPECT_TRUE(showsText(h, "DELAY"));
  EXPECT_FALSE(showsText(h, "GAIN"));            // the amp's group has no hit: header and rows go
  EXPECT_FALSE(showsText(h, "Made on Linux."));  // and the footer with them

  h.tap(ui::Query::id("manual-clear"));
  h.type("zither");
  h.update();
  EXPECT_TRUE(showsText(h, "NOTHING IN THE BOOK SAYS \u201cZITHER\u201d"));
  EXPECT_TRUE(showsText(h, "Try a name off the faceplate: Spkr, Reverb, Chords."));

  h.tap(ui::Query::id("manual-clear"));
  h.update();
  EXPECT_TRUE(showsText(h, "A RIG IN A BOX"));
  EXPECT_FALSE(h.exists(ui::Query::id("manual-clear")));
}

TEST(ManualPages, CloseButtonAndEscapeClose) {
  bool closed = false;
  ui::Harness h(pages(nullptr, &closed), {700, 900});
  h.tap(ui::Query::label("Close the manual"));
  EXPECT_TRUE(closed);

  // Escape closes too, also while the search field holds the focus and a query.
  for (bool typing : {false, true}) {
    SCOPED_TRACE(typing ? "typing" : "not typing");
    closed = false;
    ui::Harness e(pages(nullptr, &closed), {700, 900});
    if (typing) {
      e.tap(ui::Query::id("manual-search"));
      e.type("echo");
    }
    EXPECT_TRUE(e.press(ui::Key::escape));
    EXPECT_TRUE(closed);
  }
}

// Taps along the lines of `paragraph`, from its start, until `followed` holds; where a link's words fall in
// the text is the measurer's business.
bool tapUntil(ui::Harness& h, const std::string& paragraph, const std::function<bool()>& followed) {
  const ui::Rect frame = h.find(ui::Query::text(paragraph)).frame;
  for (double y = frame.minY() + 4; y < frame.maxY(); y += 6) {
    for (double x = frame.minX() + 2; x < frame.maxX(); x += 6) {
      h.tap({x, y});
      if (followed()) return true;
    }
  }
  return false;
}

// A tap on an in-book link brings its entry to the top edge of the column, on a later turn of the main queue;
// followed during a search, the link clears the search and still lands on its entry, which the search had
// hidden, not at the top of the book where the cleared search sends the column first.
TEST(ManualPages, ALinkBringsItsEntryToTheTopAlsoDuringASearch) {
  fnd::ManualExecutor main;
  ui::Harness h(pages(&main), {700, 320});
  // The queue's turn comes, then the scroll animates for its quarter second.
  auto settle = [&h, &main] {
    h.update();
    main.runReady();
    h.update();
    h.advance(0.5);
  };
  // The pages open with the opening's block at the top edge of the column.
  const double topEdge = h.find(ui::Query::id("manual-top")).frame.minY();
  const double atRest = h.find(ui::Query::id("delay-1")).frame.minY();
  ASSERT_TRUE(tapUntil(h, "Plug in, turn up, play. See the delay.", [&] {
    settle();
    return h.find(ui::Query::id("delay-1")).frame.minY() < atRest - 1;
  })) << "no tap on the paragraph followed its link";

  h.tap(ui::Query::id("manual-search"));
  h.type("echoes");
  h.update();
  ASSERT_FALSE(showsText(h, "GAIN"));
  ASSERT_TRUE(tapUntil(h, "Echoes; see gain or https://example.org.", [&] {
    h.update();
    return !h.exists(ui::Query::id("manual-clear"));
  })) << "no tap on the paragraph followed its link";
  EXPECT_TRUE(showsText(h, "A RIG IN A BOX")) << "the whole book shows again";
  EXPECT_EQ(main.pending(), 1u) << "the entry's scroll waits for a later turn";
  settle();
  EXPECT_NEAR(h.find(ui::Query::id("gain")).frame.minY(), topEdge, 0.5);
}

TEST(ManualMark, EachRequestOpensOnceAfterAThirdOfASecondAndOtherNamesDoNothing) {
  auto center = std::make_shared<fnd::LocalNotificationCenter>();
  fnd::ManualExecutor main;
  int opens = 0;
  fnd::ObserverToken token = VantorManualMark::listen(*center, main, [&opens] { ++opens; });
  for (int i = 0; i < 3; ++i) center->post("vantor.welcome.openManual");
  center->post("Vantor.Welcome.OpenManual");
  center->post("vantor.welcome.openmanual");
  main.advance(0.29);
  EXPECT_EQ(opens, 0);
  main.advance(0.02);
  EXPECT_EQ(opens, 3);

  token.reset();
  center->post("vantor.welcome.openManual");
  main.advance(1);
  EXPECT_EQ(opens, 3);

  // Without an open action a request is harmless.
  fnd::ObserverToken silent = VantorManualMark::listen(*center, main, {});
  center->post("vantor.welcome.openManual");
  EXPECT_NO_THROW(main.advance(1));
}

TEST(ManualMark, OpeningSetsTheFoundFlagAndClosingKeepsIt) {
  struct Marked {
    std::shared_ptr<fnd::NotificationCenter> center;
    fnd::Executor* main;
    ui::View body(ui::Scope& scope) const {
      const ui::State<bool> opened = scope.state<bool>("opened", false);
      const ui::Binding<bool> found = scope.setting<bool>(std::string(VantorManualMark::foundKey), false);
      return ui::Button([opened] { opened.set(!opened.get()); }, ui::Text(opened.get() ? "OPEN" : "SHUT"))
          .modifier(VantorManualMark{opened.get(), [opened] { opened.set(true); }, found, center, main});
    }
  };
  auto center = std::make_shared<fnd::LocalNotificationCenter>();
  fnd::ManualExecutor main;
  ui::Harness h(Marked{center, &main}, {200, 100});
  EXPECT_FALSE(h.defaults().getBool(VantorManualMark::foundKey).value_or(false));
  h.tap(ui::Query::text("SHUT"));
  h.update();
  EXPECT_TRUE(h.defaults().getBool(VantorManualMark::foundKey).value_or(false));
  h.tap(ui::Query::text("OPEN"));
  h.update();
  EXPECT_TRUE(h.defaults().getBool(VantorManualMark::foundKey).value_or(false));

  // The request opens it again, 0.3 s later.
  center->post("vantor.welcome.openManual");
  h.update();
  EXPECT_TRUE(h.exists(ui::Query::text("SHUT")));
  main.advance(0.3);
  h.update();
  EXPECT_TRUE(h.exists(ui::Query::text("OPEN")));
}

TEST(ManualGlyphs, KnobAndChipGeometry) {
  ui::Harness knob(KnobGlyph{22, 0}, {100, 100});
  const ui::Found k = knob.find(ui::Query::id("knob"));
  EXPECT_DOUBLE_EQ(k.frame.size.width, 22);
  EXPECT_DOUBLE_EQ(k.frame.size.height, 24);

  const std::vector<std::pair<double, bool>> pointer{{-135, false}, {-120, false}, {-119, true},
                                                     {0, true},     {135, true},   {std::nan(""), true}};
  for (const auto& [angle, accent] : pointer)
    EXPECT_EQ(KnobGlyph::pointerColor(angle), accent ? Palette::accent : Palette::ink) << angle;

  // The loop wave's playhead is the one bright line above the bars, between bar 16 and bar 17.
  ui::Harness wave(LoopWaveGlyph{}.frame(200, 32), {200, 32});
  const ui::Image strip = wave.render(2);
  auto bright = [&strip](double x) {
    const ui::Color c = strip.pixel(int(x * 2), 6);
    return c.red > 0.6 && c.green > 0.5;
  };
  EXPECT_TRUE(bright(93.75));
  EXPECT_FALSE(bright(90));
  EXPECT_FALSE(bright(98));

  ui::Harness chip(figureChip("SUSTAIN · LEVEL").id("chip"), {300, 100});
  ui::Harness bare(ui::Text("SUSTAIN · LEVEL")
                       .font(ui::Font::monospaced(8, ui::FontWeight::semibold))
                       .tracking(1)
                       .fixedSize()
                       .id("label"),
                   {300, 100});
  const ui::Found c = chip.find(ui::Query::id("chip"));
  EXPECT_DOUBLE_EQ(c.frame.size.height, 22);
  EXPECT_NEAR(c.frame.size.width, bare.find(ui::Query::id("label")).frame.size.width + 16, 0.01);
}

TEST(ManualSheet, CatalogueListsThirtyFourUniqueIdsAndNothingElseGetsAFigure) {
  const auto& ids = ManualSheetView::figuredIds();
  EXPECT_EQ(ids.size(), 34u);
  EXPECT_EQ(std::set<std::string>(ids.begin(), ids.end()).size(), ids.size());
  for (const char* other : {"Path", "path ", "", "amp"}) {
    ui::Harness h(ui::VStack({ManualSheetView::figure(other)}).id("slot"), {100, 100});
    EXPECT_DOUBLE_EQ(h.find(ui::Query::id("slot")).frame.size.height, 0) << other;
  }
  // Every figured id names an entry of the shipped book.
  std::set<std::string> entries;
  for (const auto& group : VantorManualBook::shared().groups)
    for (const auto& entry : group.entries) entries.insert(entry.id);
  for (const std::string& id : ids) EXPECT_TRUE(entries.count(id)) << id;
  EXPECT_EQ(ManualSheetView::plate, std::string("K-72"));
  EXPECT_EQ(ManualSheetView::hint, std::string("SPKR, REVERB, CHORDS"));
}

// The sheet's own pages show a figured entry's figure inside its card (one knob for "volume", two for "tone"),
// and no figure in the card of an entry without one ("knobs").
TEST(ManualSheet, FiguredEntriesShowTheirFigureInTheirCard) {
  ui::Harness h(ManualSheetView{}, {820, 2400});
  for (int i = 0; i < 20 && !h.exists(ui::Query::id("tone")); ++i) h.wheel({410, 1200}, 0, 400);
  const std::vector<std::pair<std::string, std::size_t>> cases{{"knobs", 0}, {"volume", 1}, {"tone", 2}};
  for (const auto& [id, count] : cases) {
    const ui::Rect card = h.find(ui::Query::id(id)).frame;
    std::size_t inside = 0;
    for (const ui::Found& knob : h.findAll(ui::Query::id("knob")))
      inside += knob.frame.minY() > card.minY() && knob.frame.maxY() < card.maxY();
    EXPECT_EQ(inside, count) << id;
  }
}

TEST(ManualGallery, PagesAtRestSearchingAndTheSheetsFigures) {
  const std::string dir = K72_UI_GALLERY_DIR;
  {
    ui::Harness h(pages(), {820, 900});
    EXPECT_EQ(ui::writeGalleryPage(h, dir + "/manual-pages.png"), "");
    h.tap(ui::Query::id("manual-search"));
    h.type("gain");
    h.update();
    EXPECT_EQ(ui::writeGalleryPage(h, dir + "/manual-search.png"), "");
  }
  {
    // A narrow sheet at the end of the book: the long placement chip of "files" gives way to the title.
    ui::Harness h(ManualSheetView{}, {340, 900});
    for (int i = 0; i < 100 && !h.exists(ui::Query::id("files")); ++i) h.wheel({170, 450}, 0, 400);
    for (int i = 0; i < 4; ++i) h.wheel({170, 450}, 0, 400);  // on to the end of the book
    // Words stay whole: no more lines than the title has words (about 16 pt each).
    EXPECT_LT(h.find(ui::Query::text("WHERE THINGS LIVE")).frame.size.height, 50);
    EXPECT_EQ(ui::writeGalleryPage(h, dir + "/manual-narrow.png"), "");
  }
  {
    std::vector<ui::View> rows;
    for (const std::string& id : ManualSheetView::figuredIds()) {
      rows.push_back(ui::HStack(
          {ui::Text(id).font(ui::Font::monospaced(9)).foregroundColor(Palette::inkDim).frame(90, std::nullopt),
           ManualSheetView::figure(id)}));
    }
    ui::Harness h(
        ui::VStack({.alignment = ui::HorizontalAlignment::leading, .spacing = 6}, rows)
            .padding(12)
            .frame({.maxWidth = ui::kInfinity, .maxHeight = ui::kInfinity, .alignment = ui::Alignment::topLeading()})
            .background(ui::View(Palette::chassis)),
        {420, 1100});
    EXPECT_EQ(ui::writeGalleryPage(h, dir + "/manual-figures.png"), "");
  }
}

}  // namespace
}  // namespace k72
