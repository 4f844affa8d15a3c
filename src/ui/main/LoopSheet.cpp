// The loop sheet, drawn for the empty loop: nothing reports a loop in this unit, so the END editor stays hidden.
#include "src/ui/main/LoopSheet.h"

#include "platform/ui/UI.h"
#include "src/controller/RigController.h"
#include "src/dsp/RigParams.h"
#include "src/ui/kit/Palette.h"
#include "src/ui/kit/Tag.h"
#include "src/ui/kit/Type.h"
#include "src/ui/main/BPMDrag.h"
#include "src/ui/main/LoopState.h"
#include "src/ui/main/LoopTapeStrip.h"
#include "src/ui/main/LooperFace.h"

#include <memory>

namespace k72 {

using namespace ui;

// Builds the sheet inside a timeline that polls the looper, so the sheet keeps no loop state of
// its own. Each build reads tempo, count-in and toast from the controller and takes everything
// about the loop itself from an empty report. The controls send their changes out, through the
// controller or straight to the engine's parameter block, and the result comes back with a later
// build.
View LoopSheet::body(Scope& scope) const {
  std::shared_ptr<RigController> ctl = scope.require<RigController>();
  const Action dismiss = scope.env<DismissKey>();
  // Captured by value and not refilled on a tick, so the texts taken from it vary only with the
  // arguments passed in, the count-in and the tempo.
  const LoopReport loop;  // the empty loop

  // The timeline compares this value from tick to tick and builds nothing while it stays the same.
  // Anything new the sheet shows that changes without the controller publishing it has to be part
  // of the polled value, or it would go stale.
  auto inputs = [ctl] { return LooperFace::polled(*ctl); };
  // The ticks are counted from the moment the sheet's body is built, one every kTick.
  const TimelineSchedule ticks = TimelineSchedule::periodic(scope.now(), kTick);
  return TimelineView(ticks, inputs, [ctl, dismiss, loop](const TimelineContext&) {
    // Read inside the builder rather than in body, so that each build sees the current values.
    const int bpm = ctl->looperBPM();
    const bool countIn = ctl->looperCountIn().on;
    const bool autoTempo = ctl->looperTempoAuto().on;

    View header = HStack(
        {.alignment = VerticalAlignment::center, .spacing = 8},
        {TypeStyle{12, FontWeight::semibold, 3}(Text("LOOP")).foregroundColor(Palette::ink),
         TypeStyle{8, FontWeight::medium, 1}(Text("· DRY OFF THE JACK — REPLAYED THROUGH THE RIG"))
             .foregroundColor(Palette::inkFaint)
             .lineLimit(1)
             .minimumScaleFactor(0.6),
         Spacer(),
         Tag{.label = "CLOSE", .active = false, .activeColor = Palette::accent, .enabled = true, .action = [dismiss] {
               // The environment's action may be empty, and calling an empty one is an error, so
               // it is tested first.
               if (dismiss) dismiss();
             }}});

    // The press only passes a record request to the controller. The minimum and maximum height are
    // equal, which pins the button at 54 points while its width follows the sheet; the content
    // shape makes that whole area take the press.
    View pedal = Button([ctl] { ctl->requestLoopRecord(); },
                        TypeStyle{12, FontWeight::semibold, 1.5}(Text(loop.sheetHint(countIn)))
                            .foregroundColor(loop.sheetHintColor())
                            .frame({.maxWidth = kInfinity, .minHeight = 54, .maxHeight = 54})
                            .background(loop.sheetFill())
                            .overlay(RoundedRectangle(8).stroke(Palette::hairline, 1))
                            .clipShape(Shape::roundedRectangle(8))
                            .contentShape(Shape::rectangle()))
                     .id("loop.pedal");

    View strip = LoopTapeStrip{}.frame(std::nullopt, 30).id("strip");

    View stateRow = HStack({.alignment = VerticalAlignment::center, .spacing = 8},
                           {TypeStyle{9, FontWeight::medium, 1}(Text(loop.sheetStateLine(bpm)))
                                .foregroundColor(Palette::inkDim)
                                .lineLimit(1)
                                .minimumScaleFactor(0.7),
                            Spacer(),
                            Text(loop.sheetLoopTime())
                                .font(Font::monospaced(10, FontWeight::medium))
                                .foregroundColor(Palette::accentSoft)});

    // Stays an empty view unless the report allows the end to be edited, and keeps its place in
    // the stack's list either way.
    View endEditor;
    if (loop.endEditable) {
      endEditor = HStack(
          {.alignment = VerticalAlignment::center, .spacing = 8},
          {TypeStyle{9, FontWeight::semibold, 1.5}(Text("END")).foregroundColor(Palette::inkDim),
           Tag{.label = "−", .active = false, .activeColor = Palette::accent, .enabled = true, .action = [] {}},
           Text("0.00S")
               .font(Font::monospaced(11, FontWeight::medium))
               .foregroundColor(Palette::accentSoft)
               .frame({.minWidth = 52}),
           Tag{.label = "+", .active = false, .activeColor = Palette::accent, .enabled = true, .action = [] {}},
           Tag{.label = "FULL", .active = false, .activeColor = Palette::accent, .enabled = true, .action = [ctl] {
                 // Goes straight to the parameter block, as CLEAR does, whereas recording,
                 // count-in and tempo go through the controller.
                 requestLoopFull(ctl->engine->heldParams());
               }}});
    }

    // CLEAR takes its enabled state from the report, while COUNT can be tapped at any time and
    // lights with the count-in flag. The tempo control gets the values read at the top of this
    // build and two actions, one to set a tempo and one to toggle automatic tempo.
    View transport = HStack(
        {.alignment = VerticalAlignment::center, .spacing = 8},
        {Tag{.label = "STOP",
             .active = loop.holdActive(),
             .activeColor = Palette::accent,
             .enabled = loop.holdEnabled(),
             .action = [] {}},
         Tag{.label = "CLEAR",
             .active = false,
             .activeColor = Palette::accent,
             .enabled = loop.clearEnabled(),
             .action =
                 [ctl] {
                   requestLoopClear(ctl->engine->heldParams());
                   // Raised right after the request, without checking a result; the message also
                   // appears in the toast line at the foot of this sheet.
                   ctl->showToast("LOOP CLEARED");
                 }},
         Tag{.label = "COUNT",
             .active = countIn,
             .activeColor = Palette::accent,
             .enabled = true,
             .action = [ctl] { ctl->toggleCountIn(); }},
         Spacer(),
         BPMDrag{bpm, autoTempo, [ctl](int b) { ctl->setLooperTempo(b); }, [ctl] { ctl->toggleLooperTempoAuto(); }}.id(
             "bpm")});

    View save =
        Button([] {}, HStack({.alignment = VerticalAlignment::center, .spacing = 7},
                             {Symbol("tray.and.arrow.down.fill").font(Font::system(12, FontWeight::semibold)),
                              TypeStyle{11, FontWeight::semibold, 1.5}(Text("SAVE LOOP · WAV · IN THE FOLDER"))})
                          .foregroundColor(Palette::inkFaint)
                          .frame({.maxWidth = kInfinity, .minHeight = 38, .maxHeight = 38})
                          .background(Color::clear())
                          .overlay(RoundedRectangle(7).stroke(Palette::hairline, 1))
                          .clipShape(Shape::roundedRectangle(7))
                          .contentShape(Shape::rectangle()))
            .id("save");

    View note = TypeStyle{7, FontWeight::medium, 0.5}(
                    Text("THE END IS AN EDIT — DRAG THE TAPE OR NUDGE THE CHIPS; THE FULL TAKE STAYS ON THE REEL"))
                    .foregroundColor(Palette::inkFaint)
                    .lineLimit(2)
                    .minimumScaleFactor(0.7)
                    .multilineTextAlignment(TextAlignment::leading)
                    .frame({.maxWidth = kInfinity, .alignment = Alignment::leading()});

    // Shows the controller's toast as a row within the sheet; without a message the view stays
    // empty.
    View toastLine;
    if (const auto& message = ctl->toast.get()) {
      toastLine = Type::value(Text(*message))
                      .foregroundColor(Palette::accentSoft)
                      .lineLimit(1)
                      .minimumScaleFactor(0.7)
                      .id("loop.toast");
    }

    // The closing spacer takes up the spare height, so the rows stay at the top when the sheet is
    // pulled up to its large size. The padding comes before the background, so the chassis colour
    // covers the margin too.
    return VStack({.alignment = HorizontalAlignment::center, .spacing = 12},
                  {header, pedal, strip, stateRow, endEditor, transport, save, note, toastLine, Spacer(0)})
        .padding(16)
        .background(Palette::chassis);
  });
}

}  // namespace k72
