// The pedal-kind table, the empty and factory rigs, and the rig's small operations.
#include "src/rig/Rig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace k72 {
namespace {

using Knobs = std::vector<double>;

// Keeps the order and any duplicates, so a comparison of the result checks the chain's arrangement
// as well as its content.
std::vector<PedalKind> kindsOf(const std::vector<PedalConfig>& chain) {
  std::vector<PedalKind> kinds;
  for (const auto& p : chain) kinds.push_back(p.kind);
  return kinds;
}

// The raw values are what saved rigs hold as "kind", so a changed order in this table would change
// the meaning of stored files.
TEST(PedalKind, TableOfAllKinds) {
  struct Row {
    PedalKind kind;
    const char* code;
    const char* name;
    // There may be fewer labels than defaults: the looper has one label for four values, and the
    // quartz, springs and reverb kinds each have one value more than labels.
    std::vector<std::string_view> labels;
    Knobs defaults;
  };
  // The rows must stand in raw-value order, because the loop below uses the raw value as the index
  // into them.
  const std::vector<Row> rows = {
      {PedalKind::comp, "CP-1", "COMPRESSOR", {"SUSTAIN", "LEVEL"}, {0.5, 0.7}},
      {PedalKind::drive, "OD-9", "OVERDRIVE", {"DRIVE", "TONE", "LEVEL"}, {0.35, 0.5, 0.6}},
      {PedalKind::fuzz, "FZ-3", "FUZZ", {"SUSTAIN", "TONE", "LEVEL"}, {0.5, 0.5, 0.6}},
      {PedalKind::chorus, "CH-2", "CHORUS", {"RATE", "DEPTH", "LAG", "BLEND"}, {0.35, 0.4, 0.3, 0.5}},
      {PedalKind::delay, "DL-1", "DELAY", {"TIME", "REPEATS", "MIX", "MOD"}, {0.4, 0.45, 0.35, 0.2}},
      {PedalKind::looper, "LP-1", "LOOPER", {"LEVEL"}, {0.8, 0.4, 1.0, 1.0}},
      {PedalKind::quartz,
       "QZ-69",
       "CHRONOGRAPH",
       {"RATE", "MIX", "LAP", "SWING"},
       {0.45, 0.85, 0.35, 0.15, 0.3543307086614173}},
      {PedalKind::springs, "HS-95", "HOT SPRINGS", {"SOAK", "STEAM", "MURK", "MIX"}, {0.55, 0.35, 0.45, 0.45, 0.32}},
      {PedalKind::caravan,
       "CV-40",
       "SAHARA",
       {"PACE", "SWAY", "MIRAGE", "BELLS", "DRONE"},
       {0.45, 0.5, 0.35, 0.4, 0.45}},
      {PedalKind::lighthouse, "LH-55", "LIGHTHOUSE", {"BEAM", "LENS", "FOG", "MIX"}, {0.35, 0.55, 0.25, 0.5}},
      {PedalKind::hourglass,
       "HG-3",
       "HOURGLASS",
       {"GRAIN", "POUR", "TURN", "SIFT", "MIX"},
       {0.45, 0.5, 0.25, 0.15, 0.4}},
      {PedalKind::wireless,
       "AM-54",
       "WIRELESS",
       {"DIAL", "DRIFT", "STATIC", "GLOW", "MIX"},
       {0.4, 0.3, 0.35, 0.4, 0.5}},
      {PedalKind::reverb, "RV-1", "REVERB", {"DECAY", "TONE", "MOD", "MIX"}, {0.5, 0.6, 0.3, 0.35, 0.5}},
  };
  // Stops the test before the loop could index past the rows when a kind is added without a row
  // here.
  ASSERT_EQ(rows.size(), allPedalKinds.size());
  for (int raw = 0; raw < pedalKindCount; ++raw) {
    const Row& row = rows[raw];
    SCOPED_TRACE(row.code);
    EXPECT_EQ(allPedalKinds[raw], row.kind);
    EXPECT_EQ(rawValue(row.kind), raw);
    EXPECT_EQ(pedalKindFromRaw(raw), row.kind);
    EXPECT_EQ(modelCode(row.kind), row.code);
    EXPECT_EQ(modelName(row.kind), row.name);
    auto labels = knobLabels(row.kind);
    EXPECT_EQ(std::vector<std::string_view>(labels.begin(), labels.end()), row.labels);
    auto defaults = defaultKnobs(row.kind);
    EXPECT_EQ(Knobs(defaults.begin(), defaults.end()), row.defaults);
  }
  // -1 and 13 lie just outside the valid 0..12. An unknown number must give no kind, not an enum
  // value without a table entry.
  for (int raw : {-1, 13, 15, std::numeric_limits<int>::min()}) EXPECT_FALSE(pedalKindFromRaw(raw)) << raw;
}

TEST(Rig, EmptyRig) {
  const Rig rig;
  EXPECT_EQ(rig.name, "INIT RIG");
  EXPECT_FALSE(rig.ts);
  using K = PedalKind;
  // Seven of the thirteen kinds are on the board at first; the other six are what kindsOffBoard
  // lists for this rig.
  EXPECT_EQ(kindsOf(rig.chain),
            (std::vector<K>{K::looper, K::comp, K::drive, K::fuzz, K::chorus, K::delay, K::reverb}));
  // Called with the kind alone, defaults gives a pedal that is switched off, so the comparison
  // covers both the switch and the knobs.
  for (const auto& p : rig.chain) {
    EXPECT_FALSE(p.enabled);
    EXPECT_EQ(p, PedalConfig::defaults(p.kind));
  }
  // The last two fields are absent, which is not the same as 0 or false: encoding leaves their
  // keys out.
  EXPECT_EQ(rig.amp, (AmpConfig{0.45, 0.55, 0.5, 0.25, 0.4, 0.35, 0.0, 0.7, std::nullopt, std::nullopt}));
}

TEST(Rig, FactoryRigs) {
  using K = PedalKind;
  struct Expected {
    const char* name;
    // The looper is left out because every factory rig begins with the same one, which the loop
    // puts in front.
    std::vector<PedalConfig> pedals;  // after the looper
    AmpConfig amp;
  };
  auto on = [](K kind, Knobs knobs) { return PedalConfig{kind, true, std::move(knobs)}; };
  // The arguments follow the field order of AmpConfig, with reverb fourth and master last before
  // the cabinet. Only OCOTILLO SURF names a cabinet, and none sets the amp's switch.
  auto amp = [](double v, double t, double b, double r, double d, double s, double i, double m,
                std::optional<double> cab = std::nullopt) {
    return AmpConfig{v, t, b, r, d, s, i, m, cab, std::nullopt};
  };
  const std::vector<Expected> expected = {
      {"DELUXE CLEAN", {}, amp(0.3, 0.55, 0.5, 0.22, 0.35, 0.35, 0, 0.74)},
      {"EDGE OF BREAKUP", {on(K::comp, {0.35, 0.7})}, amp(0.62, 0.55, 0.5, 0.18, 0.4, 0.35, 0, 0.55)},
      {"D1 WASH",
       {on(K::chorus, {0.3, 0.35, 0.3, 0.45}), on(K::delay, {0.7235790156711095, 0.6, 0.5, 0.35})},
       amp(0.34, 0.55, 0.5, 0.3, 0.45, 0.35, 0, 0.72)},
      {"FUZZ SUSTAIN",
       {on(K::comp, {0.55, 0.65}), on(K::fuzz, {0.7, 0.45, 0.55})},
       amp(0.4, 0.55, 0.5, 0.25, 0.5, 0.35, 0, 0.97)},
      {"TREM ROOM", {}, amp(0.36, 0.55, 0.5, 0.35, 0.4, 0.42, 0.55, 0.71)},
      {"OCOTILLO SURF", {}, amp(0.3, 0.7, 0.4, 0.55, 0.75, 0.35, 0, 0.56, 1.0)},
      {"ZEVUDI ZUV",
       {on(K::comp, {0.3, 0.68}), on(K::delay, {0.707486673985409, 0.5, 0.28, 0.3})},
       amp(0.42, 0.45, 0.55, 0.3, 0.42, 0.18, 0.38, 0.96)},
      {"HOT SPRINGS HAZE",
       {on(K::fuzz, {0.55, 0.4, 0.48}), on(K::chorus, {0.22, 0.6, 0.45, 0.6}),
        on(K::delay, {0.6712113404111031, 0.7, 0.55, 0.35})},
       amp(0.5, 0.5, 0.55, 0.4, 0.5, 0.35, 0, 0.96)},
      {"EMPTY HALL",
       {on(K::comp, {0.3, 0.8}), on(K::reverb, {0.45, 0.55, 0.4, 0.45, 1.0})},
       amp(0.4, 0.55, 0.5, 0.05, 0.3, 0.35, 0, 0.73)},
  };

  const auto& factory = Rig::factory();
  // Comparing addresses shows that callers share one list, so a reference to it is not tied to a
  // single call.
  EXPECT_EQ(&factory, &Rig::factory());  // built once and shared
  ASSERT_EQ(factory.size(), expected.size());
  for (std::size_t i = 0; i < factory.size(); ++i) {
    const Rig& rig = factory[i];
    SCOPED_TRACE(expected[i].name);
    // The looper is in the chain but off, with its kind's default knobs. It has to come first,
    // since rigs compare their chains in order.
    std::vector<PedalConfig> chain{PedalConfig{K::looper, false, {0.8, 0.4, 1.0, 1.0}}};
    chain.insert(chain.end(), expected[i].pedals.begin(), expected[i].pedals.end());
    EXPECT_EQ(rig, Rig(expected[i].name, std::nullopt, chain, expected[i].amp));
  }
}

TEST(Rig, FactoryDelayKnobsSitOnTheTaper) {
  // Pairs of factory index and delay time in milliseconds; the long knob values in those rigs come
  // from these round times.
  const std::vector<std::pair<std::size_t, double>> delays = {{2, 560}, {6, 520}, {7, 440}};
  for (auto [index, ms] : delays) {
    const double knob = Rig::factory()[index].config(PedalKind::delay).value(0);
    // The law is written out here, so the stored knobs are held to it independently of the taper
    // code. For 560 ms the knob is log(28) / log(100), about 0.72358, and 20 · 100^0.72358 leads
    // back to 560.
    EXPECT_NEAR(20.0 * std::pow(100.0, knob), ms, 1e-9) << Rig::factory()[index].name;
  }
}

TEST(Rig, Normalize) {
  using K = PedalKind;
  // It differs from the later compressor in switch and knobs, so the result shows which of the two
  // was kept: the first, unchanged.
  const PedalConfig firstComp{K::comp, true, {0.1, 0.2}};
  const PedalConfig drive = PedalConfig::defaults(K::drive);
  const PedalConfig fuzz = PedalConfig::defaults(K::fuzz, true);

  Rig rig("R", std::nullopt, {firstComp, drive, PedalConfig{K::comp, false, {0.9}}, fuzz}, {});
  rig.normalize();
  EXPECT_EQ(rig.chain, (std::vector<PedalConfig>{firstComp, drive, fuzz}));

  std::vector<PedalConfig> distinct;
  for (auto kind : allPedalKinds) distinct.push_back(PedalConfig::defaults(kind));
  // A chain holds at most eight pedals after normalize, and the surplus is cut from the end.
  // Thirteen distinct kinds leave the first eight in their order.
  const std::vector<PedalConfig> firstEight(distinct.begin(), distinct.begin() + 8);
  for (std::size_t count : {9, 10, 13}) {
    rig.chain.assign(distinct.begin(), distinct.begin() + std::ptrdiff_t(count));
    rig.normalize();
    EXPECT_EQ(rig.chain, firstEight) << count;
  }
  rig.normalize();  // eight distinct kinds stay as they are
  EXPECT_EQ(rig.chain, firstEight);

  // An empty chain stays empty: normalize removes entries but puts in no looper or other default.
  rig.chain.clear();
  rig.normalize();
  EXPECT_TRUE(rig.chain.empty());
}

TEST(PedalConfig, ValueAndSetKnob) {
  // Only knob 0 is stored, so the reads below pass through each fallback in turn: the stored
  // value, the kind's default, then 0.5.
  const PedalConfig looper{PedalKind::looper, false, {0.3}};
  EXPECT_EQ(looper.value(0), 0.3);   // stored
  EXPECT_EQ(looper.value(1), 0.4);   // the kind's default
  EXPECT_EQ(looper.value(4), 0.5);   // past the defaults
  EXPECT_EQ(looper.value(-1), 0.5);  // never reads out of range

  struct Case {
    int index;
    double value;
    Knobs expected;
  };
  // In the first row, index 3 on two knobs fills index 2 with 0.5, not with the overdrive's own
  // default of 0.6, and then clamps 1.7 to 1.0. Infinity is clamped like any large value, while
  // NaN has no nearest end and is ignored.
  const std::vector<Case> cases = {
      {3, 1.7, {0.1, 0.2, 0.5, 1.0}},  // padded with 0.5, clamped
      {0, -0.2, {0.0, 0.2}},
      {1, 0.65, {0.1, 0.65}},
      {-1, 0.3, {0.1, 0.2}},          // negative index: nothing changes
      {0, std::nan(""), {0.1, 0.2}},  // NaN: nothing changes
      {0, std::numeric_limits<double>::infinity(), {1.0, 0.2}},
  };
  for (const auto& c : cases) {
    PedalConfig drive{PedalKind::drive, true, {0.1, 0.2}};
    drive.setKnob(c.index, c.value);
    EXPECT_EQ(drive.knobs, c.expected) << c.index << " " << c.value;
  }
}

TEST(AmpConfig, ValueAndSetValueByKey) {
  AmpConfig amp;
  EXPECT_EQ(amp.value("volume"), 0.45);
  EXPECT_EQ(amp.value("intensity"), 0.0);
  // An unknown key reads as 0.0, the same as a knob turned fully down, so the result cannot tell
  // the two apart.
  EXPECT_EQ(amp.value("Volume"), 0.0);  // keys are case-sensitive
  EXPECT_EQ(amp.value("cabIR"), 0.0);   // absent cabinet
  EXPECT_EQ(amp.value("on"), 0.0);

  // The value comes first and the key second. It is clamped to 0..1, so -0.2 becomes 0.
  amp.setValue(-0.2, "master");
  EXPECT_EQ(amp.master, 0.0);
  amp.setValue(0.8, "dwell");
  EXPECT_EQ(amp.dwell, 0.8);
  // Setting creates the absent cabinet and clamps it to 1.0, although the JSON reader accepts
  // larger cabinet values as they are.
  amp.setValue(3, "cabIR");
  EXPECT_EQ(amp.cabIR, 1.0);
  EXPECT_EQ(amp.value("cabIR"), 1.0);

  // Three calls must change nothing: "on" is a switch and not a knob, "MASTER" is in the wrong
  // case, and NaN is refused.
  const AmpConfig before = amp;
  amp.setValue(0.3, "on");
  amp.setValue(0.3, "MASTER");
  amp.setValue(std::nan(""), "treble");
  EXPECT_EQ(amp, before);

  // Every amp head knob drives a real key.
  std::vector<std::string_view> ids;
  // 0.123 is no field's default, so reading it back proves that the id reached a real field; a
  // misspelt id would read 0.0.
  for (const auto& row : {AmpKnobDef::toneRow, AmpKnobDef::effectsRow})
    for (const auto& knob : row) {
      AmpConfig a;
      a.setValue(0.123, knob.id);
      EXPECT_EQ(a.value(knob.id), 0.123) << knob.id;
      ids.push_back(knob.id);
    }
  EXPECT_EQ(ids, (std::vector<std::string_view>{"volume", "treble", "bass", "master", "reverb", "dwell", "speed",
                                                "intensity"}));
  EXPECT_EQ(AmpKnobDef::effectsRow[3].label, "INTENSITY");
}

TEST(Rig, ConfigAndKindsOffBoard) {
  const Rig empty;
  // A kind that is not in the chain still gives a usable config: switched off, with all of its
  // defaults.
  EXPECT_EQ(empty.config(PedalKind::quartz),
            (PedalConfig{PedalKind::quartz, false, {0.45, 0.85, 0.35, 0.15, 0.3543307086614173}}));
  using K = PedalKind;
  EXPECT_EQ(empty.kindsOffBoard(),
            (std::vector<K>{K::quartz, K::springs, K::caravan, K::lighthouse, K::hourglass, K::wireless}));

  const PedalConfig first{K::fuzz, true, {0.9}};
  // The constructor keeps duplicates, which only normalize removes, so lookups have to settle on
  // one entry: the first.
  const Rig twoFuzz("R", std::nullopt, {first, PedalConfig{K::fuzz, false, {0.1}}}, {});
  EXPECT_EQ(twoFuzz.config(K::fuzz), first);
  // Thirteen kinds less the fuzz, which counts once although it is there twice.
  EXPECT_EQ(twoFuzz.kindsOffBoard().size(), 12u);

  // find and has name the first entry of a kind, and nothing for a kind off the board.
  Rig edited = twoFuzz;
  // find points into the chain itself, so the write below changes the rig. As with any pointer
  // into a vector, it does not survive the chain's reallocation.
  ASSERT_EQ(edited.find(K::fuzz), &edited.chain[0]);
  edited.find(K::fuzz)->enabled = false;
  EXPECT_FALSE(edited.chain[0].enabled);
  EXPECT_TRUE(edited.chain[1].knobs == std::vector<double>{0.1}) << "the later entry is left alone";
  EXPECT_EQ(twoFuzz.find(K::delay), nullptr);
  EXPECT_TRUE(twoFuzz.has(K::fuzz));
  EXPECT_FALSE(twoFuzz.has(K::delay));
}

TEST(Rig, Equality) {
  Rig a;
  Rig b = a;
  EXPECT_EQ(a, b);
  b.ts = 1.0;
  EXPECT_NE(a, b);  // ts present on one side only

  // Each edit changes a single thing, so a comparison that leaves out a field, the knob count or
  // the pedal order fails on its own line. The swap keeps the same pedals and alters only their
  // order.
  for (auto edit : std::vector<void (*)(Rig&)>{
           [](Rig& r) { r.amp.cabIR = 4.0; },
           [](Rig& r) { r.amp.on = true; },
           [](Rig& r) { r.chain[1].knobs.push_back(0.5); },
           [](Rig& r) { r.chain[1].enabled = true; },
           [](Rig& r) { std::swap(r.chain[1], r.chain[2]); },
       }) {
    Rig c = a;
    edit(c);
    EXPECT_NE(a, c);
  }

  Rig n = a;
  n.chain[0].knobs[0] = std::nan("");
  EXPECT_NE(n, n);  // a NaN never equals anything, itself included
  // Starting again from the sound rig leaves the amp's NaN as the only cause of the inequality.
  n = a;
  n.amp.volume = std::nan("");
  EXPECT_NE(n, n);
}

}  // namespace
}  // namespace k72
