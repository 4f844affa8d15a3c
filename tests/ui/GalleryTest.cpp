// The kit gallery: every faceplate view in its states, written as a PNG into the build folder for a look by eye;
// and the gallery page's check on a small page.
#include "tests/support/KitGallery.h"

#include "platform/ui/Painter.h"
#include "platform/ui/Primitives.h"
#include "platform/ui/Stacks.h"
#include "src/ui/kit/Palette.h"
#include "tests/support/GalleryPage.h"
#include "tests/support/Harness.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace k72 {
namespace {

bool near(const ui::Color& a, const ui::Color& b, double tolerance) {
  return std::abs(a.red - b.red) <= tolerance && std::abs(a.green - b.green) <= tolerance &&
         std::abs(a.blue - b.blue) <= tolerance;
}

TEST(KitGallery, RendersOnADarkChassisWithBrassAccents) {
  const ui::Size size{900, 640};
  ui::Harness h(KitGallery{}, size);
  EXPECT_EQ(ui::writeGalleryPage(h, std::string(K72_UI_GALLERY_DIR) + "/kit-gallery.png"), "");
  const ui::Image image = h.render(2);
  ASSERT_EQ(image.width, int(size.width * 2));
  ASSERT_EQ(image.height, int(size.height * 2));

  // The bottom corner is bare chassis; brass shows on the knob arcs, the lit tags and the toast's rim.
  EXPECT_TRUE(near(image.pixel(2, image.height - 3), Palette::chassis, 0.03));
  int brass = 0;
  for (int y = 0; y < image.height; y += 2) {
    for (int x = 0; x < image.width; x += 2) {
      if (near(image.pixel(x, y), Palette::accent, 0.04)) ++brass;
    }
  }
  EXPECT_GT(brass, 100);
}

// A square canvas inside a clipped square, its drawing moved by (dx, dy), and the clipped square moved by (x, y)
// inside a larger page: the page's check fails a canvas in sight whose drawing the clip hides whole, and passes
// one that draws in place or lies out of sight altogether.
TEST(GalleryPage, FailsAnElementInSightWhoseClipHidesAllItDraws) {
  struct Case {
    const char* name;
    double dx, dy;  // the drawing, in the canvas
    double x, y;    // the canvas, in a page that clips it
    bool fails;
  };
  const std::vector<Case> cases = {
      {"in place", 0, 0, 0, 0, false},
      {"moved a little, partly in sight", 30, 0, 0, 0, false},
      {"moved below its clip", 0, 200, 0, 0, true},
      {"moved left of its clip", -200, 0, 0, 0, true},
      {"out of sight with its drawing", 0, 0, 0, 400, false},
  };
  for (const Case& c : cases) {
    const ui::View canvas = ui::Canvas([c](ui::GraphicsContext& gc) {
      gc.painter().translate(c.dx, c.dy);
      gc.fill(ui::Path::rect({10, 10, 60, 60}), Palette::accent);
    });
    const ui::View page = ui::ZStack({canvas.frame(80, 80).offset(c.x, c.y)}).frame(120, 120).clipShape(
        ui::Shape::rectangle());
    ui::Harness h(ui::ZStack({page}).frame(200, 200), {200, 200});
    const std::string faults = ui::writeGalleryPage(h, std::string(K72_UI_GALLERY_DIR) + "/gallery-check.png");
    if (c.fails) {
      EXPECT_NE(faults.find("its clips hide all it draws"), std::string::npos) << c.name << ": " << faults;
    } else {
      EXPECT_EQ(faults, "") << c.name;
    }
  }
}

}  // namespace
}  // namespace k72
