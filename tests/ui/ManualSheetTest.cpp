// The manual from the main screen: the wordmark opens the sheet over the shared book, the found flag is kept,
// the close button lowers the flag; and a picture of the open sheet for the gallery.
#include "src/ui/main/ContentView.h"
#include "src/ui/manual/ManualSheetView.h"
#include "src/ui/manual/VantorManualMark.h"
#include "tests/support/GalleryPage.h"
#include "tests/ui/MainScreenFixture.h"

#include <gtest/gtest.h>

#include <string>

namespace k72 {
namespace {

using namespace ui;

class ManualSheetTest : public k72test::MainScreenFixture {};

TEST_F(ManualSheetTest, TheWordmarkOpensTheManualAndItsCloseButtonClosesIt) {
  make(std::nullopt, /*isPlugin=*/false);
  Harness& h = show(View(), {1051.95, 735.06});
  h.setRoot(View(ContentView{&store}).environmentObject(controller));
  EXPECT_FALSE(h.exists(Query::text("FIELD MANUAL")));

  h.tap(Query::id("wordmark"));
  h.update();
  h.finishAnimations();
  EXPECT_TRUE(controller->showManual.get());
  ASSERT_TRUE(h.exists(Query::text("FIELD MANUAL")));
  EXPECT_TRUE(h.defaults().getBool(VantorManualMark::foundKey).value_or(false));
  EXPECT_EQ(writeGalleryPage(h, std::string(K72_UI_GALLERY_DIR) + "/manual-sheet.png"), "");

  h.tap(Query::label("Close the manual"));
  h.update();
  h.finishAnimations();
  EXPECT_FALSE(controller->showManual.get());
  EXPECT_FALSE(h.exists(Query::text("FIELD MANUAL")));
  EXPECT_TRUE(h.defaults().getBool(VantorManualMark::foundKey).value_or(false)) << "closing keeps the flag";

  ManualSheetView::close(*controller);  // closing a closed manual keeps it closed
  EXPECT_FALSE(controller->showManual.get());
}

}  // namespace
}  // namespace k72
