// The list sheets' shared frame.
#include "src/ui/tape/SheetFrame.h"

#include "platform/ui/UI.h"
#include "src/ui/kit/Palette.h"
#include "src/ui/kit/Tag.h"

namespace k72 {

using namespace ui;

// Builds the column a list sheet stands in from the caller's title, close action and rows. It
// keeps no state of its own: the action moves into the CLOSE tag, so what closing means is left to
// each sheet.
View sheetFrame(const std::string& title, Action close, std::vector<View> rows) {
  View header =
      HStack({.alignment = VerticalAlignment::center, .spacing = 8},
             {Text(title).font(Font::monospaced(12, FontWeight::semibold)).tracking(3).foregroundColor(Palette::inkDim),
              Spacer(),
              Tag{.label = "CLOSE",
                  .active = false,
                  .activeColor = Palette::accent,
                  .enabled = true,
                  .action = std::move(close)}
                  .id("close")});
  // The header goes in before the caller's rows, so with no rows there is still a CLOSE.
  rows.insert(rows.begin(), header);
  return VStack({.alignment = HorizontalAlignment::leading, .spacing = 14}, std::move(rows))
      .padding(16)
      .frame({.maxWidth = kInfinity, .maxHeight = kInfinity, .alignment = Alignment::topLeading()})
      .background(Palette::chassis);
}

}  // namespace k72
