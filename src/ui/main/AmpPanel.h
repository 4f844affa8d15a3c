// The amp head: a framed plate with the title line, the power and speaker plates, the eight amp knobs and the
// jewel; under it the desk (the spectrum scope or a speaker grille); and outside a host the status strip.
#pragma once

#include "platform/ui/Modifiable.h"
#include "src/rig/Rig.h"

#include <string>
#include <vector>

namespace k72 {

struct AmpPanel {
  bool singleRow = false;      // the eight knobs in one row instead of two rows of four
  bool deskFill = false;       // the desk takes the height left over; the upper block keeps its ideal height
  bool face = false;           // the desk may show the spectrum scope; when false it is always a plain grille
  bool scopeOnDefault = true;  // whether the spectrum shows while "head.spectrum" holds nothing

  // The defaults key of the persisted spectrum switch.
  static constexpr const char* scopeKey = "head.spectrum";
  // The built-in speaker's name.
  static constexpr const char* kBuiltInSpeaker = "1×12";

  // The cabinet number among `count` loaded impulse responses, by the controller's rule: 0 without any; the
  // amp's cabinet when it is one of them, else the fourth (or the last when fewer are loaded).
  static int speakerIndex(const AmpConfig& amp, int count);
  // The speaker plate's name: entry n − 1 of `names` for n in range, else the built-in speaker.
  static std::string speakerName(const std::vector<std::string>& names, int n);
  // The knob value drawn for an amp key: 0…1, a value that is not a number reading the key's home.
  static double knobValue(const AmpConfig& amp, std::string_view key);
  // Where a double tap returns an amp knob: the field of a default amp.
  static double homeValue(std::string_view key);

  ui::View body(ui::Scope& scope) const;

  UI_MODIFIERS
};

}  // namespace k72
