// The tag: a 34-point chip whose whole rectangle is the button.
#include "src/ui/kit/Tag.h"

#include "platform/ui/Gesture.h"
#include "platform/ui/Primitives.h"
#include "src/ui/kit/Palette.h"
#include "src/ui/kit/Type.h"

namespace k72 {

using namespace ui;

// Draws the chip from the tag's fields, with `active` choosing weight and colours and `enabled`
// only fading and blocking the finished button, so a disabled tag still shows whether it is
// active.
View Tag::body() const {
  // The content shape comes after the rounded clip, so that the corners cut from the drawing still
  // take taps.
  View chip = (active ? Type::tag : Type::tag.weighted(FontWeight::medium))(Text(label))
                  .foregroundColor(active ? Palette::onAccent : Palette::inkDim)
                  .padding(Edges::horizontal, 12)
                  .frame(std::nullopt, 34)
                  .background(active ? activeColor : Color::clear())
                  .overlay(RoundedRectangle(6).stroke(active ? activeColor : Palette::hairline, 1))
                  .clipShape(Shape::roundedRectangle(6))
                  .contentShape(Shape::rectangle());
  return Button(action, chip).disabled(!enabled).opacity(enabled ? 1 : 0.35);
}

}  // namespace k72
