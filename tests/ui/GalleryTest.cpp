// The kit gallery: every faceplate view in its states, written as a PNG into the build folder for a look by eye.
#include "tests/support/KitGallery.h"

#include "src/ui/kit/Palette.h"
#include "tests/support/GalleryPage.h"
#include "tests/support/Harness.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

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

}  // namespace
}  // namespace k72
