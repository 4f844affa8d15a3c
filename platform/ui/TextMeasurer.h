// Fonts and text styles, styled runs, measured text layouts, and the Pango text measurer that lays them out.
#pragma once

#include "platform/ui/Color.h"
#include "platform/ui/Geometry.h"

#include <cairo.h>

#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ui {

enum class FontWeight { light, regular, medium, semibold, bold, heavy };
// The system font's designs: the standard sans face, its monospaced design, or its serif design.
enum class FontDesign { standard, monospaced, serif };

// A font at an absolute size in points (1 point = 1 unit of layout).
struct Font {
  double size = 17;
  FontWeight weight = FontWeight::regular;
  FontDesign design = FontDesign::standard;
  bool italic = false;

  static Font system(double size, FontWeight weight = FontWeight::regular, FontDesign design = FontDesign::standard) {
    return {size, weight, design};
  }
  static Font monospaced(double size, FontWeight weight = FontWeight::regular) {
    return {size, weight, FontDesign::monospaced};
  }
  static Font serif(double size, FontWeight weight = FontWeight::regular) { return {size, weight, FontDesign::serif}; }
  Font italicized() const { return {size, weight, design, true}; }
  Font weighted(FontWeight w) const { return {size, w, design, italic}; }
  friend bool operator==(const Font&, const Font&) = default;
};

// What a stretch of a styled text changes from its paragraph's style; unset fields keep the paragraph's.
struct TextAttributes {
  std::optional<Font> font;
  bool strong = false;  // drawn in the bold weight of its font
  std::optional<Color> foreground;
  std::optional<Color> background;  // a highlight behind the characters
  std::optional<double> tracking;
  bool underline = false;
  std::string link;  // not empty: the address a tap on these characters opens
  friend bool operator==(const TextAttributes&, const TextAttributes&) = default;
};

// Attributes over the bytes [start, start + length) of a text's UTF-8.
struct TextRun {
  std::size_t start = 0;
  std::size_t length = 0;
  TextAttributes attributes;
  friend bool operator==(const TextRun&, const TextRun&) = default;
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
  double lineSpacing = 0;                            // extra space between lines, in points
  std::vector<TextRun> runs;                         // styled stretches, in order and not overlapping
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

  Font font() const { return {style.font.size * scale, style.font.weight, style.font.design, style.font.italic}; }
  friend bool operator==(const TextLayout&, const TextLayout&) = default;
};

inline constexpr double kUnbounded = std::numeric_limits<double>::infinity();

// Lays texts out. `maxWidth` / `maxHeight` bound the result (infinity: unbounded, the text's ideal size).
class TextMeasurer {
 public:
  virtual ~TextMeasurer() = default;
  virtual TextLayout layout(std::string_view text, const TextStyle& style, double maxWidth = kUnbounded,
                            double maxHeight = kUnbounded) const = 0;
  // The byte offset of the character drawn under `p` (in the layout's own coordinates); none off the text.
  virtual std::optional<std::size_t> characterAt(const TextLayout& layout, Point p) const;
  // The caret position (a byte offset between characters) nearest to `p`.
  virtual std::size_t caretIndex(const TextLayout& layout, Point p) const;
  // The caret's line before the character at byte offset `index`: zero width, the line's height.
  virtual Rect caretRect(const TextLayout& layout, std::size_t index) const;
};

// The measurer and renderer backed by Pango and fontconfig, reading the project's own fonts.conf so that
// metrics never depend on the machine's fonts: JetBrains Mono for the monospaced design, DejaVu Sans for the
// standard design, DejaVu Serif for the serif design, Noto CJK for characters those lack. Runs without a
// foreground of their own are drawn in the painter's paint. Glyph positions are not rounded and hint
// metrics are off; the language is English. The measurers of a process that read the same fontconfig file share
// one font configuration and font map, made on first use and never destroyed; their calls take turns on it.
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
  std::optional<std::size_t> characterAt(const TextLayout& layout, Point p) const override;
  std::size_t caretIndex(const TextLayout& layout, Point p) const override;
  Rect caretRect(const TextLayout& layout, std::size_t index) const override;
  // Draws `layout` with its top-left corner at `origin`, in the cairo context's current source.
  void draw(cairo_t* cr, const TextLayout& layout, Point origin) const;
  // The outline of `layout` added to the cairo context's current path (for gradient-filled text).
  void addToPath(cairo_t* cr, const TextLayout& layout, Point origin) const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace ui
