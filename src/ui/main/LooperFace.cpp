// The looper face: one enclosure per tick, drawn for the empty loop (nothing reports a loop in this unit).
#include "src/ui/main/LooperFace.h"

#include "platform/ui/UI.h"
#include "src/controller/RigController.h"
#include "src/dsp/RigParams.h"
#include "src/ui/faces/FaceFrame.h"
#include "src/ui/kit/FaceKeys.h"
#include "src/ui/kit/IconTag.h"
#include "src/ui/kit/Knob.h"
#include "src/ui/kit/Palette.h"
#include "src/ui/kit/Tag.h"
#include "src/ui/kit/Type.h"
#include "src/ui/main/BPMDrag.h"
#include "src/ui/main/LoopState.h"
#include "src/ui/main/LoopWave.h"
#include "src/ui/main/PedalEnclosure.h"

#include <bit>
#include <memory>

namespace k72 {

using namespace ui;

// A periodic timeline drives the looper face: each tick hashes the looper's rig entry, and the
// enclosure is rebuilt from the controller's current values when the hash differs. Controls never
// change local state; their actions call the controller, and the change shows when a later tick
// picks it up. The finished controls are handed to PedalEnclosure as slots. Loop texts and enabled
// flags come from a default LoopReport, so they are those of the empty state. The count-in chip is
// a plain button coloured by the flag it is given.
View CountChip::body() const {
  View chip = TypeStyle{7, FontWeight::semibold, 1}(Text("COUNT"))
                  .foregroundColor(on ? Palette::onAccent : Palette::inkDim)
                  .padding(Edges::horizontal, 7)
                  .frame(std::nullopt, 18)
                  .background(on ? Palette::accent : Color::clear())
                  .overlay(RoundedRectangle(4).stroke(on ? Palette::accent : Palette::hairline, 1))
                  .clipShape(Shape::roundedRectangle(4))
                  .contentShape(Shape::rectangle());
  return Button(action, chip);
}

// Folds the looper's four values into one number, FNV-1a style but a whole 64-bit value at a time.
// The multiplication after each xor makes position count, so two values trading places also change
// the result. Bits are compared, not numbers: 0.0 and -0.0 differ, while an unchanged NaN stays
// equal. The unsigned product wraps by definition. A face that starts to show another rig value
// needs it in this loop, or a change to that value alone goes unnoticed.
std::uint64_t LooperFace::polled(const RigController& ctl) {
  const PedalConfig entry = ctl.rig.get().config(PedalKind::looper);
  std::uint64_t h = 0xCBF29CE484222325ull;
  for (int i = 0; i < 4; ++i) h = (h ^ std::bit_cast<std::uint64_t>(entry.value(i))) * 0x100000001B3ull;
  return h;
}

View LooperFace::body(Scope& scope) const {
  std::shared_ptr<RigController> ctl = scope.require<RigController>();
  // Read outside the timeline and captured by value, since the tick's builder gets no scope of its
  // own.
  const bool roomy = scope.env<PedalRoomyKey>();
  const LoopReport loop;  // the empty loop

  // The lambda shares ownership of the controller, so it stays alive as long as the timeline can
  // poll it.
  auto inputs = [ctl] { return polled(*ctl); };
  const TimelineSchedule ticks = TimelineSchedule::periodic(scope.now(), kTick);
  return TimelineView(ticks, inputs, [ctl, roomy, loop](const TimelineContext&) {
    // The entry is fetched again inside the builder. Captured from outside, it would freeze the
    // knob at the value it had when body ran.
    const PedalConfig entry = ctl->rig.get().config(PedalKind::looper);
    // One read feeds the tempo box, the status line and the title readout, so the three agree
    // within a build.
    const int bpm = ctl->looperBPM();
    const bool autoTempo = ctl->looperTempoAuto().on;
    const bool countIn = ctl->looperCountIn().on;

    View level = Knob{
        .label = "LEVEL",
        .value = FaceFrame::knobValue(entry, 0),
        .size = roomy ? 50.0 : 38.0,
        .enabled = true,
        .home = 0.8,
        .set = [ctl](double v) {
          ctl->setKnob(PedalKind::looper, 0, v);
        }}.id("level");
    View tempo =
        BPMDrag{bpm, autoTempo, [ctl](int b) { ctl->setLooperTempo(b); }, [ctl] { ctl->toggleLooperTempoAuto(); }}.id(
            "bpm");
    View count = CountChip{countIn, [ctl] { ctl->toggleCountIn(); }}.id("count");
    // Unlimited maximum widths let the three controls spread over the row instead of hugging their
    // contents.
    View knobs = HStack({.alignment = VerticalAlignment::center, .spacing = 10},
                        {level.frame({.maxWidth = kInfinity}), tempo.frame({.maxWidth = kInfinity}),
                         count.frame({.maxWidth = kInfinity})});

    View extras = HStack({.alignment = VerticalAlignment::center, .spacing = 8},
                         {Tag{.label = "HOLD",
                              .active = loop.holdActive(),
                              .activeColor = Palette::accent,
                              .enabled = loop.holdEnabled(),
                              .action = [] {}},
                          IconTag{"square.and.arrow.down", Palette::inkDim, [] {}}.opacity(0.35)});
    View clear = Tag{.label = "CLEAR",
                     .active = false,
                     .activeColor = Palette::accent,
                     .enabled = loop.clearEnabled(),
                     .action = [ctl] {
                       // The request only raises a counter in the parameter block. The toast
                       // follows at once and does not wait for the clear to be carried out.
                       requestLoopClear(ctl->engine->heldParams());
                       ctl->showToast("LOOP CLEARED");
                     }};

    const Color lamp = Palette::accent;
    View line =
        HStack({TypeStyle{11, FontWeight::semibold, 2}(Text(loop.name()))
                    .foregroundColor(lamp == Palette::red ? Palette::red : Palette::accentSoft),
                Spacer(),
                TypeStyle{7.5, FontWeight::medium, 1}(Text(loop.statusLine(bpm))).foregroundColor(Palette::inkFaint)});
    View wave = LoopWave{loop.state == LoopState::recording ? Palette::red : Palette::accent}
                    .frame({.maxHeight = kInfinity})
                    .id("wave");
    // With the compact layout both limits are 96, which fixes the height; a roomy one starts at 96
    // and grows. The rectangular content shape comes before the tap gesture so that the gaps
    // between the texts also open the sheet. The strip inside has a drag of its own, but it needs
    // 4 points of movement, which leaves plain taps to the window.
    View window = VStack({.alignment = HorizontalAlignment::center, .spacing = 4}, {line, wave})
                      .frame({.minHeight = 96, .maxHeight = roomy ? kInfinity : 96})
                      .contentShape(Shape::rectangle())
                      .onTapGesture([ctl] { ctl->showLoop.set(true); })
                      .id("window");

    return View(PedalEnclosure{.led = lamp,
                               .ledLit = false,
                               .title = "LP-1 · LOOPER",
                               .trailing = std::to_string(bpm) + " BPM",
                               .switchOn = false,
                               .switchColor = Palette::accent,
                               .stomp = [ctl] { ctl->requestLoopRecord(); },
                               .knobs = knobs,
                               .extras = extras,
                               .trailingExtras = clear,
                               .window = window});
  });
}

}  // namespace k72
