// The icon tag: a symbol centred in an outlined square that is wholly the button.
#include "src/ui/kit/IconTag.h"

#include "platform/ui/Gesture.h"
#include "platform/ui/Primitives.h"
#include "src/ui/kit/Palette.h"

namespace k72 {

using namespace ui;

View IconTag::body() const {
  return Button(action, Symbol(systemName)
                            .font(Font::system(13, FontWeight::semibold))
                            .foregroundColor(tint)
                            .frame(34, 34)
                            .overlay(RoundedRectangle(6).stroke(Palette::hairline, 1))
                            .contentShape(Shape::rectangle()));
}

}  // namespace k72
