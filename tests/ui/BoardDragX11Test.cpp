// The board in a real X11 window on a private Xvfb server: pressing a tile, carrying it over another with the
// pointer and letting go reorders the rig, as a player does with the mouse.
#include "src/ui/main/BoardPanel.h"

#include "platform/foundation/Clock.h"
#include "platform/ui/WindowHost.h"
#include "tests/support/XvfbServer.h"
#include "tests/ui/PanelsFixture.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <chrono>
#include <functional>
#include <thread>

namespace k72test {
namespace {

using k72::PedalKind;

class BoardDragX11Test : public PanelsFixture {};

TEST_F(BoardDragX11Test, DraggingATileWithTheMouseReordersTheBoard) {
  XvfbServer server;
  if (server.name().empty()) GTEST_SKIP() << "Xvfb is not available";
  Display* probe = XOpenDisplay(server.name().c_str());
  ASSERT_NE(probe, nullptr);

  make(boardRig("WINDOW", {PedalKind::comp, PedalKind::drive, PedalKind::delay, PedalKind::reverb}));
  ui::PangoTextMeasurer text;
  ui::Runtime runtime(fnd::systemClock(), text);
  runtime.setRoot(ui::View(k72::BoardPanel{.deskFill = false, .slots = 4}).environmentObject(controller));
  ui::X11Window::Options options;
  options.size = {480, 200};
  options.display = server.name();
  std::string error;
  auto host = ui::WindowHost::open(runtime, options, text, &error);
  ASSERT_NE(host, nullptr) << error;

  auto pump = [&](const std::function<bool()>& done, double seconds = 5) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < until) {
      host->idle();
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
  };
  ASSERT_TRUE(pump([&] { return !runtime.layers().empty(); }));
  // Where the window sits on the screen, and a tile's centre in window points.
  Window child;
  int wx = 0, wy = 0;
  XTranslateCoordinates(probe, host->window().windowId(), DefaultRootWindow(probe), 0, 0, &wx, &wy, &child);
  auto tile = [&](PedalKind kind) {
    ui::Harness probeLayout(ui::View(k72::BoardPanel{.deskFill = false, .slots = 4}).environmentObject(controller),
                            {480, 200});
    return probeLayout.find(ui::Query::text(std::string(k72::modelCode(kind)))).center();
  };
  const ui::Point from = tile(PedalKind::delay);
  const ui::Point to = tile(PedalKind::comp);

  auto moveTo = [&](ui::Point p) {
    XTestFakeMotionEvent(probe, 0, wx + int(p.x), wy + int(p.y), CurrentTime);
    XSync(probe, False);
    pump([] { return false; }, 0.02);
  };
  moveTo(from);
  XTestFakeButtonEvent(probe, 1, True, CurrentTime);
  XSync(probe, False);
  pump([] { return false; }, 0.05);
  for (int i = 1; i <= 12; ++i) moveTo(from + (to - from) * (double(i) / 12));
  EXPECT_TRUE(pump([&] { return controller->dragged == PedalKind::delay; }, 1));
  // The order changed while the button is still held.
  EXPECT_EQ(kindsOf(controller->rig.get()).front(), PedalKind::delay);
  XTestFakeButtonEvent(probe, 1, False, CurrentTime);
  XSync(probe, False);
  EXPECT_TRUE(pump([&] { return !controller->dragged.has_value(); }));
  EXPECT_EQ(kindsOf(controller->rig.get()),
            (std::vector<PedalKind>{PedalKind::delay, PedalKind::comp, PedalKind::drive, PedalKind::reverb}));
  host.reset();
  XCloseDisplay(probe);
}

}  // namespace
}  // namespace k72test
