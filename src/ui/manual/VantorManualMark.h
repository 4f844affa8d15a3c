// The manual mark, worn by the faceplate's wordmark button: it publishes the button's bounds, remembers that
// the user has found the manual, and opens the manual 0.3 s after another part of the process asks for it
// with the in-process notification "vantor.welcome.openManual".
#pragma once

#include "platform/foundation/Executor.h"
#include "platform/foundation/SystemNotification.h"
#include "platform/ui/Preference.h"
#include "platform/ui/State.h"
#include "platform/ui/View.h"

#include <memory>
#include <optional>
#include <string_view>

namespace k72 {

struct VantorManualMark {
  static constexpr std::string_view openManualName = "vantor.welcome.openManual";
  static constexpr std::string_view foundKey = "vantor.manual.found.v1";
  static constexpr double openDelay = 0.3;

  // The bounds of the marked view, in window space, for an overlay a parent may draw over it.
  struct Where {
    using Value = std::optional<ui::Rect>;
    static Value defaultValue() { return std::nullopt; }
    static void reduce(Value& gathered, const Value& next) {
      if (next) gathered = next;
    }
  };

  bool opened = false;                                           // whether the manual shows now
  ui::Action open{};                                             // opens the manual; none: requests open nothing
  ui::Binding<bool> found = ui::Binding<bool>::constant(false);  // stored under foundKey by the caller
  std::shared_ptr<fnd::NotificationCenter> center{};             // none: the process's own center
  fnd::Executor* main = nullptr;                                 // none: the main queue

  ui::View body(ui::Scope& scope, ui::View content) const;

  // The in-process notification center: one per process, delivering on the posting thread.
  static std::shared_ptr<fnd::NotificationCenter> processCenter();
  // Each "vantor.welcome.openManual" posted to `center` schedules `open` on `main`, 0.3 s later, for as long
  // as the token lives. Names are compared exactly.
  [[nodiscard]] static fnd::ObserverToken listen(fnd::NotificationCenter& center, fnd::Executor& main, ui::Action open);
};

}  // namespace k72
