// The entry card and the page column.
#include "src/ui/manual/VantorManualEntry.h"

#include "platform/foundation/Text.h"
#include "platform/ui/Primitives.h"
#include "platform/ui/Stacks.h"
#include "src/manual/VantorManualMarkup.h"
#include "src/ui/kit/Palette.h"

namespace k72 {

using namespace ui;

// Turns the manual's markup into styled text, sets it as an entry card, and builds the band and
// rule that head the pages. The card sends its title and paragraphs, with the search needle,
// through manualStyled: the pieces are joined first, each with its own attributes, and the marks
// are then laid over the joined text. Titles go through with styled off, so labels and strong runs
// keep the card's accent colour. Nothing here keeps state.
StyledString manualStyled(std::string_view paragraph, std::string_view needle, const VantorManualInk& ink,
                          bool styled) {
  const VantorManualMarkup::Styled parts = VantorManualMarkup::attributed(paragraph, needle);
  StyledString out;
  for (const VantorManualMarkup::Piece& piece : parts.pieces) {
    TextAttributes attributes;
    using Kind = VantorManualMarkup::Run::Kind;
    if (styled && piece.kind == Kind::label) {
      attributes.font = Font::monospaced(12, FontWeight::semibold);
      attributes.foreground = Palette::ink;
      attributes.tracking = 0.7;
    } else if (piece.kind == Kind::strong) {
      attributes.strong = true;
      if (styled) attributes.foreground = Palette::ink;
    }
    if (piece.url) {
      attributes.link = *piece.url;
      attributes.underline = true;
    }
    out.append(piece.text, attributes);
  }
  // Marks count from the start of the joined text, so they need every piece in place first. Coming
  // last, they also win over the ink of labels and strong runs, and leave font, tracking and link
  // as they were.
  for (const VantorManualMarkup::Range& mark : parts.marks) {
    // This test must come before the subtraction, which is unsigned and would wrap for a start
    // past the end. A mark that runs over is cut: at 8 with length 5 in a text of 10, it covers 2.
    if (mark.start >= out.text().size()) continue;
    const std::size_t length = std::min(mark.length, out.text().size() - mark.start);
    out.modify(mark.start, length, [&ink](TextAttributes& a) {
      a.foreground = ink.onAccent;
      a.background = ink.accentSoft;
    });
  }
  return out;
}

namespace {

// The longest word of a title, by characters: the narrowest the title may be set at.
std::string longestWord(const std::string& title) {
  std::string longest;
  std::size_t most = 0, start = 0;
  // The last word ends at the title's size, which puts start one past it and ends the loop. An
  // empty title takes one round and gives an empty word.
  while (start <= title.size()) {
    std::size_t end = title.find(' ', start);
    if (end == std::string::npos) end = title.size();
    const std::string word = title.substr(start, end - start);
    // Counted in decoded characters, so an accented letter weighs no more than a plain one: "ÉTÉ"
    // is 3, not its 5 bytes. Of equally long words the first is kept.
    if (const std::size_t n = fnd::decodeUtf8(word).size(); n > most) {
      most = n;
      longest = word;
    }
    start = end + 1;
  }
  return longest;
}

}  // namespace

View VantorManualEntry::body() const {
  View number = Text(entry.n)
                    .font(Font::monospaced(9.5, FontWeight::medium))
                    .tracking(1)
                    .foregroundColor(Palette::inkFaint)
                    .fixedSize();
  const Font titleFont = Font::monospaced(12, FontWeight::semibold);
  const StyledString titleText = manualStyled(fnd::uppercased(entry.title), needle, ink, false);
  // The title wraps under itself, but never narrower than its longest word (an invisible copy of the word,
  // with the blank a line break needs after it, holds that width): in a narrow card the chip gives way
  // before the title breaks inside its words.
  View reserve = Text(longestWord(titleText.text()) + " ").font(titleFont).tracking(2.2).fixedSize().opacity(0);
  View title = ZStack(
      {Text(titleText).font(titleFont).tracking(2.2).foregroundColor(ink.accent).fixedSize(false, true), reserve},
      Alignment::topLeading());
  std::vector<View> heading{number, title, Spacer(0)};
  if (entry.where) {
    // One line at its full width while the title has room for its words; truncated after that.
    heading.push_back(Text(fnd::uppercased(*entry.where))
                          .font(Font::monospaced(8.5, FontWeight::semibold))
                          .tracking(1.4)
                          .foregroundColor(Palette::inkDim)
                          .lineLimit(1)
                          .fixedSize(false, true)
                          .padding(EdgeInsets{3, 8, 3, 8})
                          .overlay(Capsule().stroke(Palette::hairline, 1))
                          .layoutPriority(1));
  }
  std::vector<View> rows{
      HStack({.alignment = VerticalAlignment::firstTextBaseline, .spacing = 10}, heading).padding(Edges::bottom, 1)};
  for (std::size_t i = 0; i < entry.body.size(); ++i) {
    rows.push_back(Text(manualStyled(entry.body[i], needle, ink, true))
                       .font(Font::system(14.5))
                       .foregroundColor(ManualPalette::inkSoft)
                       .environment<TintKey>(ink.accentSoft)
                       .environment<LineSpacingKey>(5.0)
                       .fixedSize(false, true)
                       .id(std::int64_t(i)));
  }
  // The flag decides, not the view: with figured false a figure that was passed in is ignored, and
  // the card gets no extra row or gap.
  if (figured) rows.push_back(figure.padding(Edges::top, 4));
  return VStack({.alignment = HorizontalAlignment::leading, .spacing = 11}, rows)
      .padding(EdgeInsets{15, 16, 17, 16})
      .frame({.maxWidth = kInfinity, .alignment = Alignment::leading()})
      .background(View(Palette::panel))
      .overlay(RoundedRectangle(12).stroke(Palette::hairline, 1))
      .clipShape(Shape::roundedRectangle(12))
      .id(entry.id);
}

std::array<View, 2> manualPageColumn(const View& row, const Color& fill) {
  // The first frame caps the padded row at 720, the second widens it to the window, and the fill
  // comes after both so that it reaches the edges. In a window 1000 wide the row has 688 for its
  // content and 140 of fill on each side.
  View band = row.padding(EdgeInsets{18, 16, 10, 16})
                  .frame({.maxWidth = 720})
                  .frame({.maxWidth = kInfinity})
                  .background(View(fill));
  View rule = View(Color::rgb255(51, 55, 62)).frame(std::nullopt, 1).frame({.maxWidth = kInfinity});
  return {band, rule};
}

}  // namespace k72
