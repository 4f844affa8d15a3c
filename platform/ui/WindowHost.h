// Shows a runtime's views in an X11 window (standalone, or inside a host's window) and drives both from the
// caller's idle calls: pointer events go to the views, frames are drawn when the views changed or animate.
#pragma once

#include "platform/ui/FrameRenderer.h"
#include "platform/ui/Runtime.h"
#include "platform/ui/X11Window.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace ui {

class WindowHost {
 public:
  // The frame clock a window's timelines tick on: no timeline on the faceplate ticks faster, so the scope,
  // the meters, the faces and the tiles share frames instead of each drawing its own.
  static constexpr double kFrameInterval = 1.0 / 30;
  // None, with the reason in `error`, when the window cannot be opened. `runtime` and `text` must outlive
  // the host.
  static std::unique_ptr<WindowHost> open(Runtime& runtime, const X11Window::Options& options,
                                          const PangoTextMeasurer& text, std::string* error = nullptr);
  // Handles pending window events, then draws when the frame on screen is out of date and the window can be
  // seen: a hidden or fully covered window (scene phase background) draws nothing until it shows again. False
  // once the window has closed.
  bool idle();
  // Draws a frame now when the one on screen is out of date: only what changed is painted and sent to the
  // window (a change built after `idle`, shown without waiting for the next call).
  void drawIfNeeded();
  // When the next idle call has work even without window events (a timeline tick, an animation frame); none
  // while the window cannot be seen.
  std::optional<double> nextWakeTime() const;
  // The frames rendered so far.
  std::uint64_t renderedFrames() const { return renderedFrames_; }
  X11Window& window() { return *window_; }

 private:
  explicit WindowHost(Runtime& runtime) : runtime_(runtime) {}
  Runtime& runtime_;
  std::unique_ptr<FrameRenderer> frames_;
  bool rendered_ = false;  // the frame was rendered for the draw under way
  std::uint64_t renderedFrames_ = 0;
  std::unique_ptr<X11Window> window_;
};

}  // namespace ui
