// The tape deck's state and actions: window, zoom, grid, drags, transport, keeps and sends.
#include "src/ui/tape/TapeDeckModel.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>

#include "src/audiounit/TapeCore.h"
#include "src/tape/PartExport.h"
#include "src/tape/RecordingName.h"
#include "src/tape/SessionSpool.h"

namespace k72 {

// Turns touches and keys into two behind-times and into requests on the ring: seek, play end, play
// and return to live. A touch goes through window and snap to become a time, and the drags hold
// START and END at least a gap apart where the tape allows. A keep seeks first, waits for the ring
// to review, then exports through the host's function. The delayed steps take weak pointers to the
// model, so it must be owned by a shared_ptr.
TapeDeckModel::TapeDeckModel(TapeCore& tape, TapeDeckInputs inputs, fnd::Executor& main)
    : tape_(tape), inputs_(std::move(inputs)), main_(main) {
  // A deck opened while a long recording runs follows it from the start.
  if (inputs_.sessionURL && inputs_.session && inputs_.session->isRecording()) {
    spoolRunning_ = true;
    startFollowingSpool();
  }
}

// The ring holds at most cap frames however many have passed. At 48000 frames a second a total of
// 480000 gives 10 seconds; a rate that is zero or not a number gives 0.
double TapeDeckModel::held() const {
  if (!(tape_.sampleRate > 0)) return 0;
  const double frames = double(std::max<std::int64_t>(0, std::min(tape_.cap, tape_.total)));
  return frames / tape_.sampleRate;
}

double TapeDeckModel::partLength() const { return std::max(0.0, inBehind - outBehind); }

// While live the head is at now, so the answer is 0 whatever tape_.head holds.
double TapeDeckModel::headBehind() const {
  if (!tape_.reviewing || !(tape_.sampleRate > 0)) return 0;
  return std::max(0.0, double(tape_.total - tape_.head) / tape_.sampleRate);
}

std::optional<TapeDeckInputs::BarGrid> TapeDeckModel::grid() const {
  if (!inputs_.barGrid) return std::nullopt;
  const auto g = inputs_.barGrid();
  // Callers divide by barSeconds and round the result, so a value that is not finite is refused
  // here, and below it a bar of 0.2 seconds or less and an anchor ahead of now.
  if (!g || !std::isfinite(g->barSeconds) || !std::isfinite(g->anchorBehind)) return std::nullopt;
  if (!(g->barSeconds > 0.2) || !(g->anchorBehind >= 0)) return std::nullopt;
  return g;
}

// The shortest part a drag may leave: one bar on a grid, 0.05 seconds without.
double TapeDeckModel::gap() const {
  const auto g = grid();
  return g ? g->barSeconds : 0.05;
}

// Shows at least 10 seconds even on a nearly empty tape. Zoomed in, it centres on the part and is
// pushed back inside the tape: with 240 held at zoom 4 it is 60 wide, so a part from 230 to 220
// gives 195 to 255, moved to 180 to 240.
TapeDeckModel::Window TapeDeckModel::window() const {
  const double full = std::max(10.0, held());
  const double z = std::isfinite(zoom) && zoom >= 1 ? zoom : 1;
  if (z <= 1.001) return {0, full};
  const double visible = full / z;
  const double mid = (inBehind + outBehind) / 2;
  const double lo = std::max(0.0, mid - visible / 2);
  const double hi = lo + visible;
  if (hi > full) return {full - visible, full};
  return {lo, hi};
}

double TapeDeckModel::snap(double t) const {
  const auto g = grid();
  if (!g) return t;
  const double m = std::floor((held() - g->anchorBehind) / g->barSeconds);
  const double k = std::min(std::round((t - g->anchorBehind) / g->barSeconds), m);
  return std::max(k, 0.0) * g->barSeconds + g->anchorBehind;
}

std::optional<int> TapeDeckModel::partBars() const {
  const auto g = grid();
  const double length = partLength();
  if (!g || !(length > 0.06)) return std::nullopt;
  const double n = std::round(length / g->barSeconds);
  // Within 2 ms of whole bars counts: with bars of 2 seconds, 4.001 is 2 bars and 4.003 is none.
  // The upper bound keeps the cast to int in range.
  if (n < 1 || n > 1e6 || std::fabs(length - n * g->barSeconds) >= 0.002) return std::nullopt;
  return int(n);
}

std::string TapeDeckModel::partLengthText() const {
  if (const auto bars = partBars()) return *bars == 1 ? "1 BAR" : std::to_string(*bars) + " BARS";
  return durationText(partLength());
}

// 75.9 gives "1:15", 9.5 gives "9.5 SEC" and 12.4 gives "12 SEC"; a negative or non-finite length
// counts as 0.
std::string TapeDeckModel::durationText(double x) {
  if (!std::isfinite(x) || x < 0) x = 0;
  char text[32];
  if (x >= 60) {
    const double whole = std::min(std::floor(x), 1e9);
    const long long seconds = static_cast<long long>(whole);
    std::snprintf(text, sizeof text, "%lld:%02lld", seconds / 60, seconds % 60);
  } else if (x < 10) {
    std::snprintf(text, sizeof text, "%.1f SEC", x);
  } else {
    std::snprintf(text, sizeof text, "%d SEC", static_cast<int>(std::lround(x)));
  }
  return text;
}

// The host answers in words alone, so these words are what tells a failure from a success. A new
// failure line must use one of them.
bool TapeDeckModel::isFailure(const std::string& answer) {
  return answer.starts_with("NOTHING") || answer.find("FAILED") != std::string::npos ||
         answer.find("COULD NOT") != std::string::npos;
}

double TapeDeckModel::touchTime(double x, double width) const {
  const Window w = window();
  const double f = width > 0 && std::isfinite(x) ? std::clamp(x / width, 0.0, 1.0) : 0.0;
  return snap(w.hi - (w.hi - w.lo) * f);
}

// The inverse of touchTime without clamp or snap, so a time outside the window lands outside the
// row.
double TapeDeckModel::xOf(double behind, double width) const {
  const Window w = window();
  return width * (w.hi - behind) / std::max(w.hi - w.lo, 0.001);
}

// ---- keys and touches ----

void TapeDeckModel::dragStrip(double x, double width) {
  sendWillChange();
  // END stays put and START is held at least one gap older than it.
  inBehind = std::max(touchTime(x, width), outBehind + gap());
  tape_.seek(inBehind);
  tape_.setPlayEnd(outBehind);
}

void TapeDeckModel::dragHandles(double x, double width, double xIn, double xOut) {
  sendWillChange();
  const double t = touchTime(x, width);
  // The nearer handle moves, and START does on a tie, so when both lie on one spot START can be
  // drawn away from END.
  if (std::fabs(x - xOut) >= std::fabs(x - xIn)) {
    inBehind = std::max(t, outBehind + gap());
    tape_.seek(inBehind);
  } else if (t <= inBehind - gap()) {
    // END follows the touch while a gap remains. Nearer than that it stops one gap short of START
    // without a grid, and keeps its last place with one.
    outBehind = t;
  } else if (!grid()) {
    outBehind = std::max(inBehind - gap(), 0.0);
  }
  tape_.setPlayEnd(outBehind);
}

void TapeDeckModel::playOrPause() {
  sendWillChange();
  if (tape_.playing) {
    tape_.playRequest = 0;
    return;
  }
  // With no START picked, play begins 15 seconds back, or at the oldest sound if less is held.
  if (inBehind <= 0.05) inBehind = std::min(held(), 15.0);
  tape_.seek(inBehind);
  tape_.setPlayEnd(outBehind);
  tape_.playRequest = 1;
}

void TapeDeckModel::toggleLoop() {
  sendWillChange();
  loopOn = !loopOn;
  tape_.loopSelection = loopOn;
}

void TapeDeckModel::backToNow() {
  sendWillChange();
  tape_.liveRequest = true;
  inBehind = 0;
  outBehind = 0;
}

void TapeDeckModel::zoomIn() {
  sendWillChange();
  // The limit leaves 2 seconds in view: 240 held allows zoom 120, and the 10-second minimum allows
  // 5.
  zoom = std::min(zoom * 2, std::max(1.0, std::max(10.0, held()) * 0.5));
}

void TapeDeckModel::zoomOut() {
  sendWillChange();
  zoom = std::max(zoom * 0.5, 1.0);
}

void TapeDeckModel::toggleTape() {
  sendWillChange();
  reelsOn = !reelsOn;
  tape_.capturing = reelsOn;
  toast = reelsOn ? "THE TAPE IS RECORDING AGAIN" : "TAPE PAUSED · NOTHING YOU PLAY IS RECORDED";
}

void TapeDeckModel::toggleLongRecording() {
  if (!inputs_.sessionURL || !inputs_.session) return;
  SessionSpool& spool = *inputs_.session;
  if (spool.isRecording()) {
    spool.stop();
    spoolRunning_ = false;
    spoolTimer_.cancel();
    // A recording whose last writes failed says so; the file keeps what was written before.
    setToast(spool.failure() ? *spool.failure() : "LONG RECORDING KEPT · IT IS LISTED BELOW");
    return;
  }
  if (const auto failure = spool.start(inputs_.sessionURL())) {
    spoolRunning_ = false;
    return setToast(*failure);
  }
  spoolRunning_ = true;
  startFollowingSpool();
  setToast("RECORDING EVERYTHING FROM NOW · UP TO AN HOUR · PRESS AGAIN TO STOP");
}

void TapeDeckModel::startFollowingSpool() {
  // The timer is the model's own member, so it never runs after the model is gone.
  spoolTimer_ = main_.repeating(kSpoolCheck, kSpoolCheck, [this] { followSpool(); });
}

void TapeDeckModel::followSpool() {
  // Reached with the recording over, this runs once: the timer is cancelled, and a failure is told
  // only if the user had not stopped the recording.
  if (inputs_.session && inputs_.session->isRecording()) return;
  spoolTimer_.cancel();
  if (spoolRunning_ && inputs_.session && inputs_.session->failure()) setToast(*inputs_.session->failure());
  spoolRunning_ = false;
}

bool TapeDeckModel::longRecording() const { return inputs_.session && inputs_.session->isRecording(); }

void TapeDeckModel::close(const std::function<void()>& dismiss) {
  tape_.liveRequest = true;
  if (dismiss) dismiss();
}

// These flags belong to the ring, which outlives the deck, so a tape paused here records again
// once the deck is left.
void TapeDeckModel::leave() {
  tape_.loopSelection = false;
  tape_.capturing = true;
  tape_.liveRequest = true;
}

// ---- keeping and sending ----

void TapeDeckModel::setToast(std::string text) {
  sendWillChange();
  toast = std::move(text);
}

bool TapeDeckModel::partPicked() const { return tape_.reviewing && partLength() > 0.06; }

void TapeDeckModel::keepLast(std::optional<double> seconds, bool printsToShelf) {
  const double h = held();
  if (!(h > 0.3)) return setToast("NOTHING PLAYED YET");
  // Asking for 30 seconds with 12 held keeps 12.
  const double span = seconds ? std::min(h, *seconds) : h;
  sendWillChange();
  keeping = true;
  tape_.seek(span);
  waitForReview(kReviewTries, [span, printsToShelf](TapeDeckModel& self) { self.finishKeepLast(span, printsToShelf); });
}

void TapeDeckModel::waitForReview(int tries, std::function<void(TapeDeckModel&)> action) {
  // Out of tries, the action runs even if the ring is not yet reviewing. Twelve checks 0.03
  // seconds apart make about 0.36 seconds at most.
  if (tries <= 0 || tape_.reviewing) return action(*this);
  // If the model goes during the wait, the keep is dropped.
  std::weak_ptr<TapeDeckModel> weak = weak_from_this();
  main_.postAfter(kReviewRecheck, [weak, tries, action = std::move(action)] {
    if (auto self = weak.lock()) self->waitForReview(tries - 1, action);
  });
}

void TapeDeckModel::finishKeepLast(double span, bool printsToShelf) {
  const std::string answer = inputs_.onExport ? inputs_.onExport(span, 0) : "TAPE PRINT FAILED";
  const bool failed = isFailure(answer);
  // Only a take that was just kept is sent: after a failed keep the newest take is an older one.
  if (!failed && printsToShelf && inputs_.shelfSend) inputs_.shelfSend([](std::string) {});
  sendWillChange();
  // Success and failure both end here: the ring returns to live and keeping is cleared, without
  // which the keep keys would stay disabled.
  tape_.liveRequest = true;
  inBehind = 0;
  outBehind = 0;
  keeping = false;
  toast = failed ? answer : "KEPT " + durationText(span) + " · IT IS LISTED BELOW";
}

void TapeDeckModel::keepPart(bool printsToShelf) {
  if (!partPicked()) return setToast("DRAG BACK ON THE TAPE TO PICK A PART FIRST");
  const std::string answer = inputs_.onExport ? inputs_.onExport(inBehind, outBehind) : "TAPE PRINT FAILED";
  if (isFailure(answer)) return setToast(answer);
  // Set before the send, so that a failure answered at once replaces it; a successful send leaves
  // it standing.
  setToast("KEPT " + partLengthText() + " · IT IS LISTED BELOW");
  if (printsToShelf && inputs_.shelfSend) {
    std::weak_ptr<TapeDeckModel> weak = weak_from_this();
    inputs_.shelfSend([weak](std::string message) {
      if (auto self = weak.lock(); self && (isFailure(message) || message.find("OUT OF REACH") != std::string::npos))
        self->setToast(std::move(message));
    });
  }
}

void TapeDeckModel::sendPartToCrate() {
  if (!partPicked()) return setToast("DRAG BACK ON THE TAPE TO PICK A PART FIRST");
  if (!inputs_.crateName) return;
  TapeDeckInputs::CrateName n = inputs_.crateName();
  if (const auto bars = partBars()) n.name += " " + std::to_string(*bars) + "BARS";
  setToast(PartExport::sendToCrate(tape_, n.app, n.name, n.bpm, inBehind, outBehind, main_.clock().date()));
}

void TapeDeckModel::sendPartToLibrary() {
  if (!partPicked()) return setToast("DRAG BACK ON THE TAPE TO PICK A PART FIRST");
  if (!inputs_.crateName) return;
  const TapeDeckInputs::CrateName n = inputs_.crateName();
  // Set first, since each later outcome overwrites it.
  setToast("SENDING…");
  auto frames = tape_.capture(inBehind, outBehind);
  if (!frames) return setToast("NOTHING ON TAPE THERE");
  std::weak_ptr<TapeDeckModel> weak = weak_from_this();
  PartExport::sendToLibrary(recordingName(n.app, n.name, n.bpm, main_.clock().date()), std::move(frames->left),
                            std::move(frames->right), tape_.sampleRate, [weak](std::string answer) {
                              if (auto self = weak.lock()) self->setToast(std::move(answer));
                            });
}

}  // namespace k72
