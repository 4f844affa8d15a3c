// The pages: header band, search, the lazy column and link handling.
#include "src/ui/manual/VantorManualPages.h"

#include "platform/foundation/Queues.h"
#include "platform/foundation/Text.h"
#include "platform/ui/Focus.h"
#include "platform/ui/LazyStack.h"
#include "platform/ui/Primitives.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/Stacks.h"
#include "platform/ui/StyledText.h"
#include "platform/ui/TextField.h"
#include "src/manual/ManualSearch.h"
#include "src/manual/VantorVersionLine.h"
#include "src/ui/kit/Palette.h"
#include "src/ui/manual/VantorManualEntry.h"

#include <memory>

namespace k72 {

using namespace ui;

// Builds the manual's reading surface: a fixed header over a lazy column that the search narrows.
// The query lives in scope state; each run of body feeds it to a fresh ManualSearch, takes the
// needle and the column of blocks from that, and turns each block into an item whose view is built
// later. Links go the other way: they may change the query, which rebuilds the column, and then
// scroll to their entry on a later turn. The builders hold references into the book, so the book
// must outlive the view and stay unchanged meanwhile.
std::vector<std::string> VantorManualPages::platePieces(const std::string& plate) {
  std::vector<std::string> pieces;
  const std::size_t dash = plate.find('-');
  const std::string first = dash == std::string::npos ? plate : plate.substr(0, dash);
  if (!first.empty()) pieces.push_back(first);
  if (dash != std::string::npos && dash + 1 < plate.size()) pieces.push_back(plate.substr(dash + 1));
  return pieces;
}

View manualVersionLine(const std::string& plate) {
  // The shown text and the spoken label come from the same line object, so the two cannot name
  // different plates.
  const VantorVersionLine line{plate};
  return Text(line.text())
      .font(Font::monospaced(9, FontWeight::medium))
      .tracking(1.5)
      .foregroundColor(Color::rgb255(138, 143, 151, 0.75))
      .frame({.maxWidth = kInfinity})
      .padding(Edges::top, 6)
      .accessibilityLabel(line.accessibilityLabel());
}

namespace {

// Carries no data; only its lifetime counts. State holds the one strong pointer and the link
// closures a weak one, so a failed lock means that the state is gone.
struct Presence {};

View plateMark(const std::string& plate, const VantorManualInk& ink, bool compact) {
  const std::vector<std::string> pieces = VantorManualPages::platePieces(plate);
  const Font big = Font::system(26, FontWeight::bold);
  // A plate that is empty or just a dash yields no pieces and is then shown as given.
  std::vector<View> first{Text(pieces.empty() ? plate : pieces[0]).font(big).foregroundColor(Palette::ink)};
  // The accented dash is drawn only between two pieces: "K-72" gives three texts, while "K-" shows
  // K alone. The spoken label below keeps the whole plate either way.
  if (pieces.size() == 2) {
    first.push_back(Text("-").font(big).foregroundColor(ink.accent));
    first.push_back(Text(pieces[1]).font(big).foregroundColor(Palette::ink));
  }
  View caption = Text("FIELD MANUAL")
                     .font(Font::monospaced(compact ? 8 : 10, FontWeight::medium))
                     .tracking(compact ? 1.3 : 2.5)
                     .foregroundColor(ink.accent)
                     .lineLimit(1);
  return VStack({.alignment = HorizontalAlignment::leading, .spacing = 3},
                {HStack({.alignment = VerticalAlignment::center, .spacing = 0}, first).lineLimit(1), caption})
      .fixedSize()
      .layoutPriority(1)
      .accessibilityLabel(plate + " field manual");
}

View closeButton(const Action& close) {
  View label = Symbol("xmark")
                   .font(Font::system(13, FontWeight::bold))
                   .foregroundColor(Palette::inkDim)
                   .frame(40, 40)
                   .overlay(RoundedRectangle(6).stroke(Palette::hairline, 1))
                   .contentShape(Shape::roundedRectangle(6));
  // The cancel key closes the manual as the button does, wherever the focus is (also in the search field).
  return Button(close, label)
      .modifier(KeyboardShortcut{Key::escape, close})
      .accessibilityLabel("Close the manual")
      .id("manual-close");
}

View searchField(const State<std::string>& query, const State<bool>& searching, const VantorManualInk& ink) {
  const bool focused = searching.get();
  // Blanks alone do not light the glass, but the clear button below tests the raw query, so a
  // field holding only spaces can still be emptied.
  const bool active = focused || !ManualSearch::trimmed(query.get()).empty();
  std::vector<View> row{Symbol("magnifyingglass")
                            .font(Font::system(13, FontWeight::semibold))
                            .foregroundColor(active ? ink.accent : Palette::inkDim)};
  TextFieldOptions options;
  options.placeholder = "SEARCH";
  options.placeholderColor = Palette::inkFaint;
  options.uppercaseTyping = true;
  options.focused = searching.binding();
  // Submitting only lowers the searching flag. There is no search to start, because the query
  // takes effect as it is typed.
  options.onSubmit = [searching] { searching.set(false); };
  row.push_back(TextField(query.binding(), options)
                    .font(Font::monospaced(13, FontWeight::medium))
                    .foregroundColor(Palette::ink)
                    .environment<TintKey>(ink.accent)
                    .accessibilityLabel("Search the field manual")
                    .id("manual-search"));
  if (!query.get().empty()) {
    View x = Symbol("xmark")
                 .font(Font::system(11, FontWeight::bold))
                 .foregroundColor(Palette::inkDim)
                 .frame(30, 30)
                 .contentShape(Shape::rectangle());
    row.push_back(
        Button([query] { query.set(std::string()); }, x).accessibilityLabel("Clear the search").id("manual-clear"));
  }
  return HStack({.alignment = VerticalAlignment::center, .spacing = 10}, row)
      .padding(EdgeInsets{0, 12, 0, 4})
      .frame(std::nullopt, 40)
      .background(View(Palette::well))
      .overlay(RoundedRectangle(6).stroke(focused ? ink.accent : Palette::hairline, 1))
      .clipShape(Shape::roundedRectangle(6));
}

View thesisBlock(const VantorManualBook::Thesis& thesis, const VantorManualInk& ink) {
  std::vector<View> rows{Text(fnd::uppercased(thesis.heading))
                             .font(Font::system(19, FontWeight::heavy))
                             .tracking(0.8)
                             .foregroundColor(Palette::ink)
                             .fixedSize(false, true)};
  for (std::size_t i = 0; i < thesis.body.size(); ++i) {
    // The thesis gets an empty needle, so a search term is not marked here as it is in the entry
    // cards.
    rows.push_back(Text(manualStyled(thesis.body[i], "", ink, true))
                       .font(Font::serif(16.5))
                       .foregroundColor(Palette::ink)
                       .environment<TintKey>(ink.accentSoft)
                       .environment<LineSpacingKey>(5.0)
                       .fixedSize(false, true)
                       .id(std::int64_t(i)));
  }
  if (thesis.line) {
    rows.push_back(Text(fnd::uppercased(*thesis.line))
                       .font(Font::monospaced(9, FontWeight::semibold))
                       .tracking(3)
                       .foregroundColor(ink.accent)
                       .padding(Edges::top, 2));
  }
  // The inner padding moves the text clear of the 2 pt accent bar. The outer padding follows the
  // overlay, so the bar is as tall as the block and does not run into the gaps above and below.
  return VStack({.alignment = HorizontalAlignment::leading, .spacing = 10}, rows)
      .padding(EdgeInsets{2, 16, 2, 0})
      .frame({.maxWidth = kInfinity, .alignment = Alignment::leading()})
      .overlay(View(ink.accent).frame(2, std::nullopt), Alignment::leading())
      .padding(EdgeInsets{6, 0, 8, 0});
}

View groupHeader(const VantorManualBook::Group& group, const VantorManualInk& ink) {
  // Aligning on the first baseline keeps the 22 pt numeral level with the title's first line, also
  // when the title wraps.
  View row = HStack({.alignment = VerticalAlignment::firstTextBaseline, .spacing = 12},
                    {Text(group.numeral).font(Font::serif(22).italicized()).foregroundColor(ink.accent),
                     Text(fnd::uppercased(group.title))
                         .font(Font::system(15, FontWeight::heavy))
                         .tracking(1.2)
                         .foregroundColor(Palette::ink)
                         .fixedSize(false, true)});
  View rule = View(Palette::hairline).frame(std::nullopt, 1).frame({.maxWidth = kInfinity});
  return VStack({.alignment = HorizontalAlignment::leading, .spacing = 9}, {row, rule})
      .padding(EdgeInsets{18, 0, 2, 0});
}

View nothingFound(const ManualSearch& search, const std::string& hint) {
  return VStack({.alignment = HorizontalAlignment::leading, .spacing = 8},
                {Text(search.nothingFoundTitle())
                     .font(Font::monospaced(12, FontWeight::semibold))
                     .tracking(1.5)
                     .foregroundColor(Palette::ink)
                     .fixedSize(false, true),
                 Text(ManualSearch::nothingFoundHint(hint))
                     .font(Font::system(14.5))
                     .foregroundColor(ManualPalette::inkSoft)
                     .fixedSize(false, true)})
      .padding(Edges::vertical, 20);
}

}  // namespace

View VantorManualPages::body(Scope& scope) const {
  const State<std::string> query = scope.state<std::string>("query");
  const State<bool> searching = scope.state<bool>("searching", false);
  // Lives as long as the pages' state does: a link's scroll, posted for a later turn, checks it first.
  const std::weak_ptr<const Presence> present =
      scope.state<std::shared_ptr<const Presence>>("presence", std::make_shared<const Presence>()).get();
  const VantorManualBook& theBook = book ? *book : VantorManualBook::shared();
  // Shared because the item builders and the link handler use it after body has returned. The
  // query must be set before the needle and the column are read.
  auto search = std::make_shared<ManualSearch>(theBook);
  search->setQuery(query.get());
  const std::string needle = search->needle();

  std::vector<View> headerRow{plateMark(plate, ink, compact), searchField(query, searching, ink), closeButton(close)};
  const auto column =
      manualPageColumn(HStack({.alignment = VerticalAlignment::center, .spacing = 12}, headerRow), Palette::chassis);

  // The closures below run after this call, when the struct may be gone, so they capture a copy
  // and not this.
  const VantorManualPages self = *this;
  View list = ScrollViewReader([self, search, query, needle, present, &theBook](const ScrollProxy& proxy) {
    // The jump handed to the front block scrolls at once and leaves the query alone. Links use the
    // checked scrollTo further down instead.
    auto goTo = [proxy](const std::string& id) { proxy.scrollTo(id, UnitPoint::top, Animation::easeInOut(0.25)); };
    std::vector<LazyItem> items;
    for (const ManualSearch::Block& block : search->column()) {
      using Kind = ManualSearch::Block::Kind;
      // Only the thesis and nothing-found items use this id; the other kinds bring their own. A
      // block without a scroll id is named by its place, such as "block-0" for the first item.
      std::string id = block.scrollId.empty() ? "block-" + std::to_string(items.size()) : block.scrollId;
      switch (block.kind) {
        case Kind::thesis:
          items.push_back({id, [&theBook, self] { return thesisBlock(theBook.thesis, self.ink); }});
          break;
        case Kind::front:
          items.push_back({"manual-front", [self, goTo] { return self.front ? self.front(goTo) : View(); }});
          break;
        case Kind::nothingFound:
          items.push_back({id, [search, self] { return nothingFound(*search, self.hint); }});
          break;
        case Kind::groupHeader: {
          // Refers to the book's own element and not to the loop's block, so it is still valid
          // when the lazy builder runs.
          const VantorManualBook::Group& group = theBook.groups[block.group];
          items.push_back({group.numeral, [&group, self] { return groupHeader(group, self.ink); }});
          break;
        }
        case Kind::entry: {
          const VantorManualBook::Entry& entry = theBook.groups[block.group].entries[block.entry];
          items.push_back(
              {entry.id, [&entry, self, needle] {
                 // The callback is asked for each entry that gets built, with or without a figure;
                 // the figured set then decides whether the card shows the result.
                 View drawing = self.figure ? self.figure(entry.id) : View();
                 return View(VantorManualEntry{entry, self.ink, needle, self.figured.count(entry.id) > 0, drawing});
               }});
          break;
        }
        case Kind::colophon:
          // A book without a colophon adds no item at all, since an empty one would still take the
          // column's 14 pt spacing.
          if (theBook.colophon) {
            items.push_back({"manual-colophon", [&theBook] {
                               return Text(*theBook.colophon)
                                   .font(Font::serif(15).italicized())
                                   .foregroundColor(Palette::ink)
                                   .multilineTextAlignment(TextAlignment::center)
                                   .environment<LineSpacingKey>(4.0)
                                   .fixedSize(false, true)
                                   .frame({.maxWidth = kInfinity})
                                   .padding(EdgeInsets{14, 0, 4, 0});
                             }});
          }
          break;
        case Kind::versionLine:
          items.push_back({"manual-version", [self] { return manualVersionLine(self.plate); }});
          break;
      }
    }
    // The same 16 pt sides and 720 cap as the header band, so the cards line up with the plate and
    // the close button at any width.
    View stack = LazyVStack({.alignment = HorizontalAlignment::leading, .spacing = 14}, items)
                     .padding(16)
                     .frame({.maxWidth = 720})
                     .frame({.maxWidth = kInfinity});
    // A link's scroll runs on a later turn of the main queue, after the cleared search has rebuilt the column
    // and sent it to its top, so the entry is where it ends; by then the pages may be gone.
    auto scrollTo = [present, proxy](const std::string& id) {
      if (present.lock()) proxy.scrollTo(id, UnitPoint::top, Animation::easeInOut(0.25));
    };
    OpenURLAction openLink = [query, search, scrollTo, main = self.main,
                              outside = self.opener](const std::string& url) {
      // Static, so the fallback opener outlives this call; it is used only when the pages were
      // given none.
      static DesktopOpener desktop;
      ManualLinks links(main ? *main : fnd::mainQueue(), scrollTo, outside ? *outside : desktop);
      // The link is followed on a copy, because the shared search still describes the column on
      // screen and its builders read it. A changed query goes back through state, which is what
      // rebuilds the column.
      ManualSearch followed = *search;
      links.openLink(url, followed);
      // Writing only on a difference spares a rebuild when the link leaves the query as it was. If
      // "REVERB" is cleared, the needle changes, the column returns to its top, and the posted
      // scroll then moves to the entry.
      if (followed.query() != query.get()) query.set(followed.query());
      return true;
    };
    // The return to the top is keyed to the needle and not to the query, so an edit that leaves
    // the needle the same keeps the reader's place.
    return ScrollView(Axis::vertical, stack, true)
        .environment<ScrollDismissesKeyboardKey>(true)
        .environment<OpenURLKey>(openLink)
        .onAppear([proxy] { proxy.scrollTo(std::string(ManualSearch::topAnchor)); })
        .onChange<std::string>(needle,
                               [proxy](const std::string&) { proxy.scrollTo(std::string(ManualSearch::topAnchor)); });
  });

  // The band and rule stand outside the scroll view and so stay put while the list moves. The
  // chassis colour lies behind all three.
  return ZStack({View(Palette::chassis),
                 VStack({.alignment = HorizontalAlignment::center, .spacing = 0}, {column[0], column[1], list})});
}

}  // namespace k72
