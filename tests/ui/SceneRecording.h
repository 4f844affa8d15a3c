// Test helpers for the animated scenes of the themed faces: one frame of a scene drawn straight into a
// recording painter at a chosen time, and lookups of what it drew by colour.
#pragma once

#include "platform/ui/Primitives.h"
#include "platform/ui/RecordingPainter.h"
#include "tests/support/Harness.h"

#include <gtest/gtest.h>

#include <optional>
#include <variant>
#include <vector>

namespace k72test {

class SceneRecording {
 public:
  // One frame of `scene` (anything with draw(gc, size, t)) at `t` seconds since the reference date.
  template <class Scene>
  ui::RecordingPainter draw(const Scene& scene, ui::Size size, double t) {
    ui::RecordingPainter rec;
    ui::GraphicsContext gc(rec, harness_.runtime(), size);
    scene.draw(gc, size, t);
    EXPECT_TRUE(rec.balanced());
    return rec;
  }

  // The fills (or strokes) of `kind` in exactly `color`.
  static std::vector<ui::RecordingPainter::Op> painted(const ui::RecordingPainter& rec, ui::RecordingPainter::Kind kind,
                                                       const ui::Color& color) {
    std::vector<ui::RecordingPainter::Op> out;
    for (const auto& op : rec.ofKind(kind)) {
      const ui::Color* c = std::get_if<ui::Color>(&op.paint);
      if (c && *c == color) out.push_back(op);
    }
    return out;
  }

  // The fills whose paint is a gradient of type G.
  template <class G>
  static std::vector<ui::RecordingPainter::Op> gradients(const ui::RecordingPainter& rec) {
    std::vector<ui::RecordingPainter::Op> out;
    for (const auto& op : rec.ofKind(ui::RecordingPainter::Kind::fill))
      if (std::holds_alternative<G>(op.paint)) out.push_back(op);
    return out;
  }

 private:
  ui::Harness harness_{ui::View(ui::Color::clear()), {10, 10}};
};

}  // namespace k72test
