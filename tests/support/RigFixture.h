// The trio the controller, panel and main-screen tests stand on: a real unit (effect, guitar or bass) and its
// engine backend under a rig controller, all on private services (manual main queue, in-memory defaults, a
// rig store, a silent preview output, a private home), with the bundle and the impulse-response folder the
// unit reads, and rigs built from a list of pedal kinds.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Defaults.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Queues.h"
#include "platform/foundation/SystemNotification.h"
#include "platform/media/AudioOutput.h"
#include "src/audiounit/IRLoader.h"
#include "src/audiounit/K72AudioUnit.h"
#include "src/audiounit/RigStore.h"
#include "src/controller/AURigBackend.h"
#include "src/controller/RigController.h"
#include "tests/support/HomeFixture.h"

namespace k72test {

inline const au::ComponentDescription kEffect{au::componentType::effect, au::fourCC("k72a"), au::fourCC("Vntr")};
inline const au::ComponentDescription kGuitar{au::componentType::musicDevice, au::fourCC("k72g"), au::fourCC("Vntr")};
inline const au::ComponentDescription kBass{au::componentType::musicDevice, au::fourCC("k72b"), au::fourCC("Vntr")};

class RigFixture : public HomeFixture {
 protected:
  void TearDown() override {
    controller.reset();
    backend.reset();
    unit.reset();
    HomeFixture::TearDown();
  }

  k72::K72AudioUnit::Services unitServices() {
    return k72::K72AudioUnit::Services{
        fnd::Bundle(bundle), [this] { return std::optional<std::filesystem::path>(irs); }, &store, &mirror, 1.5};
  }
  k72::RigController::Services services() {
    return k72::RigController::Services{&main, &main, &standard, &store, output, &log};
  }

  // A unit of that kind with a backend and a controller over it (inside a host unless told).
  k72::RigController& makeRig(const au::ComponentDescription& d, const std::optional<k72::Rig>& rig, bool isPlugin) {
    unit = std::make_shared<k72::K72AudioUnit>(d, 0, unitServices());
    backend = std::make_shared<k72::AURigBackend>(unit, main);
    // Made from the rig itself or from no rig, never by moving an optional (which GCC 12 takes for a read of
    // an uninitialised value in sanitizer builds).
    controller = rig ? k72::RigController::make(backend, isPlugin, *rig, services())
                     : k72::RigController::make(backend, isPlugin, std::nullopt, services());
    return *controller;
  }

  // A bundle holding the first `count` built-in cabinets; the unit loads them when allocated.
  void useCabinets(int count) {
    bundle = home / "bundle";
    std::filesystem::create_directories(bundle);
    const std::filesystem::path resources = fnd::Bundle::main().folder();
    for (int i = 0; i < count; ++i) {
      const std::string file = std::string(k72::IRLoader::builtInCabinets[std::size_t(i)].resource) + ".wav";
      std::filesystem::copy_file(resources / file, bundle / file, std::filesystem::copy_options::overwrite_existing);
    }
  }

  std::optional<std::string> toast() const { return controller->toast.get(); }

  std::filesystem::path bundle = fnd::Bundle::main().folder();
  std::filesystem::path irs = std::filesystem::path("/nonexistent-k72-irs");
  fnd::MemoryDefaults group, standard;
  fnd::MemoryLog log;
  std::shared_ptr<fnd::LocalNotificationCenter> center = std::make_shared<fnd::LocalNotificationCenter>();
  k72::RigStore store{&group, standard, center, log};
  fnd::ManualExecutor mirror;
  fnd::ManualExecutor main;
  std::shared_ptr<media::SilentOutput> output = std::make_shared<media::SilentOutput>();
  std::shared_ptr<k72::K72AudioUnit> unit;
  std::shared_ptr<k72::AURigBackend> backend;
  std::shared_ptr<k72::RigController> controller;
};

// A rig named `name` with exactly these pedals (enabled, default knobs) and the default amp.
inline k72::Rig rigWith(const std::string& name, std::initializer_list<k72::PedalKind> kinds) {
  k72::Rig rig;
  rig.name = name;
  rig.chain.clear();
  for (k72::PedalKind k : kinds) rig.chain.push_back(k72::PedalConfig::defaults(k, true));
  return rig;
}

inline std::vector<k72::PedalKind> kindsOf(const k72::Rig& rig) {
  std::vector<k72::PedalKind> out;
  for (const auto& p : rig.chain) out.push_back(p.kind);
  return out;
}

}  // namespace k72test
