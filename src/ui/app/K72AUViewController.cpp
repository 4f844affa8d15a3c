// The view controller: the factory call, adoption, and the one installation that whichever of the view and the
// unit comes last runs on the main thread.
#include "src/ui/app/K72AUViewController.h"

#include "platform/foundation/Queues.h"
#include "src/controller/AURigBackend.h"
#include "src/ui/app/AppRootView.h"

namespace k72 {

K72AUViewController::Services K72AUViewController::Services::standard() {
  return Services{&fnd::mainQueue(), K72AudioUnit::Services::standard(), RigController::Services::standard()};
}

std::shared_ptr<K72AUViewController> K72AUViewController::make(Services services) {
  return std::make_shared<K72AUViewController>(Token{}, std::move(services));
}

K72AUViewController::K72AUViewController(Token, Services services) : services_(std::move(services)) {}

std::string K72AUViewController::soundName() const { return controller_ ? controller_->rig.get().name : std::string(); }

void K72AUViewController::stepSound(int step) {
  if (controller_) controller_->stepPreset(step);
}

void K72AUViewController::openSounds() {
  if (controller_) controller_->showRigs = true;
}

std::shared_ptr<K72AudioUnit> K72AUViewController::createAudioUnit(const au::ComponentDescription& description) {
  auto unit = std::make_shared<K72AudioUnit>(description, 0, services_.unit);
  audioUnit_ = unit;
  queueInstallation();
  return unit;
}

void K72AUViewController::adopt(const std::shared_ptr<au::AudioUnitBase>& unit, bool part) {
  auto own = std::dynamic_pointer_cast<K72AudioUnit>(unit);
  if (!own) return;
  face_->part = part;
  audioUnit_ = std::move(own);
  queueInstallation();
}

void K72AUViewController::viewDidLoad() {
  viewLoaded_ = true;
  installController();
}

void K72AUViewController::queueInstallation() {
  std::weak_ptr<K72AUViewController> weak = weak_from_this();
  services_.main->post([weak] {
    if (auto self = weak.lock()) self->installController();
  });
}

void K72AUViewController::installController() {
  if (embedded_ || !viewLoaded_) return;
  if (!audioUnit_) return;
  embedded_ = true;

  auto backend = std::make_shared<AURigBackend>(audioUnit_, *services_.controller.main);
  controller_ = RigController::make(backend, services_.isPlugin, audioUnit_->rig(), services_.controller);
  controller_->startLibraryImport();

  // Inside a host, a rig the unit applied by itself (the host restoring state) reaches the screens; one the
  // controller pushed equals its current rig and is recognised as its own. Outside a host the controller's rig
  // is the one that counts, so there is nothing to adopt.
  if (services_.isPlugin) {
    std::weak_ptr<RigController> weakController = controller_;
    fnd::Executor* main = services_.main;
    audioUnit_->setOnRigApplied([weakController, main](const Rig& rig) {
      main->post([weakController, rig] {
        auto ctl = weakController.lock();
        if (ctl && !(ctl->rig.get() == rig)) ctl->adoptHostRig(rig);
      });
    });
  }

  hosted_ = ui::View(AppRootView{controller_, face_, {}});
  if (onInstall_) onInstall_(*hosted_);
}

}  // namespace k72
