// The root view: the layout switch in a geometry reader on the chassis backdrop, the toast over it, the six
// sheets and the scene phase handler.
#include "src/ui/main/ContentView.h"

#include "platform/ui/UI.h"
#include "src/audiounit/RigStore.h"
#include "src/controller/RigController.h"
#include "src/ui/guitar/GuitarDock.h"
#include "src/ui/guitar/GuitarSettings.h"
#include "src/ui/kit/ChassisBackdrop.h"
#include "src/ui/kit/FaceKeys.h"
#include "src/ui/kit/FoldBar.h"
#include "src/ui/kit/IconTag.h"
#include "src/ui/kit/Palette.h"
#include "src/ui/kit/ToastView.h"
#include "src/ui/kit/Wordmark.h"
#include "src/ui/main/AmpPanel.h"
#include "src/ui/main/BoardPanel.h"
#include "src/ui/main/FooterRow.h"
#include "src/ui/main/LoopSheet.h"
#include "src/ui/main/PedalPanel.h"
#include "src/ui/main/PresetRow.h"
#include "src/ui/manual/ManualSheetView.h"
#include "src/ui/manual/VantorManualMark.h"
#include "src/ui/tape/RigsSheet.h"
#include "src/ui/tape/ShelfSheet.h"
#include "src/ui/tape/TakesSheet.h"
#include "src/ui/tape/TapeSheet.h"

#include <memory>
#include <optional>

namespace k72 {

using namespace ui;

namespace {

// A fold flag set with the fold animation.
Action setFlag(const Binding<bool>& flag, bool value) {
  // The value is fixed when the action is made, so running it twice sets the same state again and
  // does not toggle it back. The binding is captured by copy, which lets the action outlive the
  // build that made it.
  return [flag, value] { flag.set(value, Animation::easeOut(ContentView::kFoldSeconds)); };
}

// The controller's toast at the top of the window, coming and going with its animation. It stands over the
// main screen and again over any sheet, so a toast raised while a sheet is up is seen at once.
struct ToastLayer {
  View body(Scope& scope) const {
    const std::shared_ptr<RigController> ctl = scope.require<RigController>();
    const std::optional<std::string>& message = ctl->toast.get();
    // With no message this stays an empty view, and the stack below is built around it all the
    // same.
    View toast;
    if (message) {
      // The id is the same for every message, so a toast that replaces another keeps its identity.
      toast = ToastView{*message}
                  .padding(Edges::top, 52)
                  .transition(Transition::move(Edges::top).combined(Transition::opacity()))
                  .id("toast");
    }
    // The animation is keyed to the message and sits on the stack, outside the toast itself, so it
    // is there both when the toast arrives and when it goes.
    return ZStack({toast}, Alignment::top()).animation(Animation::easeOut(ContentView::kToastSeconds), message);
  }
};

// The amp head of the whole face (one row of knobs, the desk filling, the spectrum offered) or of the part face.
View ampPanel(bool whole) {
  return AmpPanel{.singleRow = whole, .deskFill = whole, .face = whole, .scopeOnDefault = true};
}

}  // namespace

std::string ContentView::pedalTitle(PedalKind kind) {
  return std::string(modelCode(kind)) + " · " + std::string(modelName(kind));
}

std::optional<double> ContentView::dockHeight(bool showStrings, bool headUp, bool pedalUp, bool chordsUp) {
  // Together with dockFills this covers every case for the dock. With the strings showing, an open
  // head and the chords tab give 234; with both sections folded there is no fixed height and
  // dockFills answers true. With the strings hidden neither applies, and whole() leaves the dock
  // at its own height.
  if (showStrings && (headUp || pedalUp)) return chordsUp ? 234.0 : 178.0;
  return std::nullopt;
}

bool ContentView::dockFills(bool showStrings, bool headUp, bool pedalUp) { return showStrings && !headUp && !pedalUp; }

void ContentView::scenePhaseChanged(RigController& ctl, ScenePhase phase) const {
  // The store pointer is not owned, and the handler made in body keeps a copy of it, so a store
  // passed in must outlive the root view.
  if (phase == ScenePhase::background && !ctl.isPlugin)
    (store ? *store : RigStore::shared()).saveCurrent(ctl.rig.get());
  if (phase == ScenePhase::active) ctl.checkForNewSpeakers();
}

// Each pass wraps the root once more, which leaves the first entry innermost and the last
// outermost; reordering the list therefore changes which sheet wins. With the rigs and tape flags
// both up, the rigs sheet shows first and the tape sheet follows once the rigs flag falls. An
// empty list returns the root unchanged.
View ContentView::presentSheets(View root, const std::vector<SheetEntry>& sheets) {
  // The runtime presents the first request whose flag is up, in the order the requests were made, and keeps a
  // presented sheet until its flag falls; the innermost modifier makes its request first.
  for (const SheetEntry& entry : sheets) root = root.sheet(entry.flag, entry.options, entry.content);
  return root;
}

namespace {

// What the layouts read, copied so the geometry reader can build them later.
struct Layouts {
  std::shared_ptr<RigController> ctl;
  bool plugin = false;
  bool instrument = false;
  std::string title;
  PedalKind selected = PedalKind::delay;
  // These are handles, not values: the layouts call get() while they are being built. The bindings
  // lead to stored settings, the states below to view state under names of their own, so folding a
  // section on one face leaves the other face's flags alone.
  Binding<bool> headUp, pedalUp, boardUp, chordsUp;
  State<bool> partRigUp, partPedalUp, partAmpUp;
  Binding<bool> manualFound = Binding<bool>::constant(false);  // the manual mark's found flag

  // A section of the whole face: its panel with the fold action (outside a host), or its fold bar.
  View section(const std::string& name, const Binding<bool>& flag, View panel, const char* id) const {
    // The stored flag counts only outside a host. Inside one the panel is built even when the flag
    // is down, because no fold bar would be there to bring it back.
    if (!flag.get() && !plugin) return FoldBar{name, "FOLDED", View(), setFlag(flag, true)}.id(id);
    // Inside a host the panel gets an empty action in place of the fold. The panel and its fold
    // bar carry the same id, so the section is known by one name in either form.
    return panel.environment<FoldSectionKey>(plugin ? Action() : setFlag(flag, false)).id(id);
  }

  View whole() const {
    // A local copy lets the button actions capture the shared pointer rather than this, which may
    // be gone by the time they run.
    std::shared_ptr<RigController> c = ctl;
    // The manual has two ways in from here, the button's tap and the mark's own action, and both
    // raise the same flag. The mark is also told whether the manual is already up.
    View wordmark = Button([c] { c->showManual.set(true); }, Wordmark{}.contentShape(Shape::rectangle()))
                        .modifier(VantorManualMark{c->showManual.get(), [c] { c->showManual.set(true); }, manualFound})
                        .id("wordmark");
    std::vector<View> bar{wordmark, Spacer(8), PresetRow{}.frame({.maxWidth = 420}), Spacer(8)};
    if (!plugin) bar.push_back(IconTag{"recordingtape", Palette::inkDim, [c] { c->showTape.set(true); }}.id("tape"));
    // The row takes 64 points in all: 34 for its content, 14 above and 16 below.
    View topRow = HStack({.alignment = VerticalAlignment::center, .spacing = 8}, bar)
                      .frame(std::nullopt, 34)
                      .padding(EdgeInsets{14, 16, 16, 16});

    View head =
        section("THE HEAD", headUp, ampPanel(true).frame({.maxWidth = kInfinity, .maxHeight = kInfinity}), "head");
    View pedal =
        section(title, pedalUp, PedalPanel{.deskFill = true, .roomy = true}.frame({.maxWidth = kInfinity}), "pedal");
    View board = section("THE BOARD", boardUp, BoardPanel{.deskFill = false, .slots = 8}, "board");
    // Inside a host both panels are open whatever the flags say, so they stand side by side.
    // Outside one, a single folded section is enough to stack them, which gives its fold bar, and
    // the panel still open, the full width.
    const bool bothOpen = (headUp.get() && pedalUp.get()) || plugin;
    std::vector<View> columns;
    if (bothOpen) {
      columns.push_back(HStack({.alignment = VerticalAlignment::top, .spacing = 10}, {head, pedal}));
    } else {
      columns.push_back(head);
      columns.push_back(pedal);
    }
    columns.push_back(board);
    if (instrument) {
      const bool strings = ctl->showStrings.get();
      View dock = View(GuitarDock{.wide = true, .plateLeading = true, .lying = false});
      // The fixed height is tried first and filling second; with the strings hidden both decline
      // and no frame is added.
      if (auto height = ContentView::dockHeight(strings, headUp.get(), pedalUp.get(), chordsUp.get())) {
        dock = dock.frame(std::nullopt, *height);
      } else if (ContentView::dockFills(strings, headUp.get(), pedalUp.get())) {
        dock = dock.frame({.maxHeight = kInfinity});
      }
      // The id goes on after the frame, so the dock has the same one in all three cases.
      columns.push_back(dock.id("dock"));
    }
    columns.push_back(FooterRow{}.id("footer"));
    // There is no top inset because the top row already ends in 16 points of padding. The frame
    // takes all the space but aligns to the top, so folding sections leaves the gap at the bottom.
    View bench = VStack({.alignment = HorizontalAlignment::center, .spacing = 10}, columns)
                     .padding(EdgeInsets{0, 12, 8, 12})
                     .frame({.maxWidth = kInfinity, .maxHeight = kInfinity, .alignment = Alignment::top()});
    return VStack({.alignment = HorizontalAlignment::center, .spacing = 0}, {topRow, bench});
  }

  // Builds the part face in one of two forms: an instrument gets one foldable rig block over the
  // dock, anything else a scrolling column of pedal, board and amp. The size is that of the whole
  // area, measured before body's 8 points of padding are taken off.
  View part(Size size) const {
    const Animation fold = Animation::easeOut(ContentView::kFoldSeconds);
    // Copies of the state handles, so the fold actions below capture them and not this.
    const State<bool> rigUp = partRigUp, pedalOpen = partPedalUp, ampOpen = partAmpUp;
    if (instrument) {
      // The rig block (a scroll view under its fold bar, or the bar alone) over the dock, in the part layout's
      // stack.
      View rigBlock;
      // The open block is capped at 46 percent of the height so that the dock keeps the rest: in
      // an area 800 points high it gets at most 368 and scrolls beyond that. The bar has the id
      // "rig" whether the block is open or folded.
      if (rigUp.get()) {
        View block = ScrollView(Axis::vertical,
                                VStack({.alignment = HorizontalAlignment::center, .spacing = 10},
                                       {ampPanel(false), PedalPanel{.deskFill = false, .roomy = true},
                                        BoardPanel{.deskFill = false, .slots = 4}}),
                                false)
                         .frame({.maxHeight = 0.46 * size.height});
        View bar = FoldBar{"AMP · PEDALS · TAP TO FOLD", "FOLDED", View(), [rigUp, fold] { rigUp.set(false, fold); }};
        rigBlock = Group({block, bar.id("rig")});
      } else {
        rigBlock = FoldBar{"AMP · PEDALS", "FOLDED", View(), [rigUp, fold] { rigUp.set(true, fold); }}.id("rig");
      }
      // In an area 500 points high the dock turns wide above a width of 650: 700 gives wide, 600
      // does not.
      View dock =
          View(GuitarDock{
                   .wide = ContentView::partDockWide(size.width, size.height), .plateLeading = false, .lying = true})
              .frame({.maxHeight = kInfinity})
              .id("dock");
      return Group({rigBlock, dock});
    }
    // Both outcomes of the conditional must have the type View, hence the view() call on the fold
    // bar. The id is added later, in the stack, so the panel and the bar share it.
    View pedal = pedalOpen.get()
                     ? PedalPanel{.deskFill = false, .roomy = true}.environment<FoldSectionKey>(
                           [pedalOpen, fold] { pedalOpen.set(false, fold); })
                     : FoldBar{title, "FOLDED", View(), [pedalOpen, fold] { pedalOpen.set(true, fold); }}.view();
    View amp = ampOpen.get()
                   ? ampPanel(false).environment<FoldSectionKey>([ampOpen, fold] { ampOpen.set(false, fold); })
                   : FoldBar{"K-72 · AMP", "FOLDED", View(), [ampOpen, fold] { ampOpen.set(true, fold); }}.view();
    // A change of the selected pedal unfolds the pedal section; without this, picking a pedal
    // while the section is folded would change only the title on its bar. Unlike the fold actions,
    // it passes no animation.
    View stack = VStack({.alignment = HorizontalAlignment::center, .spacing = 10},
                        {pedal.id("pedal"), BoardPanel{.deskFill = false, .slots = 4}.id("board"), amp.id("amp")})
                     .onChange<PedalKind>(selected, [pedalOpen](const PedalKind&) { pedalOpen.set(true); });
    return ScrollView(Axis::vertical, stack, false).frame({.maxHeight = kInfinity, .alignment = Alignment::top()});
  }
};

}  // namespace

// Gathers the controller, the environment and the fold flags into Layouts, lets a geometry reader
// choose the face, then wraps the result step by step: backdrop, toast, sheets, the toast for
// sheets and the phase handler.
View ContentView::body(Scope& scope) const {
  std::shared_ptr<RigController> ctl = scope.require<RigController>();
  const bool part = scope.env<PartFaceKey>();
  const PedalKind selected = ctl->selectedPedal.get();
  // The settings and states are fetched here because the layouts get no scope of their own.
  // Sections start open, apart from the instrument's rig block on the part face, which starts
  // folded and leaves the height to the dock.
  const Layouts layouts{.ctl = ctl,
                        .plugin = ctl->isPlugin,
                        .instrument = ctl->isInstrument(),
                        .title = pedalTitle(selected),
                        .selected = selected,
                        .headUp = scope.setting<bool>(headUpKey, true),
                        .pedalUp = scope.setting<bool>(pedalUpKey, true),
                        .boardUp = scope.setting<bool>(boardUpKey, true),
                        .chordsUp = scope.setting<bool>(GuitarSettings::chordsUpKey, true),
                        .partRigUp = scope.state<bool>("partRigUp", false),
                        .partPedalUp = scope.state<bool>("partPedalUp", true),
                        .partAmpUp = scope.state<bool>("partAmpUp", true),
                        .manualFound = scope.setting<bool>(std::string(VantorManualMark::foundKey), false)};

  View layout = GeometryReader([layouts, part](const GeometryProxy& proxy) -> View {
    // Only the part face depends on the measured size; the whole face is built without it.
    if (part) {
      return VStack({.alignment = HorizontalAlignment::center, .spacing = 8}, {layouts.part(proxy.size)})
          .padding(8)
          .frame({.maxWidth = kInfinity, .maxHeight = kInfinity, .alignment = Alignment::top()});
    }
    return VStack({.alignment = HorizontalAlignment::center, .spacing = 0}, {layouts.whole()});
  });

  View root = layout.background(ChassisBackdrop{}).overlay(ToastLayer{}, Alignment::top());

  // In the order of the flags: rigs, shelf, manual, takes, tape, loop. The tape sheet rests at its own height.
  root = presentSheets(
      root,
      {{bind(ctl, &RigController::showRigs), SheetOptions{{Detent::medium(), Detent::large()}, true},
        [] { return View(RigsSheet{}); }},
       {bind(ctl, &RigController::showShelf), SheetOptions{{Detent::height(340), Detent::large()}, true},
        [] { return View(ShelfSheet{}); }},
       {bind(ctl, &RigController::showManual), ManualSheetView::presentation(), [] { return View(ManualSheetView{}); }},
       {bind(ctl, &RigController::showTakes), SheetOptions{{Detent::medium(), Detent::large()}, true},
        [] { return View(TakesSheet{}); }},
       {bind(ctl, &RigController::showTape), SheetOptions{{Detent::height(620), Detent::large()}, true},
        [] { return View(TapeSheet{}); }},
       {bind(ctl, &RigController::showLoop), SheetOptions{{Detent::height(480), Detent::large()}, true},
        [] { return View(LoopSheet{}); }}});

  // Set after the sheets are attached, because an environment value reaches only the views it
  // wraps, and the sheet modifiers have to be among them.
  root = root.environment<SheetOverlayKey>([] { return View(ToastLayer{}); });

  // The handler runs after body has returned, so it takes a copy of this view instead of a pointer
  // to it.
  const ContentView self = *this;
  return root.onChange<ScenePhase>(scope.env<ScenePhaseKey>(),
                                   [self, ctl](const ScenePhase& phase) { self.scenePhaseChanged(*ctl, phase); });
}

}  // namespace k72
