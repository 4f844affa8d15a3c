// Test helpers for the faceplate's panels: a real unit and its backend under a controller on private
// services (manual main queue, in-memory defaults, a private home), and a harness showing a view with that
// controller in its environment.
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
#include "platform/ui/Harness.h"
#include "src/audiounit/IRLoader.h"
#include "src/audiounit/K72AudioUnit.h"
#include "src/audiounit/RigStore.h"
#include "src/controller/AURigBackend.h"
#include "src/controller/RigController.h"
#include "tests/support/HomeFixture.h"

namespace k72test {

namespace fs = std::filesystem;

class PanelsFixture : public HomeFixture {
 protected:
  void TearDown() override {
    harness.reset();
    controller.reset();
    backend.reset();
    unit.reset();
    HomeFixture::TearDown();
  }

  // An effect unit with a backend and a controller over it (inside a host unless told).
  k72::RigController& make(std::optional<k72::Rig> rig = std::nullopt, bool isPlugin = true) {
    const au::ComponentDescription effect{au::componentType::effect, au::fourCC("k72a"), au::fourCC("Vntr")};
    k72::K72AudioUnit::Services us{fnd::Bundle(bundle), [this] { return std::optional<fs::path>(irs); }, &store,
                                   &mirror, 1.5};
    unit = std::make_shared<k72::K72AudioUnit>(effect, 0, us);
    backend = std::make_shared<k72::AURigBackend>(unit);
    controller = k72::RigController::make(backend, isPlugin, std::move(rig),
                                          k72::RigController::Services{&main, &main, &standard, &store, output});
    return *controller;
  }

  // A bundle holding the first `count` built-in cabinets, loaded when the unit allocates.
  void useCabinets(int count) {
    bundle = home / "bundle";
    fs::create_directories(bundle);
    const fs::path resources = fnd::Bundle::main().folder();
    for (int i = 0; i < count; ++i) {
      const std::string file = std::string(k72::IRLoader::builtInCabinets[std::size_t(i)].resource) + ".wav";
      fs::copy_file(resources / file, bundle / file, fs::copy_options::overwrite_existing);
    }
  }
  void allocate() { unit->allocateRenderResources(); }

  // Shows `view` at `size` with the controller in its environment.
  ui::Harness& show(ui::View view, ui::Size size) {
    harness = std::make_unique<ui::Harness>(view.environmentObject(controller), size);
    return *harness;
  }

  std::optional<std::string> toast() const { return controller->toast.get(); }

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
  std::unique_ptr<ui::Harness> harness;
};

// A rig with exactly these pedals (enabled, default knobs) and the default amp.
inline k72::Rig boardRig(const std::string& name, std::initializer_list<k72::PedalKind> kinds) {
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
