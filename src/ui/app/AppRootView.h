// The interface's root: the chassis with its glow behind everything, and the main screen either as the whole
// faceplate laid out at the design size, scaled to fit the space and centred, or as the part face at the
// space's own size. When the whole face's content reaches below the design height (the guitar's dock under a
// tall pedal face), the scale takes in the height it reaches, so nothing is cut off at the bottom; that height
// is taken when the face shows and when the space changes size, and holds while a person plays.
#pragma once

#include "platform/ui/Geometry.h"
#include "platform/ui/Modifiable.h"

#include <functional>
#include <memory>

namespace k72 {

class FaceMode;
class RigController;

struct AppRootView {
  // The whole faceplate's layout size: 810 × 566 points divided by 0.77.
  static constexpr double designWidth = 1051.948051948052;
  static constexpr double designHeight = 735.0649350649351;

  std::shared_ptr<RigController> controller;
  std::shared_ptr<FaceMode> face;
  // What each face shows; none: the main screen.
  std::function<ui::View()> content;

  // The whole face's scale in a space of `size`: the smaller of the two ratios to the design size (0 for an
  // empty or unusable space).
  static double scale(ui::Size size);
  // The same for a whole face whose content reaches `reached` points down: the design height, or more when
  // the content reaches further (a shorter or unusable reach counts as the design height).
  static double scale(ui::Size size, double reached);
  // The height the whole face is fitted by when its content reaches `reached` points down: the design height
  // unless the content reaches further.
  static double faceHeight(double reached);

  ui::View body(ui::Scope& scope) const;

  UI_MODIFIERS
};

}  // namespace k72
