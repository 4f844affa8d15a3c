// The tape sheet: the deck's inputs from the controller, the RECORDINGS panel and the erase alert.
#include "src/ui/tape/TapeSheet.h"

#include <cstdio>
#include <ctime>
#include <memory>
#include <system_error>

#include "platform/foundation/Paths.h"
#include "platform/foundation/Queues.h"
#include "platform/foundation/Text.h"
#include "platform/ui/UI.h"
#include "src/audiounit/TapeCore.h"
#include "src/ui/kit/ChassisBackdrop.h"
#include "src/ui/kit/Palette.h"
#include "src/ui/kit/Type.h"
#include "src/ui/tape/TakeRig.h"
#include "src/ui/tape/TapeDeckView.h"

namespace k72 {

using namespace ui;

namespace fs = std::filesystem;

fs::path TapeSheet::sessionURL(std::chrono::system_clock::time_point now) {
  // Without a Documents folder (refused, or not to be made) there is nowhere to record: the spool
  // refuses the empty path, where a relative one would land in the process's working folder.
  const auto folder = RigController::takesFolder();
  if (!folder) return {};
  // The error_code overload keeps a failed creation from throwing; the path is built and returned
  // either way.
  std::error_code ec;
  fs::create_directories(*folder, ec);
  const std::time_t t = std::chrono::system_clock::to_time_t(now);
  std::tm local{};
  // localtime_r writes into the caller's own tm, so calls on other threads cannot overwrite it as
  // they could localtime's shared one.
  localtime_r(&t, &local);
  char stamp[32];
  // Local time to the second, thirteen characters: 5 March 2025 at 14:07:09 gives 250305-140709.
  // With year, month and day in that order, names sort by time within a century.
  std::strftime(stamp, sizeof stamp, "%y%m%d-%H%M%S", &local);
  return *folder / ("K-72 SESSION " + std::string(stamp) + ".wav");
}

void TapeSheet::sendNewest(std::function<void(std::string)> completion) {
  std::vector<VantorTake> takes;
  // Without a folder the list stays empty, so a missing folder and an empty one get the same
  // answer below.
  if (const auto folder = RigController::takesFolder())
    takes = VantorTake::list(*folder, std::string(RigController::takeTag));
  if (takes.empty()) return completion("NOTHING TO SEND");
  // The front of the list is taken as the newest, so this relies on the order VantorTake::list
  // returns.
  VantorTake::sendToShelf(std::move(takes.front()), std::move(completion));
}

bool TapeSheet::loadTakeRig(RigController& ctl, const VantorTake& take) {
  // The rig is read before the controller is touched: a take without a usable one leaves the
  // current rig as it was and only shows the toast.
  auto rig = takeRig(take);
  if (!rig) {
    ctl.showToast("NO RIG RODE WITH THIS TAKE");
    return false;
  }
  ctl.apply(std::move(*rig));
  ctl.showToast("THE TAKE'S RIG — ROLLING");
  return true;
}

std::string TapeSheet::lengthText(const RigController::Take& take) {
  // The finite test comes first because clamp would let a NaN through, and converting a NaN or an
  // out-of-range double to an integer is undefined. Bad lengths therefore read 0:00.
  const double d = std::isfinite(take.duration) ? std::clamp(take.duration, 0.0, 1e9) : 0.0;
  // Fractions are dropped, not rounded, and minutes never roll over into hours: 125.9 s gives
  // 2:05, and 3725 s gives 62:05.
  const long long whole = static_cast<long long>(d);
  const bool session = take.take.isLongRecording() || take.take.name.find("SESSION") != std::string::npos;
  // The clamp bounds the text: 1e9 s gives 16666666:40, and with the session suffix that is 22
  // bytes plus the terminator.
  char text[48];
  std::snprintf(text, sizeof text, "%lld:%02lld%s", whole / 60, whole % 60, session ? " · SESSION" : "");
  return text;
}

std::string TapeSheet::dateText(VantorTake::Date date) {
  // distantPast stands for a take without a known date, which gets an empty text rather than a
  // meaningless day.
  if (date == VantorTake::distantPast) return "";
  const std::time_t t = std::chrono::system_clock::to_time_t(date);
  std::tm local{};
  localtime_r(&t, &local);
  char month[16], time[16];
  std::strftime(month, sizeof month, "%b", &local);
  std::strftime(time, sizeof time, "%H:%M", &local);
  // The day comes from the number itself, so it has no leading zero: 5, not 05. Uppercasing is
  // applied to the locale's month abbreviation too.
  return fnd::uppercased(std::string(month) + " " + std::to_string(local.tm_mday) + " · " + time);
}

namespace {

View iconKey(const std::string& symbol) {
  return Symbol(symbol)
      .font(Font::system(11, FontWeight::semibold))
      .foregroundColor(Palette::inkDim)
      .frame(26, 26)
      .background(Palette::well)
      .overlay(RoundedRectangle(5).stroke(Palette::hairline, 1))
      .clipShape(Shape::roundedRectangle(5))
      .contentShape(Shape::rectangle());
}

View row(const std::shared_ptr<RigController>& ctl, const RigController::Take& take,
         const State<std::optional<RigController::Take>>& pending) {
  // The audio must exist before the comparison counts; otherwise a take without audio could match
  // an empty previewURL and show the stop key while nothing plays.
  const bool previewing = take.take.audio && ctl->previewURL.get() == take.take.audio;
  // The keys capture this copy rather than the reference, since they may be pressed after the
  // controller's list has been replaced.
  const VantorTake t = take.take;
  std::vector<View> items{
      Button([ctl, t] { ctl->togglePreview(t); }, iconKey(previewing ? "stop.fill" : "play.fill"))
          .accessibilityLabel(previewing ? "Stop preview" : "Preview the take")
          .id("preview"),
      VStack({.alignment = HorizontalAlignment::leading, .spacing = 1},
             {monoText(TapeSheet::dateText(t.date), 10, FontWeight::semibold, 1, Palette::ink),
              monoText(TapeSheet::lengthText(take), 8, FontWeight::medium, 1, Palette::inkDim).id("length")}),
      Spacer(4)};
  // The rig key appears only when the take has a patch; loadTakeRig still answers with its toast
  // if no rig can be had from it.
  if (t.patch) {
    items.push_back(Button([ctl, t] { TapeSheet::loadTakeRig(*ctl, t); }, iconKey("slider.horizontal.3"))
                        .accessibilityLabel("Load this take's rig")
                        .id("rig"));
  }
  items.push_back(Button([ctl, t] { ctl->sendTake(t); }, iconKey("icloud.and.arrow.up"))
                      .accessibilityLabel("Send the take to the library")
                      .id("send"));
  // Shares the audio file when there is one, otherwise the take's own path.
  items.push_back(View(ShareLink{t.audio ? *t.audio : t.url, iconKey("square.and.arrow.up")}).id("share"));
  // This only puts the take in `pending`; the erasing waits for the alert built by withEraseAlert.
  items.push_back(Button([pending, take] { pending.set(take); }, iconKey("xmark"))
                      .accessibilityLabel("Erase the take")
                      .id("erase"));
  return HStack({.alignment = VerticalAlignment::center, .spacing = 7}, std::move(items))
      .padding(6)
      .background(Palette::panel)
      .overlay(RoundedRectangle(6).stroke(Palette::hairline, 1))
      .clipShape(Shape::roundedRectangle(6));
}

View recordings(const std::shared_ptr<RigController>& ctl, const State<std::optional<RigController::Take>>& pending) {
  const auto& takes = ctl->takes.get();
  View header =
      HStack({.alignment = VerticalAlignment::center, .spacing = 6},
             {monoText("RECORDINGS", 11, FontWeight::semibold, 2, Palette::inkDim),
              monoText("· DOCUMENTS/TAKES · IN THE FILES APP", 8, FontWeight::medium, 0, Palette::inkFaint), Spacer(),
              Text(std::to_string(takes.size()))
                  .id("count")
                  .font(Font::monospaced(10, FontWeight::medium))
                  .foregroundColor(Palette::inkFaint)});
  View list;
  if (takes.empty()) {
    list = monoText("NOTHING KEPT YET — PRESS A KEEP KEY ABOVE", 9, FontWeight::medium, 0, Palette::inkFaint)
               .frame({.maxWidth = kInfinity, .minHeight = 40})
               .id("empty");
  } else {
    std::vector<View> rows;
    // Rows are identified by path, not position, so a row keeps its identity when another take is
    // erased or added above it.
    for (const auto& take : takes) rows.push_back(row(ctl, take, pending).id(take.take.url.string()));
    list =
        ScrollView(Axis::vertical, VStack({.alignment = HorizontalAlignment::center, .spacing = 5}, std::move(rows)));
  }
  return VStack({.alignment = HorizontalAlignment::leading, .spacing = 6}, {header, list})
      .frame({.maxWidth = kInfinity, .maxHeight = kInfinity, .alignment = Alignment::top()});
}

// Lets body fill in the model through the pointer held in the state, without setting the state
// itself while drawing.
struct DeckHolder {
  std::shared_ptr<TapeDeckModel> model;
};

}  // namespace

View TapeSheet::body(Scope& scope) const {
  std::shared_ptr<RigController> ctl = scope.require<RigController>();
  const auto pending = scope.state<std::optional<RigController::Take>>("pendingDelete", std::nullopt);
  auto holder = scope.state<std::shared_ptr<DeckHolder>>("deck", std::make_shared<DeckHolder>()).get();
  // Body runs again on redraws, so the model is made only on the first pass; later passes reuse it
  // with the inputs it was given then.
  if (!holder->model) {
    // The callbacks hold the controller weakly so that the model does not keep it alive. Once it
    // is gone, a print reports failure and the crate name has an empty rig name.
    std::weak_ptr<RigController> weak = ctl;
    TapeDeckInputs in;
    in.onExport = [weak](double a, double b) -> std::string {
      auto c = weak.lock();
      return c ? c->printTake(a, b).message : "TAPE PRINT FAILED";
    };
    // A callback rather than a fixed path, so the time stamp is taken when the path is asked for.
    in.sessionURL = [] { return sessionURL(fnd::mainQueue().clock().date()); };
    // A plain pointer, unlike the weak captures: the spool must outlive the model's use of it.
    in.session = &ctl->engine->sessionSpool();
    in.crateName = [weak] {
      auto c = weak.lock();
      return TapeDeckInputs::CrateName{"K-72", c ? c->rig->name : std::string(), std::nullopt};
    };
    in.shelfSend = [](std::function<void(std::string)> done) { sendNewest(std::move(done)); };
    holder->model = std::make_shared<TapeDeckModel>(ctl->engine->idleTape(), std::move(in), fnd::mainQueue());
  }

  // The panel is passed as a callback, so the controller's takes are read when the deck builds it,
  // not when this view is made.
  return withEraseAlert(TapeDeckView{holder->model, TapeTheme::faceplate(), kSubtitle,
                                     [ctl, pending] { return recordings(ctl, pending); }}
                            .background(View(ChassisBackdrop::glow())),
                        "Erase this recording?", ctl, pending)
      .onAppear([ctl] { ctl->reloadTakes(); })
      .onDisappear([ctl] { ctl->stopPreview(); });
}

View TapeSheet::withEraseAlert(View content, std::string title, std::shared_ptr<RigController> ctl,
                               State<std::optional<RigController::Take>> pending) {
  // Whether the alert shows is derived from `pending`, with no second flag to keep in step.
  // Dismissal clears the take; a request to show is ignored, as there would be no take to ask
  // about.
  const Binding<bool> asking([pending] { return pending.get().has_value(); },
                             [pending](const bool& v, const std::optional<Animation>&) {
                               if (!v) pending.set(std::nullopt);
                             });
  // A long recording is one WAV with no rig beside it: its prompt names the WAV alone.
  const std::optional<RigController::Take> waiting = pending.get();
  std::string message =
      waiting && waiting->take.isLongRecording() ? "The WAV goes with it." : "The WAV and its rig go with it.";
  return std::move(content).alert(
      std::move(title), asking,
      {AlertButton{"Erase", AlertButton::Role::destructive,
                   [ctl, pending] {
                     // The take is read again at the press and copied, so nothing is erased if the
                     // wait was already cleared, and clearing it afterwards cannot affect the
                     // erase.
                     if (const auto take = pending.get()) ctl->eraseTake(take->take);
                     pending.set(std::nullopt);
                   }},
       AlertButton{"Cancel", AlertButton::Role::cancel, [pending] { pending.set(std::nullopt); }}},
      std::move(message));
}

}  // namespace k72
