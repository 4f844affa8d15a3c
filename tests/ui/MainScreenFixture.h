// Test helpers for the main screen and the pedal faces: a real unit (effect or instrument) and its backend
// under a controller on private services (manual main queue, in-memory defaults, a private home), and a
// harness showing a view with that controller in its environment.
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
#include "platform/ui/Harness.h"
#include "src/audiounit/K72AudioUnit.h"
#include "src/audiounit/RigStore.h"
#include "src/controller/AURigBackend.h"
#include "src/controller/RigController.h"
#include "tests/support/HomeFixture.h"

namespace k72test {

class MainScreenFixture : public HomeFixture {
 protected:
  void TearDown() override {
    harness.reset();
    controller.reset();
    backend.reset();
    unit.reset();
    HomeFixture::TearDown();
  }

  // A unit with a backend and a controller over it (inside a host unless told).
  k72::RigController& make(std::optional<k72::Rig> rig = std::nullopt, bool isPlugin = true, bool instrument = false) {
    const au::ComponentDescription effect{au::componentType::effect, au::fourCC("k72a"), au::fourCC("Vntr")};
    const au::ComponentDescription synth{au::componentType::musicDevice, au::fourCC("k72g"), au::fourCC("Vntr")};
    k72::K72AudioUnit::Services us{fnd::Bundle(fnd::Bundle::main().folder()),
                                   [] { return std::optional<std::filesystem::path>("/nonexistent-k72-irs"); }, &store,
                                   &mirror, 1.5};
    unit = std::make_shared<k72::K72AudioUnit>(instrument ? synth : effect, 0, us);
    backend = std::make_shared<k72::AURigBackend>(unit);
    controller = k72::RigController::make(backend, isPlugin, std::move(rig),
                                          k72::RigController::Services{&main, &main, &standard, &store, output});
    return *controller;
  }

  // Shows `view` at `size` with the controller in its environment.
  ui::Harness& show(ui::View view, ui::Size size) {
    harness = std::make_unique<ui::Harness>(view.environmentObject(controller), size);
    return *harness;
  }

  std::optional<std::string> toast() const { return controller->toast.get(); }
  k72::RigParams& params() const { return backend->heldParams(); }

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

// A rig named `name` with exactly these pedals (enabled, default knobs) and the default amp.
inline k72::Rig rigWithBoard(const std::string& name, std::initializer_list<k72::PedalKind> kinds) {
  k72::Rig rig;
  rig.name = name;
  rig.chain.clear();
  for (k72::PedalKind k : kinds) rig.chain.push_back(k72::PedalConfig::defaults(k, true));
  return rig;
}

}  // namespace k72test
