// Plucked-string synthesizer: six waveguide voices, their command queue and the guitar pickup filter.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <span>
#include <vector>

#include "src/dsp/Biquad.h"

namespace k72 {

// Shared by the render state (which plays it), the engine backend and the on-screen instrument.
// Threads: pluck/slide/bend/damp/post/setBass from any thread except the render thread (they take
// a blocking lock only to append); postFromRender, drainCommands and renderSample on the render
// thread only (never blocking); prepare on the host's calling thread while nothing renders.
class StringBank final {
 public:
  static constexpr int kStrings = 6;
  static constexpr int kQueueCapacity = 64;

  // One string command. Kinds other than the four below are ignored when drained.
  struct StringCmd {
    static constexpr int32_t kPluck = 0;
    static constexpr int32_t kSlide = 1;
    static constexpr int32_t kBend = 2;
    static constexpr int32_t kDamp = 4;

    int32_t kind = kPluck;
    int32_t string = 0;   // voice index
    float value = 0.0f;   // MIDI note (pluck, slide), cents (bend), 0 (damp)
    float value2 = 0.0f;  // pluck strength 0..1, else 0
    // Seconds after the first frame of the render call that takes the command before it plays, to
    // the nearest frame; 0 plays it at that first frame. A strum hands over all its plucks at once,
    // so their gaps hold to the frame however seldom the poster's thread runs.
    float delay = 0.0f;
  };

  // One waveguide string: a loop memory read at a gliding length, excited by a pulse (guitar)
  // or filtered noise (bass), picked up through comb taps and a one-pole.
  struct StringVoice {
    std::vector<float> buf;  // loop memory; its length is a power of two
    int32_t mask = 0;
    int32_t w = 0;           // next write position
    float dLen = 100.0f;     // current loop length, samples
    float dTarget = 100.0f;  // length it glides to
    float glide = 0.002f;    // glide coefficient per sample
    int32_t exciteLeft = 0;  // excitation samples still to add
    bool active = false;
    float fb = 0.996f;       // loop gain per pass
    int32_t life = 0;        // samples until forced silence
    float baseMidi = 40.0f;  // note plucked or slid to (bends are measured from it)
    float lastRead = 0.0f;   // previous loop read, for the two-point average
    int32_t exciteTotal = 1;
    float excPrev = 0.0f;  // noise low-pass state (bass excitation)
    float excMix = 0.6f;   // noise low-pass coefficient / noise share
    float excAmp = 0.8f;
    float tone = 0.25f;  // output low-pass base
    float lp = 0.0f;     // output low-pass state
    float gain = 1.0f;
    int32_t quiet = 0;     // consecutive near-silent samples
    float damp = 0.1f;     // weight of the previous read in the loop average
    float pickTap = 0.0f;  // bass pick-position comb distance (0: guitar pickups)
    float loopC = 0.0f;    // bass loop low-pass coefficient (0: none)
    float loopLP = 0.0f;
    float dcIn = 0.0f, dcOut = 0.0f;  // bass DC blocker
    bool pulse = false;               // guitar excitation and cubic read
    float beta = 0.14f;               // pulse width as a fraction of the period
    int32_t pickN = 0;                // pulse high length, samples
    float e1 = 0.0f, e2 = 0.0f;       // the pulse's two smoothing stages
    float edge = 0.6f;
    float openLen = 100.0f;  // open-string period, samples
    int32_t hush = 0;        // samples of muting still applied to the old vibration
    int32_t hushTotal = 0;
  };

  // Open MIDI note of a string (0 is the lowest) on the guitar (six) or the bass (four strings).
  static int openNote(bool bass, int string);

  StringBank();
  StringBank(const StringBank&) = delete;
  StringBank& operator=(const StringBank&) = delete;

  // Sets the voices' rate and sizes their loop memories for it (they grow above 48 kHz so the
  // lowest notes keep their pitch); silences every voice and clears what earlier rendering left: the
  // noise source restarts from its seed, every waiting command (posted by any thread, delayed or not)
  // is dropped, and frames count from 0 again. Allocates: never call while rendering.
  void prepare(float sampleRate);
  float engineRate() const { return engineRate_; }

  // Queue a command. When 64 are already waiting, a string's damp and its latest bend are still
  // kept (they play after the waiting ones); any other command is dropped.
  void pluck(int string, float midi, float gain, float delay = 0.0f);
  void slide(int string, float midi);
  void bend(int string, float cents);
  void damp(int string);
  void post(const StringCmd& cmd);
  // Queues several commands at once (a strum's plucks): one drain takes all of them, so their delays
  // count from the same frame. Beyond the 64 waiting, as for one command.
  void post(std::span<const StringCmd> cmds);

  // The render thread's own posting path (the MIDI handler): a render-local queue of 64, no lock.
  // Its commands play after the ones posted by other threads, at the same drain. Nothing is lost:
  // a full queue is drained on the spot (the same frame as the drain it was waiting for), so a
  // burst of messages keeps every note-off and its last bend.
  void postFromRender(const StringCmd& cmd);

  // Switching between guitar and bass damps all six strings first.
  void setBass(bool b);
  bool isBass() const { return bass_.load(std::memory_order_relaxed); }

  // Once per render call (or, for a full queue, from postFromRender): redesigns the pickup filter
  // if its settings moved, then plays the waiting commands, or keeps those with a delay for the
  // frame they are due at (at most 64 kept; more are dropped, and so is a command whose delay is not
  // finite). When another thread holds the lock, its commands wait for the next call.
  void drainCommands();

  // One output sample: the sum of the sounding voices (through the pickup filter on guitar), after
  // the delayed commands due at this frame have played.
  float renderSample();
  // frames output samples, the same as that many calls of renderSample and faster: each voice
  // runs a stretch of samples at a time, and the stretches end where a delayed command is due.
  void renderBlock(float* out, int frames);

  // Pickup and playing settings, written by the main thread while the render thread reads them.
  std::atomic<int32_t> pluckPickup{1};     // 0 neck, 1 middle, 2 bridge
  std::atomic<float> pluckToneKnob{0.7f};  // 0..1
  std::atomic<float> pluckVolume{0.85f};   // 0..1
  std::atomic<int32_t> pluckStyle{1};      // 0 finger, any other value pick

  // Render-thread state, public for inspection.
  std::array<StringVoice, kStrings> strings;
  Biquad coil;  // guitar pickup low-pass; passes through until the first drain designs it

 private:
  void handle(const StringCmd& cmd);
  // Plays a drained command now or keeps it for its frame.
  void take(const StringCmd& cmd);
  // Plays the kept commands due at the current frame, in posting order.
  void playDue();
  void renderStretch(float* out, int frames);
  void handlePluck(int s, float midi, float strength);
  float period(float midi) const;
  float clampedPeriod(float midi) const;
  float loopLength(float midi, const StringVoice& v) const;
  float drawLcg();
  void redesignCoil();
  template <typename State, typename Consts>
  float voiceStep(const StringVoice& v, State& st, const Consts& c, float* b, int32_t pickup, float lpCoef,
                  float volume);
  int runVoice(StringVoice& v, float* out, int n, int32_t pickup, float toneKnob, float volume);
  void runPlainVoices(StringVoice* const* voices, int count, float* const* rows, int n, int32_t pickup, float toneKnob,
                      float volume);
  void runCoil(float* x, int n);

  static constexpr int kBlock = 64;  // samples a voice runs at a time

  float engineRate_ = 48000.0f;
  float maxLoop_ = 4088.0f;     // longest loop the memories hold (capacity − 8)
  int32_t quietLimit_ = 24000;  // half a second of near silence ends a voice
  std::atomic<bool> bass_{false};

  std::mutex pluckLock_;
  std::array<StringCmd, kQueueCapacity> pendingCmds_{};  // guarded by pluckLock_
  int pendingCount_ = 0;                                 // guarded by pluckLock_
  // A string's damp and latest bend that found the queue full (guarded by pluckLock_): slot s
  // holds string s's bend, slot kStrings + s its damp; a set bit in lateSet_ marks a used slot.
  std::array<StringCmd, 2 * kStrings> lateCmds_{};
  uint32_t lateSet_ = 0;
  std::array<StringCmd, kQueueCapacity> takenCmds_{};    // render thread
  std::array<StringCmd, 2 * kStrings> takenLate_{};      // render thread
  std::array<StringCmd, kQueueCapacity> renderCmds_{};   // render thread
  int renderCount_ = 0;

  // Delayed commands waiting for their frame (render thread); frames count from prepare.
  struct Scheduled {
    uint64_t due = 0;
    StringCmd cmd;
  };
  std::array<Scheduled, kQueueCapacity> scheduled_{};
  int scheduledCount_ = 0;
  uint64_t nextDue_ = UINT64_MAX;  // the earliest due frame kept
  uint64_t frame_ = 0;             // the frame renderSample or renderBlock produces next

  static constexpr uint32_t kSeed = 2654435769u;
  uint32_t pluckSeed_ = kSeed;

  float coilDCIn_ = 0.0f, coilDCOut_ = 0.0f;
  bool coilDesigned_ = false;
  int32_t coilPickup_ = 0;
  float coilTone_ = 0.0f;
  float coilRate_ = 0.0f;
};

}  // namespace k72
