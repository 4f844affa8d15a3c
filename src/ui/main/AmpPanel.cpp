// The amp head's plate: upper block (title line, knob rows, jewel, screws), the divider, the desk and, outside
// a host, the status strip.
#include "src/ui/main/AmpPanel.h"

#include "platform/ui/Gesture.h"
#include "platform/ui/Primitives.h"
#include "platform/ui/Stacks.h"
#include "platform/ui/Timeline.h"
#include "src/audiounit/K72AudioUnit.h"
#include "src/audiounit/MeterBank.h"
#include "src/controller/RigController.h"
#include "src/ui/kit/FaceKeys.h"
#include "src/ui/kit/FoldTitle.h"
#include "src/ui/kit/Jewel.h"
#include "src/ui/kit/Knob.h"
#include "src/ui/kit/Palette.h"
#include "src/ui/kit/PlateFill.h"
#include "src/ui/kit/Type.h"
#include "src/ui/main/DeskScope.h"
#include "src/ui/main/GrilleBand.h"
#include "src/ui/main/ScrewDot.h"
#include "src/ui/main/StatusRow.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace k72 {

using namespace ui;

namespace {

constexpr double kFoldSeconds = 0.16;

// A plate button of the title line: text on a 20-point plate outlined and clipped by a radius-5 rectangle.
View plate(View text, const Color& outline, Action action) {
  return Button(std::move(action), text.padding(Edges::horizontal, 8)
                                       .frame(std::nullopt, 20)
                                       .overlay(RoundedRectangle(5).stroke(outline, 1))
                                       .clipShape(Shape::roundedRectangle(5))
                                       .contentShape(Shape::rectangle()));
}

// The jewel's column: the lamp, 24 points wide under 12 points of space, lit by the first output level.
View jewelColumn(const std::shared_ptr<RigController>& ctl, double now) {
  auto level = [ctl] {
    if (!ctl || !ctl->engine) return 0.0f;
    MeterBank& meters = ctl->engine->heldMeters();
    std::lock_guard guard(meters.lock);
    return meters.levels[0];
  };
  // A tick whose level lights the lamp as the last build did builds nothing (a tail far below the first step of
  // glow is rest); a build shows the level its fingerprint read.
  auto read = std::make_shared<float>(0.0f);
  auto inputs = [level, read] { return std::uint64_t(Jewel::glowSteps(*read = level())); };
  return TimelineView(TimelineSchedule::periodic(now, 1.0 / 12), inputs, [read](const TimelineContext&) {
    return Jewel{*read}.frame(24, std::nullopt).padding(Edges::top, 12);
  });
}

}  // namespace

int AmpPanel::speakerIndex(const AmpConfig& amp, int count) {
  if (count <= 0) return 0;
  // A cabinet number that is not finite or not an int counts as absent.
  int c = 4;
  if (amp.cabIR && std::isfinite(*amp.cabIR) && std::abs(*amp.cabIR) < 2147483647.0) c = static_cast<int>(*amp.cabIR);
  return (c > 0 && c <= count) ? c : std::min(4, count);
}

std::string AmpPanel::speakerName(const std::vector<std::string>& names, int n) {
  if (n >= 1 && std::size_t(n) <= names.size()) return names[std::size_t(n - 1)];
  return kBuiltInSpeaker;
}

double AmpPanel::homeValue(std::string_view key) { return AmpConfig{}.value(key); }

double AmpPanel::knobValue(const AmpConfig& amp, std::string_view key) {
  const double v = amp.value(key);
  return std::isfinite(v) ? std::clamp(v, 0.0, 1.0) : homeValue(key);
}

View AmpPanel::body(Scope& scope) const {
  std::shared_ptr<RigController> ctl = scope.require<RigController>();
  const Rig& rig = ctl->rig.get();
  const bool on = rig.amp.on.value_or(true);
  Binding<bool> scopeOn = scope.setting<bool>(scopeKey, scopeOnDefault);
  const bool showScope = face && scopeOn.get();

  // One snapshot of the cabinet names, taken here on the main thread: the index and the name come from the
  // same list even when the host's thread replaces it meanwhile.
  std::vector<std::string> names;
  if (const auto unit = ctl->engine ? ctl->engine->au() : nullptr) {
    for (const LoadedIR& ir : unit->loadedIRs()) names.push_back(ir.name);
  }
  const int speaker = speakerIndex(rig.amp, int(names.size()));

  // Title line.
  View power =
      plate(Type::button(Text(on ? "AMP ON" : "AMP OFF")).foregroundColor(on ? Palette::accentSoft : Palette::inkDim),
            on ? Palette::accentDeep : Palette::hairline, [ctl] { ctl->toggleAmp(); })
          .accessibilityLabel(on ? "Amp on. Press to turn it off and hear the pedals alone"
                                 : "Amp off. Press to turn it on");
  const TypeStyle speakerStyle = speaker > 0 ? Type::button : Type::label;
  View speakerPlate = plate(speakerStyle(Text("SPKR · " + speakerName(names, speaker)))
                                .foregroundColor(speaker > 0 ? Palette::accentSoft : Palette::inkDim),
                            speaker > 0 ? Palette::accentDeep : Palette::hairline, [ctl] { ctl->cycleSpeaker(); });
  View title =
      HStack({Type::header(Text("K-72 · VIBRATO CHANNEL")).foregroundColor(Palette::inkDim).modifier(FoldTitle{}),
              Spacer(), power, speakerPlate});

  // Knob rows.
  auto knob = [&](const AmpKnobDef& def) {
    const std::string key(def.id);
    return Knob{.label = std::string(def.label),
                .value = knobValue(rig.amp, def.id),
                .size = 40,
                .enabled = true,
                .home = homeValue(def.id),
                .set = [ctl, key](double v) { ctl->setAmp(key, v); }}
        .frame({.maxWidth = kInfinity})
        .opacity(on ? 1 : 0.4)
        .id(key);
  };
  std::vector<View> first, second;
  for (const AmpKnobDef& def : AmpKnobDef::toneRow) first.push_back(knob(def));
  for (const AmpKnobDef& def : AmpKnobDef::effectsRow) second.push_back(knob(def));
  std::vector<View> upper{title};
  if (singleRow) {
    first.insert(first.end(), second.begin(), second.end());
    first.push_back(jewelColumn(ctl, scope.now()));
    upper.push_back(HStack({.alignment = VerticalAlignment::top, .spacing = 0}, first));
  } else {
    first.push_back(jewelColumn(ctl, scope.now()));
    second.push_back(View(Color::clear()).frame(24, 0));
    upper.push_back(HStack({.alignment = VerticalAlignment::top, .spacing = 0}, first));
    upper.push_back(HStack({.alignment = VerticalAlignment::top, .spacing = 0}, second));
  }
  View block = VStack({.spacing = 8}, upper)
                   .padding(12)
                   .background(Palette::well)
                   .overlay(ScrewDot{}.padding(5), Alignment::topLeading())
                   .overlay(ScrewDot{}.padding(5), Alignment::topTrailing())
                   .overlay(ScrewDot{}.padding(5), Alignment::bottomLeading())
                   .overlay(ScrewDot{}.padding(5), Alignment::bottomTrailing());
  if (deskFill) block = block.fixedSize(false, true);

  View divider = Rectangle().fill(Palette::accentDeep.withOpacity(0.6)).frame(std::nullopt, 1.5);

  // Desk.
  const double deskHeight = showScope ? 112 : 24;
  View desk;
  if (showScope) {
    Action off = [scopeOn] { scopeOn.set(false, Animation::easeOut(kFoldSeconds)); };
    desk = DeskScope{}.environment<FoldSectionKey>(off).id("scope");
  } else if (face) {
    desk = GrilleBand{"SPECTRUM"}
               .contentShape(Shape::rectangle())
               .onTapGesture([scopeOn] { scopeOn.set(true, Animation::easeOut(kFoldSeconds)); })
               .accessibilityLabel("Spectrum")
               .accessibilityButton()
               .id("grille");
  } else {
    desk = GrilleBand{}.id("grille");
  }
  desk = desk.frame({.minHeight = deskHeight, .maxHeight = deskFill ? kInfinity : deskHeight});

  View status;
  if (!ctl->isPlugin) status = StatusRow{}.padding(Edges::horizontal, 10).padding(Edges::vertical, 6);

  return VStack({.spacing = 0}, {block, divider, desk, status})
      .background(PlateFill{})
      .clipShape(Shape::roundedRectangle(10))
      .overlay(RoundedRectangle(8).stroke(Palette::accentDeep.withOpacity(0.22), 1).padding(2))
      .overlay(RoundedRectangle(10).stroke(Palette::hairline, 1));
}

}  // namespace k72
