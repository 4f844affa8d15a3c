// The plate button: label, plate and edge, its whole rectangle tappable.
#include "src/ui/faces/PlateButton.h"

#include "platform/ui/UI.h"
#include "src/ui/kit/Palette.h"

namespace k72 {

using namespace ui;

// Lays the label on a plate as wide as its container offers and clips it to 4-point corners. The
// rectangular content shape comes after the clip so that a tap in a rounded-off corner still runs
// `action`.
View PlateButton::body() const {
  View content = Text(label)
                     .font(Font::monospaced(7, FontWeight::bold))
                     .tracking(0.5)
                     .foregroundColor(Palette::inkDim)
                     .lineLimit(1)
                     .frame({.maxWidth = kInfinity, .minHeight = 22})
                     .background(View(Color::rgb255(36, 39, 44, 0.85)))
                     .overlay(RoundedRectangle(4).stroke(Color::rgb255(198, 203, 210, 0.25), 1))
                     .clipShape(Shape::roundedRectangle(4))
                     .contentShape(Shape::rectangle());
  return Button(action, content);
}

}  // namespace k72
