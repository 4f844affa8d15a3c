// The kit gallery: wordmark and icon tags, tags, panels, a fold bar, knobs, caps, jewels, meters and a toast.
#include "tests/support/KitGallery.h"

#include "platform/ui/Primitives.h"
#include "platform/ui/Stacks.h"
#include "src/ui/kit/ChassisBackdrop.h"
#include "src/ui/kit/FaceKeys.h"
#include "src/ui/kit/FoldBar.h"
#include "src/ui/kit/IconTag.h"
#include "src/ui/kit/Jewel.h"
#include "src/ui/kit/Knob.h"
#include "src/ui/kit/Palette.h"
#include "src/ui/kit/Panel.h"
#include "src/ui/kit/SignalMeter.h"
#include "src/ui/kit/StompCap.h"
#include "src/ui/kit/Tag.h"
#include "src/ui/kit/ToastView.h"
#include "src/ui/kit/Wordmark.h"

namespace k72 {

using namespace ui;

namespace {

// Builds one fixed sheet of sample controls, with every value written in place. knobRow turns
// label and value pairs into a row of knobs, which body puts inside the panels; body then stacks
// five rows in a column and lays the backdrop behind them. The callbacks given here are empty, so
// using a control changes none of the values shown.
View knobRow(std::vector<std::pair<std::string, double>> knobs, bool enabled = true) {
  std::vector<View> cells;
  for (auto& [label, value] : knobs) {
    cells.push_back(
        View(Knob{.label = label, .value = value, .size = 40, .enabled = enabled, .home = 0.5, .set = [](double) {}})
            .frame({.maxWidth = kInfinity}));
  }
  // The cells bring their own stretchable width, so the row adds no spacing between them.
  return HStack({.alignment = VerticalAlignment::top, .spacing = 0}, std::move(cells));
}

}  // namespace

View KitGallery::body() const {
  View top =
      HStack({IconTag{"chevron.left", Palette::inkDim, [] {}}, Wordmark{}, Spacer(),
              IconTag{"chevron.right", Palette::inkDim, [] {}}, IconTag{"recordingtape", Palette::inkDim, [] {}}});
  // The tags pair the active and enabled flags: off, on, on in a second colour, then disabled
  // while off and disabled while on.
  View tags = HStack(
      {Tag{.label = "OFF", .active = false, .activeColor = Palette::accent, .enabled = true, .action = [] {}},
       Tag{.label = "ON", .active = true, .activeColor = Palette::accent, .enabled = true, .action = [] {}},
       Tag{.label = "RED", .active = true, .activeColor = Palette::red, .enabled = true, .action = [] {}},
       Tag{.label = "DISABLED", .active = false, .activeColor = Palette::accent, .enabled = false, .action = [] {}},
       Tag{.label = "LIT OFF", .active = true, .activeColor = Palette::accent, .enabled = false, .action = [] {}},
       Spacer()});
  // The panels differ in their flag, their action and their knobs. The second row has values at
  // both ends of the range and one just above zero (0.0, 0.01, 1.0); the third panel has an empty
  // action, disabled knobs and a fold callback that reaches it through the environment rather than
  // as an argument.
  View panels = HStack({.alignment = VerticalAlignment::top, .spacing = 10},
                       {Panel{"K-72 · VIBRATO CHANNEL", std::string("DONE"), true, [] {},
                              knobRow({{"VOLUME", 0.45}, {"TREBLE", 0.55}, {"BASS", 0.5}, {"MASTER", 0.7}})},
                        Panel{"THE BOARD · SIGNAL →", std::string("EDIT"), false, [] {},
                              knobRow({{"REVERB", 0.0}, {"DWELL", 0.01}, {"SPEED", 1.0}})},
                        View(Panel{"CP-1 · COMPRESSOR",
                                   std::string("12 MS"),
                                   false,
                                   {},
                                   knobRow({{"SUSTAIN", 0.35}, {"LEVEL", 0.5}}, false)})
                            .environment<FoldSectionKey>([] {})});
  View bar = FoldBar{
      "THE HEAD", "FOLDED",
      Tag{.label = "EDIT", .active = false, .activeColor = Palette::accent, .enabled = true, .action = [] {}}, [] {}};
  // Jewels and meters start at zero and step up through low levels, so the unlit state stands
  // beside faint ones. Each meter is fixed at 64 wide, with its height left open.
  View lamps = HStack({.spacing = 18}, {StompCap{24}, StompCap{30}, StompCap{40}, Jewel{0}, Jewel{0.1f}, Jewel{0.2f},
                                        VStack({.spacing = 6}, {View(SignalMeter{0}).frame(64, std::nullopt),
                                                                View(SignalMeter{0.1f}).frame(64, std::nullopt),
                                                                View(SignalMeter{0.3f}).frame(64, std::nullopt)}),
                                        ToastView{"FLUSHED · THE CHAIN IS CLEAR"}, Spacer()});
  // The order of modifiers matters: the backdrop comes after the padding and the stretched frame,
  // so it lies behind the margin too.
  return VStack({.spacing = 14}, {top, tags, panels, bar, lamps, Spacer()})
      .padding(16)
      .frame({.maxWidth = kInfinity, .maxHeight = kInfinity})
      .background(ChassisBackdrop{});
}

}  // namespace k72
