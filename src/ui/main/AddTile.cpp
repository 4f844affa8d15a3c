// The add tile: clear boxes where a tile has its lamp and footswitch, so the plus sits at a tile's height.
#include "src/ui/main/AddTile.h"

#include "platform/ui/Gesture.h"
#include "platform/ui/Primitives.h"
#include "platform/ui/Stacks.h"
#include "src/controller/RigController.h"
#include "src/ui/kit/Palette.h"

#include <memory>

namespace k72 {

using namespace ui;

View AddTile::body(Scope& scope) const {
  std::shared_ptr<RigController> ctl = scope.require<RigController>();
  StrokeStyle dashed;
  dashed.lineWidth = 1;
  dashed.cap = LineCap::butt;
  dashed.join = LineJoin::miter;
  dashed.dash = {4, 3};
  return Button([ctl] { ctl->showShelf = true; },
                VStack({.spacing = 6},
                       {View(Color::clear()).frame(7, 7),
                        Symbol("plus").font(Font::system(12, FontWeight::semibold)).foregroundColor(Palette::inkFaint),
                        View(Color::clear()).frame(18, 18)})
                    .padding(Edges::vertical, 8)
                    .frame({.maxWidth = kInfinity})
                    .overlay(RoundedRectangle(8).strokeBorder(Palette::hairline, dashed))
                    .contentShape(Shape::rectangle()));
}

}  // namespace k72
