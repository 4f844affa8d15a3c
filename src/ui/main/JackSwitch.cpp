// The jack switch: a 12 × 11 plate, outlined and filled by its state, labelled for accessibility.
#include "src/ui/main/JackSwitch.h"

#include "platform/ui/Gesture.h"
#include "platform/ui/Primitives.h"
#include "src/ui/kit/Palette.h"

#include <string>

namespace k72 {

using namespace ui;

// Draws the switch purely from the values it is given: a tap runs the action but does not change
// the state here, so the plate looks different only once it is built again with a new one.
View JackSwitch::body() const {
  const std::string number = std::to_string(jack);
  // The content shape follows the frame, so the full plate takes the tap and not just the digit.
  return Button(tap, Text(number)
                         .font(Font::monospaced(8, FontWeight::semibold))
                         .foregroundColor(on ? Palette::onAccent : Palette::inkFaint)
                         .frame(12, 11)
                         .background(RoundedRectangle(2).fill(on ? Palette::accent : Palette::well))
                         .overlay(RoundedRectangle(2).stroke(on ? Palette::accentDeep : Palette::hairline, 0.5))
                         .contentShape(Shape::rectangle()))
      .accessibilityLabel("Input " + number)
      .accessibilityValue(on ? "on" : "off");
}

}  // namespace k72
