// The faceplate as the bundle's X11 UI: it shows the plug-in's own unit (reached in the same process through
// instance-access) in a window inside the host's, runs on the host's idle calls, resizes both ways, and keeps
// the faceplate's INPUT and the host's "inChannel" port in step.
#pragma once

#include "platform/au/AudioUnitBase.h"
#include "src/ui/app/FaceplateWindow.h"
#include "src/ui/app/K72AUViewController.h"

#include <lv2/core/lv2.h>
#include <lv2/ui/ui.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace k72 {
class RigController;
}

namespace k72lv2 {

// What a host hands the UI among its features.
struct UiFeatures {
  LV2_Handle instance = nullptr;         // instance-access: the plug-in's handle in this process
  void* parent = nullptr;                // ui:parent: the host's window to live in
  const LV2UI_Resize* resize = nullptr;  // ui:resize: where the UI tells the host its size
  std::optional<double> scaleFactor;     // ui:scaleFactor among the host's options, when usable
};

// Reads the features; a scale factor that is not a float, not finite, or outside 0.5 to 4 is left out.
UiFeatures readUiFeatures(const LV2_Feature* const* features);

// The faceplate's INPUT is the controller's input mask (1: CH 1, 2: CH 2, 3: both, STEREO); the host's
// "inChannel" port holds 0 (STEREO), 1 (CH 1) or 2 (CH 2). The host's value reaches the controller, and a
// change made on the faceplate reaches the host as a port write. A value that came from one side is never
// sent back to it, so neither side echoes the other.
class InputLink {
 public:
  using Write = std::function<void(float channel)>;
  explicit InputLink(Write write) : write_(std::move(write)) {}

  // The mask for a port value (rounded as the unit rounds it); none for a value that is not finite.
  static std::optional<int> maskForChannel(float channel);
  static float channelForMask(int mask);

  // The host's port value (port_event).
  void hostValue(float channel);
  // Brings the two sides together on the main thread: a pending host value goes to the controller; a mask
  // the faceplate changed goes to the host. Nothing before a controller exists.
  void sync(k72::RigController* controller);

 private:
  Write write_;
  std::optional<int> pendingHost_;  // a host value the controller has not taken yet
  std::optional<int> known_;        // the mask both sides agree on
};

// Keeps the binary whose unit a UI shows loaded while the UI may still call it. A host unloads the plug-in
// binary with its last instance, even while the faceplate still holds that instance's unit: the unit's code
// (its virtual functions, its destructor) lives there. The unit the UI gets is wrapped so that the last
// release frees the unit first and lets the binary go after.
std::shared_ptr<au::AudioUnitBase> pinnedToItsBinary(const std::shared_ptr<au::AudioUnitBase>& unit);

class Ui {
 public:
  struct Services {
    k72::K72AUViewController::Services controller;
    k72::FaceplateWindow::Services window;
    static Services standard();
  };
  // Default size of the faceplate, in points.
  static constexpr ui::Size defaultSize = k72::K72AUViewController::preferredContentSize;

  // Shows `unit` in a window inside `features.parent` at the default size times the host's scale (or the
  // display's), and tells the host that size. The unit's binary stays loaded while the faceplate holds it.
  // `write` sends the INPUT to the host's port. None, with the reason in `error`, when the unit is not a K-72
  // unit or the window cannot be opened.
  static std::unique_ptr<Ui> create(const std::shared_ptr<au::AudioUnitBase>& unit, const UiFeatures& features,
                                    InputLink::Write write, std::string* error,
                                    Services services = Services::standard(), std::string display = {});
  // Unhooks the faceplate from the unit, closes the window and ends the controller with its timers; the unit
  // plays on.
  ~Ui();
  Ui(const Ui&) = delete;
  Ui& operator=(const Ui&) = delete;

  // A port's new value from the host: the INPUT port's float value reaches the faceplate.
  void portEvent(std::uint32_t port, std::uint32_t size, std::uint32_t format, const void* buffer);
  // The host's idle call: the main queue and timers, the INPUT, the window's events and frames. False once
  // the window has closed.
  bool idle();
  // The host resized the UI to `width` × `height` pixels.
  void hostResize(int width, int height);

  unsigned long windowId() const { return window_->windowId(); }
  k72::FaceplateWindow& window() { return *window_; }
  const std::shared_ptr<k72::K72AUViewController>& viewController() const { return controller_; }

  // Where the INPUT lives on every K-72 plug-in.
  static constexpr std::uint32_t inputPort = 0;

 private:
  Ui(InputLink::Write write) : input_(std::move(write)) {}

  InputLink input_;
  std::shared_ptr<k72::K72AUViewController> controller_;
  std::unique_ptr<k72::FaceplateWindow> window_;
};

}  // namespace k72lv2
