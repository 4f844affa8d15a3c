// The recording painter: keeps each call with the state it was made in.
#include "platform/ui/RecordingPainter.h"

namespace ui {

// Turns painter calls into a list of ops, each stamped with the transform, opacity and clip count
// in force, and the calling method then fills in its own details. Saves and layers share one
// stack, and a flag on each entry tells them apart, so each must be closed by its own kind of call
// in nested order.
RecordingPainter::Op& RecordingPainter::record(Kind kind) {
  Op& op = ops_.emplace_back();
  op.kind = kind;
  op.transform = current_.transform;
  op.opacity = current_.opacity;
  op.clipCount = current_.clipCount;
  return op;
}

void RecordingPainter::save() {
  State s = current_;
  // The current state may still carry a layer's flag after endLayer copied it back, so the flag is
  // cleared for this entry.
  s.layer = false;
  stack_.push_back(s);
  record(Kind::save);
}

void RecordingPainter::restore() {
  // If the top entry is missing or belongs to a layer, the state stays as it is, but the call is
  // still recorded.
  if (!stack_.empty() && !stack_.back().layer) {
    current_ = stack_.back();
    stack_.pop_back();
  }
  record(Kind::restore);
}

void RecordingPainter::concatenate(const Transform& t) {
  // Updated before recording, so the op carries the combined transform while its operand keeps the
  // new one alone.
  current_.transform = t.concatenating(current_.transform);
  record(Kind::concatenate).operand = t;
}

void RecordingPainter::clip(const Path& path, FillRule rule) {
  // Counted first, so a clip's op includes itself: the first one has a count of 1.
  ++current_.clipCount;
  Op& op = record(Kind::clip);
  op.path = path;
  op.rule = rule;
  op.frame = path.bounds();
}

void RecordingPainter::fill(const Path& path, const Paint& paint, FillRule rule) {
  Op& op = record(Kind::fill);
  op.path = path;
  op.paint = paint;
  op.rule = rule;
  op.frame = path.bounds();
}

void RecordingPainter::stroke(const Path& path, const Paint& paint, const StrokeStyle& style) {
  Op& op = record(Kind::stroke);
  op.path = path;
  op.paint = paint;
  op.strokeStyle = style;
  // The frame covers the path alone, without the line's width.
  op.frame = path.bounds();
}

void RecordingPainter::beginLayer(const LayerStyle& style) {
  record(Kind::beginLayer).layer = style;
  State s = current_;
  s.layer = true;
  stack_.push_back(s);
  // Changed after recording, so the layer's own op has the outer opacity. Two nested layers of 0.5
  // give their contents 0.25.
  current_.opacity *= style.opacity;
}

void RecordingPainter::endLayer() {
  if (!stack_.empty() && stack_.back().layer) {
    current_ = stack_.back();
    stack_.pop_back();
  }
  record(Kind::endLayer);
}

void RecordingPainter::drawText(const TextLayout& layout, Point origin, const Paint& paint) {
  Op& op = record(Kind::text);
  op.text = layout;
  op.origin = origin;
  op.paint = paint;
  op.frame = Rect(origin, layout.size);
}

void RecordingPainter::drawSymbol(std::string_view name, const Rect& frame, const Paint& paint, FontWeight weight) {
  Op& op = record(Kind::symbol);
  op.symbol = std::string(name);
  op.frame = frame;
  op.paint = paint;
  op.weight = weight;
}

void RecordingPainter::drawImage(const Image& image, const Rect& frame, double opacity) {
  Op& op = record(Kind::image);
  op.frame = frame;
  op.imageSize = {double(image.width), double(image.height)};
  op.imageOpacity = opacity;
}

// Returns copies in call order, which remain usable after clear.
std::vector<RecordingPainter::Op> RecordingPainter::ofKind(Kind kind) const {
  std::vector<Op> out;
  for (const Op& op : ops_) {
    if (op.kind == kind) out.push_back(op);
  }
  return out;
}

std::vector<std::string> RecordingPainter::texts() const {
  std::vector<std::string> out;
  for (const Op& op : ops_) {
    if (op.kind == Kind::text) out.push_back(op.text.text);
  }
  return out;
}

void RecordingPainter::clear() {
  ops_.clear();
  stack_.clear();
  current_ = {};
}

}  // namespace ui
