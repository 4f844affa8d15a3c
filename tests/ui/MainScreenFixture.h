// Test helpers for the main screen and the pedal faces: the shared unit, backend and controller (effect or
// instrument) and a harness showing a view with that controller in its environment.
#pragma once

#include <initializer_list>
#include <memory>
#include <optional>
#include <string>

#include "platform/ui/Harness.h"
#include "tests/support/RigFixture.h"

namespace k72test {

class MainScreenFixture : public RigFixture {
 protected:
  void TearDown() override {
    harness.reset();
    RigFixture::TearDown();
  }

  // A unit with a backend and a controller over it (inside a host unless told).
  k72::RigController& make(std::optional<k72::Rig> rig = std::nullopt, bool isPlugin = true, bool instrument = false) {
    return makeRig(instrument ? kGuitar : kEffect, std::move(rig), isPlugin);
  }

  // Shows `view` at `size` with the controller in its environment.
  ui::Harness& show(ui::View view, ui::Size size) {
    harness = std::make_unique<ui::Harness>(view.environmentObject(controller), size);
    return *harness;
  }

  k72::RigParams& params() const { return backend->heldParams(); }

  std::unique_ptr<ui::Harness> harness;
};

// A rig named `name` with exactly these pedals (enabled, default knobs) and the default amp.
inline k72::Rig rigWithBoard(const std::string& name, std::initializer_list<k72::PedalKind> kinds) {
  return rigWith(name, kinds);
}

}  // namespace k72test
