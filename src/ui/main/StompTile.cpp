// The stomp tile: rebuilt every quarter second from the controller, drawn on its kind's plate colours.
#include "src/ui/main/StompTile.h"

#include "platform/ui/DragDrop.h"
#include "platform/ui/Gesture.h"
#include "platform/ui/Primitives.h"
#include "platform/ui/Stacks.h"
#include "platform/ui/Timeline.h"
#include "src/controller/RigController.h"
#include "src/ui/faces/FacePalette.h"
#include "src/ui/kit/Palette.h"
#include "src/ui/kit/StompCap.h"
#include "src/ui/main/StompDropDelegate.h"

#include <memory>

namespace k72 {

using namespace ui;

// Takes only the pedal's configuration, so the lamp can change only when the tile is built again
// with a new one.
bool StompTile::lampLit(const PedalConfig& pedal) { return pedal.enabled && pedal.kind != PedalKind::looper; }

// The name is copied into a string first because the label is joined from pieces; kind affects
// only that name, and editing alone picks the wording.
std::string StompTile::switchLabel(PedalKind kind, bool editing) {
  const std::string name(modelName(kind));
  return editing ? "Remove " + name + " from the board" : "Stomp " + name;
}

// Edit mode is tested first, so a looper can be pulled from the board like any other kind and a
// tap while editing never starts a recording.
void StompTile::stomp(RigController& ctl, PedalKind kind, bool editing) {
  if (editing)
    ctl.pull(kind);
  else if (kind != PedalKind::looper)
    ctl.togglePedal(kind);
  else
    ctl.requestLoopRecord();
}

// The pedal and the mode are copied into locals because the closures below run at later ticks and
// taps, and so must not depend on this tile value still existing.
View StompTile::body(Scope& scope) const {
  std::shared_ptr<RigController> ctl = scope.require<RigController>();
  const PedalConfig p = pedal;
  const bool edit = editing;
  // The tile shows the selection it reads; a tick with the selection as it was builds nothing.
  auto inputs = [ctl] { return std::uint64_t(ctl->selectedPedal.get()); };
  // The fingerprint covers the selection alone, while p and edit stay as they were when body ran.
  // Anything else the builder comes to read from the controller has to join the fingerprint, or
  // its change would not cause a rebuild by itself.
  return TimelineView(TimelineSchedule::periodic(scope.now(), 0.25), inputs, [ctl, p, edit](const TimelineContext&) {
    const PedalKind kind = p.kind;
    const bool selected = ctl->selectedPedal.get() == kind;

    // Both lamps have the same 7 by 7 frame, and the glow is added after it, so lighting the lamp
    // does not move the code and name below.
    View lamp = lampLit(p) ? Circle()
                                 .fill(Palette::accent)
                                 .overlay(Circle().stroke(Palette::accent, 1))
                                 .frame(7, 7)
                                 .shadow(Palette::accent.withOpacity(0.7), 4)
                           : Circle().fill(Palette::well).overlay(Circle().stroke(Palette::hairline, 1)).frame(7, 7);
    View code = Text(std::string(modelCode(kind)))
                    .font(Font::monospaced(11.5, selected ? FontWeight::semibold : FontWeight::medium))
                    .tracking(1)
                    .foregroundColor(selected ? Palette::ink : Palette::inkDim);
    View name = Text(std::string(modelName(kind)))
                    .font(Font::monospaced(7.5, FontWeight::medium))
                    .tracking(0.5)
                    .foregroundColor(Palette::inkFaint)
                    .lineLimit(1)
                    .minimumScaleFactor(0.8);
    // The content shape comes after the padding and the widening frame, so the gaps around the
    // lamp and texts take the tap too.
    View select = VStack({.spacing = 5}, {lamp, code, name})
                      .padding(Edges::top, 12)
                      .frame({.maxWidth = kInfinity})
                      .contentShape(Shape::rectangle())
                      .onTapGesture([ctl, kind] { ctl->selectedPedal = kind; });

    // The word is given the height 24, the same number the cap receives.
    View key = edit ? Text("REMOVE")
                          .font(Font::monospaced(8, FontWeight::semibold))
                          .tracking(1.5)
                          .foregroundColor(Palette::accentSoft)
                          .frame(std::nullopt, 24)
                    : View(StompCap{24});
    // The tap uses the mode the tile was built with, so what it does agrees with the key drawn and
    // the label spoken.
    View footswitch = VStack({.spacing = 4}, {Rectangle().fill(Palette::hairline).frame(std::nullopt, 1), key})
                          .padding(Edges::bottom, 9)
                          .frame({.maxWidth = kInfinity})
                          .contentShape(Shape::rectangle())
                          .onTapGesture([ctl, kind, edit] { stomp(*ctl, kind, edit); })
                          .accessibilityLabel(switchLabel(kind, edit));

    // The themed kinds sit on their face's plate colours and, unless selected, are outlined in its accent.
    View plate = View(Palette::chassis);
    // A kind without plate colours keeps the plain chassis. The accent is looked up separately
    // below, so each falls back by itself.
    if (const auto colours = facePalette(kind))
      plate = View(LinearGradient{Gradient::evenly({(*colours)[0], (*colours)[1], (*colours)[2]}),
                                  UnitPoint::topLeading, UnitPoint::bottomTrailing, GradientSpace::unit});
    Color border = Palette::hairline;
    if (selected)
      border = Palette::accent;
    else if (const auto accent = faceAccent(kind))
      border = accent->withOpacity(0.55);

    // The drop delegate compares this text with the one made from the controller's dragged kind,
    // so both must come from the same kind.
    const std::string item = StompDropDelegate::itemText(kind);
    // The clip comes after the background and has the border's radius of 8, which cuts the plate's
    // square corners to the outline.
    return VStack({.spacing = 4}, {select, footswitch})
        .frame({.maxWidth = kInfinity})
        .background(plate)
        .overlay(RoundedRectangle(8).stroke(border, 1))
        .clipShape(Shape::roundedRectangle(8))
        .onDrag(
            [ctl, kind, item] {
              // Must be set for the session: while it is empty the tiles' delegates refuse the
              // drag and nothing is reordered.
              ctl->dragged = kind;
              ctl->selectedPedal = kind;
              return DragItem{item};
            },
            // However the session ends (a drop anywhere, nowhere, or cancelled), it no longer drags this kind.
            [ctl, kind](bool) {
              // The comparison keeps the end of this session from clearing a drag of another kind,
              // and is simply false when a drop has already emptied it.
              if (ctl->dragged == kind) ctl->dragged.reset();
            })
        .onDrop(std::make_shared<StompDropDelegate>(kind, ctl));
  });
}

}  // namespace k72
