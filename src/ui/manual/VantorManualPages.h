// The field manual's reading surface: a header band (plate, search field, close) over one scrolling column of
// the book's opening, a caller's front block, the chapters with their entry cards, the colophon and the
// version line. The search narrows the column; in-book links scroll to their entry.
#pragma once

#include "platform/ui/Modifiable.h"
#include "src/manual/ManualLinks.h"
#include "src/manual/VantorManualBook.h"
#include "src/ui/manual/ManualPalette.h"

#include <functional>
#include <set>
#include <string>
#include <vector>

namespace k72 {

struct VantorManualPages {
  std::string plate{};
  VantorManualInk ink{};
  std::string hint{};
  std::set<std::string> figured{};
  ui::Action close{};
  std::function<ui::View(std::function<void(const std::string&)> goTo)> front{};
  std::function<ui::View(const std::string& id)> figure{};
  const VantorManualBook* book = nullptr;  // none: the shared book
  LinkOpener* opener = nullptr;            // none: the desktop's opener
  fnd::Executor* main = nullptr;           // where a link's scroll is posted; none: the main queue
  bool compact = false;                    // a compact-width window

  ui::View body(ui::Scope& scope) const;

  // The plate split at its first dash, empty pieces dropped: "K-72" gives K and 72, "A-B-C" A and B-C.
  static std::vector<std::string> platePieces(const std::string& plate);

  UI_MODIFIERS
};

// The line at the foot of the pages: "<plate> · VERSION <v> · BUILD <b>".
ui::View manualVersionLine(const std::string& plate);

}  // namespace k72
