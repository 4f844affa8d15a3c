// Presentation: sheets bound to flags (with detents and a drag indicator) and alerts with buttons, shown over
// the views one at a time.
#pragma once

#include "platform/ui/View.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace ui {

// A height a sheet may rest at: half the window, nearly all of it, a fixed height, or a fraction of it.
struct Detent {
  enum class Kind { medium, large, height, fraction };
  Kind kind = Kind::large;
  double value = 0;

  static Detent medium() { return {Kind::medium, 0}; }
  static Detent large() { return {Kind::large, 0}; }
  static Detent height(double points) { return {Kind::height, points}; }
  static Detent fraction(double f) { return {Kind::fraction, f}; }
  // The sheet's height in a window `windowHeight` high.
  double resolve(double windowHeight) const;
  friend bool operator==(const Detent&, const Detent&) = default;
};

// How a sheet is presented. Without detents it is large; it opens at the first detent given, and dragging
// its top edge moves it between them or (down from the smallest) dismisses it.
struct SheetOptions {
  std::vector<Detent> detents;
  bool dragIndicator = false;
};

struct AlertButton {
  enum class Role { plain, cancel, destructive };
  std::string title;
  Role role = Role::plain;
  Action action;
};

// A sheet asked for by a view during an update.
struct SheetRequest {
  std::uint64_t key = 0;
  Binding<bool> isPresented = Binding<bool>::constant(false);
  std::function<View()> content;
  SheetOptions options;
  std::shared_ptr<const EnvironmentValues> environment;
};

struct AlertRequest {
  std::uint64_t key = 0;
  Binding<bool> isPresented = Binding<bool>::constant(false);
  std::string title;
  std::string message;
  std::vector<AlertButton> buttons;
  std::shared_ptr<const EnvironmentValues> environment;
};

// What is drawn across the window over a sheet presented from below the view it is set on, above the sheet
// and its backdrop: a status line that must stay in sight while a sheet is up. None unless set.
struct SheetOverlayKey {
  using Value = std::function<View()>;
  static Value defaultValue() { return {}; }
};

// How a sheet slides in from the bottom edge when presented and back out when dismissed.
Animation sheetPresentation();

// The layer of a presented sheet over a window of `window` size: a dimmed backdrop (a tap on it dismisses),
// the sheet at its detent, the content given the dismiss action in its environment, and over both the
// request's sheet overlay (`SheetOverlayKey`), if any, at the window's top.
View sheetLayer(const SheetRequest& request, Size window, std::size_t detentIndex,
                std::function<void(std::size_t)> setDetent);
// The layer of an alert: a dimmed backdrop and a box with the title, the message and the buttons; every
// button runs its action and dismisses the alert.
View alertLayer(const AlertRequest& request);

}  // namespace ui
