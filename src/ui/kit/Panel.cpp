// The panel: a header row (folding title, spacer, trailing text or button) over the content, on a plate.
#include "src/ui/kit/Panel.h"

#include "platform/ui/Gesture.h"
#include "platform/ui/Primitives.h"
#include "platform/ui/Stacks.h"
#include "src/ui/kit/FoldTitle.h"
#include "src/ui/kit/Palette.h"
#include "src/ui/kit/PlateFill.h"

namespace k72 {

using namespace ui;

View Panel::body() const {
  View title = Text(label)
                   .font(Font::monospaced(10, FontWeight::semibold))
                   .tracking(2.5)
                   .foregroundColor(Palette::inkDim)
                   .modifier(FoldTitle{});
  View end;
  if (trailing && trailingAction) {
    end = Button(trailingAction,
                 Text(*trailing)
                     .font(Font::monospaced(9, FontWeight::semibold))
                     .tracking(1.5)
                     .foregroundColor(trailingLit ? Palette::accentSoft : Palette::inkDim)
                     .padding(Edges::horizontal, 9)
                     .frame(std::nullopt, 22)
                     .overlay(RoundedRectangle(5).stroke(trailingLit ? Palette::accentDeep : Palette::hairline, 1))
                     .contentShape(Shape::rectangle()));
  } else if (trailing) {
    end = Text(*trailing).font(Font::monospaced(10, FontWeight::medium)).tracking(1).foregroundColor(Palette::inkFaint);
  }
  return VStack({.alignment = HorizontalAlignment::leading, .spacing = 7}, {HStack({title, Spacer(), end}), content})
      .padding(12)
      .background(PlateFill{})
      .overlay(RoundedRectangle(10).stroke(Palette::hairline, 1))
      .clipShape(Shape::roundedRectangle(10));
}

}  // namespace k72
