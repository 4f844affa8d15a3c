// Styled text: building runs, laying them out (fonts, faces, line spacing), drawing them with tint and
// highlight, and opening links by tapping their characters.
#include "platform/ui/StyledText.h"

#include "platform/foundation/Paths.h"
#include "platform/ui/Primitives.h"
#include "platform/ui/RecordingPainter.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/Stacks.h"
#include "tests/support/Harness.h"

#include <fontconfig/fontconfig.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace ui {
namespace {

TextAttributes linkTo(std::string url) {
  TextAttributes a;
  a.link = std::move(url);
  a.underline = true;
  return a;
}

TEST(StyledString, AppendsAndModifiesRangesAcrossRuns) {
  TextAttributes label;
  label.font = Font::monospaced(12, FontWeight::semibold);
  StyledString s;
  s.append("see ").append("DWELL", label).append(" and ").append("more");
  // Plain pieces next to each other stay one run.
  ASSERT_EQ(s.runs().size(), 3u);
  EXPECT_EQ(s.text(), "see DWELL and more");

  // A highlight over "LL and m" splits the label and the plain run around it and keeps the label's font.
  s.modify(7, 8, [](TextAttributes& a) { a.background = Color::rgb(1, 0, 0); });
  std::vector<std::pair<std::string, bool>> pieces;  // text, highlighted
  for (const TextRun& r : s.runs())
    pieces.push_back({s.text().substr(r.start, r.length), r.attributes.background.has_value()});
  EXPECT_EQ(pieces, (std::vector<std::pair<std::string, bool>>{
                        {"see ", false}, {"DWE", false}, {"LL", true}, {" and m", true}, {"ore", false}}));
  EXPECT_EQ(s.runs()[2].attributes.font, label.font);

  // Taking the highlight off again merges the runs back; ranges past the end are cut to the text.
  s.modify(0, 1000, [](TextAttributes& a) { a.background.reset(); });
  EXPECT_EQ(s.runs().size(), 3u);
  EXPECT_EQ(s.styledRuns().size(), 1u);
}

TEST(StyledText, RunsChangeTheLayoutAndLineSpacingOpensLines) {
  PangoTextMeasurer m;
  TextStyle plain;
  plain.font = Font::system(14.5);
  TextLayout base = m.layout("Field manual", plain);

  TextStyle big = plain;
  TextAttributes large;
  large.font = Font::system(29);
  big.runs = {{0, 5, large}};
  TextLayout grown = m.layout("Field manual", big);
  EXPECT_GT(grown.size.height, base.size.height * 1.5);
  EXPECT_GT(grown.size.width, base.size.width);

  // A colour, an underline or a link changes nothing in the metrics.
  TextStyle linked = plain;
  linked.runs = {{6, 6, linkTo("vantormanual://dwell")}};
  EXPECT_EQ(m.layout("Field manual", linked).size, base.size);

  // Line spacing goes between lines only.
  TextStyle spaced = plain;
  spaced.lineSpacing = 5;
  EXPECT_NEAR(m.layout("one line", spaced).size.height, m.layout("one line", plain).size.height, 0.01);
  EXPECT_NEAR(m.layout("two\nlines", spaced).size.height, m.layout("two\nlines", plain).size.height + 5, 0.01);
}

TEST(StyledText, SerifAndItalicDesignsHaveFacesOfTheirOwn) {
  // The project's fonts.conf names a serif family whose italic is a real face, not a slanted roman.
  std::optional<std::filesystem::path> conf = fnd::Bundle::main().url("fonts", "conf");
  ASSERT_TRUE(conf);
  FcConfig* config = FcConfigCreate();
  ASSERT_TRUE(FcConfigParseAndLoad(config, reinterpret_cast<const FcChar8*>(conf->c_str()), FcTrue));
  ASSERT_TRUE(FcConfigBuildFonts(config));
  auto face = [&](int slant) {
    FcPattern* p = FcPatternCreate();
    FcPatternAddString(p, FC_FAMILY, reinterpret_cast<const FcChar8*>("K72 Serif"));
    FcPatternAddInteger(p, FC_SLANT, slant);
    FcConfigSubstitute(config, p, FcMatchPattern);
    FcDefaultSubstitute(p);
    FcResult result;
    FcPattern* match = FcFontMatch(config, p, &result);
    std::string out;
    FcChar8* family = nullptr;
    FcChar8* style = nullptr;
    if (match && FcPatternGetString(match, FC_FAMILY, 0, &family) == FcResultMatch &&
        FcPatternGetString(match, FC_STYLE, 0, &style) == FcResultMatch) {
      out = std::string(reinterpret_cast<char*>(family)) + " " + reinterpret_cast<char*>(style);
    }
    if (match) FcPatternDestroy(match);
    FcPatternDestroy(p);
    return out;
  };
  EXPECT_EQ(face(FC_SLANT_ROMAN), "DejaVu Serif Book");
  EXPECT_EQ(face(FC_SLANT_ITALIC), "DejaVu Serif Italic");
  FcConfigDestroy(config);

  PangoTextMeasurer m;
  TextStyle sans, serif;
  sans.font = Font::system(16.5);
  serif.font = Font::serif(16.5);
  EXPECT_NE(m.layout("Vantor field manual", sans).size.width, m.layout("Vantor field manual", serif).size.width);
}

TEST(StyledText, FindsTheCharacterUnderAPoint) {
  PangoTextMeasurer m;
  TextStyle style;
  style.font = Font::monospaced(10);
  TextLayout l = m.layout("ab é", style);
  double w = l.size.width / 4;
  const std::vector<std::pair<double, std::optional<std::size_t>>> cases = {
      {0.5 * w, 0}, {1.5 * w, 1}, {3.5 * w, 3}, {-1, std::nullopt}, {4.5 * w, std::nullopt}};
  for (const auto& [x, index] : cases) {
    EXPECT_EQ(m.characterAt(l, {x, l.size.height / 2}), index) << "at x " << x;
  }
  EXPECT_EQ(m.characterAt(l, {w, l.size.height + 2}), std::nullopt);
  // Caret positions fall between characters, never inside the two bytes of é.
  EXPECT_EQ(m.caretIndex(l, {3.6 * w, 1}), 5u);
  EXPECT_EQ(m.caretIndex(l, {3.4 * w, 1}), 3u);
  EXPECT_NEAR(m.caretRect(l, 3).origin.x, 3 * w, 0.01);
}

// A paragraph with a link in its middle, as the manual's pages show them.
StyledString paragraph() {
  StyledString s;
  s.append("Turn the ").append("DWELL", linkTo("vantormanual://dwell")).append(" knob; see ");
  s.append("the web", linkTo("https://example.com"));
  return s;
}

struct LinkPage {
  std::shared_ptr<std::vector<std::string>> opened;
  View body() const {
    return VStack({Text(paragraph()).id("p"), View(Color::gray(0.2)).frame(std::nullopt, 600)})
        .environment<TintKey>(Color::rgb(0, 1, 0))
        .environment<OpenURLKey>([log = opened](const std::string& url) {
          log->push_back(url);
          return true;
        })
        .font(Font::monospaced(10));
  }
};

TEST(StyledText, TappingALinksCharactersOpensItsAddress) {
  auto opened = std::make_shared<std::vector<std::string>>();
  Harness h(ScrollView(Axis::vertical, LinkPage{opened}).frame(400, 200), {400, 200});
  Found p = h.find(Query::id("p"));
  double w = h.measurer()
                 .layout("x",
                         [] {
                           TextStyle s;
                           s.font = Font::monospaced(10);
                           return s;
                         }())
                 .size.width;
  double y = p.center().y;
  h.tap({p.frame.origin.x + 11 * w, y});  // inside "DWELL"
  h.tap({p.frame.origin.x + 2 * w, y});   // plain words
  h.tap({p.frame.origin.x + 27 * w, y});  // inside "the web"
  EXPECT_EQ(*opened, (std::vector<std::string>{"vantormanual://dwell", "https://example.com"}));

  // A drag that starts on a link scrolls and opens nothing.
  h.drag({p.frame.origin.x + 11 * w, y}, {p.frame.origin.x + 11 * w, y - 60}, 8);
  EXPECT_EQ(opened->size(), 2u);
  EXPECT_NEAR(h.find(Query::id("p")).frame.origin.y, p.frame.origin.y - 60, 0.01);
}

TEST(StyledText, LinksTakeTheTintAndRunsReachThePainter) {
  auto opened = std::make_shared<std::vector<std::string>>();
  Harness h(LinkPage{opened});
  RecordingPainter rec = h.record();
  std::vector<RecordingPainter::Op> texts = rec.ofKind(RecordingPainter::Kind::text);
  ASSERT_EQ(texts.size(), 1u);
  const std::vector<TextRun>& runs = texts[0].text.style.runs;
  ASSERT_EQ(runs.size(), 2u);
  for (const TextRun& r : runs) {
    EXPECT_EQ(r.attributes.foreground, Color::rgb(0, 1, 0));
    EXPECT_TRUE(r.attributes.underline);
  }
  // A link with a colour of its own keeps it.
  StyledString s;
  TextAttributes red = linkTo("x");
  red.foreground = Color::rgb(1, 0, 0);
  s.append("go", red);
  Harness own(Text(s).environment<TintKey>(Color::rgb(0, 1, 0)));
  EXPECT_EQ(own.record().ofKind(RecordingPainter::Kind::text)[0].text.style.runs[0].attributes.foreground,
            Color::rgb(1, 0, 0));
}

TEST(StyledText, HighlightsAndColoursShowInTheRender) {
  StyledString s;
  TextAttributes mark;
  mark.background = Color::rgb(0, 0, 1);
  mark.foreground = Color::rgb(1, 1, 0);
  s.append("abc ").append("MARK", mark);
  Harness h(Text(s).font(Font::monospaced(20)).foregroundColor(Color::white()).frame(200, 40, Alignment::topLeading()),
            {200, 40});
  Image img = h.render(1);
  double w = h.measurer()
                 .layout("x",
                         [] {
                           TextStyle st;
                           st.font = Font::monospaced(20);
                           return st;
                         }())
                 .size.width;
  // Behind the marked letters the highlight shows; the plain ones have none.
  Color behind = img.pixel(int(4 * w + 1), 3);
  EXPECT_GT(behind.blue, 0.9);
  EXPECT_LT(behind.red, 0.1);
  EXPECT_LT(img.pixel(int(w), 3).opacity, 0.1);
}

}  // namespace
}  // namespace ui
