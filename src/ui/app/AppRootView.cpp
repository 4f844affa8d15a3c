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
#include <optional>

namespace k72 {

using namespace ui;

namespace {

// How far down the whole face's content reaches, in design points (the deepest of the values gathered).
struct FaceReachKey {
  using Value = double;
  static double defaultValue() { return 0; }
  static void reduce(double& gathered, const double& next) { gathered = std::max(gathered, next); }
};

// The whole face laid out at the design size, scaled into the space it is given and centred. The height it is
// fitted by is taken from where its content reaches when it first shows and again whenever the space changes
// size, or the strings are shown or put away; in between it holds, so nothing a person does while playing (a
// chord chip, a lit string) rescales the face. A change of face mode builds this view afresh, and so fits it
// afresh.
struct FittedWholeFace {
  std::function<View()> screen;
  std::shared_ptr<RigController> controller;

  View body(Scope& scope) const {
    // Where the content last reached, and the height the face is fitted by (none until the first report).
    const State<double> reach = scope.state<double>("faceReach", AppRootView::designHeight);
    const State<std::optional<double>> fitted = scope.state<std::optional<double>>("faceFit", std::nullopt);
    // Whether the strings were shown when the fit was taken: a report of the content's reach made with the
    // strings shown or put away since then fits the face again.
    const State<bool> fittedStrings = scope.state<bool>("faceFitStrings", false);
    if (controller) scope.observe(controller);
    const bool strings = controller && controller->showStrings.get();
    const std::function<View()> make = screen;
    return GeometryReader([make, reach, fitted, fittedStrings, strings](const GeometryProxy& proxy) -> View {
             const double height = fitted.get() ? *fitted.get() : AppRootView::faceHeight(reach.get());
             return extentPreference<FaceReachKey>(make(), [](const Rect& extent) { return extent.maxY(); })
                 .frame(AppRootView::designWidth, AppRootView::designHeight)
                 .id("face.whole")
                 .frame(AppRootView::designWidth, height, Alignment::top())
                 .scaleEffect(AppRootView::scale(proxy.size, height))
                 .frame(proxy.size.width, proxy.size.height)
                 .onChange<Size>(proxy.size, [reach, fitted, fittedStrings, strings](const Size&) {
                   fitted.set(AppRootView::faceHeight(reach.get()));
                   fittedStrings.set(strings);
                 });
           })
        .onPreferenceChange<FaceReachKey>([reach, fitted, fittedStrings, strings](const double& reached) {
          if (AppRootView::faceHeight(reached) != AppRootView::faceHeight(reach.get())) reach.set(reached);
          if (!fitted.get() || fittedStrings.get() != strings) {
            fitted.set(AppRootView::faceHeight(reached));
            fittedStrings.set(strings);
          }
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
                          [screen, ctl] { return View(FittedWholeFace{screen, ctl}); }};
  return faces.background(ChassisBackdrop{});
}

}  // namespace k72
