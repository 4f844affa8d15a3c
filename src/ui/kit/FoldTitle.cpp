// The fold title: reads the fold action from the environment each time the title is built.
#include "src/ui/kit/FoldTitle.h"

#include "platform/ui/Gesture.h"
#include "platform/ui/Primitives.h"
#include "platform/ui/Stacks.h"
#include "src/ui/kit/FaceKeys.h"
#include "src/ui/kit/Palette.h"

namespace k72 {

using namespace ui;

View FoldTitle::body(Scope& scope, View title) const {
  const Action& fold = scope.env<FoldSectionKey>();
  if (!fold) return title;
  View mark = Symbol("chevron.down")
                  .font(Font::system(8, FontWeight::bold))
                  .foregroundColor(Palette::inkDim)
                  .frame(20, 16)
                  .overlay(RoundedRectangle(4).stroke(Palette::hairline, 1));
  return HStack({.spacing = 6}, {title, mark})
      .contentShape(Shape::rectangle())
      .onTapGesture(fold)
      .accessibilityButton()
      .accessibilityHint("Folds this section");
}

}  // namespace k72
