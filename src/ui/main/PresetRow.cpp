// The preset stepper: two icon tags around the name plate.
#include "src/ui/main/PresetRow.h"

#include "platform/ui/Gesture.h"
#include "platform/ui/Primitives.h"
#include "platform/ui/Stacks.h"
#include "src/controller/RigController.h"
#include "src/ui/kit/IconTag.h"
#include "src/ui/kit/Palette.h"
#include "src/ui/kit/Type.h"

#include <memory>

namespace k72 {

using namespace ui;

// Shows the current rig's name between two arrows that step through the presets, with all state
// left in the controller. Tapping the name sets showRigs; the arrows pass -1 or 1 to stepPreset.
View PresetRow::body(Scope& scope) const {
  std::shared_ptr<RigController> ctl = scope.require<RigController>();
  // The name is held to one line so that a long one cannot make the plate taller. The content
  // shape makes the full width of the plate tappable, not just the letters.
  View name = Button([ctl] { ctl->showRigs = true; }, Type::nameplate(Text(ctl->rig->name))
                                                          .foregroundColor(Palette::accentSoft)
                                                          .lineLimit(1)
                                                          .padding(Edges::horizontal, 12)
                                                          .frame({.maxWidth = kInfinity, .minHeight = 34})
                                                          .background(Palette::well)
                                                          .overlay(RoundedRectangle(6).stroke(Palette::hairline, 1))
                                                          .clipShape(Shape::roundedRectangle(6))
                                                          .contentShape(Shape::rectangle()));
  // No end-of-list check is made here: both arrows stay enabled, and what happens past the first
  // or last preset is up to stepPreset.
  return HStack({.spacing = 8}, {IconTag{"chevron.left", Palette::inkDim, [ctl] { ctl->stepPreset(-1); }}, name,
                                 IconTag{"chevron.right", Palette::inkDim, [ctl] { ctl->stepPreset(1); }}});
}

}  // namespace k72
