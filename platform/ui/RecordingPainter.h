// A painter that records every operation with the transform, clip depth and opacity in force, for tests.
#pragma once

#include "platform/ui/Painter.h"

#include <string>
#include <vector>

namespace ui {

class RecordingPainter : public Painter {
 public:
  enum class Kind { save, restore, concatenate, clip, fill, stroke, beginLayer, endLayer, text, symbol, image };

  // One recorded call. Fields that do not belong to the kind keep their defaults.
  struct Op {
    Kind kind = Kind::save;
    Transform transform;  // the current transform after the call (points → target)
    double opacity = 1;   // product of the opacities of the layers open around the call
    int clipCount = 0;    // clips in force
    Transform operand;    // concatenate: the transform given
    Path path;            // clip, fill, stroke
    FillRule rule = FillRule::winding;
    Paint paint;                              // fill, stroke, text, symbol
    StrokeStyle strokeStyle;                  // stroke
    LayerStyle layer;                         // beginLayer
    TextLayout text;                          // text
    Point origin;                             // text
    std::string symbol;                       // symbol
    FontWeight weight = FontWeight::regular;  // symbol
    Rect frame;                               // symbol, image: the frame given; fill, stroke: the path's bounds
    Size imageSize;                           // image
    double imageOpacity = 1;                  // image

    // The recorded frame mapped by the transform in force: where it lands on the target.
    Rect targetFrame() const { return transform.apply(frame); }
  };

  void save() override;
  void restore() override;
  void concatenate(const Transform& t) override;
  void clip(const Path& path, FillRule rule = FillRule::winding) override;
  void fill(const Path& path, const Paint& paint, FillRule rule = FillRule::winding) override;
  void stroke(const Path& path, const Paint& paint, const StrokeStyle& style) override;
  void beginLayer(const LayerStyle& style) override;
  void endLayer() override;
  void drawText(const TextLayout& layout, Point origin, const Paint& paint) override;
  void drawSymbol(std::string_view name, const Rect& frame, const Paint& paint,
                  FontWeight weight = FontWeight::regular) override;
  void drawImage(const Image& image, const Rect& frame, double opacity = 1) override;

  const std::vector<Op>& ops() const { return ops_; }
  // The recorded calls of one kind, in order.
  std::vector<Op> ofKind(Kind kind) const;
  // The strings of every text drawn, in order.
  std::vector<std::string> texts() const;
  // Whether saves and layers were all closed again.
  bool balanced() const { return stack_.empty(); }
  void clear();

 private:
  struct State {
    Transform transform;
    double opacity = 1;
    int clipCount = 0;
    bool layer = false;
  };
  Op& record(Kind kind);

  State current_;
  std::vector<State> stack_;
  std::vector<Op> ops_;
};

}  // namespace ui
