// The tape deck's theme as the tape sheet fills it from the faceplate palette.
#include "src/ui/tape/TapeTheme.h"

#include "src/ui/kit/Palette.h"

namespace k72 {

TapeTheme TapeTheme::faceplate() {
  return TapeTheme{Palette::accentDeep,
                   Palette::accentSoft,
                   Palette::red,
                   Palette::ink,
                   Palette::inkDim,
                   Palette::inkFaint,
                   Palette::panel,
                   Palette::well,
                   Palette::hairline,
                   Palette::chassis,
                   [](double size, ui::FontWeight weight) { return ui::Font::monospaced(size, weight); }};
}

}  // namespace k72
