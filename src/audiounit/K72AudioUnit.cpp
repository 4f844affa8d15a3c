// The audio unit: variants, buses, the "inChannel" parameter, saved state, rigs, render resources.
#include "src/audiounit/K72AudioUnit.h"

#include "src/audiounit/IRLoader.h"
#include "src/audiounit/RenderState.h"
#include "src/audiounit/RigMirror.h"
#include "src/audiounit/RigStore.h"
#include "src/dsp/DspMath.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <string_view>

namespace k72 {

namespace {

constexpr au::AudioFormat kStandardFormat{K72AudioUnit::defaultRate, 2};

bool isBassDescription(const au::ComponentDescription& d) {
  return d.componentType == au::componentType::musicDevice &&
         (d.componentSubType == K72AudioUnit::bassSubtype || d.componentSubType == K72AudioUnit::siblingBassSubtype);
}

std::unique_ptr<au::ParameterTree> makeParameterTree(const std::shared_ptr<RenderState>& state) {
  au::Parameter input;
  input.identifier = "inChannel";
  input.name = "INPUT";
  input.address = 0;
  input.minValue = 0.0f;
  input.maxValue = 2.0f;
  input.unit = au::ParameterUnit::indexed;
  input.valueStrings = {"STEREO", "CH 1", "CH 2"};
  input.flags = au::parameterFlag::readable | au::parameterFlag::writable;
  auto tree = std::make_unique<au::ParameterTree>(std::vector<au::Parameter>{input});
  // Rounded to the nearest channel, halves away from zero; a value that is not finite is ignored.
  tree->setValueObserver([state](const au::Parameter& p, float value) {
    if (p.address != 0 || !std::isfinite(value)) return;
    state->inChannel.store(saturatingInt<std::int32_t>(std::round(double(value))), std::memory_order_relaxed);
  });
  tree->setValueProvider([state](const au::Parameter& p) {
    return p.address == 0 ? float(state->inChannel.load(std::memory_order_relaxed)) : 0.0f;
  });
  return tree;
}

// The rig as the parameter block should see it: the pedal knobs and the eight amp knobs clamped to
// 0...1. The rig itself keeps its values as given; only what reaches the block is limited, since a
// finite value beyond float's range (1e300 in a rig file) would turn into an infinity there and
// play as the knob's default instead of its end stop.
Rig withKnobsInRange(Rig rig) {
  auto clamp = [](double& v) {
    if (!std::isnan(v)) v = std::clamp(v, 0.0, 1.0);
  };
  for (PedalConfig& pedal : rig.chain)
    for (double& knob : pedal.knobs) clamp(knob);
  for (double* v : {&rig.amp.volume, &rig.amp.treble, &rig.amp.bass, &rig.amp.reverb, &rig.amp.dwell, &rig.amp.speed,
                    &rig.amp.intensity, &rig.amp.master})
    clamp(*v);
  return rig;
}

}  // namespace

K72AudioUnit::Services K72AudioUnit::Services::standard(fnd::Bundle bundle) {
  Services s{std::move(bundle), &K72AudioUnit::sharedIRFolder, &RigStore::shared(), nullptr, 1.5};
  return s;
}

K72AudioUnit::K72AudioUnit(const au::ComponentDescription& description, std::uint32_t options, Services services)
    : au::AudioUnitBase(description, options),
      services_(std::move(services)),
      inputBus_(std::make_shared<au::Bus>(kStandardFormat)),
      outputBus_(std::make_shared<au::Bus>(kStandardFormat)),
      inBusses_(description.componentType == au::componentType::musicDevice
                    ? std::vector<std::shared_ptr<au::Bus>>{}
                    : std::vector<std::shared_ptr<au::Bus>>{inputBus_}),
      outBusses_(std::vector<std::shared_ptr<au::Bus>>{outputBus_}),
      state_(std::make_shared<RenderState>()) {
  state_->isInstrument = description.componentType == au::componentType::musicDevice;
  if (isBassDescription(description)) {
    state_->strings->setBass(true);
    state_->hand.bass = true;
    state_->params->ampBassSpeaker.store(1, std::memory_order_relaxed);
  }
  setMaximumFramesToRender(maxFrames);
  setParameterTree(makeParameterTree(state_));
}

// The mirror goes first: its work reaches the rig and the hooks declared after it.
K72AudioUnit::~K72AudioUnit() { mirror_.reset(); }

bool K72AudioUnit::isInstrument() const { return state_->isInstrument; }

bool K72AudioUnit::isBass() const { return state_->strings->isBass(); }

au::StateDict K72AudioUnit::fullState() const {
  au::StateDict state = au::AudioUnitBase::fullState();
  std::optional<au::Bytes> unread;
  Rig rig;
  {
    std::lock_guard lock(guard_);
    unread = unread_;
    if (!unread) rig = rig_;
  }
  if (unread) {
    state[rigKey] = std::move(*unread);
  } else if (auto json = rig.encode()) {
    state[rigKey] = au::bytesFrom(*json);
  }
  state[bassSpeakerKey] = state_->params->ampBassSpeaker.load(std::memory_order_relaxed) != 0;
  return state;
}

void K72AudioUnit::setFullState(const std::optional<au::StateDict>& state) {
  au::AudioUnitBase::setFullState(state);
  if (!state) return;
  // The saved bass-speaker flag is not read back: the bass always plays through its bass cabinet, and
  // the other variants never do, whichever variant saved the state.
  const au::Bytes* data = au::bytesValue(*state, rigKey);
  if (data == nullptr) return;
  const std::string_view json(reinterpret_cast<const char*>(data->data()), data->size());
  if (std::optional<Rig> rig = Rig::decodeLeniently(json, Rig())) {
    rig->normalize();
    install(*rig, false);  // the host's own state: nothing to tell it
  } else {
    std::lock_guard lock(guard_);
    unread_ = *data;
    ownsRig_ = true;  // the project's bytes stay what the unit saves, so the store's rig must not play
  }
}

void K72AudioUnit::allocateRenderResources() {
  au::AudioUnitBase::allocateRenderResources();
  try {
    const double busRate = outputBus_->format().sampleRate;
    if (!supportsRate(busRate))
      throw au::Error(au::status::formatNotSupported,
                      "the unit renders at 8 to 384 kHz, not " + std::to_string(busRate));
    const float rate = float(busRate);
    state_->kernel.prepare(rate);
    state_->rate = rate;
    state_->strings->prepare(rate);

    auto folder = services_.irFolder ? services_.irFolder : std::function<std::optional<std::filesystem::path>()>([] {
      return std::optional<std::filesystem::path>();
    });
    std::vector<LoadedIR> irs = IRLoader::shelfInTime(services_.bundle, rate, services_.irWait, folder);
    std::vector<std::vector<float>> taps;
    taps.reserve(irs.size());
    for (const LoadedIR& ir : irs) taps.push_back(ir.taps);
    state_->kernel.amp.setIRBank(taps);
    const int count = int(irs.size());

    {
      std::lock_guard lock(guard_);
      irCountLoaded_ = count;
      loadedIRs_ = std::move(irs);
    }
    // The mirror starts before the rig is chosen, so a rig stored meanwhile is not missed; it
    // follows only rigs stored from now on.
    RigStore* store = services_.store;
    mirror_.reset();
    if (store) {
      auto apply = [this](const Rig& rig) { applyStoredRig(rig); };
      mirror_ = services_.mirrorExecutor ? std::make_unique<RigMirror>(apply, *store, *services_.mirrorExecutor)
                                         : std::make_unique<RigMirror>(apply, *store);
    }
    // Only a unit that never held a rig of its own starts from the store's current rig; a rig the
    // host restored (or one applied or mirrored since) is what the unit plays and saves.
    {
      std::lock_guard lock(guard_);
      if (!ownsRig_ && store != nullptr && store->holdsCurrent()) rig_ = store->loadCurrent();
      ownsRig_ = true;
      state_->params->apply(withKnobsInRange(rig_), irCountLoaded_);
    }
    state_->allocate(inputBus_->format(), maximumFramesToRender());
  } catch (...) {
    deallocateRenderResources();
    throw;
  }
}

void K72AudioUnit::deallocateRenderResources() {
  au::AudioUnitBase::deallocateRenderResources();
  mirror_.reset();
  state_->deallocate();
}

void K72AudioUnit::applyRig(const Rig& rig) { install(rig, true); }

void K72AudioUnit::install(const Rig& rig, bool tellHost) {
  std::function<void(const Rig&)> hook;
  std::function<void()> changedHook;
  {
    std::lock_guard lock(guard_);
    // What the unit saves changes unless it already held this very rig (the faceplate installing
    // itself applies the rig it was given by the unit).
    if (tellHost && (unread_ || !(rig_ == rig))) changedHook = onStateChanged_;
    unread_.reset();
    rig_ = rig;
    ownsRig_ = true;
    state_->params->apply(withKnobsInRange(rig_), irCountLoaded_);
    hook = onRigApplied_;
  }
  if (hook) hook(rig);
  if (changedHook) changedHook();
}

void K72AudioUnit::applyStoredRig(const Rig& rig) { install(rig, true); }

void K72AudioUnit::setOnRigApplied(std::function<void(const Rig&)> hook) {
  std::lock_guard lock(guard_);
  onRigApplied_ = std::move(hook);
}

void K72AudioUnit::setOnStateChanged(std::function<void()> hook) {
  std::lock_guard lock(guard_);
  onStateChanged_ = std::move(hook);
}

Rig K72AudioUnit::rig() const {
  std::lock_guard lock(guard_);
  return rig_;
}

std::optional<au::Bytes> K72AudioUnit::unread() const {
  std::lock_guard lock(guard_);
  return unread_;
}

std::vector<LoadedIR> K72AudioUnit::loadedIRs() const {
  std::lock_guard lock(guard_);
  return loadedIRs_;
}

int K72AudioUnit::irCountLoaded() const {
  std::lock_guard lock(guard_);
  return irCountLoaded_;
}

std::optional<std::filesystem::path> K72AudioUnit::sharedIRFolder() { return fnd::appGroupIRsFolder(); }

au::RenderFunction K72AudioUnit::makeRenderFunction() {
  std::shared_ptr<RenderState> state = state_;
  return [state](au::RenderActionFlags&, const au::TimeStamp& timestamp, std::uint32_t frameCount, std::int64_t,
                 au::AudioBufferList& output, const au::RenderEvent* events, const au::PullInputFunction* pullInput) {
    return state->render(frameCount, timestamp, output, events, pullInput);
  };
}

}  // namespace k72
