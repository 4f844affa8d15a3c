// Presentation: the sheet and alert modifiers, and the layers the runtime shows them in.
#include "platform/ui/Sheet.h"

#include "platform/ui/Gesture.h"
#include "platform/ui/Primitives.h"
#include "platform/ui/Runtime.h"
#include "platform/ui/Stacks.h"
#include "platform/ui/internal/Element.h"

#include <algorithm>

namespace ui {
namespace {

// Turns presentation modifiers into requests, and requests into the views that show them. While it
// is built, a modifier's node hands the runtime a request carrying its key, the flag's binding and
// the environment; sheetLayer and alertLayer make the dimmed backdrop and the panel or box from
// such a request. Closing means setting the binding to false, and no code here removes a layer
// directly. The current detent is kept by the caller, which passes in its index and a function to
// change it.
constexpr double kSheetMaxWidth = 720;
constexpr double kLargeTopGap = 10;
constexpr double kDetentDragDistance = 80;
const Color kSheetColor = Color::rgb255(28, 28, 30);
const Color kAlertColor = Color::rgb255(44, 44, 46);
const Color kAlertTint = Color::rgb255(10, 132, 255);
const Color kSeparator = Color::gray(1, 0.15);

// Registers its presentation with the runtime while it is built; adds no element of its own.
class SheetNode final : public ViewNode {
 public:
  SheetNode(View content, Binding<bool> isPresented, SheetOptions options, std::function<View()> sheet)
      : content_(std::move(content)),
        isPresented_(std::move(isPresented)),
        options_(std::move(options)),
        sheet_(std::move(sheet)) {}
  std::unique_ptr<Element> build(const BuildContext& ctx) const override {
    // Made on each build whatever the flag holds: the binding is passed on unread, and the sheet's
    // content stays an uncalled function until sheetLayer runs it.
    SheetRequest r;
    r.key = ctx.key();
    r.isPresented = isPresented_;
    r.content = sheet_;
    r.options = options_;
    r.environment = ctx.environmentPointer();
    // The content first: of sheets stacked on one view, the one written first is asked for first.
    auto content = content_.build(ctx.child(std::uint64_t{0xC0}));
    ctx.runtime().requestSheet(std::move(r));
    return content;
  }

 private:
  View content_;
  Binding<bool> isPresented_;
  SheetOptions options_;
  std::function<View()> sheet_;
};

class AlertNode final : public ViewNode {
 public:
  AlertNode(View content, AlertRequest request) : content_(std::move(content)), request_(std::move(request)) {}
  std::unique_ptr<Element> build(const BuildContext& ctx) const override {
    // The stored request is a template. Build is const, and the key and environment come from the
    // context of this build, so they go into a copy.
    AlertRequest r = request_;
    r.key = ctx.key();
    r.environment = ctx.environmentPointer();
    auto content = content_.build(ctx.child(std::uint64_t{0xC0}));
    ctx.runtime().requestAlert(std::move(r));
    return content;
  }

 private:
  View content_;
  AlertRequest request_;
};

// Builds its content animated on the update that first shows it, so a sheet slides in even when the flag
// that presents it was set without an animation.
class PresentationNode final : public ViewNode {
 public:
  explicit PresentationNode(View content) : content_(std::move(content)) {}
  std::unique_ptr<Element> build(const BuildContext& ctx) const override {
    bool first = !ctx.runtime().exchangeWatched(ctx.key(), std::any(true));
    // An animation already set on the update is kept; the sheet's own is only the fallback for a
    // first showing without one.
    return content_.build(first && !ctx.animation() ? ctx.withAnimation(sheetPresentation()) : ctx);
  }

 private:
  View content_;
};

View alertButton(const AlertButton& b, const Binding<bool>& presented) {
  Action action = b.action;
  Binding<bool> flag = presented;
  Color tint = b.role == AlertButton::Role::destructive ? Color::rgb255(255, 69, 58) : kAlertTint;
  return Button(
      [action, flag] {
        // The action runs before the flag is cleared, so an action that sets this same flag to
        // true is overridden. A button without an action just closes the alert.
        if (action) action();
        flag.set(false);
      },
      Text(b.title)
          .font(Font::system(17, b.role == AlertButton::Role::cancel ? FontWeight::semibold : FontWeight::regular))
          .foregroundColor(tint)
          .lineLimit(1)
          .frame({.maxWidth = kInfinity, .minHeight = 44})
          .contentShape(Shape::rectangle()));
}

}  // namespace

Animation sheetPresentation() { return Animation::easeInOut(0.35); }

// In an 800 point window medium gives 400, large 790, a height of 900 is cut to 800 and a fraction
// of 0.3 gives 240. Height and fraction may fill the window, without the gap large leaves. The
// window height must not be negative, or the clamp's bounds would cross.
double Detent::resolve(double windowHeight) const {
  double large = std::max(0.0, windowHeight - kLargeTopGap);
  switch (kind) {
    case Kind::medium:
      return windowHeight / 2;
    case Kind::large:
      return large;
    case Kind::height:
      return std::clamp(value, 0.0, windowHeight);
    case Kind::fraction:
      return std::clamp(value, 0.0, 1.0) * windowHeight;
  }
  return large;
}

View View::sheet(const Binding<bool>& isPresented, const SheetOptions& options, std::function<View()> content) const {
  return View(std::make_shared<SheetNode>(*this, isPresented, options, std::move(content)));
}

// Leaves the request's key and environment unset; AlertNode fills them in when it is built.
View View::alert(std::string title, const Binding<bool>& isPresented, std::vector<AlertButton> buttons,
                 std::string message) const {
  AlertRequest r;
  r.isPresented = isPresented;
  r.title = std::move(title);
  r.message = std::move(message);
  r.buttons = std::move(buttons);
  return View(std::make_shared<AlertNode>(*this, std::move(r)));
}

View sheetLayer(const SheetRequest& request, Size window, std::size_t detentIndex,
                std::function<void(std::size_t)> setDetent) {
  std::vector<Detent> detents = request.options.detents;
  if (detents.empty()) detents.push_back(Detent::large());
  // The index may come from a longer list of detents, so it is cut to the last one. The list can't
  // be empty after the line above, which keeps the subtraction from wrapping.
  std::size_t index = std::min(detentIndex, detents.size() - 1);
  double height = detents[index].resolve(window.height);
  double width = std::min(window.width, kSheetMaxWidth);
  Binding<bool> presented = request.isPresented;
  Action dismiss = [presented] { presented.set(false); };

  View content = (request.content ? request.content() : View()).environment<DismissKey>(dismiss);
  View panel = content.frame(width, height).background(kSheetColor);
  if (request.options.dragIndicator) {
    // Dragging the top edge moves the sheet to the next taller or shorter detent, or dismisses it.
    DragGesture drag;
    // Acts only on release: the sheet doesn't follow the drag, and how far it went past the
    // threshold makes no difference.
    drag.onEnded = [detents, index, height, window, dismiss, setDetent](const DragValue& v) {
      double dy = v.translation.y;
      if (std::abs(dy) < kDetentDragDistance) return;
      std::optional<std::size_t> best;
      for (std::size_t i = 0; i < detents.size(); ++i) {
        double h = detents[i].resolve(window.height);
        bool fits = dy < 0 ? h > height : h < height;
        double bestH = best ? detents[*best].resolve(window.height) : 0;
        // Picks the nearest height in the drag's direction, so the detents needn't be sorted. With
        // heights 400, 200 and 790 and the sheet at 400, a drag up picks 790 and a drag down 200.
        // From 200 a further drag down finds none and dismisses; from 790 a drag up does nothing.
        if (fits && (!best || (dy < 0 ? h < bestH : h > bestH))) best = i;
      }
      if (best)
        setDetent(*best);
      else if (dy > 0)
        dismiss();
    };
    // The capsule is only 36 by 5, but the frame and content shape around it make a strip 14
    // points high across the full width take the drag.
    View grabber = Capsule()
                       .fill(Color::gray(0.55, 0.6))
                       .frame(36, 5)
                       .padding(Edges::top, 6)
                       .frame({.maxWidth = kInfinity, .minHeight = 14, .maxHeight = 14, .alignment = Alignment::top()})
                       .contentShape(Shape::rectangle())
                       .gesture(drag);
    panel = panel.overlay(grabber, Alignment::top());
  }
  // Clipping comes after the overlay so the grabber is cut to the rounded corners as well. Panel
  // and backdrop have separate transitions: one slides from the bottom while the other fades.
  panel = panel.clipShape(Shape::roundedRectangle(10)).transition(Transition::move(Edges::bottom));
  View backdrop = Fill(Color::black().withOpacity(0.35)).onTapGesture(dismiss).transition(Transition::opacity());
  View layer = ZStack({backdrop, panel}, Alignment::bottom());
  if (request.environment) {
    // This view is laid over the finished stack, so it lies above both the backdrop and the panel.
    if (const auto& above = request.environment->get<SheetOverlayKey>())
      layer = layer.overlay(above(), Alignment::top());
  }
  return View(std::make_shared<PresentationNode>(layer));
}

View alertLayer(const AlertRequest& request) {
  std::vector<AlertButton> buttons = request.buttons;
  // Without a button there would be no way to close the alert from its own box.
  if (buttons.empty()) buttons.push_back({"OK", AlertButton::Role::cancel, {}});
  // Moves cancel buttons to the front and keeps the order within both groups: Delete, Cancel, Save
  // becomes Cancel, Delete, Save. In a pair, cancel is therefore the first of the row.
  std::stable_partition(buttons.begin(), buttons.end(),
                        [](const AlertButton& b) { return b.role == AlertButton::Role::cancel; });
  std::vector<View> header{Text(request.title).font(Font::system(17, FontWeight::semibold))};
  if (!request.message.empty()) header.push_back(Text(request.message).font(Font::system(13)));
  View row;
  if (buttons.size() == 2) {
    // The separator has no height of its own; fixing the row to its ideal height keeps it from
    // stretching the alert.
    row =
        HStack({.spacing = 0}, {alertButton(buttons[0], request.isPresented), Fill(kSeparator).frame(0.5, std::nullopt),
                                alertButton(buttons[1], request.isPresented)})
            .fixedSize(false, true);
  } else {
    std::vector<View> rows;
    for (const auto& b : buttons) {
      // Each stacked button brings the line above it, the first one included, so the box adds its
      // own line under the header only for a pair.
      rows.push_back(Fill(kSeparator).frame(std::nullopt, 0.5));
      rows.push_back(alertButton(b, request.isPresented));
    }
    row = VStack({.spacing = 0}, std::move(rows));
  }
  View box = VStack({.spacing = 0}, {VStack({.spacing = 4}, std::move(header))
                                         .multilineTextAlignment(TextAlignment::center)
                                         .foregroundColor(Color::white())
                                         .padding(16),
                                     buttons.size() == 2 ? Fill(kSeparator).frame(std::nullopt, 0.5) : View(), row})
                 .frame(270, std::nullopt)
                 .background(kAlertColor)
                 .clipShape(Shape::roundedRectangle(14));
  // This backdrop has no tap action, unlike the sheet's, so a tap beside the box doesn't dismiss
  // the alert.
  return ZStack({Fill(Color::black().withOpacity(0.35)), box});
}

}  // namespace ui
