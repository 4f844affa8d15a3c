// The shelf sheet: pedal rows for the kinds off the board, the experiments under their own label.
#include "src/ui/tape/ShelfSheet.h"

#include <memory>
#include <string>

#include "platform/ui/UI.h"
#include "src/controller/RigController.h"
#include "src/rig/Rig.h"
#include "src/ui/kit/Palette.h"
#include "src/ui/tape/SheetFrame.h"

namespace k72 {

using namespace ui;

// Turns the pedal kinds that the rig reports off the board into a scrolling list of buttons. The
// controller comes from the scope; groups sorts the kinds of its current rig into two lists, and
// pedalRow makes a button of each. A tap goes back to the same controller, which adds the pedal
// and has its showShelf flag lowered, the flag that CLOSE lowers too.
ShelfSheet::Groups ShelfSheet::groups(const Rig& rig) {
  Groups out;
  for (PedalKind kind : rig.kindsOffBoard()) {
    // The split goes by the enum's numbers: 6 to 11 are experiments, so 6 lands there while 5 and
    // 12 are plain. Renumbering PedalKind would move kinds between the groups. Within each group
    // the rig's order is kept.
    const int raw = static_cast<int>(kind);
    (raw >= 6 && raw <= 11 ? out.experiments : out.plain).push_back(kind);
  }
  return out;
}

namespace {

View pedalRow(const std::shared_ptr<RigController>& ctl, PedalKind kind) {
  return Button(
             [ctl, kind] {
               ctl->addPedal(kind);
               ctl->showShelf = false;
             },
             HStack({.alignment = VerticalAlignment::center, .spacing = 8},
                    {Text(std::string(modelCode(kind)))
                         .font(Font::monospaced(11, FontWeight::semibold))
                         .tracking(1.5)
                         .foregroundColor(Palette::accentSoft),
                     Text(std::string(modelName(kind)))
                         .font(Font::monospaced(10, FontWeight::medium))
                         .tracking(1)
                         .foregroundColor(Palette::inkDim),
                     Spacer(),
                     Symbol("plus").font(Font::system(11, FontWeight::semibold)).foregroundColor(Palette::inkFaint)})
                 .padding(EdgeInsets{0, 12, 0, 12})
                 .frame({.maxWidth = kInfinity, .minHeight = 40, .maxHeight = 40})
                 .background(Palette::panel)
                 .overlay(RoundedRectangle(6).stroke(Palette::hairline, 1))
                 .clipShape(Shape::roundedRectangle(6))
                 .contentShape(Shape::rectangle()))
      .id(std::string(modelCode(kind)));
}

}  // namespace

View ShelfSheet::body(Scope& scope) const {
  // The row and close actions copy this shared pointer, so the controller lives as long as they
  // do.
  std::shared_ptr<RigController> ctl = scope.require<RigController>();
  const Groups g = groups(ctl->rig.get());
  std::vector<View> rows;
  for (PedalKind kind : g.plain) rows.push_back(pedalRow(ctl, kind));
  // The label is added only when a row will follow it.
  if (!g.experiments.empty()) {
    rows.push_back(Text("EXPERIMENTS")
                       .font(Font::monospaced(10, FontWeight::semibold))
                       .tracking(3)
                       .foregroundColor(Palette::inkFaint)
                       .padding(Edges::top, 8)
                       .id("experiments"));
    for (PedalKind kind : g.experiments) rows.push_back(pedalRow(ctl, kind));
  }
  View list = ScrollView(
      Axis::vertical,
      VStack({.alignment = HorizontalAlignment::leading, .spacing = 8}, std::move(rows)).padding(Edges::bottom, 10),
      false);
  // The scroll view is the frame's single row, so the title and CLOSE stay in place while the
  // pedals scroll.
  return sheetFrame("THE SHELF", [ctl] { ctl->showShelf = false; }, {list});
}

}  // namespace k72
