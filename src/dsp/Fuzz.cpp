// Fuzz filter designs, knob conversion and the chunk path: the filter stages loop over the chunk, the two clipping
// stages side by side in vector lanes.
#include "src/dsp/Fuzz.h"

#include <algorithm>
#include <cmath>

#include "src/dsp/DspMath.h"
#include "src/dsp/Simd.h"

#if defined(__SSE2__) || defined(__x86_64__)
#include <emmintrin.h>
#endif

namespace k72 {

void Fuzz::prepare(float sr) {
  preHP.setHighPass(30.0, 0.7, static_cast<double>(sr));
  preLP.setLowPass(7000.0f, 0.7f, sr);
  toneLP.setLowPass(1000.0f, 0.6f, sr);
  toneHP.setHighPass(1000.0f, 0.6f, sr);
  // The clipping stages run at twice the rate.
  const float os = 2.0f * sr;
  stage1HP.setHighPass(120.0, 0.7, static_cast<double>(os));
  stage2HP.setHighPass(120.0, 0.7, static_cast<double>(os));
  stage1LP.setLowPass(5500.0f, 0.7f, os);
  stage2LP.setLowPass(5500.0f, 0.7f, os);
  reset();
}

void Fuzz::reset() {
  preHP.reset();
  preLP.reset();
  toneLP.reset();
  toneHP.reset();
  stage1HP.reset();
  stage1LP.reset();
  stage2HP.reset();
  stage2LP.reset();
  prevIn = 0.0f;
}

void Fuzz::configure(float sustain, float toneKnob, float levelKnob) {
  gain1 = gain2 = std::pow(10.0f, (50.0f * sustain + 10.0f) / 40.0f);
  tone = toneKnob;
  level = 0.9f * levelKnob * levelKnob;
}

namespace {

// Lanes 0 and 1 of a float vector as doubles, and back (lanes 2 and 3 zero): the same roundings
// as the scalar conversions.
inline V2d lowToDouble(V4 x) {
#if defined(__SSE2__) || defined(__x86_64__)
  return _mm_cvtps_pd(x);
#else
  return V2d{static_cast<double>(x[0]), static_cast<double>(x[1])};
#endif
}

inline V4 toFloatLow(V2d x) {
#if defined(__SSE2__) || defined(__x86_64__)
  return _mm_cvtpd_ps(x);
#else
  return V4{static_cast<float>(x[0]), static_cast<float>(x[1]), 0.0f, 0.0f};
#endif
}

// Lane masks for double vectors.
using I2 = long long __attribute__((vector_size(16)));

// Fuzz::clip lane by lane, without branches.
inline V4 clip4(V4 x) {
  V4 y = x - x * x * x * splat4(1.0f / 3.0f);
  y = x > splat4(1.0f) ? splat4(2.0f / 3.0f) : y;
  return x < splat4(-1.0f) ? splat4(-2.0f / 3.0f) : y;
}

// Two clipping stages side by side: lane 0 runs stage 1 (its clip, low cut and low-pass), lane 1
// stage 2, each lane with the arithmetic of the scalar sections. Lane 1 works kLag sub-samples
// behind lane 0, so what it takes in was finished kLag steps earlier and the two lanes overlap
// instead of waiting on each other.
struct StagePair {
  V4 gain;
  V2d hb0, hb1, hb2, ha1, ha2, hx1, hx2, hy1, hy2;
  V4 lb0, lb1, lb2, la1, la2, lx1, lx2, ly1, ly2;

  StagePair(const BiquadD& h1, const BiquadD& h2, const Biquad& l1, const Biquad& l2, float g1, float g2)
      : gain{g1, g2, 0.0f, 0.0f},
        hb0{h1.b0, h2.b0},
        hb1{h1.b1, h2.b1},
        hb2{h1.b2, h2.b2},
        ha1{h1.a1, h2.a1},
        ha2{h1.a2, h2.a2},
        hx1{h1.x1, h2.x1},
        hx2{h1.x2, h2.x2},
        hy1{h1.y1, h2.y1},
        hy2{h1.y2, h2.y2},
        lb0{l1.b0, l2.b0, 0.0f, 0.0f},
        lb1{l1.b1, l2.b1, 0.0f, 0.0f},
        lb2{l1.b2, l2.b2, 0.0f, 0.0f},
        la1{l1.a1, l2.a1, 0.0f, 0.0f},
        la2{l1.a2, l2.a2, 0.0f, 0.0f},
        lx1{l1.x1, l2.x1, 0.0f, 0.0f},
        lx2{l1.x2, l2.x2, 0.0f, 0.0f},
        ly1{l1.y1, l2.y1, 0.0f, 0.0f},
        ly2{l1.y2, l2.y2, 0.0f, 0.0f} {}

  void store(BiquadD& h1, BiquadD& h2, Biquad& l1, Biquad& l2) const {
    h1.x1 = hx1[0], h1.x2 = hx2[0], h1.y1 = hy1[0], h1.y2 = hy2[0];
    h2.x1 = hx1[1], h2.x2 = hx2[1], h2.y1 = hy1[1], h2.y2 = hy2[1];
    l1.x1 = lx1[0], l1.x2 = lx2[0], l1.y1 = ly1[0], l1.y2 = ly2[0];
    l2.x1 = lx1[1], l2.x2 = lx2[1], l2.y1 = ly1[1], l2.y2 = ly2[1];
  }

  // One sub-sample through both lanes. With Masked, only the lanes where `keep` is false move on
  // (the others keep their state; their output is not used).
  template <bool Masked>
  V4 step(V4 in, I2 keepD = I2{}, U4 keepF = U4{}) {
    const V2d x = lowToDouble(clip4(gain * in));
    const V2d h = hb0 * x + hb1 * hx1 + hb2 * hx2 - ha1 * hy1 - ha2 * hy2;
    const V4 u = toFloatLow(h);
    const V4 y = lb0 * u + lb1 * lx1 + lb2 * lx2 - la1 * ly1 - la2 * ly2;
    if constexpr (Masked) {
      hx2 = keepD ? hx2 : hx1;
      hx1 = keepD ? hx1 : x;
      hy2 = keepD ? hy2 : hy1;
      hy1 = keepD ? hy1 : h;
      lx2 = keepF ? lx2 : lx1;
      lx1 = keepF ? lx1 : u;
      ly2 = keepF ? ly2 : ly1;
      ly1 = keepF ? ly1 : y;
    } else {
      hx2 = hx1;
      hx1 = x;
      hy2 = hy1;
      hy1 = h;
      lx2 = lx1;
      lx1 = u;
      ly2 = ly1;
      ly1 = y;
    }
    return y;
  }
};

constexpr int kLag = 4;

}  // namespace

K72_AVX2_NO_FMA_CLONES
void Fuzz::processBlock(float* x, int n) {
  // Filter states live in locals: the stores to the chunk could otherwise alias them.
  BiquadD hp = preHP;
  Biquad lp = preLP;
  float a[kMaxChunk];
  for (int j = 0; j < n; ++j) a[j] = lp(static_cast<float>(hp(static_cast<double>(x[j]))));
  preHP = hp;
  preLP = lp;

  // The two sub-samples of each input sample, in order, through both clipping stages.
  float w[2 * kMaxChunk];
  float prev = prevIn;
  for (int j = 0; j < n; ++j) {
    w[2 * j] = (prev + a[j]) * 0.5f;
    w[2 * j + 1] = a[j];
    prev = a[j];
  }
  prevIn = prev;
  const int subs = 2 * n;
  StagePair st(stage1HP, stage2HP, stage1LP, stage2LP, gain1, gain2);
  // u holds stage 1's output; stage 2 writes its own output over w, kLag sub-samples behind.
  float u[2 * kMaxChunk];
  const int lead = std::min(kLag, subs);
  // Stage 1 alone until stage 2 has its first input.
  {
    const I2 keepD{0, -1};
    const U4 keepF{0u, ~0u, 0u, 0u};
    for (int k = 0; k < lead; ++k) u[k] = st.step<true>(V4{w[k], 0.0f, 0.0f, 0.0f}, keepD, keepF)[0];
  }
  for (int k = kLag; k < subs; ++k) {
    const V4 y = st.step<false>(V4{w[k], u[k - kLag], 0.0f, 0.0f});
    u[k] = y[0];
    w[k - kLag] = y[1];
  }
  // Stage 2 alone for the last sub-samples.
  {
    const I2 keepD{-1, 0};
    const U4 keepF{~0u, 0u, 0u, 0u};
    for (int k = subs - lead; k < subs; ++k) w[k] = st.step<true>(V4{0.0f, u[k], 0.0f, 0.0f}, keepD, keepF)[1];
  }
  st.store(stage1HP, stage2HP, stage1LP, stage2LP);

  // The tone's low-pass and high-pass take the same input: lanes 0 and 1 of one section.
  const Biquad &tl = toneLP, &th = toneHP;
  const V4 b0{tl.b0, th.b0, 0.0f, 0.0f}, b1{tl.b1, th.b1, 0.0f, 0.0f}, b2{tl.b2, th.b2, 0.0f, 0.0f};
  const V4 a1{tl.a1, th.a1, 0.0f, 0.0f}, a2{tl.a2, th.a2, 0.0f, 0.0f};
  V4 x1{tl.x1, th.x1, 0.0f, 0.0f}, x2{tl.x2, th.x2, 0.0f, 0.0f}, y1{tl.y1, th.y1, 0.0f, 0.0f};
  V4 y2{tl.y2, th.y2, 0.0f, 0.0f};
  const float t = tone, lvl = level, rest = 1.0f - tone;
  for (int j = 0; j < n; ++j) {
    const V4 v = splat4((w[2 * j] + w[2 * j + 1]) * 0.5f);
    const V4 y = b0 * v + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
    x2 = x1;
    x1 = v;
    y2 = y1;
    y1 = y;
    x[j] = lvl * (rest * y[0] + t * y[1]);
  }
  toneLP.x1 = x1[0], toneLP.x2 = x2[0], toneLP.y1 = y1[0], toneLP.y2 = y2[0];
  toneHP.x1 = x1[1], toneHP.x2 = x2[1], toneHP.y1 = y1[1], toneHP.y2 = y2[1];
}

}  // namespace k72
