// The footer row: version text, a flexible gap, and the flush button.
#include "src/ui/main/FooterRow.h"

#include "platform/ui/Gesture.h"
#include "platform/ui/Primitives.h"
#include "platform/ui/Stacks.h"
#include "src/controller/RigController.h"
#include "src/dsp/RigParams.h"
#include "src/ui/kit/Palette.h"
#include "src/ui/kit/Type.h"

#include <memory>

namespace k72 {

using namespace ui;

void FooterRow::flush(RigController& ctl) {
  // Through the block's writer: the request counter wraps in unsigned arithmetic, serialised with the
  // block's other writers.
  RigParams& params = ctl.engine->heldParams();
  params.increment(params.flushRequest);
  ctl.showToast("FLUSHED");
}

View FooterRow::body(Scope& scope) const {
  std::shared_ptr<RigController> ctl = scope.require<RigController>();
  return HStack({Text(appVersionLine())
                     .font(Font::monospaced(7, FontWeight::medium))
                     .tracking(1)
                     .foregroundColor(Palette::inkFaint.withOpacity(0.7)),
                 Spacer(),
                 Button([ctl] { flush(*ctl); }, Type::caption(Text("FLUSH")).foregroundColor(Palette::inkFaint))});
}

}  // namespace k72
