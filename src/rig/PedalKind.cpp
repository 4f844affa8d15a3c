// The fixed table behind every pedal kind.
#include "src/rig/PedalKind.h"

namespace k72 {
namespace {

using L = std::string_view;

// In each label list the position is the knob index, so label i names the value at i in the kind's
// defaults. Reordering one list means reordering the other, and the knob lists of the factory rigs
// too.
constexpr L compLabels[] = {"SUSTAIN", "LEVEL"};
constexpr L driveLabels[] = {"DRIVE", "TONE", "LEVEL"};
constexpr L fuzzLabels[] = {"SUSTAIN", "TONE", "LEVEL"};
constexpr L chorusLabels[] = {"RATE", "DEPTH", "LAG", "BLEND"};
constexpr L delayLabels[] = {"TIME", "REPEATS", "MIX", "MOD"};
// One label stands against four default values, so indexes 1 to 3 have no label. The tempo at
// index 1 defaults to 0.4, which is 40 + 200 x 0.4 = 120 BPM.
constexpr L looperLabels[] = {"LEVEL"};
constexpr L quartzLabels[] = {"RATE", "MIX", "LAP", "SWING"};
constexpr L springsLabels[] = {"SOAK", "STEAM", "MURK", "MIX"};
constexpr L caravanLabels[] = {"PACE", "SWAY", "MIRAGE", "BELLS", "DRONE"};
constexpr L lighthouseLabels[] = {"BEAM", "LENS", "FOG", "MIX"};
constexpr L hourglassLabels[] = {"GRAIN", "POUR", "TURN", "SIFT", "MIX"};
constexpr L wirelessLabels[] = {"DIAL", "DRIFT", "STATIC", "GLOW", "MIX"};
// Four labels against five defaults: the unlabelled mode value of 0.5 becomes 2 x 0.5 = 1, the
// plate.
constexpr L reverbLabels[] = {"DECAY", "TONE", "MOD", "MIX"};

constexpr double compDefaults[] = {0.5, 0.7};
constexpr double driveDefaults[] = {0.35, 0.5, 0.6};
constexpr double fuzzDefaults[] = {0.5, 0.5, 0.6};
constexpr double chorusDefaults[] = {0.35, 0.4, 0.3, 0.5};
// Through the delay taper the first value, 0.4, is 20 x 100^0.4, about 126 ms.
constexpr double delayDefaults[] = {0.4, 0.45, 0.35, 0.2};
// Level, then the hidden tempo (BPM = 40 + 200 x value), count-in and tempo-follows-loop switches.
constexpr double looperDefaults[] = {0.8, 0.4, 1.0, 1.0};
// The hidden fifth knob holds the week pattern 45 (0101101) as a fraction of 127.
constexpr double quartzDefaults[] = {0.45, 0.85, 0.35, 0.15, 45.0 / 127.0};
// The hidden fifth knob is the pool temperature.
constexpr double springsDefaults[] = {0.55, 0.35, 0.45, 0.45, 0.32};
// Here all five values have labels, so a fifth default is not by itself a hidden knob; only
// comparing the two lengths tells.
constexpr double caravanDefaults[] = {0.45, 0.5, 0.35, 0.4, 0.45};
constexpr double lighthouseDefaults[] = {0.35, 0.55, 0.25, 0.5};
constexpr double hourglassDefaults[] = {0.45, 0.5, 0.25, 0.15, 0.4};
constexpr double wirelessDefaults[] = {0.4, 0.3, 0.35, 0.4, 0.5};
// The hidden fifth knob picks the reverb mode (nearest integer to 2 x value).
constexpr double reverbDefaults[] = {0.5, 0.6, 0.3, 0.35, 0.5};

// A row owns nothing: its views and spans point at the constant arrays above, which live as long
// as the program, so what the accessors return never dangles. Each span takes its length from its
// array, which lets labels and defaults differ in count.
struct KindRow {
  L code;
  L name;
  std::span<const L> labels;
  std::span<const double> defaults;
};

// The row's position must equal the kind's raw value, for instance reverb = 12 is the last row. A
// row too many does not compile, but a missing one would leave an empty row at the end without an
// error.
constexpr KindRow rows[pedalKindCount] = {
    {"CP-1", "COMPRESSOR", compLabels, compDefaults},
    {"OD-9", "OVERDRIVE", driveLabels, driveDefaults},
    {"FZ-3", "FUZZ", fuzzLabels, fuzzDefaults},
    {"CH-2", "CHORUS", chorusLabels, chorusDefaults},
    {"DL-1", "DELAY", delayLabels, delayDefaults},
    {"LP-1", "LOOPER", looperLabels, looperDefaults},
    {"QZ-69", "CHRONOGRAPH", quartzLabels, quartzDefaults},
    {"HS-95", "HOT SPRINGS", springsLabels, springsDefaults},
    {"CV-40", "SAHARA", caravanLabels, caravanDefaults},
    {"LH-55", "LIGHTHOUSE", lighthouseLabels, lighthouseDefaults},
    {"HG-3", "HOURGLASS", hourglassLabels, hourglassDefaults},
    {"AM-54", "WIRELESS", wirelessLabels, wirelessDefaults},
    {"RV-1", "REVERB", reverbLabels, reverbDefaults},
};

// The index is not checked, so a number from outside must first pass through pedalKindFromRaw,
// which turns away values beyond 0 to 12.
const KindRow& row(PedalKind kind) { return rows[rawValue(kind)]; }

}  // namespace

std::string_view modelCode(PedalKind kind) { return row(kind).code; }
std::string_view modelName(PedalKind kind) { return row(kind).name; }
std::span<const std::string_view> knobLabels(PedalKind kind) { return row(kind).labels; }
std::span<const double> defaultKnobs(PedalKind kind) { return row(kind).defaults; }

}  // namespace k72
