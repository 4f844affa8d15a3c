// The faceplate's text styles: upper-case lettering in the system font's monospaced design at a size, a
// weight and a letter spacing that recur across the screens. Apply one to a text as `Type::title(Text(...))`
// or `.modifier(Type::title)`; `weighted` gives the same style at another weight (a tag's label while off).
#pragma once

#include "platform/ui/Color.h"
#include "platform/ui/Primitives.h"
#include "platform/ui/View.h"

#include <string>
#include <utility>

namespace k72 {

struct TypeStyle {
  double size = 10;
  ui::FontWeight weight = ui::FontWeight::medium;
  double tracking = 0;

  ui::Font font() const { return ui::Font::monospaced(size, weight); }
  constexpr TypeStyle weighted(ui::FontWeight w) const { return {size, w, tracking}; }
  ui::View operator()(const ui::View& content) const { return content.font(font()).tracking(tracking); }
  ui::View body(const ui::View& content) const { return (*this)(content); }
};

namespace Type {
// Panel and section titles ("AMP", the fold bar's title).
inline constexpr TypeStyle title{10, ui::FontWeight::semibold, 2.5};
// Header lines of the big plates ("K-72 · VIBRATO CHANNEL", "SPECTRUM").
inline constexpr TypeStyle header{9, ui::FontWeight::semibold, 2.5};
// Tag labels and the toast's message.
inline constexpr TypeStyle tag{11, ui::FontWeight::semibold, 1.5};
// The name plate's rig name.
inline constexpr TypeStyle nameplate{12, ui::FontWeight::semibold, 1.5};
// Knob labels and quiet one-line texts (a route, a state line).
inline constexpr TypeStyle label{8, ui::FontWeight::medium, 1};
// The texts of small plate buttons ("AMP ON", "REMOVE").
inline constexpr TypeStyle button{8, ui::FontWeight::semibold, 1};
// A panel's trailing button text.
inline constexpr TypeStyle action{9, ui::FontWeight::semibold, 1.5};
// Values read at a glance (a meter's peak).
inline constexpr TypeStyle readout{9, ui::FontWeight::semibold, 1};
// A passive trailing value and toast lines inside panels.
inline constexpr TypeStyle value{10, ui::FontWeight::medium, 1};
// Small captions and hints ("POST", a fold bar's hint).
inline constexpr TypeStyle caption{7, ui::FontWeight::medium, 1.5};
// Badges in the same small size, set heavier ("K·72").
inline constexpr TypeStyle badge{7, ui::FontWeight::semibold, 1.5};
}  // namespace Type

// A monospaced text in a one-off size, weight, letter spacing and colour.
inline ui::View monoText(std::string text, double size, ui::FontWeight weight, double tracking, ui::Color color) {
  return ui::Text(std::move(text)).font(ui::Font::monospaced(size, weight)).tracking(tracking).foregroundColor(color);
}

}  // namespace k72
