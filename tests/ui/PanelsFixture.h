// Test helpers for the faceplate's panels: the shared effect unit, backend and controller, and a harness
// showing a view with that controller in its environment.
#pragma once

#include <initializer_list>
#include <memory>
#include <optional>
#include <string>

#include "tests/support/Harness.h"
#include "tests/support/RigFixture.h"

namespace k72test {

namespace fs = std::filesystem;

class PanelsFixture : public RigFixture {
 protected:
  void TearDown() override {
    harness.reset();
    RigFixture::TearDown();
  }

  // An effect unit with a backend and a controller over it (inside a host unless told).
  k72::RigController& make(std::optional<k72::Rig> rig = std::nullopt, bool isPlugin = true) {
    return makeRig(kEffect, std::move(rig), isPlugin);
  }
  void allocate() { unit->allocateRenderResources(); }

  // Shows `view` at `size` with the controller in its environment.
  ui::Harness& show(ui::View view, ui::Size size) {
    harness = std::make_unique<ui::Harness>(view.environmentObject(controller), size);
    return *harness;
  }

  std::unique_ptr<ui::Harness> harness;
};

// A rig with exactly these pedals (enabled, default knobs) and the default amp.
inline k72::Rig boardRig(const std::string& name, std::initializer_list<k72::PedalKind> kinds) {
  return rigWith(name, kinds);
}

}  // namespace k72test
