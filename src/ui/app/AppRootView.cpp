// The root view: the chassis backdrop and a geometry reader that scales the whole face or sizes the part face.
#include "src/ui/app/AppRootView.h"

#include "platform/ui/UI.h"
#include "src/controller/RigController.h"
#include "src/ui/app/FaceSwitch.h"
#include "src/ui/kit/Palette.h"
#include "src/ui/main/ContentView.h"

#include <algorithm>
#include <cmath>

namespace k72 {

using namespace ui;

double AppRootView::scale(Size size) {
  const double s = std::min(size.width / designWidth, size.height / designHeight);
  return std::isfinite(s) && s > 0 ? s : 0.0;
}

View AppRootView::body() const {
  const std::shared_ptr<RigController> ctl = controller;
  const std::function<View()> make = content ? content : [] { return View(ContentView{}); };
  auto screen = [ctl, make] { return ctl ? make().environmentObject(ctl) : make(); };

  RadialGradient glow{
      Gradient{{{Palette::chassisGlow, 0}, {Palette::chassis, 1}}}, {0.5, -0.1}, 0, 600, GradientSpace::unit};
  // The switch stands outside the geometry readers, so a change of the mode rebuilds it like any component.
  View faces = FaceSwitch{face,
                          [screen] {
                            return GeometryReader([screen](const GeometryProxy& proxy) -> View {
                              return screen().frame(proxy.size.width, proxy.size.height).id("face.part");
                            });
                          },
                          [screen] {
                            return GeometryReader([screen](const GeometryProxy& proxy) -> View {
                              return screen()
                                  .frame(designWidth, designHeight)
                                  .id("face.whole")
                                  .scaleEffect(scale(proxy.size))
                                  .frame(proxy.size.width, proxy.size.height);
                            });
                          }};
  return faces.background(View(Palette::chassis).overlay(View(glow)));
}

}  // namespace k72
