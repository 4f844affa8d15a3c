// The faceplate's root: the whole face (top bar over the amp head, the selected pedal, the board and the
// footer, in folding sections) or the compact part face; the backdrop, the toast, the sheets the controller's
// flags ask for (one at a time, in a fixed order) and the app's comings and goings.
#pragma once

#include "platform/ui/Modifiable.h"
#include "platform/ui/Sheet.h"
#include "src/rig/PedalKind.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace k72 {

class RigController;
class RigStore;

struct ContentView {
  RigStore* store = nullptr;  // where a move to the background stores the rig; none: the shared store

  // Defaults keys of the whole face's fold flags (the dock's chords tab is GuitarSettings::chordsUpKey).
  static constexpr const char* headUpKey = "bench.up.head";
  static constexpr const char* pedalUpKey = "bench.up.pedal";
  static constexpr const char* boardUpKey = "bench.up.board";
  static constexpr double kFoldSeconds = 0.16;
  static constexpr double kToastSeconds = 0.18;

  // The pedal section's title: "CP-1 · COMPRESSOR".
  static std::string pedalTitle(PedalKind kind);
  // The guitar dock's height on the whole face: fixed while the strings show and a section above is open
  // (234 with the chords tab, 178 without); none otherwise.
  static std::optional<double> dockHeight(bool showStrings, bool headUp, bool pedalUp, bool chordsUp);
  // Whether the dock takes all the height left: the strings show and both sections above are folded.
  static bool dockFills(bool showStrings, bool headUp, bool pedalUp);
  // The part face lays the dock wide when its area is wider than 1.3 times its height.
  static bool partDockWide(double width, double height) { return width > 1.3 * height; }
  // What a change of the app's phase does: outside a host the rig is stored on the way to the background;
  // every return to the foreground looks for new speakers.
  void scenePhaseChanged(RigController& ctl, ui::ScenePhase phase) const;

  // One sheet the root can present: its flag, how it is presented and what it shows.
  struct SheetEntry {
    ui::Binding<bool> flag;
    ui::SheetOptions options;
    std::function<ui::View()> content;
  };
  // Attaches the sheets in the order given: the first whose flag is up shows, and stays until it is dismissed;
  // then the next one still up shows, so a flag raised while another sheet is up is not lost.
  static ui::View presentSheets(ui::View root, const std::vector<SheetEntry>& sheets);

  ui::View body(ui::Scope& scope) const;

  UI_MODIFIERS
};

}  // namespace k72
