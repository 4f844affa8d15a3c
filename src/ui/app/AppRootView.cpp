// The root view: the chassis backdrop and a geometry reader that scales the whole face or sizes the part face.
#include "src/ui/app/AppRootView.h"

#include "platform/ui/UI.h"
#include "src/controller/RigController.h"
#include "src/ui/app/FaceSwitch.h"
#include "src/ui/kit/ChassisBackdrop.h"
#include "src/ui/main/ContentView.h"

#include <algorithm>
#include <cmath>

namespace k72 {

using namespace ui;

namespace {

// How far down the whole face's content reaches, in design points (the deepest of the values gathered).
struct FaceReachKey {
  using Value = double;
  static double defaultValue() { return 0; }
  static void reduce(double& gathered, const double& next) { gathered = std::max(gathered, next); }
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
  // Where the whole face's content last reached: read from its layout at the design size, which nothing here
  // changes, so fitting the face by it settles after one more update and never feeds back on itself.
  const State<double> reach = scope.state<double>("faceReach", designHeight);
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
                          [screen, reach] {
                            // The face is laid out at the design size; content reaching below it stays
                            // in view: the box scaled and centred is as tall as the content reaches.
                            return GeometryReader([screen, reach](const GeometryProxy& proxy) -> View {
                                     const double height = faceHeight(reach.get());
                                     return extentPreference<FaceReachKey>(
                                                screen(), [](const Rect& extent) { return extent.maxY(); })
                                         .frame(designWidth, designHeight)
                                         .id("face.whole")
                                         .frame(designWidth, height, Alignment::top())
                                         .scaleEffect(scale(proxy.size, height))
                                         .frame(proxy.size.width, proxy.size.height);
                                   })
                                .onPreferenceChange<FaceReachKey>([reach](const double& reached) {
                                  if (faceHeight(reached) != faceHeight(reach.get())) reach.set(reached);
                                });
                          }};
  return faces.background(ChassisBackdrop{});
}

}  // namespace k72
