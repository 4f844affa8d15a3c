// The toast: the message on a panel plate with an accent border clipped to its inner half, and a drop shadow.
// It only tells: taps go through it to the controls it lies over.
#include "src/ui/kit/ToastView.h"

#include "platform/ui/Primitives.h"
#include "src/ui/kit/Palette.h"
#include "src/ui/kit/Type.h"

namespace k72 {

using namespace ui;

View ToastView::body() const {
  return Type::tag(Text(message))
      .foregroundColor(Palette::ink)
      .padding(EdgeInsets{10, 16, 10, 16})
      .background(Palette::panel)
      .overlay(RoundedRectangle(8).stroke(Palette::accent, 1))
      .clipShape(Shape::roundedRectangle(8))
      .shadow(Color::black().withOpacity(0.5), 8, 0, 4)
      .allowsHitTesting(false);
}

}  // namespace k72
