// Text layout with Pango and fontconfig: the project's fonts, styled runs, tracking, line spacing, line limits,
// shrinking and truncation, and the character and caret positions of a layout.
#include "platform/ui/TextMeasurer.h"

#include "platform/foundation/Paths.h"

#include <fontconfig/fontconfig.h>
#include <pango/pangocairo.h>
#include <pango/pangofc-fontmap.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace ui {

namespace {

struct LayoutDeleter {
  void operator()(PangoLayout* l) const { g_object_unref(l); }
};
using LayoutPtr = std::unique_ptr<PangoLayout, LayoutDeleter>;

PangoWeight pangoWeight(FontWeight w) {
  switch (w) {
    case FontWeight::light:
      return PANGO_WEIGHT_LIGHT;
    case FontWeight::regular:
      return PANGO_WEIGHT_NORMAL;
    case FontWeight::medium:
      return PANGO_WEIGHT_MEDIUM;
    case FontWeight::semibold:
      return PANGO_WEIGHT_SEMIBOLD;
    case FontWeight::bold:
      return PANGO_WEIGHT_BOLD;
    case FontWeight::heavy:
      return PANGO_WEIGHT_HEAVY;
  }
  return PANGO_WEIGHT_NORMAL;
}

int toPango(double v) {
  double u = std::round(v * PANGO_SCALE);
  return int(std::clamp(u, -1e9, 1e9));
}

std::string defaultFontsConf() {
  std::optional<std::filesystem::path> p = fnd::Bundle::main().url("fonts", "conf");
  return p ? p->string() : std::string{};
}

// Our fonts.conf names the product's families; the faces and generic names after them keep each design where
// that file could not be read and the machine's configuration answers instead.
const char* family(FontDesign design) {
  switch (design) {
    case FontDesign::monospaced:
      return "K72 Mono,JetBrains Mono,DejaVu Sans Mono,monospace";
    case FontDesign::serif:
      return "K72 Serif,DejaVu Serif,serif";
    case FontDesign::standard:
      break;
  }
  return "K72 Sans,DejaVu Sans,sans-serif";
}

// What a laid-out text needs to be made again identically for drawing.
struct LayoutSpec {
  std::string_view text;
  Font font;
  double tracking = 0;
  TextAlignment alignment = TextAlignment::leading;
  std::optional<double> wrapWidth;
  std::optional<double> heightLimit;
  double scale = 1;  // applied to the runs' sizes and tracking, as it was to the font's
  double lineSpacing = 0;
  const std::vector<TextRun>* runs = nullptr;
};

// The start of the UTF-8 character that holds byte `i` (or the end of the text).
std::size_t characterStart(std::string_view text, std::size_t i) {
  i = std::min(i, text.size());
  while (i > 0 && i < text.size() && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) --i;
  return i;
}

void addAttribute(PangoAttrList* list, PangoAttribute* a, std::size_t start, std::size_t end) {
  a->start_index = guint(start);
  a->end_index = guint(end);
  pango_attr_list_insert(list, a);
}

guint16 channel16(double c) { return guint16(std::lround(std::clamp(std::isfinite(c) ? c : 0.0, 0.0, 1.0) * 65535)); }

void addColor(PangoAttrList* list, const Color& c, bool background, std::size_t start, std::size_t end) {
  guint16 r = channel16(c.red), g = channel16(c.green), b = channel16(c.blue), a = channel16(c.opacity);
  addAttribute(list, background ? pango_attr_background_new(r, g, b) : pango_attr_foreground_new(r, g, b), start, end);
  // An alpha of 0 means "unset" to Pango: a fully clear colour keeps the smallest alpha instead.
  addAttribute(list,
               background ? pango_attr_background_alpha_new(std::max<guint16>(a, 1))
                          : pango_attr_foreground_alpha_new(std::max<guint16>(a, 1)),
               start, end);
}

void addRuns(PangoAttrList* list, const LayoutSpec& spec) {
  if (!spec.runs) return;
  for (const TextRun& run : *spec.runs) {
    std::size_t start = characterStart(spec.text, run.start);
    std::size_t end = characterStart(spec.text, run.start + std::min(run.length, spec.text.size()));
    if (end <= start) continue;
    const TextAttributes& a = run.attributes;
    if (a.font) {
      addAttribute(list, pango_attr_family_new(family(a.font->design)), start, end);
      addAttribute(list, pango_attr_size_new_absolute(std::max(1, toPango(a.font->size * spec.scale))), start, end);
      addAttribute(list, pango_attr_weight_new(pangoWeight(a.font->weight)), start, end);
      addAttribute(list, pango_attr_style_new(a.font->italic ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL), start, end);
    }
    if (a.strong) addAttribute(list, pango_attr_weight_new(PANGO_WEIGHT_BOLD), start, end);
    if (a.foreground) addColor(list, *a.foreground, false, start, end);
    if (a.background) addColor(list, *a.background, true, start, end);
    if (a.tracking) addAttribute(list, pango_attr_letter_spacing_new(toPango(*a.tracking * spec.scale)), start, end);
    if (a.underline) addAttribute(list, pango_attr_underline_new(PANGO_UNDERLINE_SINGLE), start, end);
  }
}

struct Metrics {
  double x = 0, y = 0, width = 0, height = 0;
  double firstBaseline = 0, lastBaseline = 0;
  int lines = 0;
  std::vector<double> lineBottoms;  // from the top of the layout
  bool ellipsized = false;
};

// The font map over one fontconfig file (the system's configuration for ""), with the lock that keeps its
// caches to one thread at a time.
struct SharedFonts {
  PangoFontMap* fontMap = nullptr;
  std::mutex lock;
};

PangoFontMap* makeFontMap(const std::string& fontsConf) {
  PangoFontMap* fontMap = pango_cairo_font_map_new_for_font_type(CAIRO_FONT_TYPE_FT);
  if (!fontsConf.empty()) {
    FcConfig* config = FcConfigCreate();
    if (FcConfigParseAndLoad(config, reinterpret_cast<const FcChar8*>(fontsConf.c_str()), FcTrue) &&
        FcConfigBuildFonts(config)) {
      pango_fc_font_map_set_config(PANGO_FC_FONT_MAP(fontMap), config);  // the map keeps its own reference
    }
    FcConfigDestroy(config);
  }
  pango_cairo_font_map_set_resolution(PANGO_CAIRO_FONT_MAP(fontMap), 72);
  return fontMap;
}

// Every measurer of the process that reads the same fontconfig file shares one font map, made on first use and
// never destroyed: the file is parsed and the fonts scanned once per process, not at every faceplate's opening,
// and nothing is lost to a configuration and map that Pango and fontconfig do not fully give back.
SharedFonts& sharedFonts(const std::string& fontsConf) {
  static std::mutex& registryLock = *new std::mutex;
  static auto& registry = *new std::map<std::string, SharedFonts*>;
  std::lock_guard hold(registryLock);
  SharedFonts*& fonts = registry[fontsConf];
  if (!fonts) {
    fonts = new SharedFonts;
    fonts->fontMap = makeFontMap(fontsConf);
  }
  return *fonts;
}

}  // namespace

struct PangoTextMeasurer::Impl {
  SharedFonts& fonts;
  // Identity transform: texts are laid out here, and drawn from layouts made here too, so that a scaled
  // surface shows the lines, breaks and ellipsis that were measured (cairo renders the glyphs at the
  // device's resolution all the same).
  PangoContext* measureContext = nullptr;

  explicit Impl(const std::string& fontsConf) : fonts(sharedFonts(fontsConf.empty() ? defaultFontsConf() : fontsConf)) {
    std::lock_guard hold(fonts.lock);
    measureContext = makeContext();
  }

  ~Impl() {
    std::lock_guard hold(fonts.lock);
    drawn.clear();
    g_object_unref(measureContext);
  }

  PangoContext* makeContext() const {
    PangoContext* ctx = pango_font_map_create_context(fonts.fontMap);
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
    cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
    pango_cairo_context_set_font_options(ctx, options);
    cairo_font_options_destroy(options);
    pango_cairo_context_set_resolution(ctx, 72);
    pango_context_set_round_glyph_positions(ctx, FALSE);
    pango_context_set_language(ctx, pango_language_from_string("en"));
    return ctx;
  }

  LayoutPtr make(PangoContext* ctx, const LayoutSpec& spec) const {
    LayoutPtr layout(pango_layout_new(ctx));
    PangoFontDescription* desc = pango_font_description_new();
    pango_font_description_set_family(desc, family(spec.font.design));
    pango_font_description_set_weight(desc, pangoWeight(spec.font.weight));
    if (spec.font.italic) pango_font_description_set_style(desc, PANGO_STYLE_ITALIC);
    pango_font_description_set_absolute_size(desc, std::max(1, toPango(spec.font.size)));
    pango_layout_set_font_description(layout.get(), desc);
    pango_font_description_free(desc);
    PangoAttrList* attrs = pango_attr_list_new();
    // A word broken across lines gets no hyphen: the break shows as it falls.
    pango_attr_list_insert(attrs, pango_attr_insert_hyphens_new(FALSE));
    if (spec.tracking != 0) pango_attr_list_insert(attrs, pango_attr_letter_spacing_new(toPango(spec.tracking)));
    addRuns(attrs, spec);
    pango_layout_set_attributes(layout.get(), attrs);
    if (spec.lineSpacing > 0) pango_layout_set_spacing(layout.get(), toPango(spec.lineSpacing));
    pango_attr_list_unref(attrs);
    pango_layout_set_alignment(layout.get(), spec.alignment == TextAlignment::center     ? PANGO_ALIGN_CENTER
                                             : spec.alignment == TextAlignment::trailing ? PANGO_ALIGN_RIGHT
                                                                                         : PANGO_ALIGN_LEFT);
    pango_layout_set_wrap(layout.get(), PANGO_WRAP_WORD_CHAR);
    // Pango spaces letters only between them; the tracking after the last one is ours to add, so lines
    // break where the text with that trailing space still fits.
    if (spec.wrapWidth) pango_layout_set_width(layout.get(), std::max(0, toPango(*spec.wrapWidth - spec.tracking)));
    if (spec.heightLimit) {
      // A positive height limits the whole text, across its paragraphs.
      pango_layout_set_height(layout.get(), std::max(1, toPango(*spec.heightLimit)));
      pango_layout_set_ellipsize(layout.get(), PANGO_ELLIPSIZE_END);
    }
    pango_layout_set_text(layout.get(), spec.text.data(), int(spec.text.size()));
    return layout;
  }

  // Layouts drawn lately, by what they were made from, with the offset of their ink box: a text drawn again frame
  // after frame (a scale's labels on an animated plot) is laid out once. Texts with runs of attributes of their
  // own are laid out at each drawing. Reached under the fonts' lock.
  struct Drawn {
    LayoutPtr layout;
    double x = 0, y = 0;
  };
  std::unordered_map<std::string, Drawn> drawn;

  const Drawn& forDrawing(const LayoutSpec& spec, Drawn& uncached) {
    constexpr std::size_t kDrawnCap = 256;  // texts; past it the cache starts again
    auto fill = [&](Drawn& d) -> Drawn& {
      d.layout = make(measureContext, spec);
      PangoRectangle logical;
      pango_layout_get_extents(d.layout.get(), nullptr, &logical);
      d.x = double(logical.x) / PANGO_SCALE;
      d.y = double(logical.y) / PANGO_SCALE;
      return d;
    };
    if (spec.runs && !spec.runs->empty()) return fill(uncached);
    std::string key;
    auto put = [&key](auto v) { key.append(reinterpret_cast<const char*>(&v), sizeof v); };
    put(spec.font.size);
    put(spec.font.weight);
    put(spec.font.design);
    put(spec.font.italic);
    put(spec.tracking);
    put(spec.alignment);
    put(spec.wrapWidth.has_value());
    put(spec.wrapWidth.value_or(0));
    put(spec.heightLimit.has_value());
    put(spec.heightLimit.value_or(0));
    put(spec.scale);
    put(spec.lineSpacing);
    key.append(spec.text);
    auto it = drawn.find(key);
    if (it != drawn.end()) return it->second;
    if (drawn.size() >= kDrawnCap) drawn.clear();
    return fill(drawn[std::move(key)]);
  }

  static Metrics measure(PangoLayout* layout, double tracking) {
    Metrics m;
    PangoRectangle logical;
    pango_layout_get_extents(layout, nullptr, &logical);
    m.x = double(logical.x) / PANGO_SCALE;
    m.y = double(logical.y) / PANGO_SCALE;
    m.width = double(logical.width) / PANGO_SCALE + tracking;
    m.height = double(logical.height) / PANGO_SCALE;
    m.lines = pango_layout_get_line_count(layout);
    m.ellipsized = pango_layout_is_ellipsized(layout);
    PangoLayoutIter* it = pango_layout_get_iter(layout);
    m.firstBaseline = double(pango_layout_iter_get_baseline(it)) / PANGO_SCALE - m.y;
    do {
      int top = 0, bottom = 0;
      pango_layout_iter_get_line_yrange(it, &top, &bottom);
      m.lineBottoms.push_back(double(bottom) / PANGO_SCALE - m.y);
      m.lastBaseline = double(pango_layout_iter_get_baseline(it)) / PANGO_SCALE - m.y;
    } while (pango_layout_iter_next_line(it));
    pango_layout_iter_free(it);
    return m;
  }
};

PangoTextMeasurer::PangoTextMeasurer(const std::string& fontsConf) : impl_(std::make_unique<Impl>(fontsConf)) {}

PangoTextMeasurer::~PangoTextMeasurer() = default;

namespace {

double lineSpacing(const TextStyle& s) { return std::isfinite(s.lineSpacing) ? std::max(0.0, s.lineSpacing) : 0.0; }

LayoutSpec specFor(const TextLayout& l) {
  Font f = l.font();
  return {l.text,        f,       l.style.tracking * l.scale, l.style.alignment, l.wrapWidth,
          l.heightLimit, l.scale, lineSpacing(l.style),       &l.style.runs};
}

// Moves the user space's origin to `origin`, on the 1/256 device pixel cairo keeps a current point to, and leaves
// no current point, so that Pango lays the glyphs out from there exactly. Drawn from a current point instead,
// each glyph's place is that point taken back to user space and forward again: where the point falls on a half
// pixel, the noise of that round trip decides which whole pixel cairo rounds a glyph to, and it differs with
// where the surface's pixel 0 lies (a cached image of a subtree against the window it is copied into).
void placeOrigin(cairo_t* cr, Point origin) {
  double x = origin.x, y = origin.y;
  cairo_user_to_device(cr, &x, &y);
  cairo_matrix_t m;
  cairo_get_matrix(cr, &m);
  constexpr double kGrid = 256;
  m.x0 = std::nearbyint(x * kGrid) / kGrid;
  m.y0 = std::nearbyint(y * kGrid) / kGrid;
  cairo_set_matrix(cr, &m);
  cairo_new_path(cr);
}

}  // namespace

TextLayout PangoTextMeasurer::layout(std::string_view text, const TextStyle& style, double maxWidth,
                                     double maxHeight) const {
  TextLayout out;
  out.text = std::string(text);
  out.style = style;
  if (text.empty() || !(style.font.size > 0) || !std::isfinite(style.font.size)) return out;
  std::lock_guard hold(impl_->fonts.lock);
  if (std::isnan(maxWidth)) maxWidth = kUnbounded;
  if (std::isnan(maxHeight)) maxHeight = kUnbounded;
  maxWidth = std::max(0.0, maxWidth);
  maxHeight = std::max(0.0, maxHeight);
  const double eps = 1e-3;
  const bool oneLine = style.lineLimit && *style.lineLimit <= 1;
  const bool wrapping = std::isfinite(maxWidth) && !oneLine;
  double minScale = std::isfinite(style.minimumScaleFactor) ? std::clamp(style.minimumScaleFactor, 0.01, 1.0) : 1.0;

  auto specAt = [&](double scale) {
    LayoutSpec s{text,
                 {style.font.size * scale, style.font.weight, style.font.design, style.font.italic},
                 style.tracking * scale,
                 style.alignment,
                 std::nullopt,
                 std::nullopt,
                 scale,
                 lineSpacing(style),
                 &style.runs};
    if (wrapping) s.wrapWidth = maxWidth;
    return s;
  };
  // Lines that may show at this scale: the line limit, and as many as the height holds (at least one).
  auto allowedLines = [&](const Metrics& m) {
    int allowed = style.lineLimit ? std::max(1, *style.lineLimit) : std::max(1, m.lines);
    int fitting = 1;
    while (fitting < m.lines && m.lineBottoms[size_t(fitting)] <= maxHeight + eps) ++fitting;
    return std::min(allowed, fitting);
  };
  auto fits = [&](const Metrics& m) {
    return m.width <= maxWidth + eps && m.lines <= allowedLines(m) && (m.lines <= 1 || m.height <= maxHeight + eps);
  };
  auto metricsAt = [&](double scale) {
    LayoutPtr l = impl_->make(impl_->measureContext, specAt(scale));
    return Impl::measure(l.get(), style.tracking * scale);
  };

  double scale = 1;
  Metrics m = metricsAt(1);
  if (!fits(m) && minScale < 1) {
    // Width shrinks in proportion to the scale on one line; try that first, then search downwards.
    double guess = std::clamp(maxWidth / std::max(m.width, eps), minScale, 1.0);
    Metrics g = metricsAt(guess);
    if (fits(g)) {
      scale = guess;
      m = g;
    } else {
      double lo = minScale, hi = std::min(guess, 1.0);
      Metrics atLo = metricsAt(lo);
      if (fits(atLo)) {
        for (int i = 0; i < 14; ++i) {
          double mid = (lo + hi) / 2;
          Metrics mm = metricsAt(mid);
          if (fits(mm)) {
            lo = mid;
            atLo = mm;
          } else {
            hi = mid;
          }
        }
      }
      scale = lo;
      m = atLo;
    }
  }

  LayoutSpec spec = specAt(scale);
  int fullLines = m.lines;
  if (!fits(m)) {
    // Still too big at the smallest scale: keep the lines that fit and end the last with an ellipsis.
    // Cut half-way into the first line that must go, so exactly the allowed lines remain.
    int keep = std::min(allowedLines(m), m.lines);
    double kept = m.lineBottoms[size_t(keep - 1)];
    spec.heightLimit = keep < m.lines ? (kept + m.lineBottoms[size_t(keep)]) / 2 : kept + 1;
    if (!spec.wrapWidth) spec.wrapWidth = std::isfinite(maxWidth) ? maxWidth : m.width;
    LayoutPtr l = impl_->make(impl_->measureContext, spec);
    m = Impl::measure(l.get(), spec.tracking);
  }
  out.scale = scale;
  out.wrapWidth = spec.wrapWidth;
  out.heightLimit = spec.heightLimit;
  // Pango drops whole paragraphs past the limit without marking them, so count the lines too.
  out.truncated = m.ellipsized || m.lines < fullLines;
  out.size = {m.width, m.height};
  out.firstBaseline = m.firstBaseline;
  out.lastBaseline = m.lastBaseline;
  out.lineCount = m.lines;
  return out;
}

std::optional<std::size_t> TextMeasurer::characterAt(const TextLayout&, Point) const { return std::nullopt; }
std::size_t TextMeasurer::caretIndex(const TextLayout&, Point) const { return 0; }
Rect TextMeasurer::caretRect(const TextLayout& layout, std::size_t) const { return Rect(0, 0, 0, layout.size.height); }

std::optional<std::size_t> PangoTextMeasurer::characterAt(const TextLayout& layout, Point p) const {
  if (layout.text.empty() || layout.lineCount == 0) return std::nullopt;
  if (p.x < 0 || p.y < 0 || p.x > layout.size.width || p.y > layout.size.height) return std::nullopt;
  std::lock_guard hold(impl_->fonts.lock);
  LayoutPtr l = impl_->make(impl_->measureContext, specFor(layout));
  Metrics m = Impl::measure(l.get(), 0);
  int index = 0, trailing = 0;
  if (!pango_layout_xy_to_index(l.get(), toPango(p.x + m.x), toPango(p.y + m.y), &index, &trailing)) {
    return std::nullopt;
  }
  if (index < 0 || std::size_t(index) >= layout.text.size()) return std::nullopt;
  return std::size_t(index);
}

std::size_t PangoTextMeasurer::caretIndex(const TextLayout& layout, Point p) const {
  if (layout.text.empty() || layout.lineCount == 0) return 0;
  std::lock_guard hold(impl_->fonts.lock);
  LayoutPtr l = impl_->make(impl_->measureContext, specFor(layout));
  Metrics m = Impl::measure(l.get(), 0);
  int index = 0, trailing = 0;
  pango_layout_xy_to_index(l.get(), toPango(p.x + m.x), toPango(p.y + m.y), &index, &trailing);
  if (index < 0) return 0;
  std::size_t at = std::min(std::size_t(index), layout.text.size());
  // `trailing` counts the characters of the grapheme to step over when the point is past its middle.
  for (int i = 0; i < trailing && at < layout.text.size(); ++i) {
    at = std::size_t(g_utf8_next_char(layout.text.data() + at) - layout.text.data());
  }
  return std::min(at, layout.text.size());
}

Rect PangoTextMeasurer::caretRect(const TextLayout& layout, std::size_t index) const {
  if (layout.text.empty() || layout.lineCount == 0) {
    // An empty text still has a caret, one line of its font high.
    TextLayout probe = this->layout("x", layout.style);
    return Rect(0, 0, 0, probe.size.height);
  }
  std::lock_guard hold(impl_->fonts.lock);
  LayoutPtr l = impl_->make(impl_->measureContext, specFor(layout));
  Metrics m = Impl::measure(l.get(), 0);
  PangoRectangle strong;
  pango_layout_get_cursor_pos(l.get(), int(characterStart(layout.text, index)), &strong, nullptr);
  return Rect(double(strong.x) / PANGO_SCALE - m.x, double(strong.y) / PANGO_SCALE - m.y, 0,
              double(strong.height) / PANGO_SCALE);
}

void PangoTextMeasurer::draw(cairo_t* cr, const TextLayout& layout, Point origin) const {
  if (layout.text.empty() || layout.lineCount == 0) return;
  std::lock_guard hold(impl_->fonts.lock);
  Impl::Drawn uncached;
  const Impl::Drawn& d = impl_->forDrawing(specFor(layout), uncached);
  cairo_save(cr);
  placeOrigin(cr, {origin.x - d.x, origin.y - d.y});
  pango_cairo_show_layout(cr, d.layout.get());
  cairo_restore(cr);
  cairo_new_path(cr);
}

void PangoTextMeasurer::addToPath(cairo_t* cr, const TextLayout& layout, Point origin) const {
  if (layout.text.empty() || layout.lineCount == 0) return;
  std::lock_guard hold(impl_->fonts.lock);
  Impl::Drawn uncached;
  const Impl::Drawn& d = impl_->forDrawing(specFor(layout), uncached);
  cairo_move_to(cr, origin.x - d.x, origin.y - d.y);
  pango_cairo_layout_path(cr, d.layout.get());
}

}  // namespace ui
