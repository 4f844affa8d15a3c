// The display's scale factor (pixels per point) and the scene phase a window's state gives.
#pragma once

#include "platform/ui/Environment.h"

#include <optional>
#include <string_view>

struct _XDisplay;

namespace ui {

// What the scale factor is chosen from, in order: an override (the K72_SCALE variable or a setting), the X
// resources' Xft.dpi / 96, the screen's physical resolution / 96. Values that are not numbers or lie outside
// 0.5…4 are passed over.
struct ScaleSources {
  std::optional<std::string_view> environment;  // K72_SCALE
  std::optional<double> setting;
  std::optional<std::string_view> resources;  // the server's resource database, as XResourceManagerString gives it
  int screenPixels = 0;                       // the screen's width in pixels
  int screenMillimetres = 0;                  // and in millimetres
};

// Pixels per point from `sources`; 1 when none of them gives one. A scale from the physical size is rounded to
// a quarter, as screens report their size only roughly.
double scaleFactor(const ScaleSources& sources);

// Pixels per point for the default screen of `display` (K72_SCALE first, then `setting`); 1 without a
// display. For the window back end and a plug-in UI that the host gives no scale.
double displayScale(_XDisplay* display, std::optional<double> setting = std::nullopt);

// The scene phase of a window: in the background while it is unmapped or fully covered; otherwise active while
// it has the keyboard focus, or always when it is embedded in a host's window (the host keeps the focus there);
// inactive while shown without the focus.
ScenePhase windowScenePhase(bool mapped, bool fullyObscured, bool focused, bool embedded);

}  // namespace ui
