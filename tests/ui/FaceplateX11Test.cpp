// The faceplate in a real X11 window on a private Xvfb server, as a host shows it through the view controller:
// the whole face and the part face of the effect and the guitar draw something that is not blank (a screenshot
// of each is written beside the test binary), a click with the mouse acts on the rig, and the field manual
// opens from the wordmark, takes a query typed on the keyboard, shows its hits and closes on Escape.
#include "platform/foundation/Clock.h"
#include "platform/foundation/Defaults.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Queues.h"
#include "platform/foundation/SystemNotification.h"
#include "platform/media/AudioOutput.h"
#include "platform/ui/Painter.h"
#include "platform/ui/WindowHost.h"
#include "platform/ui/internal/Element.h"
#include "src/audiounit/RigStore.h"
#include "src/ui/app/AppRootView.h"
#include "src/ui/app/K72AUViewController.h"
#include "tests/support/XvfbServer.h"
#include "tests/support/Harness.h"
#include "tests/support/HomeFixture.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace k72test {
namespace {

using k72::AppRootView;
using k72::K72AUViewController;

const au::ComponentDescription kEffect{au::componentType::effect, au::fourCC("k72a"), au::fourCC("Vntr")};
const au::ComponentDescription kGuitar{au::componentType::musicDevice, au::fourCC("k72g"), au::fourCC("Vntr")};
constexpr ui::Size kDesign{AppRootView::designWidth, AppRootView::designHeight};

// Every text drawn in the runtime's trees (main views, sheets, alerts).
void collectTexts(ui::Element& e, std::vector<std::string>& out) {
  if (const std::string* t = e.text()) out.push_back(*t);
  for (const auto& c : e.children()) collectTexts(*c, out);
}

// A window on a private Xvfb server showing a runtime, with a second connection that drives it through XTest
// and reads its pixels.
class ScreenWindow {
 public:
  // `drain` runs the test's main queue on every idle call, as the host's idle call drains the process's.
  explicit ScreenWindow(std::function<void()> drain) : server_(1280, 900), drain_(std::move(drain)) {}
  ~ScreenWindow() {
    host_.reset();
    if (probe_) XCloseDisplay(probe_);
  }

  // False (with the reason) when no server or window could be had.
  bool open(ui::Runtime& runtime, ui::Size size, std::string* why) {
    if (server_.name().empty()) {
      *why = "Xvfb is not available";
      return false;
    }
    probe_ = XOpenDisplay(server_.name().c_str());
    if (!probe_) {
      *why = "cannot reach the private server";
      return false;
    }
    ui::X11Window::Options options;
    options.size = size;
    options.display = server_.name();
    host_ = ui::WindowHost::open(runtime, options, text_, why);
    if (!host_) return false;
    runtime_ = &runtime;
    if (!pump([&] { return !runtime.layers().empty(); })) return false;
    Window child;
    XTranslateCoordinates(probe_, host_->window().windowId(), DefaultRootWindow(probe_), 0, 0, &x_, &y_, &child);
    // Let the first frame reach the screen.
    pump([] { return false; }, 0.3);
    return true;
  }

  // Runs the window's idle calls until `done` or `seconds` have passed.
  bool pump(const std::function<bool()>& done, double seconds = 5) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < until) {
      drain_();
      host_->idle();
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
  }

  // A click with the left button at `p` (window points).
  void click(ui::Point p) {
    XTestFakeMotionEvent(probe_, 0, x_ + int(p.x), y_ + int(p.y), CurrentTime);
    XTestFakeButtonEvent(probe_, 1, True, CurrentTime);
    XTestFakeButtonEvent(probe_, 1, False, CurrentTime);
    XSync(probe_, False);
    pump([] { return false; }, 0.1);
  }

  // Presses and releases the keys of `keysyms` in turn, as the keyboard would.
  void keys(const std::vector<std::string>& keysyms) {
    for (const std::string& name : keysyms) {
      const KeyCode code = XKeysymToKeycode(probe_, XStringToKeysym(name.c_str()));
      XTestFakeKeyEvent(probe_, code, True, CurrentTime);
      XTestFakeKeyEvent(probe_, code, False, CurrentTime);
      XSync(probe_, False);
      pump([] { return false; }, 0.03);
    }
  }

  // The window's pixels as the server holds them.
  ui::Image screenshot() {
    pump([] { return false; }, 0.2);
    XWindowAttributes attributes;
    XGetWindowAttributes(probe_, host_->window().windowId(), &attributes);
    XImage* shot = XGetImage(probe_, host_->window().windowId(), 0, 0, unsigned(attributes.width),
                             unsigned(attributes.height), AllPlanes, ZPixmap);
    ui::Image image;
    if (!shot) return image;
    image.width = shot->width;
    image.height = shot->height;
    image.pixels.resize(std::size_t(image.width) * std::size_t(image.height));
    for (int y = 0; y < image.height; ++y) {
      for (int x = 0; x < image.width; ++x) {
        image.pixels[std::size_t(y) * std::size_t(image.width) + std::size_t(x)] =
            0xff000000u | std::uint32_t(XGetPixel(shot, x, y) & 0xffffffu);
      }
    }
    XDestroyImage(shot);
    return image;
  }

  std::vector<std::string> texts() const {
    std::vector<std::string> out;
    for (ui::Element* layer : runtime_->layers()) collectTexts(*layer, out);
    return out;
  }
  bool showsText(const std::string& needle) const {
    for (const std::string& t : texts())
      if (t.find(needle) != std::string::npos) return true;
    return false;
  }

 private:
  XvfbServer server_;
  std::function<void()> drain_;
  ui::PangoTextMeasurer text_;
  Display* probe_ = nullptr;
  std::unique_ptr<ui::WindowHost> host_;
  ui::Runtime* runtime_ = nullptr;
  int x_ = 0, y_ = 0;
};

// How many distinct colours a picture holds (a blank or one-colour window has one or two).
std::size_t colourCount(const ui::Image& image) {
  std::set<std::uint32_t> colours(image.pixels.begin(), image.pixels.end());
  return colours.size();
}

class FaceplateX11Test : public HomeFixture {
 protected:
  void TearDown() override {
    vc.reset();
    HomeFixture::TearDown();
  }

  // The view controller over a unit of `kind`, installed, and the view it hands the host (with its
  // controller in the environment, as the host glue gives it).
  ui::View install(const au::ComponentDescription& kind, bool part) {
    vc = K72AUViewController::make(
        {&main,
         k72::K72AudioUnit::Services{fnd::Bundle(fnd::Bundle::main().folder()),
                                     [] { return std::optional<std::filesystem::path>("/nonexistent-k72-irs"); },
                                     &store, &mirror, 1.5},
         k72::RigController::Services{&main, &main, &standard, &store, output}});
    vc->createAudioUnit(kind);
    vc->viewDidLoad();
    main.runReady();
    vc->setPartFace(part);
    EXPECT_TRUE(vc->installed());
    return vc->hostedView()->environmentObject(vc->controller());
  }

  std::string shotPath(const std::string& name) const { return std::string(K72_UI_GALLERY_DIR) + "/" + name + ".png"; }

  fnd::MemoryDefaults group, standard;
  fnd::MemoryLog log;
  std::shared_ptr<fnd::LocalNotificationCenter> center = std::make_shared<fnd::LocalNotificationCenter>();
  k72::RigStore store{&group, standard, center, log};
  fnd::ManualExecutor mirror, main;
  std::shared_ptr<media::SilentOutput> output = std::make_shared<media::SilentOutput>();
  std::shared_ptr<K72AUViewController> vc;
};

TEST_F(FaceplateX11Test, EachFaceDrawsAndAClickOnTheAmpPowerActs) {
  struct Case {
    const char* name;
    const au::ComponentDescription* kind;
    bool part;
    ui::Size size;
  };
  const Case cases[] = {
      {"x11-whole-effect", &kEffect, false, kDesign},
      {"x11-whole-guitar", &kGuitar, false, kDesign},
      {"x11-part-effect", &kEffect, true, {560, 860}},
      {"x11-part-guitar", &kGuitar, true, {1000, 700}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ui::View root = install(*c.kind, c.part);
    ui::PangoTextMeasurer text;
    ui::Runtime runtime(fnd::systemClock(), text, &standard);
    runtime.setRoot(root);
    ScreenWindow window([this] {
      main.runReady();
      fnd::mainQueue().drain();
    });
    std::string why;
    if (!window.open(runtime, c.size, &why)) {
      if (why == "Xvfb is not available") GTEST_SKIP() << why;
      FAIL() << why;
    }
    const ui::Image shot = window.screenshot();
    ASSERT_EQ(shot.width, int(c.size.width + 0.5)) << "the window is as wide as asked";
    EXPECT_TRUE(shot.writePng(shotPath(c.name)));
    EXPECT_GT(colourCount(shot), 200u) << "the window shows the faceplate, not a blank";

    // Where the amp's power plate stands, from the same views laid out at the same size.
    ui::Harness layout(root, c.size);
    const bool wasOn = vc->controller()->rig.get().amp.on.value_or(true);
    const ui::Query power = ui::Query::text(wasOn ? "AMP ON" : "AMP OFF");
    if (!layout.exists(power)) {
      // The part face of the instrument keeps the amp in its folded rig block: open it first.
      ASSERT_TRUE(layout.exists(ui::Query::text("AMP · PEDALS")));
      window.click(layout.find(ui::Query::text("AMP · PEDALS")).center());
      layout.tap(ui::Query::text("AMP · PEDALS"));
      layout.finishAnimations();
      ASSERT_TRUE(window.pump([&] { return window.showsText(wasOn ? "AMP ON" : "AMP OFF"); }, 2));
    }
    window.click(layout.find(power).center());
    EXPECT_TRUE(window.pump([&] { return vc->controller()->rig.get().amp.on.value_or(true) != wasOn; }, 2))
        << "the click on the power plate turned the amp " << (wasOn ? "off" : "on");
    vc.reset();
  }
}

TEST_F(FaceplateX11Test, TheManualOpensFromTheMarkFindsWhatIsTypedAndClosesOnEscape) {
  ui::View root = install(kEffect, false);
  ui::PangoTextMeasurer text;
  ui::Runtime runtime(fnd::systemClock(), text, &standard);
  runtime.setRoot(root);
  ScreenWindow window([this] {
    main.runReady();
    fnd::mainQueue().drain();
  });
  std::string why;
  if (!window.open(runtime, kDesign, &why)) {
    if (why == "Xvfb is not available") GTEST_SKIP() << why;
    FAIL() << why;
  }
  ui::Harness layout(root, kDesign);
  window.click(layout.find(ui::Query::id("wordmark")).center());
  ASSERT_TRUE(window.pump([&] { return vc->controller()->showManual.get() && window.showsText("FIELD MANUAL"); }, 3));

  // The search field takes a click and the keys typed into it; the pages narrow to the hits.
  ui::Harness sheet(root, kDesign);
  sheet.finishAnimations();
  window.pump([] { return false; }, 0.6);  // the sheet rises
  window.click(sheet.find(ui::Query::id("manual-search")).center());
  window.keys({"s", "p", "r", "i", "n", "g"});
  EXPECT_TRUE(window.pump([&] { return window.showsText("SPRING"); }, 2));
  EXPECT_FALSE(window.showsText("NOTHING IN THE BOOK SAYS"));
  window.keys({"z", "z", "z", "q"});
  EXPECT_TRUE(window.pump([&] { return window.showsText("NOTHING IN THE BOOK SAYS"); }, 2));
  EXPECT_TRUE(window.screenshot().writePng(shotPath("x11-manual-nothing-found")));

  // Escape closes the manual, even with the search field holding the focus.
  window.keys({"Escape"});
  EXPECT_TRUE(window.pump([&] { return !vc->controller()->showManual.get(); }, 2));
}

}  // namespace
}  // namespace k72test
