// The whole amp path (preamp, tone stack, spring, tremolo, power stage, cabinet) against numbers rendered
// once and kept: the faster arithmetic inside must not move the sound.
#include <gtest/gtest.h>

#include <cmath>
#include <iterator>
#include <vector>

#include "src/dsp/AmpSim.h"
#include "src/dsp/DenormalGuard.h"
#include "tests/support/TestSignals.h"

namespace k72 {
namespace {

using k72test::noise;

// Two divisions depend on this length: kStride must divide it, giving 4096 / 128 = 32 kept frames
// and 64 values in each reference row, and kMaxChunk must divide it, because render fills whole
// chunks and would otherwise read past the end of its noise.
constexpr int kFrames = 4096;
constexpr int kStride = 128;  // every 128th output frame is kept
constexpr int kKept = kFrames / kStride;

// A 1024-tap cabinet-like response: noise under a 4 ms decay, unit energy.
std::vector<float> cabinetResponse() {
  // The kept numbers hold only while noise returns the same sequence for the same arguments, so
  // changing this count or seed calls for a new reference table.
  std::vector<float> h = noise(1024, 41);
  double energy = 0.0;
  for (std::size_t n = 0; n < h.size(); ++n) {
    // Dividing by 192 samples gives the 4 ms at 48 kHz; by the last tap the decay has reached
    // exp(-1023 / 192), about 0.005, so the cut at 1024 taps leaves no large step.
    h[n] *= static_cast<float>(std::exp(-static_cast<double>(n) / 192.0));
    energy += static_cast<double>(h[n]) * static_cast<double>(h[n]);
  }
  // The energy was summed after the decay was applied, so dividing by its root makes the squares
  // of the finished taps add up to 1. It has to be a second pass, since the sum is known only once
  // the last tap is in.
  for (float& v : h) v = static_cast<float>(static_cast<double>(v) / std::sqrt(energy));
  return h;
}

struct Setting {
  const char* what;
  AmpControls controls;
};

// The amp as the chain runs it: a control step every 16 frames, then the chunk.
std::vector<Stereo> render(const AmpControls& c) {
  // Declared ahead of the amp, so it is in force for each call below and is released last.
  DenormalGuard guard;
  // A new amp for each call, so no filter memory, spring tail or tremolo phase carries over from
  // the setting rendered before.
  AmpSim amp;
  amp.prepare(48000.0f);
  // The bank holds a single response, and cabinet numbers count from 1 within it: cabIndex 1 plays
  // this one, while 0 plays the built-in cabinet.
  amp.setIRBank({cabinetResponse()});
  // Different seeds make the two sides unrelated, so swapped or mixed channels would miss the kept
  // numbers.
  const std::vector<float> xl = noise(kFrames, 5, 0.4f), xr = noise(kFrames, 6, 0.4f);
  std::vector<Stereo> y;
  for (int i = 0; i < kFrames; i += kMaxChunk) {
    // The control step comes before the audio it applies to, the first chunk included. Moving it
    // after processBlock would shift the tremolo and the other controlled values by a chunk and
    // break the match.
    amp.control(c);
    float l[kMaxChunk], r[kMaxChunk];
    // The index i + j counts frames across chunks, so the envelope restarts at frames 0, 1024,
    // 2048 and 3072 and falls from 1 to exp(-1023 / 256), about 0.018, each time.
    for (int j = 0; j < kMaxChunk; ++j) {
      // A plucked envelope on the noise, so the sag and the saturation move through their range.
      const float env = std::exp(-static_cast<float>((i + j) % 1024) / 256.0f);
      l[j] = env * xl[static_cast<std::size_t>(i + j)];
      r[j] = env * xr[static_cast<std::size_t>(i + j)];
    }
    // The chunk is processed in place: from here on l and r hold output, which the next loop
    // collects.
    amp.processBlock(l, r, kMaxChunk);
    for (int j = 0; j < kMaxChunk; ++j) y.push_back({l[j], r[j]});
  }
  return y;
}

// The order of the list is part of the contract, because the test pairs entry s with row s of
// kReference. A new setting needs its row at the same position.
std::vector<Setting> settings() {
  AmpControls clean;
  clean.cabIndex = 1;
  clean.volume = 0.2f;
  clean.reverb = 0.0f;
  AmpControls driven;
  driven.cabIndex = 1;
  driven.volume = 0.9f;
  driven.treble = 0.8f;
  driven.bass = 0.3f;
  driven.reverb = 0.6f;
  driven.dwell = 0.7f;
  driven.tremIntensity = 0.5f;
  driven.master = 0.9f;
  AmpControls builtIn;
  builtIn.volume = 0.6f;
  builtIn.reverb = 0.3f;
  // Copied from builtIn, so volume 0.6 and reverb 0.3 carry over. cabIndex 1 names the loaded
  // response, yet the bass speaker takes precedence, so this row also covers that choice.
  AmpControls bass = builtIn;
  bass.bassSpeaker = true;
  bass.cabIndex = 1;
  return {{"clean, impulse response", clean},
          {"driven, spring, tremolo, impulse response", driven},
          {"built-in cabinet, spring", builtIn},
          {"bass cabinet", bass}};
}

// Frames 127, 255, ... of each setting (left, right), rendered by the amp before its stages were
// made faster.
const float kReference[][2 * kKept] = {
    // clean, impulse response
    {
        1.50550410e-01f,  -3.79752256e-02f, 1.47326991e-01f,  -1.11780591e-01f, -2.63412688e-02f, -4.79257405e-02f,
        -3.96781340e-02f, 3.08076702e-02f,  3.42404805e-02f,  2.74848640e-02f,  -1.61157269e-02f, 1.99751910e-02f,
        2.55078939e-03f,  1.44699523e-02f,  3.07718175e-04f,  -1.18658980e-02f, 2.65544951e-01f,  -5.84757403e-02f,
        1.56342462e-01f,  -1.65860713e-01f, -4.58454154e-02f, -3.03427354e-02f, 5.90469353e-02f,  -7.43049681e-02f,
        2.14727018e-02f,  3.71231581e-03f,  1.30696706e-02f,  -2.44991407e-02f, -1.68873020e-03f, -2.59224027e-02f,
        -3.36585450e-03f, -6.63862145e-03f, 7.92814121e-02f,  -1.20144181e-01f, -3.33818942e-02f, 5.48396632e-02f,
        -1.23029947e-02f, -4.54139300e-02f, -9.65681747e-02f, -2.44672061e-03f, -4.25792262e-02f, -1.15332603e-01f,
        2.63798609e-02f,  3.48201543e-02f,  -9.56215803e-03f, 2.05884837e-02f,  -9.07407980e-03f, 6.64390484e-03f,
        6.35337979e-02f,  3.27695571e-02f,  1.28371626e-01f,  -1.74999684e-02f, 6.56239167e-02f,  3.91226560e-02f,
        -8.19248781e-02f, -8.44568983e-02f, -1.08249830e-02f, -1.30813606e-02f, 2.12116800e-02f,  -1.13802226e-02f,
        6.24449865e-04f,  7.09009636e-03f,  -6.30232878e-03f, 3.81638180e-03f,
    },
    // driven, spring, tremolo, impulse response
    {
        1.02975380e+00f,  -1.55723006e-01f, 1.04140675e+00f,  -1.41193247e+00f, 1.75127208e-01f,  -7.32944250e-01f,
        -8.38459492e-01f, 1.20072491e-01f,  6.67861700e-01f,  7.01153398e-01f,  -3.98919314e-01f, 4.92446631e-01f,
        2.25272533e-02f,  2.68288136e-01f,  -2.93708481e-02f, -2.26541087e-01f, 1.67820823e+00f,  -8.27356637e-01f,
        2.19501805e+00f,  -1.30816114e+00f, -2.54848689e-01f, -6.30084157e-01f, 1.11790681e+00f,  -8.54854703e-01f,
        3.64385784e-01f,  6.53846562e-02f,  2.32809365e-01f,  -4.38905925e-01f, -7.09074177e-03f, -4.69250500e-01f,
        -4.00872156e-02f, -1.43309847e-01f, 5.19391835e-01f,  -7.83504784e-01f, -7.55435824e-01f, 8.11951756e-01f,
        -1.49233386e-01f, -3.87021542e-01f, -1.33604348e+00f, 5.63188381e-02f,  -7.15903938e-01f, -1.58522272e+00f,
        3.54550213e-01f,  6.60078526e-01f,  -1.21907339e-01f, 3.01095873e-01f,  -1.23134039e-01f, 1.37641683e-01f,
        3.82499188e-01f,  9.03950334e-01f,  9.50200081e-01f,  -1.58132195e-01f, 7.41272986e-01f,  3.78143758e-01f,
        -9.21738684e-01f, -1.29946876e+00f, -7.92904291e-03f, -3.32392573e-01f, 4.26795721e-01f,  -1.89414635e-01f,
        3.39300483e-02f,  7.85408691e-02f,  -2.84604896e-02f, -9.51283611e-03f,
    },
    // built-in cabinet, spring
    {
        2.14050170e-02f,  8.69473740e-02f,  -5.63339107e-02f, 2.68495623e-02f,  -1.29492089e-01f, -1.13983609e-01f,
        4.63776961e-02f,  -8.51037912e-03f, -5.39984070e-02f, -3.26377116e-02f, 2.70808535e-03f,  -1.86464544e-02f,
        -6.36680424e-03f, 1.57370705e-05f,  4.43641189e-03f,  6.39109453e-03f,  7.73822367e-02f,  -2.82711186e-03f,
        -4.64233384e-02f, -1.29968688e-01f, 1.29810169e-01f,  1.05899740e-02f,  -1.32903352e-01f, 4.50661555e-02f,
        -4.88836318e-02f, -3.57620865e-02f, 1.52512817e-02f,  2.12581269e-02f,  -1.42314343e-03f, 8.43162276e-03f,
        1.50285778e-03f,  -3.50695127e-03f, 2.07672626e-01f,  1.40155599e-01f,  -6.33845925e-02f, -1.02769053e-02f,
        7.13124648e-02f,  3.80754657e-02f,  2.89362669e-02f,  3.10519692e-02f,  -4.58773971e-02f, 1.05128571e-01f,
        -4.40494493e-02f, 4.41245316e-03f,  5.79188019e-03f,  -1.04282028e-03f, 9.19528212e-03f,  3.36503820e-03f,
        1.90196916e-01f,  -2.17616677e-01f, 1.06667727e-01f,  2.35547751e-01f,  -1.15750447e-01f, -7.14964941e-02f,
        -1.73660051e-02f, 9.15040076e-02f,  5.15432172e-02f,  -1.51065588e-02f, -2.08375300e-03f, -7.08448375e-03f,
        3.95552814e-03f,  3.17229144e-02f,  2.01538089e-03f,  -1.70838200e-02f,
    },
    // bass cabinet
    {
        -9.42328386e-03f, 1.73958167e-01f,  6.31531850e-02f,  8.35384056e-02f,  -4.26484384e-02f, -6.97820038e-02f,
        -1.54854665e-02f, 4.04821858e-02f,  -3.19632590e-02f, -4.37540561e-03f, 1.15171056e-02f,  -2.15759017e-02f,
        2.31281333e-02f,  -1.95747730e-03f, -2.51031294e-03f, 1.03356671e-02f,  8.58840272e-02f,  3.61889824e-02f,
        -6.70436621e-02f, 2.30791848e-02f,  9.27264162e-04f,  6.18992895e-02f,  -1.51109765e-03f, 5.81650212e-02f,
        -1.23473164e-02f, -4.29763459e-03f, -5.86436503e-03f, -1.61425136e-02f, 1.75127375e-03f,  -2.30420032e-03f,
        -8.17418378e-03f, -2.95144645e-03f, -1.08971089e-01f, 1.53749093e-01f,  4.37222682e-02f,  -4.06332463e-02f,
        6.71529816e-03f,  -2.65600663e-02f, -1.16646290e-02f, 1.86835267e-02f,  2.02751532e-02f,  2.62029003e-02f,
        -7.05389818e-03f, -1.15865357e-02f, -5.25182718e-03f, 1.24612870e-02f,  -1.12956641e-02f, -2.02547316e-03f,
        -2.14396603e-02f, -1.73147321e-01f, -6.21144485e-04f, 1.15096919e-01f,  -2.68622674e-03f, -7.47504681e-02f,
        1.78543180e-02f,  2.01543095e-03f,  4.50901221e-03f,  -1.60839185e-02f, 1.19454029e-03f,  5.76401595e-03f,
        -4.87505831e-03f, 2.48017032e-02f,  8.06422147e-04f,  4.58169170e-03f,
    },

};

TEST(AmpPath, StaysOnTheKeptRenderAtSeveralSettings) {
  const std::vector<Setting> all = settings();
  // A fatal check, since the loop below would index past the table if a setting had no row.
  ASSERT_EQ(all.size(), std::size(kReference));
  for (std::size_t s = 0; s < all.size(); ++s) {
    const std::vector<Stereo> y = render(all[s].controls);
    for (int k = 0; k < kKept; ++k) {
      // The last frame of each stride is the kept one: k = 0 reads frame 127 and k = 31 reads
      // frame 4095, the last one rendered.
      const Stereo v = y[static_cast<std::size_t>(k * kStride + kStride - 1)];
      // Far below anything audible (-94 dB), far above the rounding of reordered float sums.
      EXPECT_NEAR(v.l, kReference[s][2 * k], 2e-5f) << all[s].what << ", frame " << k * kStride + kStride - 1;
      // The right value follows the left in each pair, hence 2k + 1. The tolerance is absolute: it
      // is about 1/110000 of the driven row's 2.195 peak, yet larger than the 1.57e-05 kept for
      // the built-in cabinet at frame 895.
      EXPECT_NEAR(v.r, kReference[s][2 * k + 1], 2e-5f) << all[s].what << ", frame " << k * kStride + kStride - 1;
    }
  }
}

}  // namespace
}  // namespace k72
