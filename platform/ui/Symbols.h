// Our own vector glyphs for the symbol names the screens use, drawn through a Painter.
#pragma once

#include "platform/ui/Color.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/TextMeasurer.h"

#include <string>
#include <string_view>
#include <vector>

namespace ui {

class Painter;

namespace Symbols {

// Whether `name` is one of the glyphs (unknown names draw a placeholder box).
bool has(std::string_view name);
// Every glyph name, sorted.
std::vector<std::string> names();
// The size a symbol takes beside text in a font of `pointSize` points.
Size size(std::string_view name, double pointSize);
// Draws the glyph `name` fitted into `frame` (centred, aspect kept) with fills and strokes of `paint`.
void draw(Painter& painter, std::string_view name, const Rect& frame, const Paint& paint, FontWeight weight);

}  // namespace Symbols
}  // namespace ui
