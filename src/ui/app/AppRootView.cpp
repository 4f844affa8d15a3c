// The root view: the chassis backdrop and a geometry reader that scales the whole face or sizes the part face.
#include "src/ui/app/AppRootView.h"

#include "platform/ui/UI.h"
#include "src/controller/RigController.h"
#include "src/ui/app/FaceSwitch.h"
#include "src/ui/kit/ChassisBackdrop.h"
#include "src/ui/main/ContentView.h"

#include <algorithm>
#include <cmath>
#include <functional>

namespace k72 {

using namespace ui;

namespace {

// How far down the whole face's content reaches, in design points (the deepest of the values gathered).
struct FaceReachKey {
  using Value = double;
  static double defaultValue() { return 0; }
  static void reduce(double& gathered, const double& next) { gathered = std::max(gathered, next); }
};

// The whole face laid out at the design size, scaled into the space it is given and centred. It is fitted by the
// height its content reaches (what a clip hides reaches nothing), so whatever changes that height (the strings
// shown or put away, the dock's tabs folded or stood up) fits it again at once, as a new window of that size
// would fit it; playing (a chord chip, a lit string) reaches no further and leaves the scale as it is.
struct FittedWholeFace {
  std::function<View()> screen;

  View body(Scope& scope) const {
    // Where the content last reached.
    const State<double> reach = scope.state<double>("faceReach", AppRootView::designHeight);
    const std::function<View()> make = screen;
    return GeometryReader([make, reach](const GeometryProxy& proxy) -> View {
             const double height = AppRootView::faceHeight(reach.get());
             return extentPreference<FaceReachKey>(make(), [](const Rect& extent) { return extent.maxY(); })
                 .frame(AppRootView::designWidth, AppRootView::designHeight)
                 .id("face.whole")
                 .frame(AppRootView::designWidth, height, Alignment::top())
                 .scaleEffect(AppRootView::scale(proxy.size, height))
                 .frame(proxy.size.width, proxy.size.height);
           })
        .onPreferenceChange<FaceReachKey>([reach](const double& reached) {
          if (AppRootView::faceHeight(reached) != AppRootView::faceHeight(reach.get())) reach.set(reached);
        });
  }
};

}  // namespace

double AppRootView::scale(Size size) { return scale(size, designHeight); }

double AppRootView::faceHeight(double reached) {
  return std::isfinite(reached) && reached > designHeight ? reached : designHeight;
}

double AppRootView::scale(Size size, double reached) {
  const double s = std::min(size.width / designWidth, size.height / faceHeight(reached));
  return std::isfinite(s) && s > 0 ? s : 0.0;
}

View AppRootView::body(Scope& scope) const {
  const std::shared_ptr<RigController> ctl = controller;
  const std::function<View()> make = content ? content : [] { return View(ContentView{}); };
  auto screen = [ctl, make] { return ctl ? make().environmentObject(ctl) : make(); };

  // The switch stands outside the geometry readers, so a change of the mode rebuilds it like any component.
  View faces = FaceSwitch{face,
                          [screen] {
                            return GeometryReader([screen](const GeometryProxy& proxy) -> View {
                              return screen().frame(proxy.size.width, proxy.size.height).id("face.part");
                            });
                          },
                          [screen] { return View(FittedWholeFace{screen}); }};
  return faces.background(ChassisBackdrop{});
}

}  // namespace k72
