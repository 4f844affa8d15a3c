// Gallery pages: the frame and the same frame without its texts, told apart pixel by pixel, held to where the
// painting draws its texts and the view tree puts its elements.
#include "tests/support/GalleryPage.h"

#include "platform/ui/CairoPainter.h"
#include "platform/ui/Damage.h"
#include "platform/ui/RecordingPainter.h"
#include "platform/ui/internal/Element.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <variant>
#include <vector>

namespace ui {
namespace {

// Draws everything but texts.
class TextlessPainter final : public Painter {
 public:
  explicit TextlessPainter(Painter& to) : to_(to) {}
  void save() override { to_.save(); }
  void restore() override { to_.restore(); }
  void concatenate(const Transform& t) override { to_.concatenate(t); }
  void clip(const Path& path, FillRule rule) override { to_.clip(path, rule); }
  void fill(const Path& path, const Paint& paint, FillRule rule) override { to_.fill(path, paint, rule); }
  void stroke(const Path& path, const Paint& paint, const StrokeStyle& style) override {
    to_.stroke(path, paint, style);
  }
  void beginLayer(const LayerStyle& style) override { to_.beginLayer(style); }
  void endLayer() override { to_.endLayer(); }
  void drawText(const TextLayout&, Point, const Paint&) override {}
  void drawSymbol(std::string_view name, const Rect& frame, const Paint& paint, FontWeight weight) override {
    to_.drawSymbol(name, frame, paint, weight);
  }
  void drawImage(const Image& image, const Rect& frame, double opacity) override {
    to_.drawImage(image, frame, opacity);
  }

 private:
  Painter& to_;
};

// A text as the page shows it: an element of the view tree, or a text the painting draws (a canvas's among them).
struct ShownText {
  std::string text;
  Rect frame;  // window points: the bounding box after every transform
  bool inSight = false;
};

// How far (points) a text's ink may reach past its frame: antialiasing, a glyph's overhang, a soft shadow.
constexpr double kReach = 3;
// The least change of a colour channel (of 255) that counts as ink.
constexpr int kInkStep = 24;
// The share of the texts' ink that may lie outside every text's frame (a shadow's tail).
constexpr double kStrayShare = 0.02;

bool visibleGlyphs(const std::string& text) {
  return std::any_of(text.begin(), text.end(), [](char c) { return !std::isspace(static_cast<unsigned char>(c)); });
}

// Whether a text of `frame`, of which `seen` shows, at `alpha`, is in sight: it has something to show, is not
// faded out, and shows for the most part.
bool inSight(const std::string& text, const Rect& frame, const Rect& seen, double alpha) {
  return visibleGlyphs(text) && alpha > 0.2 && !seen.isEmpty() &&
         seen.width() * seen.height() >= 0.5 * frame.width() * frame.height();
}

double alphaOf(const std::optional<Paint>& paint) {
  const Color* colour = paint ? std::get_if<Color>(&*paint) : nullptr;
  return colour ? colour->opacity : 1;
}

// Every text element below `e`, in tree order; only those of the layer on top count as in sight (a sheet hides
// what it covers).
void gather(Element& e, bool onTop, double opacity, const Rect& window, std::vector<ShownText>& out) {
  opacity *= e.opacityFactor(true);
  if (const std::string* t = e.text()) {
    const Rect frame = e.transformToRoot().apply(Rect({0, 0}, e.frame().size));
    const double alpha = opacity * alphaOf(e.paintUsed());
    out.push_back({*t, frame, onTop && inSight(*t, frame, frame.intersection(window), alpha)});
  }
  for (const auto& c : e.children()) gather(*c, onTop, opacity, window, out);
}

// Whether `op` paints an opaque colour over all of `frame` (window points).
bool covers(const RecordingPainter::Op& op, const Rect& frame) {
  const Color* colour = std::get_if<Color>(&op.paint);
  const Rect over = op.targetFrame();
  return op.kind == RecordingPainter::Kind::fill && colour && colour->opacity * op.opacity > 0.99 &&
         over.minX() <= frame.minX() && over.minY() <= frame.minY() && over.maxX() >= frame.maxX() &&
         over.maxY() >= frame.maxY();
}

// Every text the painting of the frame draws, with what its clips leave of it in sight; a text that something
// opaque is painted over later (a sheet over the main views) is out of sight.
std::vector<ShownText> drawnTexts(const RecordingPainter& painting, const Rect& window) {
  using Kind = RecordingPainter::Kind;
  const std::vector<RecordingPainter::Op>& ops = painting.ops();
  std::vector<Rect> saved;
  Rect clip = window;
  std::vector<ShownText> out;
  for (std::size_t i = 0; i < ops.size(); ++i) {
    const RecordingPainter::Op& op = ops[i];
    switch (op.kind) {
      case Kind::save:
      case Kind::beginLayer:
        saved.push_back(clip);
        break;
      case Kind::restore:
      case Kind::endLayer:
        if (!saved.empty()) clip = saved.back(), saved.pop_back();
        break;
      case Kind::clip:
        clip = clip.intersection(op.transform.apply(op.path.bounds()));
        break;
      case Kind::text: {
        const Rect frame = op.transform.apply(Rect(op.origin, op.text.size));
        const bool covered = std::any_of(ops.begin() + std::ptrdiff_t(i) + 1, ops.end(),
                                         [&](const RecordingPainter::Op& later) { return covers(later, frame); });
        out.push_back({op.text.text, frame, !covered && inSight(op.text.text, frame, frame.intersection(clip),
                                                                 op.opacity * alphaOf(op.paint))});
        break;
      }
      default:
        break;
    }
  }
  return out;
}

// A text element is in sight where the painting draws its text, of its size, in sight somewhere (what clips an
// element shows in its drawing, not in the tree); where the drawing lands is for its ink to tell.
void drawnInSight(std::vector<ShownText>& elements, const std::vector<ShownText>& drawn) {
  for (ShownText& e : elements) {
    e.inSight = e.inSight && std::any_of(drawn.begin(), drawn.end(), [&](const ShownText& d) {
                  return d.inSight && d.text == e.text && std::abs(d.frame.width() - e.frame.width()) < 1 &&
                         std::abs(d.frame.height() - e.frame.height()) < 1;
                });
  }
}

bool differs(std::uint32_t a, std::uint32_t b) {
  for (int shift = 0; shift < 32; shift += 8) {
    if (std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)) >= kInkStep) return true;
  }
  return false;
}

// Pixel bounds of `r` (points) at `scale`, grown by `grow` points, inside the image.
struct Box {
  int x0, y0, x1, y1;
};
Box box(const Rect& r, double scale, double grow, const Image& image) {
  return {std::clamp(int(std::floor((r.minX() - grow) * scale)), 0, image.width),
          std::clamp(int(std::floor((r.minY() - grow) * scale)), 0, image.height),
          std::clamp(int(std::ceil((r.maxX() + grow) * scale)), 0, image.width),
          std::clamp(int(std::ceil((r.maxY() + grow) * scale)), 0, image.height)};
}

std::string describe(const ShownText& t) {
  std::ostringstream s;
  s << '"' << t.text << "\" at " << t.frame.minX() << ", " << t.frame.minY() << " (" << t.frame.width() << " x "
    << t.frame.height() << ")";
  return s.str();
}

// Whether the clips in force around an element (`bound`, which holds a point of room for their antialiased
// edges) leave most of its `frame` in sight, as for a text.
bool frameInSight(const Rect& frame, const std::optional<Rect>& bound) {
  const Rect seen = bound ? frame.intersection(bound->insetBy(1, 1)) : frame;
  return !seen.isEmpty() && seen.width() * seen.height() >= 0.5 * frame.width() * frame.height();
}

// The elements below `e` that draw something themselves (their children aside) and show none of it inside their
// frames: what they draw lands elsewhere, or their frame is in sight while the clips hide all they draw (an
// element out of sight, a row scrolled away, draws nothing to show); `drawing` counts those that draw.
void misplaced(Element& e, const Scene& scene, std::size_t& drawing, std::vector<Element*>& out) {
  if (auto it = scene.pieces.find(e.key()); it != scene.pieces.end()) {
    const ScenePiece& piece = it->second;
    const Rect frame = e.transformToRoot().apply(Rect({0, 0}, e.frame().size));
    const bool shows = !piece.own.isEmpty();
    if (shows || piece.hidden > 0) ++drawing;
    if (shows ? piece.own.intersection(frame.insetBy(-kReach, -kReach)).isEmpty()
              : piece.hidden > 0 && frameInSight(frame, piece.bound)) {
      out.push_back(&e);
    }
  }
  for (const auto& c : e.children()) misplaced(*c, scene, drawing, out);
}

// The texts of `texts` in sight that show no ink inside their frames, as lines of `faults`.
void blanks(const std::vector<ShownText>& texts, const std::vector<std::uint8_t>& ink, const Image& image,
            double scale, const char* what, std::ostream& faults) {
  std::size_t blank = 0, inSight = 0;
  std::ostringstream listed;
  for (const ShownText& t : texts) {
    if (!t.inSight) continue;
    ++inSight;
    const Box b = box(t.frame, scale, 0.5, image);
    bool found = false;
    for (int y = b.y0; y < b.y1 && !found; ++y) {
      for (int x = b.x0; x < b.x1 && !found; ++x) found = ink[std::size_t(y) * image.width + x];
    }
    if (!found && blank++ < 8) listed << "  " << describe(t) << "\n";
  }
  if (blank > 0) {
    faults << blank << " of the " << inSight << " " << what << " in sight show no ink inside their frames:\n"
           << listed.str() << (blank > 8 ? "  …\n" : "");
  }
}

}  // namespace

std::string writeGalleryPage(Harness& h, const std::string& path, double scale) {
  std::ostringstream faults;
  const Image shown = h.render(scale);
  if (!shown.writePng(path)) faults << "could not write " << path << "\n";
  // The same frame without its texts, as operations, and as pieces per element.
  Runtime& runtime = h.runtime();
  const Image bare = CairoPainter::render(runtime.size(), scale, h.measurer(), [&](Painter& p) {
    TextlessPainter textless(p);
    runtime.paint(textless);
  });
  const RecordingPainter painting = h.record();
  ScenePainter scenePainter;
  runtime.paint(scenePainter);
  const Scene scene = scenePainter.take();

  std::vector<std::uint8_t> ink(shown.pixels.size());
  for (std::size_t i = 0; i < ink.size(); ++i) ink[i] = differs(shown.pixels[i], bare.pixels[i]);
  const Rect window({0, 0}, runtime.size());
  const std::vector<ShownText> drawn = drawnTexts(painting, window);
  std::vector<ShownText> elements;
  const std::vector<Element*> layers = runtime.layers();
  for (Element* layer : layers) gather(*layer, layer == layers.back(), 1, window, elements);
  drawnInSight(elements, drawn);

  // The ink lies where the painting puts texts.
  std::vector<std::uint8_t> allowed(ink.size());
  for (const ShownText& t : drawn) {
    const Box b = box(t.frame, scale, kReach, shown);
    for (int y = b.y0; y < b.y1; ++y) std::fill_n(allowed.begin() + y * shown.width + b.x0, b.x1 - b.x0, 1);
  }
  std::size_t total = 0, stray = 0;
  for (std::size_t i = 0; i < ink.size(); ++i) {
    total += ink[i];
    stray += ink[i] && !allowed[i];
  }
  if (double(stray) > kStrayShare * double(total)) {
    faults << stray << " of the " << total << " pixels of the texts' ink lie outside every text drawn\n";
  }
  // Each element that draws draws where the tree puts it.
  std::size_t drawing = 0;
  std::vector<Element*> astray;
  for (Element* layer : layers) misplaced(*layer, scene, drawing, astray);
  if (!astray.empty()) {
    const Element& first = *astray.front();
    const Rect frame = first.transformToRoot().apply(Rect({0, 0}, first.frame().size));
    const Rect own = scene.pieces.at(first.key()).own;
    faults << astray.size() << " of the " << drawing << " elements that draw draw nothing inside their frames (one"
           << " lies at " << frame.minX() << ", " << frame.minY();
    if (own.isEmpty()) {
      faults << " and its clips hide all it draws)\n";
    } else {
      faults << " and draws at " << own.minX() << ", " << own.minY() << ")\n";
    }
  }
  // Each text in sight, as drawn and as the tree holds it, shows ink in its frame.
  blanks(drawn, ink, shown, scale, "texts drawn", faults);
  blanks(elements, ink, shown, scale, "text elements", faults);
  return faults.str();
}

}  // namespace ui
