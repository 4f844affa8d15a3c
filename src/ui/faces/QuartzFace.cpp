// The quartz face: dial and LCD window, plate buttons, knobs, on the face frame in steel while running.
#include "src/ui/faces/QuartzFace.h"

#include "platform/ui/UI.h"
#include "src/controller/RigController.h"
#include "src/dsp/RigParams.h"
#include "src/ui/faces/ClockDial.h"
#include "src/ui/faces/FaceFrame.h"
#include "src/ui/faces/LCDEqualizer.h"
#include "src/ui/faces/PlateButton.h"
#include "src/ui/faces/QuartzWeek.h"
#include "src/ui/kit/FaceKeys.h"

#include <algorithm>
#include <string>

namespace k72 {

using namespace ui;

// Draws the chronograph from the controller's state and sends every edit back through the
// controller. `body` reads the config, week pattern and step period once, then hands them to the
// dial, day buttons, equalizer and readout, so that one build shows one consistent state. The week
// has no storage here: each edit computes a new seven-bit pattern with `QuartzWeek` and writes it
// to knob 4 as a fraction of 127. Lap reset is the exception, as it bumps a counter in the
// engine's parameters instead of setting a knob.
const Color QuartzFace::lcd = Color::rgb(0.957, 0.651, 0.165);
const Color QuartzFace::lcdInk = Color::rgb255(42, 26, 8);

// Flips the day in the pattern that was on screen when the button was built, not in one read again
// from the controller. With 5 shown (Sunday and Tuesday), tapping Monday gives 7, stored as 7/127.
void QuartzFace::toggleDay(RigController& ctl, int shownPattern, int day) {
  ctl.setKnob(PedalKind::quartz, 4, QuartzWeek::knobValue(QuartzWeek::toggled(shownPattern, day)));
}

// The request is a counter increment, not a flag, so there is nothing to switch back off
// afterwards. `ctl.engine` is used without a check and must be set.
void QuartzFace::lapReset(RigController& ctl) {
  RigParams& params = ctl.engine->heldParams();
  params.increment(params.qzLapReset);
  ctl.showToast("LAP MEMORY CLEARED");
}

// The lowest bit wraps to the top, so no day is lost: Sunday alone (1) becomes Saturday alone
// (64).
void QuartzFace::rotateWeekBack(RigController& ctl) {
  ctl.setKnob(PedalKind::quartz, 4, QuartzWeek::knobValue(QuartzWeek::rotatedBack(ctl.quartzWeek())));
}

void QuartzFace::rotateWeekForward(RigController& ctl) {
  ctl.setKnob(PedalKind::quartz, 4, QuartzWeek::knobValue(QuartzWeek::rotatedForward(ctl.quartzWeek())));
}

void QuartzFace::invertWeek(RigController& ctl) {
  // Every pattern differs from its inverse, so the rig changes exactly when a quartz is on the board.
  const bool onBoard = ctl.rig.get().has(PedalKind::quartz);
  // Flips all seven days: 5 becomes 122, and an empty week becomes the full 127.
  ctl.setKnob(PedalKind::quartz, 4, QuartzWeek::knobValue(QuartzWeek::inverted(ctl.quartzWeek())));
  if (onBoard) ctl.showToast("WEEK INVERTED");
}

void QuartzFace::nextWeekPreset(RigController& ctl) { ctl.nextQuartzWeek(); }

namespace {

const Color kSilver = Color::rgb255(198, 203, 210);

View dayButton(const std::shared_ptr<RigController>& ctl, int week, int day) {
  // A day that is off is dimmed, not hidden, so its button can still be found and tapped to switch
  // it on.
  const Color ink = QuartzFace::lcdInk.withOpacity(QuartzWeek::isActive(week, day) ? 1.0 : 0.22);
  View label = VStack({.spacing = 2}, {Text(std::string(QuartzWeek::dayNames[std::size_t(day)]))
                                           .font(Font::monospaced(7.5, FontWeight::bold))
                                           .foregroundColor(ink),
                                       Rectangle()
                                           .fill(ink)
                                           .frame({.maxWidth = kInfinity, .minHeight = 2.5, .maxHeight = 2.5})
                                           .padding(Edges::horizontal, 3)})
                   .frame({.maxWidth = kInfinity})
                   .contentShape(Shape::rectangle());
  // `week` is captured by value, which ties the tap to the pattern this button shows. The day's
  // name serves as the id and is unique within the row.
  return Button([ctl, week, day] { QuartzFace::toggleDay(*ctl, week, day); }, label)
      .id(std::string(QuartzWeek::dayNames[std::size_t(day)]));
}

View readout(int periodMs) {
  const Font digits = Font::monospaced(22, FontWeight::bold);
  // The faint "888" imitates the unlit segments of an LCD. Equal digit widths and trailing
  // alignment put each live digit exactly over an 8, so a period of 85 covers the last two and
  // leaves the first showing.
  View number = ZStack({Text("888").font(digits).foregroundColor(QuartzFace::lcdInk.withOpacity(0.13)),
                        Text(std::to_string(periodMs)).font(digits).foregroundColor(QuartzFace::lcdInk).id("period")},
                       Alignment::trailing());
  return HStack(
      {.alignment = VerticalAlignment::firstTextBaseline, .spacing = 4},
      {number, Text("MS").font(Font::monospaced(8, FontWeight::bold)).foregroundColor(QuartzFace::lcdInk), Spacer(),
       Text("S 1/100")
           .font(Font::monospaced(6.5, FontWeight::bold))
           .foregroundColor(QuartzFace::lcdInk.withOpacity(0.7))});
}

}  // namespace

View QuartzFace::body(Scope& scope) const {
  std::shared_ptr<RigController> ctl = scope.require<RigController>();
  const bool roomy = scope.env<PedalRoomyKey>();
  const PedalConfig config = ctl->rig.get().config(PedalKind::quartz);
  const bool on = config.enabled;
  const int week = ctl->quartzWeek();
  const int period = ctl->quartzPeriodMs();

  // The dial is the control for knob 0, which is why the frame's knob list below leaves that index
  // out.
  View dial = View(ClockDial{FaceFrame::knobValue(config, 0), on, period,
                             [ctl](double v) { ctl->setKnob(PedalKind::quartz, 0, v); }, kSilver, lcd, 96})
                  .id("dial");

  std::vector<View> days;
  for (int i = 0; i < 7; ++i) days.push_back(dayButton(ctl, week, i));
  // The equalizer has no height limit and takes up what the day row and readout leave. The window
  // is 96 points high to match the dial, and grows beyond that only in the roomy layout.
  View window = VStack({.spacing = 0}, {HStack({.spacing = 0}, days),
                                        View(LCDEqualizer{week, on, period, lcdInk, 5})
                                            .frame({.maxHeight = kInfinity})
                                            .padding(Edges::vertical, 4)
                                            .id("equalizer"),
                                        readout(period)})
                    .padding(8)
                    .frame({.maxWidth = kInfinity, .minHeight = 96, .maxHeight = roomy ? kInfinity : 96})
                    .background(View(lcd.withOpacity(on ? 1.0 : 0.55)))
                    .overlay(RoundedRectangle(6).stroke(Color::rgb255(143, 95, 29, on ? 1.0 : 0.6), 1))
                    .clipShape(Shape::roundedRectangle(6))
                    .animation(Animation::easeInOut(0.35), on)
                    .id("lcd");
  View windowRow = HStack({.alignment = VerticalAlignment::center, .spacing = 12}, {dial, window});

  // Each action captures the shared pointer by value, because `ctl` is a local of `body` and the
  // taps come after it has returned.
  View plateRow = HStack(
      {.alignment = VerticalAlignment::center, .spacing = 5},
      {PlateButton{"LAP RESET", [ctl] { lapReset(*ctl); }}, PlateButton{"◀ WEEK", [ctl] { rotateWeekBack(*ctl); }},
       PlateButton{"WEEK ▶", [ctl] { rotateWeekForward(*ctl); }}, PlateButton{"INVERT", [ctl] { invertWeek(*ctl); }},
       PlateButton{"WEEKS", [ctl] { nextWeekPreset(*ctl); }}});

  // Only knobs 1 to 3 are listed: knob 0 is turned on the dial, and knob 4 holds the week pattern,
  // which the day and plate buttons edit.
  FaceFrame frame{.kind = PedalKind::quartz,
                  .title = "QZ-69 · CHRONOGRAPH",
                  .subtitle = Text("クォーツ · 1969").font(Font::system(7.5)).foregroundColor(Palette::inkFaint),
                  .blocks = {windowRow, plateRow},
                  .knobs = {1, 2, 3},
                  .knobSize = FaceFrame::knobSizeFor(PedalKind::quartz, roomy),
                  .spacing = 9};
  // While the pedal is off, `plate` keeps the frame's default. The ease is set in both states, so
  // it isn't tied to the steel plate being present.
  if (on) {
    frame.plate =
        FacePlate{{Color::rgb255(98, 102, 110), Color::rgb255(62, 66, 73), Color::rgb255(42, 45, 50)}, 0.7, 1};
  }
  frame.plateEase = 0.45;
  return frame;
}

}  // namespace k72
