// Fonts and text styles, measured text layouts, and the Pango text measurer that lays them out.
#pragma once

#include "platform/ui/Geometry.h"

#include <cairo.h>

#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace ui {

enum class FontWeight { light, regular, medium, semibold, bold, heavy };
// The system font's designs: the standard sans face, or its monospaced design.
enum class FontDesign { standard, monospaced };

// A font at an absolute size in points (1 point = 1 unit of layout).
struct Font {
  double size = 17;
  FontWeight weight = FontWeight::regular;
  FontDesign design = FontDesign::standard;

  static Font system(double size, FontWeight weight = FontWeight::regular, FontDesign design = FontDesign::standard) {
    return {size, weight, design};
  }
  static Font monospaced(double size, FontWeight weight = FontWeight::regular) {
    return {size, weight, FontDesign::monospaced};
  }
  friend bool operator==(const Font&, const Font&) = default;
};

enum class TextAlignment { leading, center, trailing };

// How a text view sets its string. Tracking is added after every character, the last one included.
// A text that does not fit first shrinks down to `minimumScaleFactor` of its size, then truncates its
// tail with an ellipsis.
struct TextStyle {
  Font font;
  double tracking = 0;
  std::optional<int> lineLimit;  // none: as many lines as the height allows
  double minimumScaleFactor = 1;
  TextAlignment alignment = TextAlignment::leading;  // of lines within a multi-line text
  friend bool operator==(const TextStyle&, const TextStyle&) = default;
};

// A text laid out for a proposal: what to draw and how big it is. Drawn with its top-left corner at the
// origin a painter is given.
struct TextLayout {
  std::string text;
  TextStyle style;
  double scale = 1;                   // the shrink applied to the font size (and tracking)
  std::optional<double> wrapWidth;    // the width lines were broken at; none: unwrapped
  std::optional<double> heightLimit;  // the height the lines were cut to, the last kept one ending in an
                                      // ellipsis; none: every line shows
  bool truncated = false;             // an ellipsis replaced the end
  Size size;                          // the layout's bounds
  double firstBaseline = 0;           // from the top
  double lastBaseline = 0;            // from the top
  int lineCount = 0;

  Font font() const { return {style.font.size * scale, style.font.weight, style.font.design}; }
  friend bool operator==(const TextLayout&, const TextLayout&) = default;
};

inline constexpr double kUnbounded = std::numeric_limits<double>::infinity();

// Lays texts out. `maxWidth` / `maxHeight` bound the result (infinity: unbounded, the text's ideal size).
class TextMeasurer {
 public:
  virtual ~TextMeasurer() = default;
  virtual TextLayout layout(std::string_view text, const TextStyle& style, double maxWidth = kUnbounded,
                            double maxHeight = kUnbounded) const = 0;
};

// The measurer and renderer backed by Pango and fontconfig, reading the project's own fonts.conf so that
// metrics never depend on the machine's fonts: JetBrains Mono for the monospaced design, DejaVu Sans for the
// standard design, Noto Sans CJK for characters those lack. Glyph positions are not rounded and hint
// metrics are off; the language is English.
class PangoTextMeasurer : public TextMeasurer {
 public:
  // `fontsConf`: the fontconfig file to load; empty means fonts.conf of the product's resources, or the
  // system's configuration when that is missing.
  explicit PangoTextMeasurer(const std::string& fontsConf = {});
  ~PangoTextMeasurer() override;
  PangoTextMeasurer(const PangoTextMeasurer&) = delete;
  PangoTextMeasurer& operator=(const PangoTextMeasurer&) = delete;

  TextLayout layout(std::string_view text, const TextStyle& style, double maxWidth = kUnbounded,
                    double maxHeight = kUnbounded) const override;
  // Draws `layout` with its top-left corner at `origin`, in the cairo context's current source.
  void draw(cairo_t* cr, const TextLayout& layout, Point origin) const;
  // The outline of `layout` added to the cairo context's current path (for gradient-filled text).
  void addToPath(cairo_t* cr, const TextLayout& layout, Point origin) const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace ui
