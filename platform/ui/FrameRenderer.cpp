// Frames kept between paints: damage from the scenes of two frames, cleared and painted again under a clip.
#include "platform/ui/FrameRenderer.h"

#include "platform/ui/CairoPainter.h"
#include "platform/ui/Runtime.h"
#include "platform/ui/internal/Element.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <utility>

namespace ui {
namespace {

constexpr std::size_t kMaxRects = 8;
constexpr int kMinOperations = 8;   // drawn by an element and inside it, before it is worth an image
constexpr double kPixelBudget = 3;  // images kept beyond those drawn, in windows' worth of pixels

bool overlaps(const Rect& a, const Rect& b) {
  return a.minX() <= b.maxX() && b.minX() <= a.maxX() && a.minY() <= b.maxY() && b.minY() <= a.maxY();
}

}  // namespace

std::vector<Rect> coalescedDamage(std::vector<Rect> rects, const Rect& bounds, double scale) {
  std::vector<Rect> out;
  for (Rect r : rects) {
    r = r.intersection(bounds);
    if (r.isEmpty()) continue;
    // Out to whole pixels, so that the clip has no partly covered edge pixels that would blend twice.
    double x0 = std::floor(r.minX() * scale) / scale, y0 = std::floor(r.minY() * scale) / scale;
    double x1 = std::ceil(r.maxX() * scale) / scale, y1 = std::ceil(r.maxY() * scale) / scale;
    out.push_back(Rect(x0, y0, x1 - x0, y1 - y0));
  }
  auto joinOverlapping = [&out] {
    for (bool joined = true; joined;) {
      joined = false;
      for (std::size_t i = 0; i < out.size() && !joined; ++i) {
        for (std::size_t j = i + 1; j < out.size(); ++j) {
          if (!overlaps(out[i], out[j])) continue;
          out[i] = out[i].united(out[j]);
          out.erase(out.begin() + std::ptrdiff_t(j));
          joined = true;
          break;
        }
      }
    }
  };
  joinOverlapping();
  // Too many to paint one by one: join the two whose union adds the least area, until few are left. (Joining
  // all of them would paint most of the window when things far apart change in the same frame.)
  auto area = [](const Rect& r) { return r.width() * r.height(); };
  while (out.size() > kMaxRects) {
    std::size_t bi = 0, bj = 1;
    double least = std::numeric_limits<double>::infinity();
    for (std::size_t i = 0; i < out.size(); ++i) {
      for (std::size_t j = i + 1; j < out.size(); ++j) {
        const double added = area(out[i].united(out[j])) - area(out[i]) - area(out[j]);
        if (added < least) {
          least = added;
          bi = i;
          bj = j;
        }
      }
    }
    out[bi] = out[bi].united(out[bj]);
    out.erase(out.begin() + std::ptrdiff_t(bj));
    joinOverlapping();
  }
  return out;
}

void LayerCache::beginFrame(const Scene& shown, const Rect& window, double scale) {
  shown_ = &shown;
  // Images are made at one scale: at another they would be drawn stretched, so they are made again.
  if (scale != scale_) layers_.clear();
  for (auto& [key, layer] : layers_) layer.used = false;
  window_ = window;
  scale_ = scale;
}

void LayerCache::endFrame() {
  std::erase_if(layers_, [this](const auto& kv) {
    auto it = shown_->pieces.find(kv.first);
    return it == shown_->pieces.end() || it->second.subtreeFingerprint != kv.second.fingerprint;
  });
  std::size_t pixels = 0;
  for (const auto& [key, layer] : layers_) pixels += layer.image.pixels.size();
  double window = window_.width() * window_.height() * scale_ * scale_;
  if (double(pixels) > kPixelBudget * window) std::erase_if(layers_, [](const auto& kv) { return !kv.second.used; });
  shown_ = nullptr;
}

namespace {

// A rectangle of the image whose pixels are all opaque, found across its middle row and down its middle
// column (a panel with rounded corners gives the panel inside them); empty when there is none.
PixelRect opaqueRect(const Image& image) {
  const int w = image.width, h = image.height;
  if (w <= 0 || h <= 0 || image.pixels.size() != size_t(w) * size_t(h)) return {};
  auto opaqueAt = [&](int x, int y) { return (image.pixels[size_t(y) * size_t(w) + size_t(x)] >> 24) == 0xff; };
  const int mx = w / 2, my = h / 2;
  if (!opaqueAt(mx, my)) return {};
  int x0 = mx, x1 = mx + 1, y0 = my, y1 = my + 1;
  while (x0 > 0 && opaqueAt(x0 - 1, my)) --x0;
  while (x1 < w && opaqueAt(x1, my)) ++x1;
  while (y0 > 0 && opaqueAt(mx, y0 - 1)) --y0;
  while (y1 < h && opaqueAt(mx, y1)) ++y1;
  // Shrink until every pixel inside is opaque: rows first, then columns, from the edges.
  auto rowOpaque = [&](int y) {
    for (int x = x0; x < x1; ++x) {
      if (!opaqueAt(x, y)) return false;
    }
    return true;
  };
  auto columnOpaque = [&](int x) {
    for (int y = y0; y < y1; ++y) {
      if (!opaqueAt(x, y)) return false;
    }
    return true;
  };
  while (y0 < y1 && !rowOpaque(y0)) ++y0;
  while (y1 > y0 && !rowOpaque(y1 - 1)) --y1;
  while (x0 < x1 && !columnOpaque(x0)) ++x0;
  while (x1 > x0 && !columnOpaque(x1 - 1)) --x1;
  for (int y = y0; y < y1; ++y) {
    if (!rowOpaque(y)) return {};
  }
  return {x0, y0, x1 - x0, y1 - y0};
}

}  // namespace

bool LayerCache::paint(Element& element, PaintContext& pc) {
  if (!shown_) return false;
  auto it = shown_->pieces.find(element.key());
  if (it == shown_->pieces.end()) return false;
  const ScenePiece& piece = it->second;
  // Only what is worth an image: a few operations or more (a shadow's blur counts as many).
  if (piece.operations < kMinOperations) return false;
  auto cached = layers_.find(element.key());
  if (cached == layers_.end() || cached->second.fingerprint != piece.subtreeFingerprint) {
    // Made once the drawing has stayed the same for a frame, so what changes every frame is never cached.
    if (piece.since >= shown_->recordings) return false;
    const std::vector<Rect> onPixels = coalescedDamage({piece.subtree}, window_, scale_);
    Rect r = onPixels.empty() ? Rect() : onPixels.front();
    if (r.isEmpty() || !piece.transform.isInvertible()) return false;
    Layer& layer = layers_[element.key()];
    layer.fingerprint = piece.subtreeFingerprint;
    layer.rect = r;
    // A kept image waiting to be drawn may be this one, made again.
    if (auto* cairo = dynamic_cast<CairoPainter*>(&pc.painter)) cairo->flush();
    CairoPainter::renderInto(layer.image, r.size, scale_, text_, [&](Painter& p) {
      p.translate(-r.minX(), -r.minY());
      p.concatenate(piece.transform);
      PaintContext inner{p, pc.now};
      element.paint(inner);
    });
    layer.opaque = opaqueRect(layer.image);
    cached = layers_.find(element.key());
  }
  Layer& layer = cached->second;
  layer.used = true;
  pc.painter.save();
  pc.painter.concatenate(piece.transform.inverted());
  if (auto* cairo = dynamic_cast<CairoPainter*>(&pc.painter)) {
    cairo->drawKeptImage(layer.image, layer.rect, layer.opaque);
  } else {
    pc.painter.drawImage(layer.image, layer.rect);
  }
  pc.painter.restore();
  return true;
}

std::uint64_t FrameRenderer::nextMark() {
  // Marks are told apart across renderers and runtimes: an element keeps only what this renderer recorded.
  static std::atomic<std::uint64_t> next{1};
  return next.fetch_add(1, std::memory_order_relaxed);
}

const Image& FrameRenderer::render(Runtime& runtime, double scale) {
  // One time for the whole frame: what the recording finds changed is what the painting draws.
  struct HeldTime {
    Runtime& runtime;
    explicit HeldTime(Runtime& r) : runtime(r) { runtime.holdTime(); }
    ~HeldTime() { runtime.releaseTime(); }
  } held(runtime);
  runtime.update();
  // While something animates (or is drawn outside the views' state) an element may draw otherwise without
  // changing: the recording then keeps nothing, marks nothing, and the marks made before stop holding.
  const bool steady = runtime.paintsSteadily();
  recorder_.restart();
  runtime.record(recorder_, steady ? mark_ : 0);
  std::vector<Rect> changed = recorder_.finish();
  if (!steady || recorder_.repeated()) mark_ = nextMark();

  Size size = runtime.size();
  int w = devicePixels(size.width, scale), h = devicePixels(size.height, scale);
  // A key painted twice cannot be told apart by place: the whole frame is painted again.
  bool whole = !valid_ || scale != scale_ || size != size_ || image_.width != w || image_.height != h ||
               recorder_.repeated();
  Rect bounds({0, 0}, size);
  damage_ = coalescedDamage(whole ? std::vector<Rect>{bounds} : std::move(changed), bounds, scale);
  scale_ = scale;
  size_ = size;
  valid_ = true;
  if (whole) {
    image_.width = w;
    image_.height = h;
    image_.pixels.assign(std::size_t(w) * std::size_t(h), 0);
  }
  if (damage_.empty() || w == 0 || h == 0) return image_;

  cairo_surface_t* surface = cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(image_.pixels.data()),
                                                                 CAIRO_FORMAT_ARGB32, w, h, w * 4);
  cairo_t* cr = cairo_create(surface);
  cairo_scale(cr, scale, scale);
  for (const Rect& r : damage_) cairo_rectangle(cr, r.minX(), r.minY(), r.width(), r.height());
  cairo_clip(cr);
  cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
  cairo_paint(cr);
  cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
  layers_.beginFrame(scene_, bounds, scale);
  {
    CairoPainter painter(cr, text_);
    runtime.paint(painter, scene_, damage_, cachesLayers_ ? &layers_ : nullptr);
  }
  // After the painter has drawn every image it kept waiting: the images of the frame may go now.
  layers_.endFrame();
  cairo_destroy(cr);
  cairo_surface_finish(surface);
  cairo_surface_destroy(surface);
  return image_;
}

}  // namespace ui
