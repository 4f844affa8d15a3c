// Gallery pages of the faceplate's panels in their main states, written as PNGs into the build folder for a
// look by eye: the board (whole face, edit mode, part face), the amp head (scope running, grille, amp off
// outside a host with its status strip), the status rows and the spectrum scope on its own. Each page
// carries what it is there to show.
#include "src/audiounit/MeterBank.h"
#include "src/ui/main/AmpPanel.h"
#include "src/ui/main/BoardPanel.h"
#include "src/ui/main/DeskScope.h"
#include "src/ui/main/FooterRow.h"
#include "src/ui/main/PresetRow.h"
#include "src/ui/main/StatusRow.h"

#include "platform/ui/Primitives.h"
#include "platform/ui/Stacks.h"
#include "src/audiounit/ScopeBank.h"
#include "src/ui/kit/Palette.h"
#include "tests/support/GalleryPage.h"
#include "tests/ui/PanelsFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

namespace k72test {
namespace {

using k72::PedalKind;

class PanelsGallery : public PanelsFixture {
 protected:
  // Renders `view` on the chassis at `size` and writes it as `name`.png.
  void page(const std::string& name, ui::View view, ui::Size size,
            const std::function<void(ui::Harness&)>& setup = {}) {
    ui::Harness& h = show(ui::ZStack({ui::View(k72::Palette::chassis), view.padding(12)}), size);
    if (setup) setup(h);
    h.update();
    EXPECT_EQ(ui::writeGalleryPage(h, std::string(K72_UI_GALLERY_DIR) + "/" + name + ".png"), "") << name;
  }
  // A chord of three tones at the given levels in the scope ring.
  void feedScope() {
    std::vector<float> s(4096);
    for (std::size_t n = 0; n < s.size(); ++n) {
      const double t = double(n) / 48000;
      s[n] = float(0.5 * std::sin(2 * std::numbers::pi * 110 * t) + 0.25 * std::sin(2 * std::numbers::pi * 880 * t) +
                   0.1 * std::sin(2 * std::numbers::pi * 3520 * t));
    }
    backend->heldMeters().scope.write(s.data(), std::int64_t(s.size()), 48000);
  }
};

TEST_F(PanelsGallery, Board) {
  k72::Rig rig = boardRig("GALLERY", {PedalKind::comp, PedalKind::drive, PedalKind::quartz, PedalKind::springs,
                                      PedalKind::caravan, PedalKind::delay, PedalKind::reverb});
  rig.chain[1].enabled = false;
  make(rig);
  controller->selectedPedal = PedalKind::delay;
  page("panels-board", k72::BoardPanel{.deskFill = false, .slots = 8}, {1000, 190});
  page("panels-board-edit", k72::BoardPanel{.deskFill = false, .slots = 8}, {1000, 190},
       [](ui::Harness& h) { h.tap(ui::Query::text("EDIT")); });
  EXPECT_TRUE(harness->exists(ui::Query::text("DONE"))) << "the edit page shows the board in edit mode";
  page("panels-board-part", k72::BoardPanel{.deskFill = false, .slots = 4}, {520, 300});
}

TEST_F(PanelsGallery, AmpHead) {
  make();
  feedScope();
  page("panels-amp-scope", k72::AmpPanel{.singleRow = true, .deskFill = true, .face = true}, {760, 330},
       [](ui::Harness& h) {
         for (int i = 0; i < 10; ++i) h.advance(1.0 / 30);
       });
  EXPECT_TRUE(harness->exists(ui::Query::id("scope"))) << "the desk shows the spectrum";
  page("panels-amp-grille", k72::AmpPanel{.singleRow = false, .deskFill = false, .face = true}, {560, 300},
       [](ui::Harness& h) {
         h.defaults().setBool(k72::AmpPanel::scopeKey, false);
         h.runtime().invalidate();
       });
  harness.reset();
  controller.reset();

  k72::Rig off;
  off.amp.on = false;
  make(off, /*isPlugin=*/false);
  controller->inputName = "USB AUDIO";
  controller->outputName = "HEADPHONES";
  controller->latencyMs = 11.6;
  page("panels-amp-off-standalone", k72::AmpPanel{.singleRow = false, .deskFill = false, .face = false}, {560, 320});
}

TEST_F(PanelsGallery, RowsAndScope) {
  make(std::nullopt, /*isPlugin=*/false);
  controller->inputName = "USB AUDIO";
  controller->outputName = "HEADPHONES";
  controller->micBleedRisk = true;
  {  // three frames missing once the ring is primed
    float frames[4] = {};
    backend->idleRing().write(frames, nullptr, 1);
    backend->idleRing().read(frames, frames, 4);
  }
  page("panels-rows",
       ui::VStack({.spacing = 14}, {ui::View(k72::PresetRow{}).frame(420, std::nullopt),
                                    ui::View(k72::StatusRow{}).frame(620, std::nullopt),
                                    ui::View(k72::FooterRow{}).frame(620, std::nullopt)}),
       {660, 140});
  EXPECT_TRUE(harness->exists(ui::Query::text(k72::StatusRow::routeText("USB AUDIO", "HEADPHONES"))))
      << "the status row names the route";
  feedScope();
  page("panels-scope-tall", ui::View(k72::DeskScope{}).frame(640, 200), {680, 230}, [](ui::Harness& h) {
    for (int i = 0; i < 10; ++i) h.advance(1.0 / 30);
  });
}

}  // namespace
}  // namespace k72test
