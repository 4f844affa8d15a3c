// Damage tracking: fingerprints and covered rectangles of painting operations, and the difference of two frames.
#include "platform/ui/Damage.h"

#include "platform/ui/View.h"
#include "platform/ui/internal/Element.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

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

ScenePainter::ScenePainter() { own_.recordings = 1; }

ScenePainter::ScenePainter(Scene& kept) : scene_(&kept) {
  ++kept.recordings;
  // Room for the depth of a face's tree, so that open elements (each with its lists) are not moved as it grows.
  constexpr std::size_t kDepth = 64;
  elements_.reserve(kDepth);
  stack_.reserve(kDepth);
}

void ScenePainter::restart() {
  // A recording left open ends first.
  if (!elements_.empty()) finish();
  ++scene_->recordings;
  state_ = State{};
  stack_.clear();
  repeated_ = false;
}

std::vector<std::uint64_t>& ScenePainter::childrenHere() {
  return elements_.empty() ? top_ : elements_.back().piece->children;
}

void ScenePainter::damage(const Rect& r) {
  if (!r.isEmpty()) damage_.push_back(r);
}

void ScenePainter::beginElement(std::uint64_t key) {
  const std::uint64_t recording = scene_->recordings;
  const std::uint64_t parent = elements_.empty() ? 0 : elements_.back().key;
  auto [it, added] = scene_->pieces.try_emplace(key);
  ScenePiece& piece = it->second;
  Open open;
  open.piece = &piece;
  open.key = key;
  if (!added && piece.seen == recording) {
    // A key used twice in one recording: what both paint adds up in one piece.
    open.before = Open::Before::thisRecording;
    repeated_ = true;
  } else {
    childrenHere().push_back(key);
    if (!added) {
      open.before = Open::Before::known;
      open.moved = piece.parent != parent;
      open.fingerprint = piece.fingerprint;
      open.subtreeFingerprint = piece.subtreeFingerprint;
      open.own = piece.own;
      open.was = piece.subtree;
    }
    // The children it had move into the open element, to be compared with those it paints now.
    if (!spare_.empty()) {
      open.children = std::move(spare_.back());
      spare_.pop_back();
    }
    open.children.swap(piece.children);
    if (!spareDrawn_.empty()) {
      open.drawn = std::move(spareDrawn_.back());
      spareDrawn_.pop_back();
    }
    open.drawn.swap(piece.drawn);
    piece.fingerprint = piece.subtreeFingerprint = 0;
    piece.own = piece.subtree = Rect();
    piece.operations = piece.hidden = 0;
    piece.seen = recording;
    piece.parent = parent;
  }
  piece.transform = state_.transform;
  piece.context = state_.context;
  piece.reach = state_.reach;
  piece.bound = state_.bound;
  elements_.push_back(std::move(open));
}

bool ScenePainter::keep(std::uint64_t key) {
  auto it = scene_->pieces.find(key);
  if (it == scene_->pieces.end()) return false;
  ScenePiece& piece = it->second;
  if (piece.seen == scene_->recordings || piece.transform != state_.transform || piece.context != state_.context ||
      piece.reach != state_.reach)
    return false;
  const std::uint64_t parent = elements_.empty() ? 0 : elements_.back().key;
  if (piece.parent != parent) {
    // In another parent, it may now lie over what it lay under, or under what it lay over.
    damage(piece.subtree);
    piece.parent = parent;
  }
  piece.seen = scene_->recordings;
  childrenHere().push_back(key);
  if (!elements_.empty()) {
    Open& outer = elements_.back();
    outer.subtree = outer.subtree.united(piece.subtree);
    outer.inside = mixKey(outer.inside, piece.subtreeFingerprint);
    outer.operations += piece.operations;
  }
  return true;
}

void ScenePainter::endElement() {
  if (elements_.empty()) return;
  Open done = std::move(elements_.back());
  elements_.pop_back();
  ScenePiece& piece = *done.piece;
  piece.subtree = piece.subtree.united(done.subtree).united(piece.own);
  piece.subtreeFingerprint = mixKey(piece.fingerprint, done.inside);
  piece.operations += done.operations;
  switch (done.before) {
    case Open::Before::none:
      damage(piece.own);
      piece.since = scene_->recordings;
      break;
    case Open::Before::thisRecording:
      piece.since = scene_->recordings;
      break;
    case Open::Before::known:
      if (done.fingerprint != piece.fingerprint || done.own != piece.own) damageOperations(done, piece);
      if (done.moved) {
        damage(done.was);
        damage(piece.subtree);
      }
      if (done.subtreeFingerprint != piece.subtreeFingerprint) piece.since = scene_->recordings;
      compareChildren(done.children, piece.children);
      break;
  }
  if (done.children.capacity()) {
    done.children.clear();
    spare_.push_back(std::move(done.children));
  }
  if (done.drawn.capacity()) {
    done.drawn.clear();
    spareDrawn_.push_back(std::move(done.drawn));
  }
  if (!elements_.empty()) {
    Open& outer = elements_.back();
    outer.subtree = outer.subtree.united(piece.subtree);
    outer.inside = mixKey(outer.inside, piece.subtreeFingerprint);
    outer.operations += piece.operations;
  }
}

void ScenePainter::damageOperations(const Open& before, const ScenePiece& now) {
  // Where the operations that changed were and are: with as many as before, those that differ at each place;
  // otherwise those between the longest runs that start and end both lists alike (an operation added or gone,
  // such as a playhead that shows only while it runs). Past a few, the box around all of those (a spectrum's
  // bars, under which its scale and labels stay as they were).
  constexpr std::size_t kMostOperations = 16;
  const std::vector<ScenePiece::Operation>& was = before.drawn;
  const std::vector<ScenePiece::Operation>& is = now.drawn;
  std::size_t head = 0, tail = 0;
  if (was.size() != is.size()) {
    while (head < was.size() && head < is.size() && was[head] == is[head]) ++head;
    while (tail < was.size() - head && tail < is.size() - head &&
           was[was.size() - 1 - tail] == is[is.size() - 1 - tail])
      ++tail;
  }
  std::size_t changed = 0;
  if (was.size() == is.size()) {
    for (std::size_t i = 0; i < is.size(); ++i) changed += was[i] == is[i] ? 0 : 2;
  } else {
    changed = was.size() + is.size() - 2 * (head + tail);
  }
  Rect box;
  auto add = [&](const Rect& r) {
    if (changed <= kMostOperations) {
      damage(r);
    } else if (!r.isEmpty()) {
      box = box.isEmpty() ? r : box.united(r);
    }
  };
  if (was.size() == is.size()) {
    for (std::size_t i = 0; i < is.size(); ++i) {
      if (was[i] == is[i]) continue;
      add(was[i].covered);
      add(is[i].covered);
    }
  } else {
    for (std::size_t i = head; i < was.size() - tail; ++i) add(was[i].covered);
    for (std::size_t i = head; i < is.size() - tail; ++i) add(is[i].covered);
  }
  damage(box);
}

void ScenePainter::compareChildren(const std::vector<std::uint64_t>& was, const std::vector<std::uint64_t>& now) {
  if (was == now) return;
  places_.clear();
  for (std::size_t i = 0; i < was.size(); ++i) places_.emplace(was[i], i);
  // The children in both, in their new order, by their old places; those outside the longest run whose order
  // both share were painted in another order relative to the others (two that swapped are not both in it).
  constexpr std::size_t kMatched = ~std::size_t(0);
  std::vector<std::pair<std::size_t, std::uint64_t>> kept;
  for (std::uint64_t k : now) {
    auto it = places_.find(k);
    if (it == places_.end() || it->second == kMatched) continue;
    kept.emplace_back(it->second, k);
    it->second = kMatched;
  }
  for (const auto& [k, place] : places_) {
    if (place != kMatched) gone_.push_back(k);
  }
  // Longest increasing run of old places (patience sorting, with links back to rebuild it).
  std::vector<std::size_t> tails, links(kept.size());
  for (std::size_t i = 0; i < kept.size(); ++i) {
    auto at = std::lower_bound(tails.begin(), tails.end(), kept[i].first,
                               [&](std::size_t t, std::size_t place) { return kept[t].first < place; });
    links[i] = at == tails.begin() ? kMatched : *(at - 1);
    if (at == tails.end()) {
      tails.push_back(i);
    } else {
      *at = i;
    }
  }
  std::vector<bool> inRun(kept.size(), false);
  for (std::size_t i = tails.empty() ? kMatched : tails.back(); i != kMatched; i = links[i]) inRun[i] = true;
  for (std::size_t i = 0; i < kept.size(); ++i) {
    if (inRun[i]) continue;
    if (auto it = scene_->pieces.find(kept[i].second); it != scene_->pieces.end()) damage(it->second.subtree);
  }
}

void ScenePainter::forget(std::uint64_t key) {
  auto it = scene_->pieces.find(key);
  // Painted elsewhere in this recording: it moved, and stays.
  if (it == scene_->pieces.end() || it->second.seen == scene_->recordings) return;
  damage(it->second.own);
  std::vector<std::uint64_t> inside = std::move(it->second.children);
  scene_->pieces.erase(it);
  for (std::uint64_t k : inside) forget(k);
}

std::vector<Rect> ScenePainter::finish() {
  while (!elements_.empty()) endElement();
  compareChildren(scene_->top, top_);
  scene_->top.swap(top_);
  top_.clear();
  for (std::uint64_t k : gone_) forget(k);
  gone_.clear();
  return std::exchange(damage_, {});
}

Scene ScenePainter::take() {
  finish();
  Scene next;
  next.recordings = 1;
  return std::exchange(own_, std::move(next));
}

void ScenePainter::record(std::uint64_t op, const Rect& local, double grow) {
  if (elements_.empty()) return;
  ScenePiece& piece = *elements_.back().piece;
  const std::uint64_t fingerprint = (Hash() << op << state_.transform << state_.context).h;
  piece.fingerprint = mixKey(piece.fingerprint, fingerprint);
  ++piece.operations;
  Rect covered;
  if (!local.isEmpty() || grow > 0) {
    double scale = scaleOf(state_.transform);
    // A pixel of room for antialiasing, plus whatever shadows around the drawing cast.
    covered =
        mapped(state_.transform, local).insetBy(-(grow * scale + 1 + state_.reach), -(grow * scale + 1 + state_.reach));
    if (state_.bound) {
      if (!covered.isEmpty() && covered.intersection(*state_.bound).isEmpty()) ++piece.hidden;
      covered = covered.intersection(*state_.bound);
    }
    piece.own = piece.own.united(covered);
  }
  piece.drawn.push_back({fingerprint, covered});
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
  if (state_.reach > 0 || path.isEmpty()) return;
  // A pixel of room for the clip's own antialiased edge.
  const Rect inside = mapped(state_.transform, path.bounds()).insetBy(-1, -1);
  if (!std::isfinite(inside.minX()) || !std::isfinite(inside.minY()) || !std::isfinite(inside.maxX()) ||
      !std::isfinite(inside.maxY())) {
    return;
  }
  state_.bound = state_.bound ? state_.bound->intersection(inside) : inside;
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
  record(h.h, path.bounds(), strokeReach(path, style));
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

}  // namespace ui
