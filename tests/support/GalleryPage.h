// Gallery pages: a harness's frame written as a PNG for a look by eye, and checked against its view tree so that
// a page drawn wrong fails the gallery's test.
#pragma once

#include "tests/support/Harness.h"

#include <string>

namespace ui {

// Renders the harness's frame at `scale`, writes it as a PNG to `path` and checks the picture against the
// painting and the view tree: the texts' ink (what the frame shows that the same frame drawn without texts does
// not) lies where the texts are drawn; each text in sight, as drawn and as a text element of the tree, shows ink
// inside its frame; each element that draws draws inside its frame, and one whose frame is in sight shows some of
// it there (its clips do not hide all it draws). A page drawn without its texts, mirrored, upside down or shifted,
// or with an element's drawing moved out of its clip, fails. Returns what is wrong, one line each; empty when the
// page is written and sound.
std::string writeGalleryPage(Harness& h, const std::string& path, double scale = 2);

}  // namespace ui
