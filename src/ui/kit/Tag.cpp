// The tag: a 34-point chip whose whole rectangle is the button.
#include "src/ui/kit/Tag.h"

#include "platform/ui/Gesture.h"
#include "platform/ui/Primitives.h"
#include "src/ui/kit/Palette.h"

namespace k72 {

using namespace ui;

View Tag::body() const {
  View chip = Text(label)
                  .font(Font::monospaced(11, active ? FontWeight::semibold : FontWeight::medium))
                  .tracking(1.5)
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
