// The panel: a header row (folding title, spacer, trailing text or button) over the content, on a plate.
#include "src/ui/kit/Panel.h"

#include "platform/ui/Gesture.h"
#include "platform/ui/Primitives.h"
#include "platform/ui/Stacks.h"
#include "src/ui/kit/FoldTitle.h"
#include "src/ui/kit/Palette.h"
#include "src/ui/kit/PlateFill.h"
#include "src/ui/kit/Type.h"

namespace k72 {

using namespace ui;

// Builds the panel from its fields on each call and keeps no state. The label becomes a title
// carrying the `FoldTitle` modifier, `trailing` and `trailingAction` together decide what ends the
// header row, and the caller's content goes beneath it unchanged.
View Panel::body() const {
  View title = Type::title(Text(label)).foregroundColor(Palette::inkDim).modifier(FoldTitle{});
  View end;
  // A button needs both the text and the action; an action without a text leaves `end` an empty
  // view.
  if (trailing && trailingAction) {
    end = Button(trailingAction,
                 Type::action(Text(*trailing))
                     .foregroundColor(trailingLit ? Palette::accentSoft : Palette::inkDim)
                     .padding(Edges::horizontal, 9)
                     .frame(std::nullopt, 22)
                     .overlay(RoundedRectangle(5).stroke(trailingLit ? Palette::accentDeep : Palette::hairline, 1))
                     .contentShape(Shape::rectangle()));
  } else if (trailing) {
    end = Type::value(Text(*trailing)).foregroundColor(Palette::inkFaint);
  }
  // The clip follows the stroke and has the same radius of 10, so only the inner half of the
  // 1-point outline stays visible.
  return VStack({.alignment = HorizontalAlignment::leading, .spacing = 7}, {HStack({title, Spacer(), end}), content})
      .padding(12)
      .background(PlateFill{})
      .overlay(RoundedRectangle(10).stroke(Palette::hairline, 1))
      .clipShape(Shape::roundedRectangle(10));
}

}  // namespace k72
