// The shared parameter block through which every thread but the render thread talks to the chain.
#pragma once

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
  RigParams() = default;
  RigParams(const RigParams&) = delete;
  RigParams& operator=(const RigParams&) = delete;

  // Writes every pedal and amp field from the rig, the cabinet index resolved against the number
  // of loaded impulse responses, the board order and engaged mask; then bumps `revision`.
  void apply(const Rig& rig, int irCount);

  // Adds one to a one-shot request counter (flushRequest, loopRecordReq, …), wrapping.
  void increment(std::atomic<std::int32_t>& counter);

  // Fields in declaration order; the initial values hold until the first rig is applied.
  std::atomic<float> compSustain{0.5f};
  std::atomic<float> compLevel{0.7f};
  std::atomic<float> driveDrive{0.35f};
  std::atomic<float> driveTone{0.5f};
  std::atomic<float> driveLevel{0.6f};
  std::atomic<float> fuzzSustain{0.5f};
  std::atomic<float> fuzzTone{0.5f};
  std::atomic<float> fuzzLevel{0.6f};
  std::atomic<float> chRate{0.35f};
  std::atomic<float> chDepth{0.4f};
  std::atomic<float> chLag{0.3f};
  std::atomic<float> chBlend{0.5f};
  std::atomic<float> dlTimeMs{315.0f};  // milliseconds, 20 to 2000
  std::atomic<float> dlFeedback{0.45f};
  std::atomic<float> dlMix{0.35f};
  std::atomic<float> dlMod{0.2f};
  std::atomic<float> ampVolume{0.35f};
  std::atomic<float> ampTreble{0.55f};
  std::atomic<float> ampBass{0.5f};
  std::atomic<float> ampReverb{0.25f};
  std::atomic<float> ampDwell{0.4f};
  std::atomic<float> ampTremSpeed{0.35f};
  std::atomic<float> ampTremIntensity{0.0f};
  std::atomic<float> ampMaster{0.7f};
  std::atomic<std::int32_t> ampCabIndex{0};     // 1-based impulse response; 0: the built-in cabinet filter
  std::atomic<std::int32_t> ampBassSpeaker{0};  // 1: bass-speaker cabinet voicing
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
  std::atomic<float> loopLevel{0.8f};
  std::atomic<float> loopBPM{120.0f};
  std::atomic<std::int32_t> loopCountIn{1};
  std::atomic<std::int32_t> loopAuto{1};
  std::atomic<std::int32_t> loopLenTarget{0};
  std::atomic<std::int32_t> loopLenReq{0};
  std::atomic<float> qzRate{0.45f};
  std::atomic<float> qzMix{0.85f};
  std::atomic<float> qzLap{0.35f};
  std::atomic<float> qzSwing{0.15f};
  std::atomic<std::int32_t> qzBits{45};  // week pattern; the kernel keeps the low 7 bits
  std::atomic<std::int32_t> qzLapReset{0};
  std::atomic<float> hsSoak{0.55f};
  std::atomic<float> hsSteam{0.35f};
  std::atomic<float> hsMurk{0.45f};
  std::atomic<float> hsMix{0.45f};
  std::atomic<float> hsTemp{0.32f};
  std::atomic<std::int32_t> hsHold{0};
  std::atomic<float> hsStir{0.0f};
  std::atomic<float> cvPace{0.45f};
  std::atomic<float> cvSway{0.5f};
  std::atomic<float> cvMirage{0.35f};
  std::atomic<float> cvBells{0.4f};
  std::atomic<float> cvDrone{0.45f};
  std::atomic<std::int32_t> cvBellTap{0};
  std::atomic<float> lhBeam{0.35f};
  std::atomic<float> lhLens{0.55f};
  std::atomic<float> lhFog{0.25f};
  std::atomic<float> lhMix{0.5f};
  std::atomic<std::int32_t> lhHornTap{0};
  std::atomic<float> hgGrain{0.45f};
  std::atomic<float> hgPour{0.5f};
  std::atomic<float> hgTurn{0.25f};
  std::atomic<float> hgSift{0.15f};
  std::atomic<float> hgMix{0.4f};
  std::atomic<std::int32_t> hgFlipTap{0};
  std::atomic<float> amDial{0.4f};
  std::atomic<float> amDrift{0.3f};
  std::atomic<float> amStatic{0.35f};
  std::atomic<float> amGlow{0.4f};
  std::atomic<float> amMix{0.5f};
  std::atomic<float> rvDecay{0.5f};
  std::atomic<float> rvTone{0.6f};
  std::atomic<float> rvMod{0.3f};
  std::atomic<float> rvMix{0.35f};
  std::atomic<std::int32_t> rvMode{1};  // 0, 1 or 2

 private:
  std::mutex writerMutex_;
};

// The render thread never waits on these.
static_assert(std::atomic<float>::is_always_lock_free);
static_assert(std::atomic<std::int32_t>::is_always_lock_free);
static_assert(std::atomic<std::uint64_t>::is_always_lock_free);

}  // namespace k72
