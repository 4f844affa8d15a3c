// The enclosure: seven rows on the plate fill, outlined and clipped by a radius-10 rounded rectangle.
#include "src/ui/main/PedalEnclosure.h"

#include "platform/ui/UI.h"
#include "src/ui/kit/FaceKeys.h"
#include "src/ui/kit/FoldTitle.h"
#include "src/ui/kit/Palette.h"
#include "src/ui/kit/PlateFill.h"
#include "src/ui/kit/Type.h"
#include "src/ui/main/Footswitch.h"

namespace k72 {

using namespace ui;

// Arranges views supplied by the caller into one column and adds only the lamp, title line,
// footswitch and plate itself. It holds no state: the fields decide the content, and two
// environment flags decide whether spare height goes to spacers and whether the footswitch is
// shown.
View PedalEnclosure::body(Scope& scope) const {
  const bool roomy = scope.env<PedalRoomyKey>();
  const bool part = scope.env<PartFaceKey>();

  View lamp = Circle()
                  .fill(ledLit ? led : Palette::well)
                  .overlay(Circle().stroke(ledLit ? led : Palette::hairline, 1))
                  .frame(8, 8)
                  .shadow(ledLit ? led.withOpacity(0.7) : Color::clear(), 4)
                  .id("lamp");
  View readout = trailing ? Type::value(Text(*trailing)).foregroundColor(Palette::accentSoft) : View();
  View titleLine = HStack(
      {.alignment = VerticalAlignment::center, .spacing = 8},
      {lamp, TypeStyle{10, FontWeight::semibold, 2}(Text(title)).foregroundColor(Palette::ink).modifier(FoldTitle{}),
       Spacer(), readout});

  // On a part face the empty view takes the footswitch's place, so stomp is not reachable from
  // this plate.
  View footswitch = part ? View() : Footswitch{switchOn, switchColor, stomp}.id("footswitch");
  // Stacking the footswitch over the tag row keeps it centred whatever the widths of the tags. In
  // one shared row, a wide tag on one side would push it off centre.
  View bottom = ZStack({footswitch, HStack({.alignment = VerticalAlignment::center, .spacing = 8},
                                           {extras, Spacer(), trailingExtras})})
                    .frame(std::nullopt, 38);

  std::vector<View> rows{titleLine};
  // Compact plates centre the window between two flexible gaps. A roomy plate leaves them out,
  // because they would compete for height with a window that is meant to grow.
  if (!roomy) rows.push_back(Spacer(0));
  rows.push_back(window);
  if (!roomy) rows.push_back(Spacer(0));
  rows.push_back(knobs.frame(std::nullopt, roomy ? 78 : 62));
  rows.push_back(Spacer(0));
  rows.push_back(bottom);

  return VStack({.alignment = HorizontalAlignment::center, .spacing = 10}, rows)
      .padding(12)
      .frame({.maxWidth = kInfinity})
      .background(PlateFill{})
      .overlay(RoundedRectangle(10).stroke(Palette::hairline, 1))
      .clipShape(Shape::roundedRectangle(10));
}

}  // namespace k72
