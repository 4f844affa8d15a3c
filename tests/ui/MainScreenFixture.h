// Test helpers for the main screen and the pedal faces: the shared unit, backend and controller (effect or
// instrument) and a harness showing a view with that controller in its environment.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <initializer_list>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "src/ui/kit/FaceKeys.h"
#include "tests/support/GalleryPage.h"
#include "tests/support/Harness.h"
#include "tests/support/RigFixture.h"

namespace k72test {

class MainScreenFixture : public RigFixture {
 protected:
  void TearDown() override {
    harness.reset();
    RigFixture::TearDown();
  }

  // A unit with a backend and a controller over it (inside a host unless told).
  k72::RigController& make(const std::optional<k72::Rig>& rig = std::nullopt, bool isPlugin = true,
                           bool instrument = false) {
    return makeRig(instrument ? kGuitar : kEffect, rig, isPlugin);
  }

  // Shows `view` at `size` with the controller in its environment.
  ui::Harness& show(ui::View view, ui::Size size) {
    harness = std::make_unique<ui::Harness>(view.environmentObject(controller), size);
    return *harness;
  }

  // Shows a pedal face compact or roomy.
  ui::Harness& showFace(ui::View face, bool roomy, ui::Size size = {420, 330}) {
    return show(face.environment<k72::PedalRoomyKey>(roomy), size);
  }

  // A gallery page: `face` at a date in 2026 (so the scenes' clocks run as they would), `seconds` into its
  // animation.
  ui::Harness& page(ui::View face, double seconds, bool roomy = false, ui::Size size = {430, 330}) {
    ui::Harness& h = showFace(face, roomy, size);
    h.clock().setDate(std::chrono::system_clock::time_point(std::chrono::seconds(1'780'000'000)));
    h.advance(seconds);
    h.finishAnimations();
    return h;
  }
  // Writes the page as face-<name>.png into the gallery folder, at 2x.
  void writePage(ui::Harness& h, const std::string& name) {
    EXPECT_EQ(ui::writeGalleryPage(h, std::string(K72_UI_GALLERY_DIR) + "/face-" + name + ".png"), "") << name;
  }

  // How many distinct colours the element with id `id` shows in the frame as rendered at 2x: a drawn scene
  // shows many, an empty or flat one a few. Zero (and a failure) when the element is missing or reaches past
  // the window.
  static std::size_t inkOf(ui::Harness& h, const std::string& id) {
    const ui::Rect frame = h.find(ui::Query::id(id)).frame;
    const ui::Size window = h.runtime().size();
    const bool inside = frame.width() > 0 && frame.height() > 0 && frame.minX() >= 0 && frame.minY() >= 0 &&
                        frame.maxX() <= window.width && frame.maxY() <= window.height;
    EXPECT_TRUE(inside) << id << " lies outside the " << window.width << " x " << window.height << " page";
    if (!inside) return 0;
    const ui::Image image = h.render(2);
    std::set<std::uint32_t> colours;
    for (int y = int(frame.minY() * 2); y < int(frame.maxY() * 2); ++y) {
      for (int x = int(frame.minX() * 2); x < int(frame.maxX() * 2); ++x)
        colours.insert(image.pixels[y * image.width + x]);
    }
    return colours.size();
  }

  k72::RigParams& params() const { return backend->heldParams(); }

  std::unique_ptr<ui::Harness> harness;
};

// A rig named `name` with exactly these pedals (enabled, default knobs) and the default amp.
inline k72::Rig rigWithBoard(const std::string& name, std::initializer_list<k72::PedalKind> kinds) {
  return rigWith(name, kinds);
}

}  // namespace k72test
