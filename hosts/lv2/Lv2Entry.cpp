// The plug-in binary's entry point: the three K-72 plug-ins as LV2 descriptors over one audio unit.
#include "hosts/lv2/Lv2Adapter.h"
#include "src/audiounit/K72AudioUnit.h"

#include <lv2/core/lv2.h>
#include <lv2/state/state.h>

#include <cstring>
#include <string>

namespace {

using k72lv2::Adapter;

struct PluginDef {
  const char* uri;
  au::ComponentDescription description;
  k72lv2::PortMap ports;
};

constexpr au::FourCharCode kManufacturer = au::fourCC("Vntr");

// Port indexes as the bundle's k72.ttl declares them.
const PluginDef kPlugins[] = {
    {"urn:k72:effect",
     {au::componentType::effect, au::fourCC("k72a"), kManufacturer},
     {0, 1u, 2u, std::nullopt, 3, 4, 5u}},
    {"urn:k72:guitar",
     {au::componentType::musicDevice, au::fourCC("k72g"), kManufacturer},
     {0, std::nullopt, std::nullopt, 1u, 2, 3, 4u}},
    {"urn:k72:bass",
     {au::componentType::musicDevice, k72::K72AudioUnit::bassSubtype, kManufacturer},
     {0, std::nullopt, std::nullopt, 1u, 2, 3, 4u}},
};

// Never destroyed: a host may still make instances or save their state from its exit handlers.
const std::vector<k72lv2::StateKey>& stateKeys() {
  static const std::vector<k72lv2::StateKey>& keys = *new const std::vector<k72lv2::StateKey>{
      {k72::K72AudioUnit::rigKey, "urn:k72:rig"},
      {k72::K72AudioUnit::bassSpeakerKey, "urn:k72:bassSpeaker"},
  };
  return keys;
}

Adapter* adapter(LV2_Handle h) { return static_cast<Adapter*>(h); }

// Nothing may throw across the LV2 boundary: every entry point catches what its calls may throw.
LV2_Handle instantiate(const LV2_Descriptor* descriptor, double rate, const char* bundlePath,
                       const LV2_Feature* const* features) {
  for (const PluginDef& def : kPlugins) {
    if (std::strcmp(def.uri, descriptor->URI) != 0) continue;
    if (!k72::K72AudioUnit::supportsRate(rate)) {
      k72lv2::logError(features,
                       "the sample rate " + std::to_string(rate) + " Hz is not supported (8000 to 384000 Hz)");
      return nullptr;
    }
    try {
      auto unit = std::make_unique<k72::K72AudioUnit>(def.description, 0,
                                                      k72::K72AudioUnit::Services::standard(fnd::Bundle(bundlePath)));
      k72::K72AudioUnit* k72unit = unit.get();
      std::unique_ptr<Adapter> made = Adapter::create(std::move(unit), def.ports, stateKeys(), rate, features);
      if (!made) return nullptr;
      // The mirror made a stored rig the unit's rig: the host learns that the state to save changed.
      Adapter* raw = made.get();
      k72unit->setOnStateChanged([raw] { raw->markStateChanged(); });
      return made.release();
    } catch (const std::exception& e) {
      k72lv2::logError(features, std::string("the plug-in could not be made: ") + e.what());
      return nullptr;
    } catch (...) {
      return nullptr;
    }
  }
  return nullptr;
}

void connectPort(LV2_Handle h, uint32_t port, void* data) { adapter(h)->connectPort(port, data); }
void activate(LV2_Handle h) {
  try {
    adapter(h)->activate();
  } catch (...) {
    // The adapter logs and stays silent; only reporting itself can fail here.
  }
}

void run(LV2_Handle h, uint32_t n) {
  try {
    adapter(h)->run(n);
  } catch (...) {
    // The render path does not throw; this only keeps a host alive should it ever.
  }
}

void deactivate(LV2_Handle h) {
  try {
    adapter(h)->deactivate();
  } catch (...) {
  }
}

// A faceplate may keep the unit after the instance is gone; the unit's hook must not reach the freed adapter.
void cleanup(LV2_Handle h) {
  static_cast<k72::K72AudioUnit&>(adapter(h)->unit()).setOnStateChanged(nullptr);
  delete adapter(h);
}

LV2_State_Status save(LV2_Handle h, LV2_State_Store_Function store, LV2_State_Handle handle, uint32_t,
                      const LV2_Feature* const*) {
  try {
    return adapter(h)->save(store, handle);
  } catch (...) {
    return LV2_STATE_ERR_UNKNOWN;
  }
}

// Safe while run() goes on in another thread (the plug-in declares state:threadSafeRestore): the unit
// guards its rig and the render thread reads the parameter block as designed for concurrent writers.
LV2_State_Status restore(LV2_Handle h, LV2_State_Retrieve_Function retrieve, LV2_State_Handle handle, uint32_t,
                         const LV2_Feature* const*) {
  try {
    return adapter(h)->restore(retrieve, handle);
  } catch (...) {
    return LV2_STATE_ERR_UNKNOWN;
  }
}

const void* extensionData(const char* uri) {
  static const LV2_State_Interface state{save, restore};
  return std::strcmp(uri, LV2_STATE__interface) == 0 ? &state : nullptr;
}

const LV2_Descriptor kDescriptors[] = {
    {kPlugins[0].uri, instantiate, connectPort, activate, run, deactivate, cleanup, extensionData},
    {kPlugins[1].uri, instantiate, connectPort, activate, run, deactivate, cleanup, extensionData},
    {kPlugins[2].uri, instantiate, connectPort, activate, run, deactivate, cleanup, extensionData},
};

}  // namespace

LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor(uint32_t index) {
  return index < std::size(kDescriptors) ? &kDescriptors[index] : nullptr;
}
