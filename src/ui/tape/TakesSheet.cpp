// The takes sheet: the empty note, the take rows, the path note and the erase confirmation.
#include "src/ui/tape/TakesSheet.h"

#include <cmath>
#include <cstdio>
#include <memory>
#include <optional>

#include "platform/ui/UI.h"
#include "src/controller/RigController.h"
#include "src/ui/kit/IconTag.h"
#include "src/ui/kit/Palette.h"
#include "src/ui/kit/Tag.h"
#include "src/ui/tape/SheetFrame.h"
#include "src/ui/tape/TakeRig.h"
#include "src/ui/tape/TapeSheet.h"

namespace k72 {

using namespace ui;

// Lists the controller's takes as rows built on demand and leaves the work on them to the
// controller. A row's play button toggles the preview, RIG applies the rig read from the take's
// file, and the bin only puts the take in the shared pending state. That state goes to the erase
// alert wrapped round the whole sheet, so nothing is erased from a row. Leaving the sheet stops
// the preview.
std::string TakesSheet::lengthText(double seconds) {
  // A length that is not finite counts as 0. The clamp comes before the cast because converting a
  // double outside the integer's range is undefined.
  const double d = std::isfinite(seconds) ? std::clamp(seconds, 0.0, 1e9) : 0.0;
  const long long whole = static_cast<long long>(d);
  char text[32];
  // 125.9 was cut to 125, which gives 125 / 60 = 2 and 125 % 60 = 5, so "2:05"; 3600 gives
  // "60:00".
  std::snprintf(text, sizeof text, "%lld:%02lld", whole / 60, whole % 60);
  return text;
}

namespace {

using Pending = State<std::optional<RigController::Take>>;

View takeRow(const std::shared_ptr<RigController>& ctl, const RigController::Take& take, const Pending& pending) {
  // The actions below capture this copy, so they still hold their take if the controller's list
  // changes after the row is built.
  const VantorTake t = take.take;
  // A take without audio never shows as previewing, whatever previewURL holds.
  const bool previewing = t.audio && ctl->previewURL.get() == t.audio;
  View play = Button([ctl, t] { ctl->togglePreview(t); },
                     Symbol(previewing ? "stop.fill" : "play.fill")
                         .font(Font::system(11, FontWeight::semibold))
                         .foregroundColor(previewing ? Palette::onAccent : Palette::inkDim)
                         .frame(34, 34)
                         .background(previewing ? Palette::accent : Color::clear())
                         .overlay(RoundedRectangle(6).stroke(previewing ? Palette::accent : Palette::hairline, 1))
                         .clipShape(Shape::roundedRectangle(6))
                         .contentShape(Shape::rectangle()))
                  .id("preview");
  std::vector<View> items{
      play,
      VStack({.alignment = HorizontalAlignment::leading, .spacing = 2},
             {Text(TapeSheet::dateText(t.date))
                  .font(Font::monospaced(10, FontWeight::semibold))
                  .tracking(1)
                  .foregroundColor(Palette::ink),
              Text(TakesSheet::lengthText(take.duration) + (t.isLongRecording() ? " · SESSION" : ""))
                  .font(Font::monospaced(8, FontWeight::medium))
                  .tracking(1)
                  .foregroundColor(Palette::inkDim)
                  .id("length")}),
      Spacer()};
  // The key needs only a rig file's path. Whether the file holds a rig is found out on the tap, so
  // building the list reads no files.
  if (t.patch) {
    items.push_back(Tag{
        .label = "RIG", .active = false, .activeColor = Palette::accent, .enabled = true, .action = [ctl, t] {
          auto rig = takeRig(t);
          // Without a usable rig the sheet stays open and the current rig is left as it was.
          if (!rig) return ctl->showToast("NO RIG RODE WITH THIS TAKE");
          ctl->apply(std::move(*rig));
          ctl->showTakes = false;
          ctl->showToast("THE TAKE'S RIG — ROLLING");
        }}.id("rig"));
  }
  items.push_back(View(ShareLink{t.url, Symbol("square.and.arrow.up")
                                            .font(Font::system(11, FontWeight::semibold))
                                            .foregroundColor(Palette::inkDim)
                                            .frame(34, 34)
                                            .overlay(RoundedRectangle(6).stroke(Palette::hairline, 1))})
                      .id("share"));
  // This marks the take and no more; the alert in body watches the same pending state.
  items.push_back(IconTag{"trash", Palette::inkDim, [pending, take] { pending.set(take); }}.id("erase"));
  return HStack({.alignment = VerticalAlignment::center, .spacing = 8}, std::move(items))
      .padding(EdgeInsets{6, 10, 6, 10})
      .background(Palette::panel)
      .overlay(RoundedRectangle(8).stroke(Palette::hairline, 1))
      .clipShape(Shape::roundedRectangle(8));
}

}  // namespace

View TakesSheet::body(Scope& scope) const {
  std::shared_ptr<RigController> ctl = scope.require<RigController>();
  // Kept in the scope under this key and empty at first, which means no take is waiting for an
  // answer.
  const Pending pending = scope.state<std::optional<RigController::Take>>("pendingDelete", std::nullopt);
  const auto& takes = ctl->takes.get();

  std::vector<View> rows;
  // With no takes the note comes first, and the empty list and the path note still follow it.
  if (takes.empty()) {
    rows.push_back(Text("NOTHING ON THE SHELF YET.\nTHE RECORD DOT CATCHES WHAT THE AMP PUTS OUT.")
                       .font(Font::monospaced(10, FontWeight::medium))
                       .foregroundColor(Palette::inkFaint)
                       .multilineTextAlignment(TextAlignment::leading)
                       .environment<LineSpacingKey>(4.0)
                       .frame({.maxWidth = kInfinity})
                       .padding(Edges::top, 40)
                       .id("emptyNote"));
  }
  // Each item is keyed by the take's url and captures its own copy of the take, because the loop's
  // reference may not outlive body while the row is built later.
  std::vector<LazyItem> items;
  for (const auto& take : takes)
    items.push_back({take.take.url.string(), [ctl, take, pending] { return takeRow(ctl, take, pending); }});
  rows.push_back(ScrollView(Axis::vertical,
                            LazyVStack({.alignment = HorizontalAlignment::center, .spacing = 6}, std::move(items))));
  rows.push_back(Text("ALSO IN FILES ▸ ON MY IPHONE ▸ K-72 ▸ TAKES")
                     .font(Font::monospaced(8, FontWeight::medium))
                     .tracking(1)
                     .foregroundColor(Palette::inkFaint)
                     .frame({.maxWidth = kInfinity})
                     .id("pathNote"));

  return TapeSheet::withEraseAlert(sheetFrame(
                                       "TAKES",
                                       [ctl] {
                                         // CLOSE stops the preview at once, and onDisappear below
                                         // covers other ways out. After CLOSE both may run, so
                                         // stopPreview has to bear a second call.
                                         ctl->stopPreview();
                                         ctl->showTakes = false;
                                       },
                                       std::move(rows)),
                                   "Erase this take?", ctl, pending)
      .onDisappear([ctl] { ctl->stopPreview(); });
}

}  // namespace k72
