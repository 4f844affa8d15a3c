// Test helpers for the controller: the shared unit, backend and controller on private services, plus what the
// controller's own tests need: impulse responses dropped in the player's folder, the shelf's folders, and
// waiting for answers of the shelf queue.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "src/audiounit/K72AudioUnit.h"
#include "src/audiounit/RenderState.h"
#include "src/tape/VantorLibrary.h"
#include "tests/support/RigFixture.h"

namespace k72test {

namespace fs = std::filesystem;

class ControllerFixture : public RigFixture {
 protected:
  void SetUp() override {
    RigFixture::SetUp();
    k72::VantorLibrary::setAppName("");
  }
  void TearDown() override {
    RigFixture::TearDown();
    k72::VantorLibrary::setAppName("");
  }

  // A unit of that kind with a backend and a controller over it (inside a host unless told).
  k72::RigController& make(const au::ComponentDescription& d = kEffect, std::optional<k72::Rig> rig = std::nullopt,
                           bool isPlugin = true) {
    return makeRig(d, std::move(rig), isPlugin);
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

  // Drains the process's main queue (where the shelf answers) until `done` or 10 s.
  template <typename Done>
  static void drainUntil(Done done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done() && std::chrono::steady_clock::now() < deadline) fnd::mainQueue().waitAndDrain(0.02);
  }
};

}  // namespace k72test
