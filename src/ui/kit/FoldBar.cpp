// The fold bar: a 34-point plate whose opener stretches up to the trailing view.
#include "src/ui/kit/FoldBar.h"

#include "platform/ui/Gesture.h"
#include "platform/ui/Primitives.h"
#include "platform/ui/Stacks.h"
#include "src/ui/kit/Palette.h"
#include "src/ui/kit/PlateFill.h"
#include "src/ui/kit/Type.h"

namespace k72 {

using namespace ui;

// Builds a row of two siblings: an opener holding title, chevron and hint, and the caller's
// trailing view. The tap sits on the opener alone, so touching the trailing view does not open the
// section.
View FoldBar::body() const {
  View opener =
      HStack({.spacing = 6},
             {Type::title(Text(title)).foregroundColor(Palette::inkDim).lineLimit(1),
              Symbol("chevron.right").font(Font::system(7, FontWeight::bold)).foregroundColor(Palette::inkFaint),
              Type::caption(Text(hint)).foregroundColor(Palette::inkFaint).lineLimit(1), Spacer()})
          .frame({.maxWidth = kInfinity})
          .contentShape(Shape::rectangle())
          .onTapGesture(open)
          .accessibilityButton()
          .accessibilityHint("Opens this section");
  // Padding is added outside the opener, so the 12 points at each end are not part of its tap
  // area.
  return HStack({.spacing = 8}, {opener, trailing})
      .padding(Edges::horizontal, 12)
      .frame(std::nullopt, 34)
      .background(PlateFill{})
      .overlay(RoundedRectangle(10).stroke(Palette::hairline, 1))
      .clipShape(Shape::roundedRectangle(10));
}

}  // namespace k72
