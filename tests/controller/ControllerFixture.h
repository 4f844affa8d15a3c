// Test helpers for the controller: a real unit on private services, a private home folder, virtual
// time for the main thread, a silent preview output, and waiting for answers of the shelf queue.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Defaults.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Queues.h"
#include "platform/foundation/SystemNotification.h"
#include "src/audiounit/IRLoader.h"
#include "src/audiounit/K72AudioUnit.h"
#include "src/audiounit/RigStore.h"
#include "src/controller/AURigBackend.h"
#include "src/controller/RigController.h"
#include "src/tape/VantorLibrary.h"
#include "tests/support/HomeFixture.h"

namespace k72test {

namespace fs = std::filesystem;

inline const au::ComponentDescription kEffect{au::componentType::effect, au::fourCC("k72a"), au::fourCC("Vntr")};
inline const au::ComponentDescription kGuitar{au::componentType::musicDevice, au::fourCC("k72g"), au::fourCC("Vntr")};
inline const au::ComponentDescription kBass{au::componentType::musicDevice, au::fourCC("k72b"), au::fourCC("Vntr")};

class ControllerFixture : public HomeFixture {
 protected:
  void SetUp() override {
    HomeFixture::SetUp();
    k72::VantorLibrary::setAppName("");
  }
  void TearDown() override {
    controller.reset();
    backend.reset();
    unit.reset();
    k72::VantorLibrary::setAppName("");
    HomeFixture::TearDown();
  }

  k72::K72AudioUnit::Services unitServices() {
    return k72::K72AudioUnit::Services{fnd::Bundle(bundle), [this] { return std::optional<fs::path>(irs); }, &store,
                                       &mirror, 1.5};
  }

  // A unit of that kind with a backend and a controller over it (inside a host unless told).
  k72::RigController& make(const au::ComponentDescription& d = kEffect, std::optional<k72::Rig> rig = std::nullopt,
                           bool isPlugin = true) {
    unit = std::make_shared<k72::K72AudioUnit>(d, 0, unitServices());
    backend = std::make_shared<k72::AURigBackend>(unit);
    controller = k72::RigController::make(backend, isPlugin, std::move(rig), services());
    return *controller;
  }
  k72::RigController::Services services() {
    return k72::RigController::Services{&main, &main, &standard, &store, output, &log};
  }

  // A bundle holding the first `count` built-in cabinets; the unit loads them when allocated.
  void useCabinets(int count) {
    bundle = home / "bundle";
    fs::create_directories(bundle);
    const fs::path resources = fnd::Bundle::main().folder();
    for (int i = 0; i < count; ++i) {
      const std::string file = std::string(k72::IRLoader::builtInCabinets[std::size_t(i)].resource) + ".wav";
      fs::copy_file(resources / file, bundle / file, fs::copy_options::overwrite_existing);
    }
  }
  // Drops a sound file into the player's impulse-response folder.
  void dropIR(const std::string& name) {
    fs::create_directories(irs);
    fs::copy_file(fnd::Bundle::main().folder() / "Cab412EvenIR.wav", irs / name);
  }

  // The cloud container's Documents folder, where the shelf lives (the container is made).
  fs::path makeCloud() { return HomeFixture::makeCloud() / "Documents"; }
  fs::path takes() const { return home / "Documents" / "Takes"; }
  k72::Rig currentUnitRig() const { return unit->rig(); }
  std::int32_t revision() const { return unit->state()->params->revision.load(); }
  std::optional<std::string> toast() const { return controller->toast.get(); }

  // Drains the process's main queue (where the shelf answers) until `done` or 10 s.
  template <typename Done>
  static void drainUntil(Done done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done() && std::chrono::steady_clock::now() < deadline) fnd::mainQueue().waitAndDrain(0.02);
  }

  fs::path bundle = fnd::Bundle::main().folder();
  fs::path irs = fs::path("/nonexistent-k72-irs");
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

// A rig with exactly these pedals (enabled, default knobs) and the default amp.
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
