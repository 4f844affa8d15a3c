// Generates the five built-in 4×12 cabinet impulse responses (48 kHz, 1024 taps, 32-bit float WAV).
//
// Rebuild them with:
//   g++ -std=c++20 -O2 scripts/make-cabinets.cpp -o /tmp/make-cabinets && /tmp/make-cabinets resources
//
// The model: an impulse through a chain of second-order filters that stand for the parts of a
// closed-back 4×12 with a microphone in front of it, plus delayed copies for the second microphone
// of a pair and for the reflections a distant microphone hears.
//   - the enclosure and the cones' free-air resonance: a high-pass near 70 Hz (nothing below the
//     closed box's tuning) and a resonant peak at 85-110 Hz (the "thump");
//   - the low-mid scoop that keeps a 4×12 from sounding boxy (a dip at 350-500 Hz);
//   - cone breakup: the paper cone stops moving as a piston and rings in bands around 2-3 kHz and
//     4-5 kHz, the "bite" of a guitar speaker;
//   - the roll-off: above 5-6 kHz a guitar speaker falls away steeply (fourth order here), and moving
//     the microphone off the dust cap towards the cone's edge lowers that corner and tames breakup;
//   - pairing: two microphones at slightly different distances sum with a small delay, which combs
//     the top end; a room microphone adds the floor and back-wall reflections a few ms later.
// Every cabinet ends with a short fade so the last tap is zero.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <numbers>
#include <string>
#include <vector>

namespace {

constexpr double kRate = 48000.0;
constexpr int kTaps = 1024;

struct Biquad {
  double b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
  double z1 = 0, z2 = 0;
  double operator()(double x) {
    const double y = b0 * x + z1;
    z1 = b1 * x - a1 * y + z2;
    z2 = b2 * x - a2 * y;
    return y;
  }
};

Biquad normalised(double b0, double b1, double b2, double a0, double a1, double a2) {
  return Biquad{b0 / a0, b1 / a0, b2 / a0, a1 / a0, a2 / a0};
}

// The audio-EQ cookbook designs.
Biquad lowPass(double f, double q) {
  const double w = 2 * std::numbers::pi * f / kRate, c = std::cos(w), a = std::sin(w) / (2 * q);
  return normalised((1 - c) / 2, 1 - c, (1 - c) / 2, 1 + a, -2 * c, 1 - a);
}
Biquad highPass(double f, double q) {
  const double w = 2 * std::numbers::pi * f / kRate, c = std::cos(w), a = std::sin(w) / (2 * q);
  return normalised((1 + c) / 2, -(1 + c), (1 + c) / 2, 1 + a, -2 * c, 1 - a);
}
Biquad peak(double f, double q, double gainDb) {
  const double A = std::pow(10.0, gainDb / 40), w = 2 * std::numbers::pi * f / kRate;
  const double c = std::cos(w), a = std::sin(w) / (2 * q);
  return normalised(1 + a * A, -2 * c, 1 - a * A, 1 + a / A, -2 * c, 1 - a / A);
}

// One microphone's view of the speaker.
struct Mic {
  double resonanceHz, resonanceDb;  // cone resonance
  double scoopHz, scoopDb;          // low-mid scoop
  double breakup1Hz, breakup1Db;    // first breakup band
  double breakup2Hz, breakup2Db;    // second breakup band
  double rollOffHz;                 // fourth-order low-pass corner (dust cap bright, edge dark)
};

std::vector<double> micResponse(const Mic& m) {
  std::vector<Biquad> chain = {
      highPass(70.0, 0.707),
      peak(m.resonanceHz, 1.4, m.resonanceDb),
      peak(m.scoopHz, 0.9, m.scoopDb),
      peak(m.breakup1Hz, 2.2, m.breakup1Db),
      peak(m.breakup2Hz, 3.0, m.breakup2Db),
      lowPass(m.rollOffHz, 0.54),
      lowPass(m.rollOffHz, 1.31),
  };
  std::vector<double> out(kTaps);
  for (int i = 0; i < kTaps; ++i) {
    double x = (i == 0) ? 1.0 : 0.0;
    for (auto& f : chain) x = f(x);
    out[std::size_t(i)] = x;
  }
  return out;
}

// Adds `src`, delayed by `delayMs` and scaled by `gainDb`, into `dst` (fractional delays are
// linear-interpolated).
void addDelayed(std::vector<double>& dst, const std::vector<double>& src, double delayMs, double gainDb) {
  const double g = std::pow(10.0, gainDb / 20), d = delayMs * kRate / 1000.0;
  const int whole = int(d);
  const double frac = d - whole;
  for (int i = 0; i < kTaps; ++i) {
    const int j = i - whole;
    const double a = (j >= 0 && j < kTaps) ? src[std::size_t(j)] : 0.0;
    const double b = (j - 1 >= 0 && j - 1 < kTaps) ? src[std::size_t(j - 1)] : 0.0;
    dst[std::size_t(i)] += g * ((1 - frac) * a + frac * b);
  }
}

std::vector<float> finish(std::vector<double> ir) {
  const int fade = 128;  // raised-cosine fade over the last 2.7 ms
  for (int i = 0; i < fade; ++i)
    ir[std::size_t(kTaps - fade + i)] *= 0.5 * (1 + std::cos(std::numbers::pi * (i + 1) / fade));
  double peakAbs = 0;
  for (double v : ir) peakAbs = std::max(peakAbs, std::abs(v));
  std::vector<float> out(kTaps);
  for (int i = 0; i < kTaps; ++i) out[std::size_t(i)] = float(0.7 * ir[std::size_t(i)] / peakAbs);
  return out;
}

// Writes the file under a temporary name beside it and renames it into place, so an interrupted or
// failed run never leaves a truncated cabinet where the old one was.
bool writeFloatWav(const std::string& path, const std::vector<float>& s) {
  const std::string temp = path + ".tmp";
  FILE* f = std::fopen(temp.c_str(), "wb");
  if (!f) return false;
  auto u32 = [&](std::uint32_t v) { std::fwrite(&v, 4, 1, f); };
  auto u16 = [&](std::uint16_t v) { std::fwrite(&v, 2, 1, f); };
  const std::uint32_t bytes = std::uint32_t(s.size() * 4);
  std::fwrite("RIFF", 1, 4, f);
  u32(36 + bytes);
  std::fwrite("WAVEfmt ", 1, 8, f);
  u32(16);
  u16(3);  // IEEE float
  u16(1);
  u32(std::uint32_t(kRate));
  u32(std::uint32_t(kRate) * 4);
  u16(4);
  u16(32);
  std::fwrite("data", 1, 4, f);
  u32(bytes);
  std::fwrite(s.data(), 4, s.size(), f);
  // A write that failed on an earlier flush leaves the stream's error flag set even when the
  // final flush at close succeeds.
  const bool written = std::fflush(f) == 0 && !std::ferror(f);
  if (std::fclose(f) != 0 || !written || std::rename(temp.c_str(), path.c_str()) != 0) {
    std::remove(temp.c_str());
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string dir = argc > 1 ? argv[1] : "resources";

  // EVEN: one dynamic microphone on the line between dust cap and cone; the balanced reference.
  const Mic even{100, 4.0, 420, -2.5, 2500, 4.0, 4300, 3.0, 5600};
  // DEEP: close to the cap of a speaker in a deeper box: more thump, darker top, and the back
  // panel's reflection 1.1 ms later.
  const Mic deep{88, 7.0, 380, -1.5, 2300, 2.5, 4000, 1.5, 4800};
  // SMOOTH: off-axis at the cone's edge: a low roll-off, breakup tamed, a gentle mid dip.
  const Mic smooth{95, 4.5, 1200, -2.0, 2000, 1.5, 3600, -1.0, 3700};
  // PAIR: a bright dynamic on the cap and a darker ribbon 2 cm further back (0.06 ms), summed;
  // the small offset combs the top octave.
  const Mic capMic{105, 3.5, 450, -3.0, 2700, 5.0, 4600, 4.0, 6400};
  const Mic ribbon{92, 5.0, 500, -1.0, 2200, 1.0, 3800, -2.0, 4200};
  // BLEND: the close microphone with a room microphone 1 m away (3 ms), which also hears the floor
  // (5.7 ms) and the wall behind the cabinet (8.4 ms).
  const Mic close{98, 4.0, 400, -2.0, 2600, 3.5, 4400, 2.5, 5800};
  const Mic room{85, 3.0, 300, 0.0, 2000, 0.5, 3500, -3.0, 3200};

  std::vector<double> evenIR = micResponse(even);

  std::vector<double> deepIR = micResponse(deep);
  addDelayed(deepIR, micResponse(deep), 1.1, -10.0);

  std::vector<double> smoothIR = micResponse(smooth);

  std::vector<double> pairIR = micResponse(capMic);
  addDelayed(pairIR, micResponse(ribbon), 0.06, -1.0);

  std::vector<double> blendIR = micResponse(close);
  const auto roomIR = micResponse(room);
  addDelayed(blendIR, roomIR, 3.0, -7.0);
  addDelayed(blendIR, roomIR, 5.7, -12.0);
  addDelayed(blendIR, roomIR, 8.4, -15.0);

  const std::pair<const char*, std::vector<double>*> files[] = {
      {"Cab412EvenIR", &evenIR}, {"Cab412DeepIR", &deepIR},   {"Cab412SmoothIR", &smoothIR},
      {"Cab412PairIR", &pairIR}, {"Cab412BlendIR", &blendIR},
  };
  for (const auto& [name, ir] : files) {
    const std::string path = dir + "/" + name + ".wav";
    if (!writeFloatWav(path, finish(*ir))) {
      std::fprintf(stderr, "could not write %s\n", path.c_str());
      return 1;
    }
    std::printf("%s\n", path.c_str());
  }
  return 0;
}
