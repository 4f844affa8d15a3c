// The shared parameter block through which every thread but the render thread talks to the chain.
#pragma once

#include "src/dsp/AmpControls.h"
#include "src/rig/Rig.h"

#include <atomic>
#include <cstdint>
#include <mutex>

namespace k72 {

// One block, shared by reference (std::shared_ptr) between the render state, the controller, the
// rig mirror and the faces. The render thread only reads it, without a lock.
//
// Every field is an atomic read and written with std::memory_order_relaxed, except `revision`:
// apply() stores it last with release, and the render side loads it with acquire, so once it sees a
// new revision it also sees every field that apply() wrote before it. Several threads write the
// block (host thread, main thread, rig mirror); apply() and increment() serialise them through one
// writer mutex. Plain settings written by a single owner (hsHold, hsStir, ampBassSpeaker,
// loopLenTarget) are stored directly with relaxed order.
//
// One-shot requests are counters that writers increment (wrapping) and the render side compares with
// its own copy for inequality; they are never reset.
class RigParams final {
 public:
  // The fields that follow pedal knobs (those without a value beside them) start where a rig with an empty
  // board puts them, at the kinds' default knobs; the others start at the value beside them.
  RigParams();
  RigParams(const RigParams&) = delete;
  RigParams& operator=(const RigParams&) = delete;

  // Writes every pedal and amp field from the rig, the cabinet index resolved against the number
  // of loaded impulse responses, the board order and engaged mask; then bumps `revision`.
  void apply(const Rig& rig, int irCount);

  // Adds one to a one-shot request counter (flushRequest, loopRecordReq, …), wrapping.
  void increment(std::atomic<std::int32_t>& counter);

  // Where the amp's fields start: the amp's own defaults.
  static constexpr AmpControls kAmpDefaults{};

  // Fields in declaration order; the initial values hold until the first rig is applied.
  std::atomic<float> compSustain;
  std::atomic<float> compLevel;
  std::atomic<float> driveDrive;
  std::atomic<float> driveTone;
  std::atomic<float> driveLevel;
  std::atomic<float> fuzzSustain;
  std::atomic<float> fuzzTone;
  std::atomic<float> fuzzLevel;
  std::atomic<float> chRate;
  std::atomic<float> chDepth;
  std::atomic<float> chLag;
  std::atomic<float> chBlend;
  std::atomic<float> dlTimeMs{315.0f};  // milliseconds, 20 to 2000; not the default knob's 126 ms
  std::atomic<float> dlFeedback;
  std::atomic<float> dlMix;
  std::atomic<float> dlMod;
  std::atomic<float> ampVolume{kAmpDefaults.volume};
  std::atomic<float> ampTreble{kAmpDefaults.treble};
  std::atomic<float> ampBass{kAmpDefaults.bass};
  std::atomic<float> ampReverb{kAmpDefaults.reverb};
  std::atomic<float> ampDwell{kAmpDefaults.dwell};
  std::atomic<float> ampTremSpeed{kAmpDefaults.tremSpeed};
  std::atomic<float> ampTremIntensity{kAmpDefaults.tremIntensity};
  std::atomic<float> ampMaster{kAmpDefaults.master};
  std::atomic<std::int32_t> ampCabIndex{kAmpDefaults.cabIndex};  // 1-based impulse response; 0: built-in cabinet
  std::atomic<std::int32_t> ampBassSpeaker{kAmpDefaults.bassSpeaker ? 1 : 0};  // 1: bass-speaker cabinet voicing
  std::atomic<std::int32_t> ampOn{1};
  // Board order: slot i in bits 4i…4i+3 holds a kind's raw value; ten slots; 15 (or above 12) is empty.
  std::atomic<std::uint64_t> chainOrder{0x43210};
  std::atomic<std::uint32_t> bypassMask{0};  // bit k set: the pedal of kind k is engaged
  std::atomic<std::int32_t> revision{0};     // release/acquire, see above
  std::atomic<std::int32_t> flushRequest{0};
  // The looper screens' requests and the looper's settings: written by the screens and apply(), read by no
  // engine in this unit (the looper slot of the chain passes audio through).
  std::atomic<std::int32_t> loopRecordReq{0};
  std::atomic<std::int32_t> loopClearReq{0};
  std::atomic<float> loopLevel;
  std::atomic<float> loopBPM;
  std::atomic<std::int32_t> loopCountIn;
  std::atomic<std::int32_t> loopAuto;
  std::atomic<std::int32_t> loopLenTarget{0};
  std::atomic<std::int32_t> loopLenReq{0};
  std::atomic<float> qzRate;
  std::atomic<float> qzMix;
  std::atomic<float> qzLap;
  std::atomic<float> qzSwing;
  std::atomic<std::int32_t> qzBits;  // week pattern; the kernel keeps the low 7 bits
  std::atomic<std::int32_t> qzLapReset{0};
  std::atomic<float> hsSoak;
  std::atomic<float> hsSteam;
  std::atomic<float> hsMurk;
  std::atomic<float> hsMix;
  std::atomic<float> hsTemp;
  std::atomic<std::int32_t> hsHold{0};
  std::atomic<float> hsStir{0.0f};
  std::atomic<float> cvPace;
  std::atomic<float> cvSway;
  std::atomic<float> cvMirage;
  std::atomic<float> cvBells;
  std::atomic<float> cvDrone;
  std::atomic<std::int32_t> cvBellTap{0};
  std::atomic<float> lhBeam;
  std::atomic<float> lhLens;
  std::atomic<float> lhFog;
  std::atomic<float> lhMix;
  std::atomic<std::int32_t> lhHornTap{0};
  std::atomic<float> hgGrain;
  std::atomic<float> hgPour;
  std::atomic<float> hgTurn;
  std::atomic<float> hgSift;
  std::atomic<float> hgMix;
  std::atomic<std::int32_t> hgFlipTap{0};
  std::atomic<float> amDial;
  std::atomic<float> amDrift;
  std::atomic<float> amStatic;
  std::atomic<float> amGlow;
  std::atomic<float> amMix;
  std::atomic<float> rvDecay;
  std::atomic<float> rvTone;
  std::atomic<float> rvMod;
  std::atomic<float> rvMix;
  std::atomic<std::int32_t> rvMode;  // 0, 1 or 2

 private:
  std::mutex writerMutex_;
};

// The render thread never waits on these.
static_assert(std::atomic<float>::is_always_lock_free);
static_assert(std::atomic<std::int32_t>::is_always_lock_free);
static_assert(std::atomic<std::uint64_t>::is_always_lock_free);

}  // namespace k72
