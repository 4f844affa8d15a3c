// The base of every plug-in unit: identity, buses, parameters, saved state, render resources, render function.
#pragma once

#include "platform/au/Bus.h"
#include "platform/au/ComponentDescription.h"
#include "platform/au/Parameter.h"
#include "platform/au/RenderFunction.h"
#include "platform/au/StateDict.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>

namespace au {

// A unit is made by a host on one of its threads, configured (bus formats, maximum frames),
// allocated, rendered on the real-time thread through its render function, and deallocated.
// Set-up failures throw Error; render results are statuses.
class AudioUnitBase {
 public:
  // Throws Error(invalidComponentDescription) for a description without a component type.
  explicit AudioUnitBase(const ComponentDescription& description, std::uint32_t options = 0);
  virtual ~AudioUnitBase();

  AudioUnitBase(const AudioUnitBase&) = delete;
  AudioUnitBase& operator=(const AudioUnitBase&) = delete;

  // The base has no buses; units override these.
  virtual BusArray& inputBusses();
  virtual BusArray& outputBusses();

  // At most this many frames per render call. Throws Error(cannotDoInCurrentContext) while allocated.
  std::uint32_t maximumFramesToRender() const { return maximumFrames_; }
  void setMaximumFramesToRender(std::uint32_t frames);

  // Seconds of sound the unit may go on making after its input stops.
  virtual double tailTime() const { return 0.0; }

  // The unit's parameters, or null when it has none.
  const ParameterTree* parameterTree() const { return tree_.get(); }

  // The state a host saves: the component's identity under "type", "subtype", "manufacturer".
  virtual StateDict fullState() const;
  // Restores a saved state; nothing (nullopt) means "no state". The base keeps nothing.
  virtual void setFullState(const std::optional<StateDict>& state);

  // Checks the configuration and marks the unit ready to render. Throws Error(failedInitialization)
  // without an output bus or with zero maximum frames. Overrides call the base first.
  virtual void allocateRenderResources();
  // Marks the unit not ready; overrides call the base first.
  virtual void deallocateRenderResources();
  bool renderResourcesAllocated() const { return allocated_.load(std::memory_order_acquire); }

  // The render function, made once on first use (from the set-up thread, before rendering) and
  // the same object on every later call.
  const RenderFunction& internalRenderBlock();

 protected:
  void setParameterTree(std::unique_ptr<ParameterTree> tree) { tree_ = std::move(tree); }
  // Called once to make the render function; it must not allocate, block or log when called.
  virtual RenderFunction makeRenderFunction() = 0;

 private:
  ComponentDescription description_;
  std::uint32_t maximumFrames_ = 512;
  std::unique_ptr<ParameterTree> tree_;
  std::atomic<bool> allocated_{false};
  std::unique_ptr<RenderFunction> render_;
  BusArray noInputs_{std::vector<std::shared_ptr<Bus>>{}};
  BusArray noOutputs_{std::vector<std::shared_ptr<Bus>>{}};
};

}  // namespace au
