// The frame the list sheets share: a leading column spaced 14, padded 16, filling the sheet from the top left
// on the chassis, whose first row is the title, a spacer and CLOSE.
#pragma once

#include <string>
#include <vector>

#include "platform/ui/View.h"

namespace k72 {

ui::View sheetFrame(const std::string& title, ui::Action close, std::vector<ui::View> rows);

}  // namespace k72
