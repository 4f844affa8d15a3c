// The wordmark: the three coloured pieces of the name in bold, and the letter-spaced caption under them.
#include "src/ui/kit/Wordmark.h"

#include "platform/ui/Primitives.h"
#include "platform/ui/Stacks.h"
#include "src/ui/kit/ManualSheet.h"
#include "src/ui/kit/Palette.h"

namespace k72 {

using namespace ui;

View Wordmark::body() const {
  auto pieces = ManualSheet::wordmark(Palette::ink, Palette::accent);
  return VStack(
      {.alignment = HorizontalAlignment::leading, .spacing = 1},
      {HStack({.spacing = 0}, {pieces[0], pieces[1], pieces[2]}).font(Font::system(22, FontWeight::bold)).lineLimit(1),
       Text("EFFECTS").font(Font::monospaced(7, FontWeight::medium)).tracking(1.6).foregroundColor(Palette::inkDim)});
}

}  // namespace k72
