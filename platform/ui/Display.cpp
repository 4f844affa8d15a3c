// The scale factor from overrides, X resources or the screen's size, and a window's scene phase.
#include "platform/ui/Display.h"

#include <X11/Xlib.h>

#include <cmath>
#include <cstdlib>
#include <string>

namespace ui {
namespace {

// Tries the sources of a scale in a fixed order and takes the first that gives a number within the
// limits below; one that is absent, malformed or out of range falls through to the next, and 1 is
// the last resort. displayScale gathers the sources from the process and the X display, while
// scaleFactor works only on the values handed to it. The scene phase is computed separately, from
// window flags alone.
constexpr double kMinScale = 0.5;
constexpr double kMaxScale = 4;
constexpr double kPointsPerInch = 96;  // the resolution at which one point is one pixel

std::optional<double> usable(double scale) {
  if (!std::isfinite(scale) || scale < kMinScale || scale > kMaxScale) return std::nullopt;
  return scale;
}

std::optional<double> parse(std::string_view text) {
  std::string s(text);
  const char* begin = s.c_str();
  char* end = nullptr;
  double v = std::strtod(begin, &end);
  while (end && (*end == ' ' || *end == '\t')) ++end;
  // Text left after the number and its trailing blanks rejects the whole value: "1.5 " gives 1.5,
  // "1.5x" gives nothing.
  if (end == begin || (end && *end != '\0')) return std::nullopt;
  return v;
}

// The value of `Xft.dpi` in a resource database ("name:\tvalue" lines).
std::optional<double> xftDpi(std::string_view resources) {
  while (!resources.empty()) {
    std::size_t eol = resources.find('\n');
    std::string_view line = resources.substr(0, eol);
    resources = eol == std::string_view::npos ? std::string_view{} : resources.substr(eol + 1);
    std::size_t colon = line.find(':');
    if (colon == std::string_view::npos) continue;
    std::string_view name = line.substr(0, colon);
    while (!name.empty() && (name.back() == ' ' || name.back() == '\t')) name.remove_suffix(1);
    if (name != "Xft.dpi") continue;
    std::string_view value = line.substr(colon + 1);
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
    return parse(value);
  }
  return std::nullopt;
}

}  // namespace

double scaleFactor(const ScaleSources& s) {
  if (s.environment && !s.environment->empty()) {
    if (auto v = parse(*s.environment); v && usable(*v)) return *v;
  }
  if (s.setting && usable(*s.setting)) return *s.setting;
  if (s.resources) {
    if (auto dpi = xftDpi(*s.resources); dpi && usable(*dpi / kPointsPerInch)) return *dpi / kPointsPerInch;
  }
  if (s.screenPixels > 0 && s.screenMillimetres > 0) {
    double dpi = s.screenPixels / (s.screenMillimetres / 25.4);
    // For example, 3840 pixels over 600 mm are about 162.6 dpi, or 1.69 pixels per point, which
    // rounds to 1.75. The limits apply to the rounded value.
    if (auto v = usable(std::round(dpi / kPointsPerInch * 4) / 4)) return *v;
  }
  return 1;
}

double displayScale(_XDisplay* display, std::optional<double> setting) {
  ScaleSources s;
  if (const char* e = std::getenv("K72_SCALE")) s.environment = e;
  s.setting = setting;
  if (display) {
    // The views in s borrow this string and the environment's without copying, so s must not be
    // kept beyond this call.
    if (const char* r = XResourceManagerString(display)) s.resources = r;
    int screen = DefaultScreen(display);
    s.screenPixels = DisplayWidth(display, screen);
    s.screenMillimetres = DisplayWidthMM(display, screen);
  }
  return scaleFactor(s);
}

ScenePhase windowScenePhase(bool mapped, bool fullyObscured, bool focused, bool embedded) {
  // Tested before focus, so a focused or embedded window that is fully covered still counts as
  // background.
  if (!mapped || fullyObscured) return ScenePhase::background;
  return focused || embedded ? ScenePhase::active : ScenePhase::inactive;
}

}  // namespace ui
