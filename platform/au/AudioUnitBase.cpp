// The plug-in unit base: lifecycle checks, identity state and the once-made render function.
#include "platform/au/AudioUnitBase.h"

#include "platform/au/Status.h"

namespace au {

// Supplies what units share: the identity, the frame limit, the allocated flag and a render
// function made on demand. The flag ties the calls together, as the frame limit can only change
// while it is clear.
AudioUnitBase::AudioUnitBase(const ComponentDescription& description, std::uint32_t /*options*/)
    : description_(description) {
  if (description.componentType == 0)
    throw Error(status::invalidComponentDescription, "component description without a type");
}

AudioUnitBase::~AudioUnitBase() = default;

BusArray& AudioUnitBase::inputBusses() { return noInputs_; }

BusArray& AudioUnitBase::outputBusses() { return noOutputs_; }

void AudioUnitBase::setMaximumFramesToRender(std::uint32_t frames) {
  if (renderResourcesAllocated())
    throw Error(status::cannotDoInCurrentContext, "maximum frames cannot change while allocated");
  maximumFrames_ = frames;
}

StateDict AudioUnitBase::fullState() const {
  return StateDict{
      {"type", std::int64_t(description_.componentType)},
      {"subtype", std::int64_t(description_.componentSubType)},
      {"manufacturer", std::int64_t(description_.componentManufacturer)},
  };
}

void AudioUnitBase::setFullState(const std::optional<StateDict>& /*state*/) {}

void AudioUnitBase::allocateRenderResources() {
  // The call is virtual, so a derived unit's own buses are counted; the base's empty array would
  // always fail here.
  if (outputBusses().count() == 0) throw Error(status::failedInitialization, "a unit needs an output bus");
  if (maximumFrames_ == 0) throw Error(status::failedInitialization, "maximum frames to render is 0");
  // Set last, so a failed check leaves the flag as it was; the release store pairs with the
  // acquire load in renderResourcesAllocated.
  allocated_.store(true, std::memory_order_release);
}

void AudioUnitBase::deallocateRenderResources() { allocated_.store(false, std::memory_order_release); }

const RenderFunction& AudioUnitBase::internalRenderBlock() {
  // Made here and not in the constructor, where the derived makeRenderFunction could not yet be
  // called.
  if (!render_) render_ = std::make_unique<RenderFunction>(makeRenderFunction());
  return *render_;
}

}  // namespace au
