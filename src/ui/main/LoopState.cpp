// The looper's texts by state, and the request counters the looper screens bump.
#include "src/ui/main/LoopState.h"

#include "src/dsp/RigParams.h"
#include "src/ui/kit/Palette.h"

#include <cmath>
#include <cstdio>

namespace k72 {

namespace {

// Everything a looper view shows about the loop is derived here from one LoopReport, so its texts
// and colours follow from the same state and cannot disagree. The LoopReport methods change
// nothing and can be called on each rebuild; two free functions at the end go the other way and
// write requests into RigParams. Texts with durations pass through a fixed 64-byte buffer that
// cuts off longer output, or through a bounded whole-seconds conversion.
std::string format(const char* pattern, double a, double b) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, pattern, a, b);
  return buffer;
}

// Whole seconds for the empty state's line: a value that is not finite or out of range reads 0.
long long wholeSeconds(double s) {
  // This test must precede the cast: converting NaN or an infinity to an integer is undefined in
  // C++.
  if (!std::isfinite(s) || s < 0) return 0;
  // The cap keeps the cast inside the range of long long, which ends near 9.2e18.
  if (s > 1e15) return 1000000000000000LL;
  // The cast drops the fraction, so 59.9 reads 59 where the %.0f texts would round to 60.
  return static_cast<long long>(s);
}

}  // namespace

std::string LoopReport::name() const {
  switch (state) {
    case LoopState::empty:
      return "EMPTY";
    case LoopState::recording:
      return "TAKING";
    case LoopState::playing:
      return "ROLLING";
    case LoopState::holding:
      return "HELD";
    case LoopState::counting:
      return "IN " + std::to_string(beat);
    case LoopState::overdubbing:
      return "LAYERING";
  }
  return "EMPTY";
}

std::string LoopReport::statusLine(int bpm) const {
  switch (state) {
    case LoopState::empty:
      return std::to_string(wholeSeconds(seconds)) + "S OF TAPE";
    case LoopState::recording:
      return format("%.1fS / %.0fS", seconds, length);
    case LoopState::counting:
      return std::to_string(bpm) + " BPM COUNT";
    default:
      return format("%.1fS / %.1fS", seconds, length);
  }
}

std::string LoopReport::sheetHint(bool countIn) const {
  switch (state) {
    case LoopState::empty:
      return countIn ? "REC — FOUR CLICKS, THEN IT DROPS" : "REC — TAP AND PLAY";
    case LoopState::recording:
      return "● REC — TAP TO CLOSE THE LOOP";
    case LoopState::playing:
      return "LOOP — TAP TO DUB";
    case LoopState::holding:
      return "HELD — TAP FOR THE TOP";
    case LoopState::counting:
      return "· " + std::to_string(beat) + " ·";
    case LoopState::overdubbing:
      return "DUB — TAP TO SEAL";
  }
  return {};
}

// The dim ink belongs to the two states for which sheetFill returns clear; the others put the hint
// on a coloured button. Change both methods together.
ui::Color LoopReport::sheetHintColor() const {
  return (state == LoopState::empty || state == LoopState::holding) ? Palette::inkDim : Palette::onAccent;
}

ui::Color LoopReport::sheetFill() const {
  switch (state) {
    case LoopState::recording:
      return Palette::red;
    case LoopState::playing:
      return Palette::accent;
    case LoopState::counting:
      return Palette::red.withOpacity(0.55);
    case LoopState::overdubbing:
      return Palette::accentSoft;
    default:
      return ui::Color::clear();
  }
}

std::string LoopReport::sheetStateLine(int bpm) const {
  switch (state) {
    case LoopState::empty:
      return "EMPTY — TAP THE PEDAL AND PLAY";
    case LoopState::recording:
      // The pattern has one conversion; printf evaluates the surplus 0 and ignores it.
      return format("TAKING — %.0fS OF TAPE TO USE", seconds, 0);
    case LoopState::playing:
      return "ROLLING — THE DRY TAKE, BACK THROUGH THE LIVE RIG";
    case LoopState::holding:
      return "HELD — THE LOOP WAITS";
    case LoopState::counting:
      return "COUNTING IN AT " + std::to_string(bpm) + " BPM";
    case LoopState::overdubbing:
      return "LAYERING — SOUND ON SOUND, ON TOP OF THE PASS";
  }
  return {};
}

std::string LoopReport::sheetLoopTime() const {
  if (state == LoopState::empty) return "—";
  return format("%.1fS", seconds, 0);
}

bool LoopReport::holdEnabled() const {
  return state == LoopState::playing || state == LoopState::holding || state == LoopState::overdubbing;
}

void requestLoopClear(RigParams& params) { params.increment(params.loopClearReq); }

void requestLoopFull(RigParams& params) {
  // Relaxed order is enough because the increment below publishes the store. In the reverse order
  // a reader could pair the new count with the previous target.
  params.loopLenTarget.store(0, std::memory_order_relaxed);
  params.increment(params.loopLenReq);
}

}  // namespace k72
