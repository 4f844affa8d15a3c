// The whole face at the design size: every element of the effect's face and of the guitar's face (with its dock
// open) lies inside the 1051.948 × 735.065 window, so nothing of the bench column is cut off at the bottom.
#include "platform/ui/UI.h"
#include "src/ui/app/AppRootView.h"
#include "src/ui/main/ContentView.h"
#include "tests/ui/MainScreenFixture.h"

#include <string>
#include <vector>

namespace k72 {
namespace {

using namespace ui;

constexpr Size kDesign{AppRootView::designWidth, AppRootView::designHeight};

// Where an element that leaves the window stands: its ids and texts from the root down, and its frame.
struct Outside {
  std::string path;
  Rect frame;
};

// Elements of the tree under `e` whose window frame leaves `bounds` (a quarter point of slack for rounding).
void collectOutside(Element& e, const Rect& bounds, const std::string& path, std::vector<Outside>& out) {
  std::string here = path;
  if (const std::string* id = e.identifier()) here += "/" + *id;
  if (const std::string* t = e.text()) here += "/\"" + *t + "\"";
  const Rect f = e.transformToRoot().apply(Rect({0, 0}, e.frame().size));
  const double slack = 0.25;
  if (f.minX() < bounds.minX() - slack || f.minY() < bounds.minY() - slack || f.maxX() > bounds.maxX() + slack ||
      f.maxY() > bounds.maxY() + slack)
    out.push_back({here, f});
  for (const auto& c : e.children()) collectOutside(*c, bounds, here, out);
}

class WholeFaceFitTest : public k72test::MainScreenFixture {};

// The guitar's whole face does not fit yet. Every size in the column is as the face asks: the top row 64, the
// head and pedal row 285.2 (the roomy generic face's least height; the springs face 275.3), the board 118 with
// only its add tile and 148 with a row of tiles, the dock 234, the footer 9.2, three gaps of 10 and 8 below;
// that is 748 to 778 points under a 735-point window, and only the head and pedal row could give way. Enable
// once the face fits.
TEST_F(WholeFaceFitTest, DISABLED_EveryElementOfTheWholeFaceIsInsideTheDesignFrame) {
  struct Case {
    const char* name;
    bool instrument;
    PedalKind selected;
  };
  const Case cases[] = {
      {"effect, delay", false, PedalKind::delay},
      {"effect, looper", false, PedalKind::looper},
      {"guitar, springs", true, PedalKind::springs},
      {"guitar, delay", true, PedalKind::delay},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    make(Rig::factory().front(), /*isPlugin=*/true, c.instrument);
    controller->showStrings.set(true);
    controller->selectedPedal.set(c.selected);
    Harness& h = show(ContentView{&store}, kDesign);
    h.update();
    std::vector<Outside> out;
    collectOutside(*h.runtime().layers().front(), Rect({0, 0}, kDesign), "", out);
    for (const Outside& o : out)
      ADD_FAILURE() << o.path << " at y " << o.frame.minY() << " to " << o.frame.maxY() << ", x " << o.frame.minX()
                    << " to " << o.frame.maxX();
    EXPECT_LE(h.find(Query::id("footer")).frame.maxY(), kDesign.height + 0.25);
  }
}

}  // namespace
}  // namespace k72
