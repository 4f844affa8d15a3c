// The dock's layout, header, fold tabs, chord chips and plate, and the pushes of its settings.
#include "src/ui/guitar/GuitarDock.h"

#include "platform/ui/GeometryReader.h"
#include "platform/ui/Gesture.h"
#include "platform/ui/Primitives.h"
#include "platform/ui/Stacks.h"
#include "src/controller/RigController.h"
#include "src/dsp/DspMath.h"
#include "src/ui/guitar/DockStrings.h"
#include "src/ui/guitar/FretboardView.h"
#include "src/ui/guitar/MIDILamp.h"
#include "src/ui/guitar/ScaleType.h"
#include "src/ui/kit/Palette.h"
#include "src/ui/kit/PlateFill.h"
#include "src/ui/kit/RandomSource.h"

#include <algorithm>
#include <cmath>

namespace k72 {

using namespace ui;

namespace {

const Animation kFold = Animation::easeOut(0.16);

struct Root {
  const char* name;
  // Semitones above C, 0 to 11.
  int pc;
};
// The order here is the order of the chips from left to right, in the major row and the minor row
// alike.
constexpr Root kChordRoots[] = {{"A", 9}, {"B", 11}, {"C", 0}, {"D", 2}, {"E", 4}, {"F", 5}, {"G", 7}};

Font plateFont() { return Font::monospaced(7, FontWeight::semibold); }

View plateLabel(const std::string& text, const Color& color = Palette::inkDim) {
  return Text(text).font(plateFont()).tracking(1.5).foregroundColor(color);
}

// Everything the dock's parts need, read once per update.
struct Dock {
  std::shared_ptr<RigController> ctl;
  // Borrowed from the scope, not owned.
  fnd::Defaults* store;
  // The instrument as of this update. The tone, volume and pickStyle bindings were chosen with it,
  // so they belong to that instrument.
  bool bass;
  State<std::optional<ChordSpec>> chord;
  Binding<bool> chordsUp, plateUp, autoStrum;
  Binding<std::int64_t> pickup;
  Binding<double> tone, volume;
  Binding<std::int64_t> pickStyle;
  Updater updater;

  // Writes the synthesizer's four settings from the stored ones of the instrument playing.
  void push() const {
    // Settings are read back from the store, so a control must set its binding before it calls
    // this. The instrument is read live from the controller and not from the bass field, which may
    // be from an earlier update.
    DockStrings::pushPluckSettings(*ctl->engine, GuitarSettings(store).pluckSettings(ctl->bass.get()));
  }
};

// ---- plate ----

View pickupLever(const Dock& d) {
  // The bass shows a fixed badge with no gesture, so the stored pickup can't be changed from here
  // while it is selected.
  if (d.bass) {
    const auto coil = [] {
      return RoundedRectangle(3)
          .fill(Palette::well)
          .overlay(RoundedRectangle(3).stroke(Palette::accentDeep, 1))
          .frame(36, 13);
    };
    View badge =
        HStack({.alignment = VerticalAlignment::top, .spacing = 3}, {coil(), coil().offset(0, 11)}).frame(86, 30);
    return VStack({.spacing = 3}, {badge, plateLabel("SPLIT COIL")}).accessibilityLabel("Pickup: split coil");
  }
  // The stored number is clamped before use because it indexes the three names below and sets the
  // lever's position.
  const int pickup = GuitarSettings::clampPickup(d.pickup.get());
  // The three positions are about 14.6, 43 and 71.4 across the 86-wide slot. The offset counts
  // from the slot's centre, hence the subtraction of 43.
  const double x = (0.17 + 0.33 * pickup) * 86;
  View lever = ZStack({Capsule().fill(Palette::well).frame(86, 8), Capsule()
                                                                       .fill(Palette::accentSoft)
                                                                       .frame(5, 24)
                                                                       .shadow(Palette::accentSoft.withOpacity(0.5), 3)
                                                                       .offset(x - 43, 0)})
                   .frame(86, 30)
                   .contentShape(Rectangle());
  DragGesture drag;
  // With no minimum distance a plain press already counts, so the lever can be tapped to a
  // position as well as dragged.
  drag.minimumDistance = 0;
  drag.onChanged = [d](const DragValue& v) {
    // Each zone is a third of the slot, about 28.7 wide. A finger that leaves the slot stays in
    // the end zone: x = 200 clamps to 2 and x = -40 to 0.
    const int zone = std::clamp(saturatingInt<int>(v.location.x / (86.0 / 3)), 0, 2);
    // A drag reports many points within one zone, and this keeps them from writing and pushing
    // again. The comparison uses the raw stored value, so a press also replaces one that is out of
    // range.
    if (zone == d.pickup.get()) return;
    d.pickup.set(zone);
    d.push();
  };
  static const char* names[] = {"NECK", "MID", "BRIDGE"};
  return VStack({.spacing = 3}, {lever.gesture(drag), plateLabel(names[pickup])});
}

View pickStyleSwitch(const Dock& d) {
  const auto segment = [d](const char* text, int value) {
    // The raw value has to match as well as the clamped one, so a stored style outside the range
    // lights neither segment until one is tapped.
    const bool selected = GuitarSettings::clampStyle(d.pickStyle.get()) == value && d.pickStyle.get() == value;
    return plateLabel(text, selected ? Palette::onAccent : Palette::inkDim)
        .padding(Edges::vertical, 5)
        .frame(FlexFrame{.maxWidth = kInfinity})
        .background(RoundedRectangle(5).fill(selected ? Palette::accentSoft : Palette::well))
        .overlay(RoundedRectangle(5).stroke(selected ? Palette::accentSoft.withOpacity(0.8) : Palette::hairline, 1))
        .contentShape(RoundedRectangle(5))
        .onTapGesture([d, value] {
          d.pickStyle.set(value);
          d.push();
        });
  };
  return VStack({.spacing = 4}, {segment("PICK", 1), segment("FINGER", 0)});
}

View plateKnob(const Dock& d, const char* label, const Binding<double>& value, double home) {
  const double v = GuitarSettings::clampUnit(value.get(), home);
  // Shared by the drag and the double tap. The value is stored first, because push reads the
  // store.
  const auto write = [d, value](double x) {
    value.set(x);
    d.push();
  };
  // The pointer is moved up from the centre and then turned about it: 0 points to -135 degrees,
  // 0.5 straight up and 1 to 135 degrees, so 0.7 stands at 54.
  View face = ZStack({Circle().fill(Palette::well).overlay(Circle().stroke(Palette::hairline, 1)),
                      Capsule()
                          .fill(Palette::accentSoft)
                          .frame(2.5, 0.34 * 34)
                          .offset(0, -0.22 * 34)
                          .rotationEffect(Angle::ofDegrees(v * 270 - 135))})
                  .frame(34, 34)
                  .contentShape(Circle());
  DragGesture drag;
  drag.minimumDistance = 0;
  drag.onChanged = [value, write, home](const DragValue& g) {
    const double now = GuitarSettings::clampUnit(value.get(), home);
    // Up is negative y, so the sign is turned to make an upward drag raise the value. A
    // translation of -65 adds 0.12 × 0.5 = 0.06 to the value as it stands at that event.
    double next = now + 0.12 * (-g.translation.y / 130);
    // NaN has to be caught first: std::clamp compares, and all comparisons with NaN are false, so
    // it would pass through into the store.
    next = std::isnan(next) ? 0 : std::clamp(next, 0.0, 1.0);
    write(next);
  };
  // The drag starts at zero distance and could otherwise claim the touch, so both gestures run
  // side by side. A double tap puts the knob back to its home value.
  const Gesture both = Gesture(drag).simultaneously(TapGesture{2, [write, home] { write(home); }});
  return VStack({.spacing = 3}, {face.gesture(both).accessibilityLabel(label), plateLabel(label)});
}

View volKnob(const Dock& d) { return plateKnob(d, "VOL", d.volume, 0.85); }
View toneKnob(const Dock& d) { return plateKnob(d, "TONE", d.tone, 0.7); }

View plateStrip(const Dock& d) {
  // The switch needs the fixed width of 64, since its segments stretch to whatever they are given.
  // The spacer then pushes the knobs to the far end.
  return HStack({.spacing = 16},
                {pickupLever(d), pickStyleSwitch(d).frame(64, std::nullopt), Spacer(0), volKnob(d), toneKnob(d)})
      .padding(EdgeInsets{10, 14, 10, 14})
      .background(Palette::panel)
      .overlay(RoundedRectangle(8).stroke(Palette::hairline, 1))
      .clipShape(RoundedRectangle(8));
}

View plateColumn(const Dock& d) {
  // The same four controls as the strip in two rows, for the column beside a wide neck. It fills
  // the height it gets, so the plate stands as tall as its neighbour.
  return VStack({.spacing = 8}, {HStack({.spacing = 10}, {pickupLever(d), pickStyleSwitch(d)}),
                                 HStack({.spacing = 26}, {volKnob(d), toneKnob(d)})})
      .padding(Edges::horizontal, 10)
      .frame(FlexFrame{.maxHeight = kInfinity})
      .background(Palette::panel)
      .overlay(RoundedRectangle(8).stroke(Palette::hairline, 1))
      .clipShape(RoundedRectangle(8));
}

// ---- chords ----

View chipFace(const std::string& name, bool minor, bool held, bool related) {
  // Where states overlap, held wins over related, and related over the plain major or minor look.
  // The caller never passes held and related together.
  const Color fill = held ? Palette::accentSoft : (minor ? Palette::well : Palette::panel);
  const Color outline = held      ? Palette::accentSoft
                        : related ? Palette::accentSoft.withOpacity(0.55)
                        : minor   ? Palette::hairline
                                  : Palette::accentDeep.withOpacity(0.45);
  const Color ink = held ? Palette::onAccent : ((related || !minor) ? Palette::ink : Palette::inkDim);
  const Color bar =
      held ? Palette::onAccent.withOpacity(0.7) : (minor ? Palette::inkFaint.withOpacity(0.55) : Palette::accentDeep);
  std::vector<View> nameRow{Text(name).font(Font::system(13, FontWeight::bold)).foregroundColor(ink)};
  if (minor) nameRow.push_back(Text("m").font(Font::system(9, FontWeight::semibold)).foregroundColor(ink));
  View label = VStack({.spacing = 0},
                      {HStack({.alignment = VerticalAlignment::firstTextBaseline, .spacing = 1}, std::move(nameRow)),
                       RoundedRectangle(1).fill(bar).frame(10, 1.5).padding(Edges::top, 1)});
  return ZStack({RoundedRectangle(7).fill(fill),
                 related ? View(RoundedRectangle(7).fill(Palette::accentSoft.withOpacity(0.1))) : View(),
                 RoundedRectangle(7).stroke(outline, 1), label});
}

View chordPanel(const Dock& d) {
  const auto row = [d](bool minor) {
    std::vector<View> chips;
    for (const Root& r : kChordRoots) {
      const ChordSpec spec{r.pc, minor};
      // An empty optional equals no chord, so with nothing held no chip is lit.
      const bool held = d.chord.get() == spec;
      // The test for a value comes before the dereference. The held chord itself is left out,
      // though it belongs to its own key.
      const bool related = !held && d.chord.get() && GuitarDock::isRelated(*d.chord.get(), r.pc, minor);
      // Tapping the held chip releases the chord without a sound. Tapping another replaces it at
      // once, and it is strummed only if auto strum is on.
      chips.push_back(chipFace(noteName(r.pc), minor, held, related)
                          .contentShape(Rectangle())
                          .onTapGesture([d, spec, held] {
                            if (held) {
                              d.chord.set(std::nullopt);
                              return;
                            }
                            d.chord.set(spec);
                            if (d.autoStrum.get())
                              DockStrings::strumChord(d.ctl->engine, spec, d.ctl->bass.get(),
                                                      RandomSource::sharedUniform());
                          })
                          .accessibilityLabel(noteName(r.pc) + (minor ? "m" : "")));
    }
    return HStack({.spacing = 4}, std::move(chips));
  };
  const bool on = d.autoStrum.get();
  // The fixed width of 44 leaves the rest of the row to the chips, and the open height makes the
  // button as tall as both chip rows.
  View autoButton =
      Text("AUTO\nSTRUM")
          .font(plateFont())
          .tracking(1)
          .multilineTextAlignment(TextAlignment::center)
          .foregroundColor(on ? Palette::onAccent : Palette::inkDim)
          .frame(FlexFrame{.minWidth = 44, .maxWidth = 44, .maxHeight = kInfinity})
          .background(RoundedRectangle(5).fill(on ? Palette::accentSoft : Palette::well))
          .overlay(RoundedRectangle(5).stroke(on ? Palette::accentSoft.withOpacity(0.8) : Palette::hairline, 1))
          .contentShape(Rectangle())
          .onTapGesture([d] { d.autoStrum.set(!d.autoStrum.get()); });
  return HStack({.spacing = 5}, {VStack({.spacing = 4}, {row(false), row(true)}), autoButton});
}

View chordRow(const Dock& d, double height) { return chordPanel(d).frame(std::nullopt, height); }

// ---- header ----

View foldTab(const char* text, const Binding<bool>& up) {
  const bool isUp = up.get();
  return Text(text)
      .font(Font::monospaced(8, FontWeight::semibold))
      .tracking(1.5)
      .lineLimit(1)
      .foregroundColor(isUp ? Palette::onAccent : Palette::inkDim)
      .frame(FlexFrame{.maxWidth = 110, .maxHeight = kInfinity})
      .background(RoundedRectangle(5).fill(isUp ? Palette::accentSoft : Color::clear()))
      .overlay(RoundedRectangle(5).stroke(isUp ? Palette::accentSoft.withOpacity(0.8) : Palette::hairline, 1))
      .contentShape(Rectangle())
      .onTapGesture([up] { up.set(!up.get(), kFold); })
      .accessibilityLabel(text)
      .accessibilityValue(isUp ? "standing" : "folded")
      .accessibilityButton();
}

View foldTabs(const Dock& d) {
  return HStack({.spacing = 5}, {foldTab("CHORDS", d.chordsUp), foldTab("PLATE", d.plateUp)});
}

View instrumentSwitch(const Dock& d) {
  const auto select = [ctl = d.ctl](bool bass) { ctl->bass = bass; };  // the flag's observer hears the old value
  const auto segment = [d, select](const char* text, bool value) {
    const bool selected = d.bass == value;
    return Text(text)
        .font(Font::monospaced(7, FontWeight::semibold))
        .tracking(1.2)
        .lineLimit(1)
        .fixedSize()
        .foregroundColor(selected ? Palette::onAccent : Palette::inkDim)
        .padding(Edges::horizontal, 7)
        .frame(FlexFrame{.maxHeight = kInfinity})
        .background(selected ? View(Palette::accentSoft) : View(Color::clear()))
        .contentShape(Rectangle())
        .onTapGesture([select, value] { select(value); });
  };
  return HStack({.spacing = 0}, {segment("GUITAR", false), segment("BASS", true)})
      .frame(std::nullopt, 22)
      .overlay(RoundedRectangle(5).stroke(Palette::hairline, 1))
      .clipShape(RoundedRectangle(5))
      .accessibilityLabel("Instrument")
      .accessibilityValue(d.bass ? "bass" : "guitar")
      .accessibilityButton();
}

View headerRow(const Dock& d, bool open) {
  const bool held = d.chord.get().has_value();
  // The title has layout priority, so in a narrow header the hint gives way first, shrinking to as
  // little as 0.6 of its size.
  View title = Text(d.bass ? "B-4 \u00B7 BASS" : "G-6 \u00B7 GUITAR")
                   .font(Font::monospaced(10, FontWeight::semibold))
                   .tracking(2.5)
                   .lineLimit(1)
                   .foregroundColor(Palette::inkDim)
                   .layoutPriority(1);
  View chevron = Symbol(open ? "chevron.down" : "chevron.right")
                     .font(Font::system(7, FontWeight::bold))
                     .foregroundColor(Palette::inkFaint);
  View hintText = Text(GuitarDock::hint(open, d.chord.get()))
                      .font(Font::monospaced(open ? 8 : 7, FontWeight::medium))
                      .tracking(open ? 1.0 : 1.5)
                      .lineLimit(1)
                      .minimumScaleFactor(0.6)
                      .foregroundColor(open && held ? Palette::accentSoft : Palette::inkFaint);
  const std::string who = d.bass ? "bass" : "guitar";
  // The content shape makes the empty stretch under the spacer tappable too. The instrument switch
  // and the lamp stay outside this button, so tapping them doesn't fold the dock.
  View button = HStack({.spacing = 6}, {title, chevron, hintText, Spacer(0)})
                    .frame(std::nullopt, 22)
                    .contentShape(Rectangle())
                    .onTapGesture([ctl = d.ctl, updater = d.updater] {
                      updater.withAnimation(kFold, [&] { ctl->showStrings = !ctl->showStrings.get(); });
                    })
                    .accessibilityLabel((open ? "Fold the " : "Open the ") + who)
                    .accessibilityButton();
  const auto ctl = d.ctl;
  // This pointer refers to a member but shares ownership of the controller, so the lights can't
  // outlive the object that contains them. The neck gets its lights the same way.
  const auto lights = std::shared_ptr<BenchLights>(ctl, &ctl->benchLights);
  // As a plugin the lamp is shown lit and its tap does nothing. Otherwise it shows and toggles
  // benchMIDIOn.
  MIDILamp lamp{lights, ctl->isPlugin ? true : ctl->benchMIDIOn.get(), [ctl] {
                  if (!ctl->isPlugin) ctl->benchMIDIOn = !ctl->benchMIDIOn.get();
                }};
  return HStack({.spacing = 8}, {button, ctl->isPlugin ? View() : instrumentSwitch(d), View(lamp)});
}

// ---- arrangements ----

View neck(const Dock& d, bool vertical) {
  const auto engine = d.ctl->engine;
  // The members are filled by position, so this order must follow their declaration in
  // FretboardView.
  return FretboardView{d.chord.get(),
                       vertical,
                       DockStrings::openStrings(d.bass),
                       std::shared_ptr<BenchLights>(d.ctl, &d.ctl->benchLights),
                       [engine](std::span<const FretCmd> cmds) { DockStrings::send(*engine, cmds); },
                       12};
}

View stacked(const Dock& d, bool vertical, double spacing) {
  // A folded part is replaced by an empty view, so the neck takes up the room it leaves.
  return VStack({.spacing = spacing}, {neck(d, vertical), d.chordsUp.get() ? chordRow(d, 56) : View(),
                                       d.plateUp.get() ? plateStrip(d) : View()});
}

View arrangement(const Dock& d, const GuitarDock& dock, double W, double H) {
  if (dock.lying && !dock.wide) {
    // Room set aside for the parts below the neck: 64 is the chord row's 56 plus the stack's
    // spacing of 8. A folded part reserves nothing.
    const double c = d.chordsUp.get() ? 64 : 0;
    const double p = d.plateUp.get() ? 84 : 0;
    const double cap = d.bass ? 230 : 290;
    // With H = 400 and both parts standing, the neck gets 400 - 64 - 84 = 252. With both folded, a
    // guitar neck stops at its cap of 290. At H = 200 the remainder of 52 is raised to 120.
    const double maxH = std::min(std::max(H - c - p, 120.0), cap);
    return VStack({.spacing = 8},
                  {neck(d, false).frame(FlexFrame{.maxHeight = maxH}), d.chordsUp.get() ? chordRow(d, 56) : View(),
                   d.plateUp.get() ? plateStrip(d) : View(), Spacer(0)});
  }
  // A space taller than wide stands the neck upright. This comes before the wide layout and so
  // overrides it. A lying dock that isn't wide has already returned above.
  if (H > W) return stacked(d, true, 8);
  if (dock.wide) {
    // The chord row shares the neck's column here, and the plate stands to one side of both, on
    // the side plateLeading selects.
    View column = VStack({.spacing = 6}, {neck(d, false), d.chordsUp.get() ? chordRow(d, 50) : View()});
    const bool plate = d.plateUp.get();
    return HStack({.spacing = 8},
                  {plate && dock.plateLeading ? plateColumn(d).frame(168, std::nullopt) : View(), column,
                   plate && !dock.plateLeading ? plateColumn(d).frame(168, std::nullopt) : View()});
  }
  return stacked(d, false, 6);
}

}  // namespace

bool GuitarDock::isRelated(const ChordSpec& held, int pc, bool minor) {
  // A minor chord is judged in its relative major, three semitones up: A minor is 9, and (9 + 3) %
  // 12 = 0, the key of C. A major chord is taken as the key itself.
  const int key = held.minor ? (held.pc + 3) % 12 : held.pc;
  const auto& all = ScaleType::all();
  const auto major = std::find_if(all.begin(), all.end(), [](const ScaleType& s) { return s.name == "Major"; });
  // Without a scale named "Major" in the list, no chord counts as related.
  if (major == all.end()) return false;
  // The double remainder brings negative input into 0 to 11 as well: -1 becomes 11.
  const int root = ((pc % 12) + 12) % 12;
  for (const auto& t : major->diatonicChords(key)) {
    if (t.chord.root != root) continue;
    // Root and quality must both match. In C major, D minor is related but D major isn't, and the
    // diminished chord on B matches neither row.
    if (t.chord.quality == (minor ? ChordQuality::minor : ChordQuality::major)) return true;
  }
  return false;
}

std::string GuitarDock::hint(bool open, const std::optional<ChordSpec>& chord) {
  // The folded text comes first, so a chord still held while the dock is closed isn't named.
  if (!open) return "TAP TO OPEN";
  if (!chord) return "TAP \u00B7 SLIDE \u00B7 BEND";
  return noteName(chord->pc) + (chord->minor ? " MINOR" : " MAJOR") + " \u00B7 STRUM LOW / MID / HIGH";
}

View GuitarDock::body(Scope& scope) const {
  const auto ctl = scope.require<RigController>();
  // Read first because it picks the keys of the tone, volume and pick style settings below.
  // Pickup, fold states and auto strum use one key for both instruments.
  const bool bass = ctl->bass.get();
  // The initialisers must keep the order in which Dock declares its members.
  Dock d{.ctl = ctl,
         .store = scope.settings(),
         .bass = bass,
         .chord = scope.state<std::optional<ChordSpec>>("chord", std::nullopt),
         .chordsUp = scope.setting<bool>(GuitarSettings::chordsUpKey, true),
         .plateUp = scope.setting<bool>(GuitarSettings::plateUpKey, false),
         .autoStrum = scope.setting<bool>(GuitarSettings::autoStrumKey, false),
         .pickup = scope.setting<std::int64_t>(GuitarSettings::pickupKey, GuitarSettings::defaultPickup),
         .tone = scope.setting<double>(GuitarSettings::toneKeyFor(bass), GuitarSettings::defaultTone),
         .volume = scope.setting<double>(GuitarSettings::volumeKeyFor(bass), GuitarSettings::defaultVolume),
         .pickStyle =
             scope.setting<std::int64_t>(GuitarSettings::styleKeyFor(bass), GuitarSettings::defaultStyleFor(bass)),
         .updater = scope.updater()};
  const bool open = ctl->showStrings.get();
  const auto self = *this;

  std::vector<View> sections;
  // A wide dock puts the fold tabs beside the header, which leaves more height for the neck.
  // Otherwise they get a row of their own below.
  if (wide && open)
    sections.push_back(HStack({.spacing = 10}, {headerRow(d, open), foldTabs(d).frame(180, 24)}));
  else
    sections.push_back(headerRow(d, open));
  if (open && !wide)
    sections.push_back(
        foldTabs(d).frame(FlexFrame{.maxWidth = kInfinity, .alignment = Alignment::leading()}).frame(std::nullopt, 24));
  if (open)
    sections.push_back(GeometryReader([d, self](const GeometryProxy& proxy) {
      // The arrangement is framed to the size it was measured for, so parts that come out smaller
      // or larger don't change the section's extent.
      return arrangement(d, self, proxy.size.width, proxy.size.height).frame(proxy.size.width, proxy.size.height);
    }));

  // The handlers below are attached to the whole dock, so they work while it is folded too. On
  // appearing, the stored settings are pushed once, before any control is touched.
  return VStack({.spacing = 7}, std::move(sections))
      .padding(EdgeInsets{open ? 8.0 : 6.0, open ? 10.0 : 12.0, open ? 8.0 : 6.0, open ? 10.0 : 12.0})
      .background(View(PlateFill{}))
      .overlay(RoundedRectangle(10).stroke(Palette::hairline, 1))
      .clipShape(RoundedRectangle(10))
      .onAppear([d] { d.push(); })
      .onChange<bool>(ctl->bass.get(), [d](const bool&) {
        // Another instrument: the held chord goes and the synthesizer takes that instrument's settings.
        d.chord.set(std::nullopt);
        // The captured Dock may still describe the previous instrument, but push asks the
        // controller, so the new one's settings are sent.
        d.push();
      });
}

}  // namespace k72
