// The faceplate window: the runtime and window host over a view controller's root view, driven by idle calls.
#include "src/ui/app/FaceplateWindow.h"

#include "src/ui/app/K72AUViewController.h"

#include <algorithm>
#include <utility>

namespace k72 {

FaceplateWindow::Services FaceplateWindow::Services::standard() {
  return Services{&fnd::mainQueue(), &fnd::systemClock(), &fnd::standardDefaults(), {}};
}

FaceplateWindow::FaceplateWindow(std::shared_ptr<K72AUViewController> controller, Services services)
    : controller_(std::move(controller)), services_(std::move(services)) {}

FaceplateWindow::~FaceplateWindow() = default;

std::unique_ptr<FaceplateWindow> FaceplateWindow::open(std::shared_ptr<K72AUViewController> controller,
                                                       const ui::X11Window::Options& options, std::string* error,
                                                       Services services) {
  if (!controller || !services.main || !services.clock) {
    if (error) *error = "no view controller to show";
    return nullptr;
  }
  std::unique_ptr<FaceplateWindow> window(new FaceplateWindow(std::move(controller), std::move(services)));
  window->text_ = std::make_unique<ui::PangoTextMeasurer>(window->services_.fontsConf);
  window->runtime_ =
      std::make_unique<ui::Runtime>(*window->services_.clock, *window->text_, window->services_.settings);
  window->host_ = ui::WindowHost::open(*window->runtime_, options, *window->text_, error);
  if (!window->host_) return nullptr;
  if (!window->controller_->isViewLoaded()) window->controller_->viewDidLoad();
  window->showHostedView();
  return window;
}

void FaceplateWindow::showHostedView() {
  if (shown_ || !controller_->hostedView()) return;
  runtime_->setRoot(*controller_->hostedView());
  shown_ = true;
}

bool FaceplateWindow::idle() {
  services_.main->drain();
  showHostedView();
  // A change of an observed object or a view's state (from the queue's tasks, or from the events the window
  // host hands over) is built here, so that the window host sees a frame out of date and draws it.
  update();
  const bool open = host_->idle();
  if (open) {
    update();
    host_->drawIfNeeded();
  }
  return open;
}

void FaceplateWindow::update() {
  runtime_->update();
}

void FaceplateWindow::resize(ui::Size size) { host_->window().resize(size); }

}  // namespace k72
