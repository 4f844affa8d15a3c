// The extension's view controller: it makes (or adopts) the unit, and once both its view and the unit exist it
// installs, exactly once, the engine backend, the rig controller and the root view. A few public members let
// an embedding app drive the interface: the part face, the current sound, the rigs sheet.
#pragma once

#include "platform/au/AudioUnitBase.h"
#include "platform/foundation/Executor.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/View.h"
#include "src/audiounit/K72AudioUnit.h"
#include "src/controller/RigController.h"
#include "src/ui/app/FaceMode.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace k72 {

class K72AUViewController final : public std::enable_shared_from_this<K72AUViewController> {
 public:
  // What the view controller reaches outside itself.
  struct Services {
    fnd::Executor* main;                 // the main thread: the queued installation and the rig hook
    K72AudioUnit::Services unit;         // what the units it makes use
    RigController::Services controller;  // what the controller uses
    // Inside a host (a plug-in) the host keeps the rig and the unit may be restored under the screens; outside
    // one (the standalone app) the controller keeps the rig library and writes the current rig to the store.
    bool isPlugin = true;

    // The process's main queue and the standard services of the unit and the controller, inside a host.
    static Services standard();
  };

  // The preferred content size the view asks its host for.
  static constexpr ui::Size preferredContentSize{810, 566};

  // Held through a shared pointer, so that queued work can hold it weakly.
  static std::shared_ptr<K72AUViewController> make(Services services = Services::standard());

  // Reads and writes the face mode: writing switches the face at once.
  bool partFace() const { return face_->part.get(); }
  void setPartFace(bool part) { face_->part = part; }
  // The current rig's name; empty before the installation.
  std::string soundName() const;
  // Steps through the presets; nothing before the installation.
  void stepSound(int step);
  // Opens the rigs sheet; nothing before the installation.
  void openSounds();

  // The factory call (any thread): makes the unit, keeps it and queues the installation on the main queue.
  // A unit that cannot be made throws, and nothing is queued.
  std::shared_ptr<K72AudioUnit> createAudioUnit(const au::ComponentDescription& description);
  // Shows a unit the caller made itself: nothing unless it is a K-72 unit; otherwise the face follows `part`
  // and the installation is queued.
  void adopt(const std::shared_ptr<au::AudioUnitBase>& unit, bool part);
  // The view exists now (main thread).
  void viewDidLoad();

  bool isViewLoaded() const { return viewLoaded_; }
  bool installed() const { return embedded_; }
  // What the host's window shows: the root view once installed.
  const std::optional<ui::View>& hostedView() const { return hosted_; }
  // Called on the main thread when the installation has made the root view.
  void setOnInstall(std::function<void(const ui::View&)> action) { onInstall_ = std::move(action); }

  const std::shared_ptr<K72AudioUnit>& audioUnit() const { return audioUnit_; }
  const std::shared_ptr<RigController>& controller() const { return controller_; }
  const std::shared_ptr<FaceMode>& face() const { return face_; }

  struct Token {};
  K72AUViewController(Token, Services services);

 private:
  void queueInstallation();
  void installController();

  Services services_;
  std::shared_ptr<K72AudioUnit> audioUnit_;
  bool embedded_ = false;
  std::shared_ptr<RigController> controller_;
  const std::shared_ptr<FaceMode> face_ = std::make_shared<FaceMode>();
  bool viewLoaded_ = false;
  std::optional<ui::View> hosted_;
  std::function<void(const ui::View&)> onInstall_;
};

}  // namespace k72
