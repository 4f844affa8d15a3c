// The faceplate in an X11 window: a view controller's root view shown by a runtime in a window host, standalone
// or inside a host's window, and the one idle call that is the interface's main thread (the main queue and its
// timers, the window's events, the frames).
#pragma once

#include "platform/foundation/Clock.h"
#include "platform/foundation/Defaults.h"
#include "platform/foundation/Observable.h"
#include "platform/foundation/Queues.h"
#include "platform/ui/Runtime.h"
#include "platform/ui/TextMeasurer.h"
#include "platform/ui/WindowHost.h"
#include "platform/ui/X11Window.h"

#include <memory>
#include <optional>
#include <string>

namespace k72 {

class K72AUViewController;

class FaceplateWindow {
 public:
  // What the window reaches outside itself; each must outlive the window.
  struct Services {
    fnd::MainQueue* main;     // drained by every idle call
    const fnd::Clock* clock;  // the views' clock (timelines, animations, gestures)
    fnd::Defaults* settings;  // settings bound to views; may be null
    std::string fontsConf;    // the fontconfig file; empty: the product's fonts.conf

    // The process's main queue, the system clock and the standard defaults.
    static Services standard();
  };

  // Opens the window and shows the view controller's root view in it: at once when it is installed, else as
  // soon as an idle call finds it installed. Tells the view controller its view is loaded when it was not.
  // None, with the reason in `error`, when the window cannot be opened.
  static std::unique_ptr<FaceplateWindow> open(std::shared_ptr<K72AUViewController> controller,
                                               const ui::X11Window::Options& options, std::string* error = nullptr,
                                               Services services = Services::standard());
  ~FaceplateWindow();
  FaceplateWindow(const FaceplateWindow&) = delete;
  FaceplateWindow& operator=(const FaceplateWindow&) = delete;

  // The interface's main-thread turn: runs the main queue's due tasks and timers, shows the root view once it
  // exists, handles the window's events and draws what changed. False once the window has closed.
  bool idle();
  // When an idle call next has work without window events or posts (a timeline tick, an animation frame);
  // none while nothing on screen moves or the window cannot be seen.
  std::optional<double> nextWakeTime() const { return host_->nextWakeTime(); }
  // Resizes the window to `size` points (a host's request); the next idle call draws at the new size.
  void resize(ui::Size size);

  ui::Size size() const { return host_->window().size(); }
  double scale() const { return host_->window().scale(); }
  unsigned long windowId() const { return host_->window().windowId(); }
  bool isOpen() const { return host_->window().isOpen(); }
  ui::X11Window& window() { return host_->window(); }
  ui::Runtime& runtime() { return *runtime_; }
  const std::shared_ptr<K72AUViewController>& viewController() const { return controller_; }

 private:
  FaceplateWindow(std::shared_ptr<K72AUViewController> controller, Services services);
  // Shows the root view once the view controller has made it.
  void showHostedView();
  // Builds what changed since the last frame.
  void update();

  std::shared_ptr<K72AUViewController> controller_;
  Services services_;
  std::unique_ptr<ui::PangoTextMeasurer> text_;
  std::unique_ptr<ui::Runtime> runtime_;
  std::unique_ptr<ui::WindowHost> host_;
  bool shown_ = false;
};

}  // namespace k72
