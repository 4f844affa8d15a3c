// Damage tracking: fingerprints and covered rectangles of painting operations, and the difference of two frames.
#include "platform/ui/Damage.h"

#include "platform/ui/View.h"
#include "platform/ui/internal/Element.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace ui {
namespace {

std::uint64_t bits(double v) {
  std::uint64_t b;
  std::memcpy(&b, &v, sizeof b);
  return b;
}

// Order-sensitive fold of numbers into a fingerprint.
struct Hash {
  std::uint64_t h = 0x243F6A8885A308D3ull;
  Hash& operator<<(double v) {
    h = mixKey(h, bits(v));
    return *this;
  }
  Hash& operator<<(std::uint64_t v) {
    h = mixKey(h, v);
    return *this;
  }
  Hash& operator<<(std::string_view s) {
    h = mixKey(h, hashKey(s));
    return *this;
  }
  Hash& operator<<(const Point& p) { return *this << p.x << p.y; }
  Hash& operator<<(const Rect& r) { return *this << r.origin << r.size.width << r.size.height; }
  Hash& operator<<(const Transform& t) { return *this << t.a << t.b << t.c << t.d << t.tx << t.ty; }
  Hash& operator<<(const Color& c) { return *this << c.red << c.green << c.blue << c.opacity; }
  Hash& operator<<(const Gradient& g) {
    *this << std::uint64_t(g.stops.size());
    for (const GradientStop& s : g.stops) *this << s.color << s.location;
    return *this;
  }
  Hash& operator<<(const Paint& p) {
    *this << std::uint64_t(p.index());
    if (const auto* c = std::get_if<Color>(&p)) return *this << *c;
    if (const auto* l = std::get_if<LinearGradient>(&p)) return *this << l->gradient << l->start << l->end;
    const auto& r = std::get<RadialGradient>(p);
    return *this << r.gradient << r.center << r.startRadius << r.endRadius;
  }
  Hash& operator<<(const Path& path) {
    for (const Path::Element& e : path.elements()) {
      *this << std::uint64_t(e.verb);
      for (const Point& q : e.points) *this << q;
    }
    return *this;
  }
};

Rect mapped(const Transform& t, const Rect& r) {
  Rect m = t.apply(r);
  bool finite =
      std::isfinite(m.minX()) && std::isfinite(m.minY()) && std::isfinite(m.width()) && std::isfinite(m.height());
  return finite ? m : Rect();
}

constexpr int kShadowCost = 8;  // a shadow's blur, counted in drawing operations
// A radial gradient is worked out for every pixel it covers (the chassis glow behind the whole face), so an
// element that fills one is worth keeping as an image however few its operations.
constexpr int kRadialCost = 8;
// A long path is worked out piece by piece (the grille's few hundred lines in one stroke): every 16 of its
// elements (moves, lines, curves) count as one more drawing operation.
constexpr std::size_t kSegmentsPerOperation = 16;
// A linear gradient over a large area (a face's plate) costs per pixel as a radial one does; over a small one
// (a key, a knob's cap) it is as cheap as a plain fill.
constexpr double kLargeGradientArea = 64.0 * 64.0;

int pathCost(const Path& path) { return int(path.elements().size() / kSegmentsPerOperation); }

double scaleOf(const Transform& t) { return std::sqrt(std::abs(t.a * t.d - t.b * t.c)); }

}  // namespace

bool Scene::touches(std::uint64_t key, const Rect& area) const {
  auto it = pieces.find(key);
  if (it == pieces.end()) return true;
  return !it->second.subtree.intersection(area).isEmpty();
}

ScenePainter::ScenePainter() = default;

void ScenePainter::beginElement(std::uint64_t key) {
  auto [it, added] = scene_.pieces.try_emplace(key);
  ScenePiece& piece = it->second;
  if (added) piece.order = begun_++;
  piece.transform = state_.transform;
  elements_.push_back({&piece, Rect()});
}

void ScenePainter::endElement() {
  if (elements_.empty()) return;
  Open done = elements_.back();
  elements_.pop_back();
  ScenePiece& piece = *done.piece;
  piece.subtree = piece.subtree.united(done.subtree).united(piece.own);
  piece.subtreeFingerprint = mixKey(piece.fingerprint, done.inside);
  piece.operations += done.operations;
  if (!elements_.empty()) {
    Open& outer = elements_.back();
    outer.subtree = outer.subtree.united(piece.subtree);
    outer.inside = mixKey(outer.inside, piece.subtreeFingerprint);
    outer.operations += piece.operations;
  }
}

Scene ScenePainter::take() {
  while (!elements_.empty()) endElement();
  begun_ = 0;
  return std::move(scene_);
}

void ScenePainter::record(std::uint64_t op, const Rect& local, double grow) {
  if (elements_.empty()) return;
  ScenePiece& piece = *elements_.back().piece;
  piece.fingerprint = mixKey(piece.fingerprint, (Hash() << op << state_.transform << state_.context).h);
  ++piece.operations;
  if (local.isEmpty() && grow <= 0) return;
  double scale = scaleOf(state_.transform);
  // A pixel of room for antialiasing, plus whatever shadows around the drawing cast.
  Rect covered =
      mapped(state_.transform, local).insetBy(-(grow * scale + 1 + state_.reach), -(grow * scale + 1 + state_.reach));
  piece.own = piece.own.united(covered);
}

void ScenePainter::save() {
  stack_.push_back(state_);
  state_.layer = false;
}

void ScenePainter::restore() {
  if (stack_.empty() || state_.layer) return;
  state_ = stack_.back();
  stack_.pop_back();
}

void ScenePainter::concatenate(const Transform& t) { state_.transform = t.concatenating(state_.transform); }

void ScenePainter::clip(const Path& path, FillRule rule) {
  state_.context = (Hash() << state_.context << std::uint64_t(1) << state_.transform << path
                           << std::uint64_t(rule == FillRule::evenOdd))
                       .h;
}

void ScenePainter::fill(const Path& path, const Paint& paint, FillRule rule) {
  record((Hash() << std::uint64_t(2) << path << paint << std::uint64_t(rule == FillRule::evenOdd)).h, path.bounds());
  if (elements_.empty()) return;
  int& operations = elements_.back().piece->operations;
  operations += pathCost(path);
  const Rect bounds = path.bounds();
  const bool largeLinear =
      std::holds_alternative<LinearGradient>(paint) && bounds.width() * bounds.height() >= kLargeGradientArea;
  if (std::holds_alternative<RadialGradient>(paint) || largeLinear) operations += kRadialCost - 1;
}

void ScenePainter::stroke(const Path& path, const Paint& paint, const StrokeStyle& style) {
  Hash h;
  h << std::uint64_t(3) << path << paint << style.lineWidth << std::uint64_t(style.cap) << std::uint64_t(style.join)
    << style.miterLimit << style.dashPhase;
  for (double d : style.dash) h << d;
  // Miter joins may reach past half the width; the miter limit bounds how far.
  double width = std::isfinite(style.lineWidth) ? std::max(0.0, style.lineWidth) : 0.0;
  double miter = std::isfinite(style.miterLimit) ? std::clamp(style.miterLimit, 1.0, 10.0) : 10.0;
  record(h.h, path.bounds(), width / 2 * miter);
  if (!elements_.empty()) elements_.back().piece->operations += pathCost(path);
}

void ScenePainter::beginLayer(const LayerStyle& style) {
  stack_.push_back(state_);
  Hash h;
  h << state_.context << std::uint64_t(4) << style.opacity << state_.transform;
  if (style.shadow) {
    const Shadow& s = *style.shadow;
    h << s.color << s.radius << s.offset;
    double scale = scaleOf(state_.transform);
    double radius = std::isfinite(s.radius) ? std::max(0.0, s.radius) : 0.0;
    double offset = std::isfinite(s.offset.x) && std::isfinite(s.offset.y) ? std::hypot(s.offset.x, s.offset.y) : 0.0;
    state_.reach += (1.5 * radius + offset) * scale + 1;
  }
  state_.context = h.h;
  state_.layer = true;
  if (!elements_.empty()) elements_.back().piece->operations += style.shadow ? kShadowCost : 1;
}

void ScenePainter::endLayer() {
  // Saves left open inside the layer close with it.
  while (!stack_.empty() && !state_.layer) {
    state_ = stack_.back();
    stack_.pop_back();
  }
  if (stack_.empty()) return;
  state_ = stack_.back();
  stack_.pop_back();
}

void ScenePainter::drawText(const TextLayout& layout, Point origin, const Paint& paint) {
  const TextStyle& s = layout.style;
  Hash h;
  h << std::uint64_t(5) << std::string_view(layout.text) << origin << paint << s.font.size
    << std::uint64_t(s.font.weight) << std::uint64_t(s.font.design) << std::uint64_t(s.font.italic) << s.tracking
    << std::uint64_t(s.alignment) << s.lineSpacing << layout.scale << layout.size.width << layout.size.height
    << std::uint64_t(layout.truncated);
  for (const TextRun& run : s.runs) {
    const TextAttributes& a = run.attributes;
    h << std::uint64_t(run.start) << std::uint64_t(run.length) << std::uint64_t(a.strong) << std::uint64_t(a.underline)
      << std::uint64_t(a.font.has_value()) << std::uint64_t(a.foreground.has_value())
      << std::uint64_t(a.background.has_value()) << a.tracking.value_or(0) << std::string_view(a.link);
    if (a.font) {
      h << a.font->size << std::uint64_t(a.font->weight) << std::uint64_t(a.font->design)
        << std::uint64_t(a.font->italic);
    }
    if (a.foreground) h << *a.foreground;
    if (a.background) h << *a.background;
  }
  // Glyphs may overhang their layout box (italics, accents): a margin of a quarter of the font size.
  record(h.h, Rect(origin, layout.size), s.font.size * layout.scale / 4);
}

void ScenePainter::drawSymbol(std::string_view name, const Rect& frame, const Paint& paint, FontWeight weight) {
  record((Hash() << std::uint64_t(6) << name << frame << paint << std::uint64_t(weight)).h, frame,
         std::max(frame.width(), frame.height()) / 8);
}

void ScenePainter::drawImage(const Image& image, const Rect& frame, double opacity) {
  Hash h;
  h << std::uint64_t(7) << frame << opacity << std::uint64_t(image.width) << std::uint64_t(image.height);
  for (std::uint32_t px : image.pixels) h.h = h.h * 0x100000001B3ull ^ px;
  record(h.h, frame);
}

namespace {

// An element drawn in both frames: where it stands in each frame's painting order and what it covers.
struct Kept {
  std::uint32_t before = 0, after = 0;
  const ScenePiece* was = nullptr;
  const ScenePiece* now = nullptr;
};

// Of the elements drawn in both frames (sorted by their place before), those painted in another order relative
// to the others: everything outside the heaviest run, by covered area, whose order both frames share. Two
// elements that swapped are not both in that run, so where they overlap is damaged.
std::vector<const Kept*> reordered(const std::vector<Kept>& kept) {
  std::vector<const Kept*> out;
  bool inOrder = true;
  for (std::size_t i = 1; i < kept.size() && inOrder; ++i) inOrder = kept[i - 1].after <= kept[i].after;
  if (inOrder) return out;
  // Each element's rank in the order after; a tree of running maxima over the ranks finds, for each element
  // in the order before, the heaviest run ending at an element painted before it in both frames.
  const std::size_t n = kept.size();
  std::vector<std::size_t> byAfter(n);
  for (std::size_t i = 0; i < n; ++i) byAfter[i] = i;
  std::stable_sort(byAfter.begin(), byAfter.end(),
                   [&](std::size_t a, std::size_t b) { return kept[a].after < kept[b].after; });
  std::vector<std::size_t> rank(n);
  for (std::size_t r = 0; r < n; ++r) rank[byAfter[r]] = r;
  auto weight = [](const Kept& k) {
    auto area = [](const Rect& r) { return r.isEmpty() ? 0.0 : r.width() * r.height(); };
    return 1 + area(k.was->own) + area(k.now->own);
  };
  struct Best {
    double weight = 0;
    std::ptrdiff_t end = -1;  // the run's last element
  };
  std::vector<Best> tree(n + 1);
  std::vector<std::ptrdiff_t> previous(n, -1);
  std::vector<double> heaviest(n, 0);
  for (std::size_t i = 0; i < n; ++i) {
    Best best;
    for (std::size_t j = rank[i]; j > 0; j -= j & (~j + 1)) {
      if (tree[j].weight > best.weight) best = tree[j];
    }
    previous[i] = best.end;
    heaviest[i] = best.weight + weight(kept[i]);
    for (std::size_t j = rank[i] + 1; j <= n; j += j & (~j + 1)) {
      if (heaviest[i] > tree[j].weight) tree[j] = {heaviest[i], std::ptrdiff_t(i)};
    }
  }
  std::vector<bool> inRun(n, false);
  std::ptrdiff_t last = std::ptrdiff_t(std::max_element(heaviest.begin(), heaviest.end()) - heaviest.begin());
  for (std::ptrdiff_t i = last; i >= 0; i = previous[std::size_t(i)]) inRun[std::size_t(i)] = true;
  for (std::size_t i = 0; i < n; ++i) {
    if (!inRun[i]) out.push_back(&kept[i]);
  }
  return out;
}

}  // namespace

std::vector<Rect> damageBetween(const Scene& before, const Scene& after) {
  std::vector<Rect> out;
  // By their place before (a scene's places run from 0 without gaps), so that no sort is needed.
  std::vector<Kept> kept(before.pieces.size());
  bool placed = true;
  for (const auto& [key, now] : after.pieces) {
    auto it = before.pieces.find(key);
    if (it == before.pieces.end()) {
      if (!now.own.isEmpty()) out.push_back(now.own);
      continue;
    }
    const ScenePiece& was = it->second;
    if (!was.own.isEmpty() || !now.own.isEmpty()) {
      if (was.order < kept.size() && !kept[was.order].now) {
        kept[was.order] = {was.order, now.order, &was, &now};
      } else {
        placed = false;
        kept.push_back({was.order, now.order, &was, &now});
      }
    }
    if (was.fingerprint == now.fingerprint && was.own == now.own) continue;
    if (!was.own.isEmpty()) out.push_back(was.own);
    if (!now.own.isEmpty()) out.push_back(now.own);
  }
  for (const auto& [key, was] : before.pieces) {
    if (!after.pieces.count(key) && !was.own.isEmpty()) out.push_back(was.own);
  }
  std::erase_if(kept, [](const Kept& k) { return !k.now; });
  if (!placed)
    std::stable_sort(kept.begin(), kept.end(), [](const Kept& a, const Kept& b) { return a.before < b.before; });
  for (const Kept* k : reordered(kept)) {
    if (!k->was->own.isEmpty()) out.push_back(k->was->own);
    if (!k->now->own.isEmpty()) out.push_back(k->now->own);
  }
  return out;
}

}  // namespace ui
