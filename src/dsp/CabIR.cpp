// Cabinet convolution: shared FFTW plans, partition spectra, the direct head and the per-block tail.
#include "src/dsp/CabIR.h"

#include <fftw3.h>

#include <algorithm>
#include <cstring>
#include <mutex>

#include "src/dsp/DspMath.h"
#include "src/dsp/Simd.h"

namespace k72 {

namespace {

constexpr int kFft = 2 * CabIR::kBlock;
// Room ahead of the head's input history, so that it slides instead of moving on every chunk.
constexpr int kLinRoom = 1024;

struct Plans {
  fftwf_plan forward = nullptr;  // real to complex (one channel)
  fftwf_plan inverse = nullptr;  // complex to real (one channel)
  fftwf_plan complex = nullptr;  // complex to complex on split arrays (a pair packed as left + i·right)
};

// The plans for the fixed FFT size, made once: for one channel the interleaved real transforms
// (FFTW's fastest real ones here); for a pair one complex transform on split arrays, which costs
// about a third of the four real ones it replaces. Estimated rather than measured plans, so that a
// render gives the same bits every run. The new-array execute calls are safe from any thread;
// planning is made safe against other FFTW users in the process first.
const Plans& plans() {
  static Plans p;
  static std::once_flag once;
  std::call_once(once, [] {
    fftwf_make_planner_thread_safe();
    AlignedFloats time(kFft), spectrum(kFft + 2), re(kFft), im(kFft), outRe(kFft), outIm(kFft);
    auto* c = reinterpret_cast<fftwf_complex*>(spectrum.data());
    p.forward = fftwf_plan_dft_r2c_1d(kFft, time.data(), c, FFTW_ESTIMATE);
    p.inverse = fftwf_plan_dft_c2r_1d(kFft, c, time.data(), FFTW_ESTIMATE);
    const fftwf_iodim dim{kFft, 1, 1};
    p.complex =
        fftwf_plan_guru_split_dft(1, &dim, 0, nullptr, re.data(), im.data(), outRe.data(), outIm.data(), FFTW_ESTIMATE);
  });
  return p;
}

constexpr int kBins = CabIR::kBlock + 1;

// Interleaved bins 0..64 to split real and imaginary parts, and back: bins 0..63 four at a time,
// then the last one.
void splitSpectrum(const float* c, float* re, float* im) {
  for (int k = 0; k < kBins - 1; k += 4) {
    const V4 a = load4(c + 2 * k), b = load4(c + 2 * k + 4);
    store4(re + k, __builtin_shuffle(a, b, U4{0, 2, 4, 6}));
    store4(im + k, __builtin_shuffle(a, b, U4{1, 3, 5, 7}));
  }
  re[kBins - 1] = c[2 * (kBins - 1)];
  im[kBins - 1] = c[2 * (kBins - 1) + 1];
}

void joinSpectrum(const float* re, const float* im, float* c) {
  for (int k = 0; k < kBins - 1; k += 4) {
    const V4 a = load4(re + k), b = load4(im + k);
    store4(c + 2 * k, __builtin_shuffle(a, b, U4{0, 4, 1, 5}));
    store4(c + 2 * k + 4, __builtin_shuffle(a, b, U4{2, 6, 3, 7}));
  }
  c[2 * (kBins - 1)] = re[kBins - 1];
  c[2 * (kBins - 1) + 1] = im[kBins - 1];
}

fftwf_complex* complexOf(AlignedFloats& v) { return reinterpret_cast<fftwf_complex*>(v.data()); }

int roundUp8(int n) { return (n + 7) / 8 * 8; }

// n floats from `from` into `to` (and into `also`), four at a time and then one by one.
void copyFloats(const float* from, float* to, int n) {
  int j = 0;
  for (; j + 4 <= n; j += 4) store4(to + j, opaque(load4(from + j)));
  for (; j < n; ++j) to[j] = from[j];
}

void copyFloats(const float* from, float* to, float* also, int n) {
  int j = 0;
  for (; j + 4 <= n; j += 4) {
    const V4 v = opaque(load4(from + j));
    store4(to + j, v);
    store4(also + j, v);
  }
  for (; j < n; ++j) to[j] = also[j] = from[j];
}

// to[j] = a[j] + b[j] for j < n.
void addFloats(const float* a, const float* b, float* to, int n) {
  int j = 0;
  for (; j + 4 <= n; j += 4) store4(to + j, load4(a + j) + load4(b + j));
  for (; j < n; ++j) to[j] = a[j] + b[j];
}

// The inner loops below are built twice, for AVX2 with FMA and for the baseline, and the
// loader picks one for the machine. They use eight-float vectors, which the baseline build runs as
// pairs of four-float ones; none of them crosses a function boundary, so the vector calling
// convention does not matter here.
#pragma GCC diagnostic ignored "-Wpsabi"

using V8 = float __attribute__((vector_size(32)));

[[gnu::always_inline]] inline V8 load8(const float* p) {
  V8 v;
  __builtin_memcpy(&v, p, sizeof v);
  return v;
}

[[gnu::always_inline]] inline void store8(float* p, const V8& v) { __builtin_memcpy(p, &v, sizeof v); }

// Eight outputs of the head for each of C channels: y[c][i] = sum_k h[k] newest[c][i - k]. Each
// tap is loaded once for every channel. Partial sums (four for one channel, two per channel for a
// pair, so the accumulators fit the registers) keep the additions from waiting on each other.
// (Sixteen outputs in one pass would share the taps too, but the compiler then keeps a sliding
// window of the history in registers and spills; two passes of eight run faster.)
template <int C>
[[gnu::always_inline]] inline void headEight(const float* h, const float* const* newest, int offset, int taps,
                                             float* const* y) {
  constexpr int P = C == 1 ? 4 : 2;
  V8 acc[C][P] = {};
  for (int k = 0; k < taps; k += 4) {
#pragma GCC unroll 4
    for (int p = 0; p < 4; ++p) {
      // The tap spread over the lanes right here: a helper function would be built for the
      // baseline first, and its two halves joined in the AVX2 build cost an extra instruction.
      const float t = h[k + p];
      const V8 hk{t, t, t, t, t, t, t, t};
#pragma GCC unroll 2
      for (int c = 0; c < C; ++c) acc[c][p % P] += hk * load8(newest[c] + offset - (k + p));
    }
  }
#pragma GCC unroll 2
  for (int c = 0; c < C; ++c) {
    if constexpr (P == 4)
      store8(y[c] + offset, (acc[c][0] + acc[c][1]) + (acc[c][2] + acc[c][3]));
    else
      store8(y[c] + offset, acc[c][0] + acc[c][1]);
  }
}

// acc = sum over the partitions of H_p · X_(slot p) for G groups of eight bins from k on; the input
// spectra sit in a ring of `parts` slots starting at `newest`. The ring is walked as its two
// straight runs (newest to the end, then the start up to newest), so the inner loop only steps
// pointers. Two groups at a time keep two independent sums going.
template <int G>
[[gnu::always_inline]] inline void spectraGroups(const float* hRe, const float* hIm, const float* xRe, const float* xIm,
                                                 int parts, int bins, int newest, float* accRe, float* accIm, int k) {
  V8 re[G] = {}, im[G] = {};
  const float* a = hRe + k;
  const float* b = hIm + k;
  for (int run = 0; run < 2; ++run) {
    const int first = run == 0 ? newest : 0, last = run == 0 ? parts : newest;
    const float* x = xRe + first * bins + k;
    const float* y = xIm + first * bins + k;
    for (int slot = first; slot < last; ++slot, a += bins, b += bins, x += bins, y += bins) {
#pragma GCC unroll 2
      for (int g = 0; g < G; ++g) {
        const V8 ha = load8(a + 8 * g), hb = load8(b + 8 * g), u = load8(x + 8 * g), v = load8(y + 8 * g);
        re[g] += ha * u - hb * v;
        im[g] += ha * v + hb * u;
      }
    }
  }
#pragma GCC unroll 2
  for (int g = 0; g < G; ++g) {
    store8(accRe + k + 8 * g, re[g]);
    store8(accIm + k + 8 * g, im[g]);
  }
}

// The sum for all bins (a multiple of eight), sixteen at a time and the last eight on their own.
[[gnu::always_inline]] inline void spectraSum(const float* hRe, const float* hIm, const float* xRe, const float* xIm,
                                              int parts, int bins, int newest, float* accRe, float* accIm) {
  int k = 0;
  for (; k + 16 <= bins; k += 16) spectraGroups<2>(hRe, hIm, xRe, xIm, parts, bins, newest, accRe, accIm, k);
  if (k < bins) spectraGroups<1>(hRe, hIm, xRe, xIm, parts, bins, newest, accRe, accIm, k);
}

}  // namespace

// The hot loops get an AVX2/FMA clone picked at load time (K72_AVX2_CLONES, Simd.h).

// m <= 16 outputs of a head of `taps` taps (a multiple of 4) into y (16 floats per channel).
K72_AVX2_CLONES
void cabHead1(const float* h, const float* const* newest, int taps, float* const* y, int m) {
  headEight<1>(h, newest, 0, taps, y);
  if (m > 8) headEight<1>(h, newest, 8, taps, y);
}

K72_AVX2_CLONES
void cabHead2(const float* h, const float* const* newest, int taps, float* const* y, int m) {
  headEight<2>(h, newest, 0, taps, y);
  if (m > 8) headEight<2>(h, newest, 8, taps, y);
}

K72_AVX2_CLONES
void cabSpectra(const float* hRe, const float* hIm, const float* xRe, const float* xIm, int parts, int bins, int newest,
                float* accRe, float* accIm) {
  spectraSum(hRe, hIm, xRe, xIm, parts, bins, newest, accRe, accIm);
}

template <int Channels>
BasicCabIR<Channels>::BasicCabIR(const std::vector<float>& taps) {
  constexpr auto C = static_cast<std::size_t>(Channels);
  taps_ = static_cast<int>(taps.size());
  if (taps_ == 0) return;
  const int head = std::min(taps_, kBlock);
  direct_ = roundUp8(head);
  head_.assign(static_cast<std::size_t>(direct_), 0.0f);
  std::copy(taps.begin(), taps.begin() + head, head_.begin());
  linStride_ = roundUp8(direct_ - 1 + kLinRoom + kMaxChunk + 4);
  lin_.assign(C * static_cast<std::size_t>(linStride_), 0.0f);

  parts_ = (taps_ - 1) / kBlock;  // partitions after the head
  if (parts_ == 0) return;
  const Plans& p = plans();
  // One channel keeps bins 0..64 of its real spectra (padded to 72); a packed pair needs all 128.
  bins_ = Channels == 1 ? roundUp8(kBlock + 1) : kFft;
  const std::size_t spectra = static_cast<std::size_t>(parts_ * bins_);
  partRe_.assign(spectra, 0.0f);
  partIm_.assign(spectra, 0.0f);
  fdlRe_.assign(spectra, 0.0f);
  fdlIm_.assign(spectra, 0.0f);
  accRe_.assign(static_cast<std::size_t>(bins_), 0.0f);
  accIm_.assign(static_cast<std::size_t>(bins_), 0.0f);
  window_.assign(C * kFft, 0.0f);
  spill_.assign(C * kFft, 0.0f);
  if constexpr (Channels == 1) spectrum_.assign(kFft + 2, 0.0f);

  AlignedFloats block(kFft), zeros(kFft, 0.0f), spectrum(kFft + 2);
  const float scale = 1.0f / static_cast<float>(kFft);
  for (int part = 0; part < parts_; ++part) {
    std::fill(block.begin(), block.end(), 0.0f);
    const int start = (part + 1) * kBlock;
    const int end = std::min(taps_, start + kBlock);
    for (int k = start; k < end; ++k)
      block[static_cast<std::size_t>(k - start)] = taps[static_cast<std::size_t>(k)] * scale;
    float* re = &partRe_[static_cast<std::size_t>(part * bins_)];
    float* im = &partIm_[static_cast<std::size_t>(part * bins_)];
    if constexpr (Channels == 1) {
      fftwf_execute_dft_r2c(p.forward, block.data(), complexOf(spectrum));
      splitSpectrum(spectrum.data(), re, im);
    } else {
      fftwf_execute_split_dft(p.complex, block.data(), zeros.data(), re, im);
    }
  }
}

template <int Channels>
void BasicCabIR<Channels>::reset() {
  std::fill(lin_.begin(), lin_.end(), 0.0f);
  linPos_ = 0;
  std::fill(fdlRe_.begin(), fdlRe_.end(), 0.0f);
  std::fill(fdlIm_.begin(), fdlIm_.end(), 0.0f);
  std::fill(window_.begin(), window_.end(), 0.0f);
  std::fill(spill_.begin(), spill_.end(), 0.0f);
  pos_ = 0;
  fdlHead_ = 0;
}

template <int Channels>
float BasicCabIR<Channels>::process(float x) requires(Channels == 1) {
  float b[kMaxChunk] = {x};
  processBlock(b, 1);
  return b[0];
}

template <int Channels>
void BasicCabIR<Channels>::run(float* const* x, int n) {
  if (taps_ == 0) return;
  // Runs never cross an FFT block boundary: the tail for the next block is made at the boundary.
  for (int done = 0; done < n;) {
    const int m = parts_ == 0 ? n : std::min(n - done, kBlock - pos_);
    // The head's histories slide along their stretches; they move back to the start only when the
    // room for the next run is used up (once in kLinRoom samples instead of on every chunk).
    if (linPos_ + direct_ - 1 + kMaxChunk + 4 > linStride_) {
      for (int c = 0; c < Channels; ++c) {
        float* stretch = &lin_[static_cast<std::size_t>(c * linStride_)];
        std::memmove(stretch, stretch + linPos_, static_cast<std::size_t>(direct_ - 1) * sizeof(float));
      }
      linPos_ = 0;
    }
    // The new inputs join the head's history and, with a tail, the FFT window.
    const float* fresh[Channels];
    float y[Channels][kMaxChunk];
    float* out[Channels];
    for (int c = 0; c < Channels; ++c) {
      const float* in = x[c] + done;
      float* f = &lin_[static_cast<std::size_t>(c * linStride_ + linPos_ + direct_ - 1)];
      if (parts_ > 0)
        copyFloats(in, f, &window_[static_cast<std::size_t>(c * kFft + kBlock + pos_)], m);
      else
        copyFloats(in, f, m);
      fresh[c] = f;
      out[c] = y[c];
    }
    if constexpr (Channels == 1)
      cabHead1(head_.data(), fresh, direct_, out, m);
    else
      cabHead2(head_.data(), fresh, direct_, out, m);
    linPos_ += m;
    // The head's outputs, plus the tail made at the last block boundary.
    for (int c = 0; c < Channels; ++c) {
      float* to = x[c] + done;
      if (parts_ > 0)
        addFloats(y[c], &spill_[static_cast<std::size_t>(c * kFft + kBlock + pos_)], to, m);
      else
        copyFloats(y[c], to, m);
    }
    done += m;
    if (parts_ > 0) {
      pos_ += m;
      if (pos_ == kBlock) {
        pos_ = 0;
        runBlock();
      }
    }
  }
}

// Called once the current input block is complete: the window's spectrum joins the delay line,
// and the tail of the next output block is the inverse of the sum over partitions 1.. of
// H_p·X_(m-p). A pair goes through the complex transform as left + i·right: the response is real,
// so the inverse of H·(X_left + i·X_right) is y_left + i·y_right, both real.
template <int Channels>
void BasicCabIR<Channels>::runBlock() {
  const Plans& p = plans();
  fdlHead_ = fdlHead_ == 0 ? parts_ - 1 : fdlHead_ - 1;
  const std::size_t slot = static_cast<std::size_t>(fdlHead_ * bins_);
  if constexpr (Channels == 1) {
    fftwf_execute_dft_r2c(p.forward, window_.data(), complexOf(spectrum_));
    splitSpectrum(spectrum_.data(), &fdlRe_[slot], &fdlIm_[slot]);
  } else {
    fftwf_execute_split_dft(p.complex, window_.data(), window_.data() + kFft, &fdlRe_[slot], &fdlIm_[slot]);
  }
  for (int c = 0; c < Channels; ++c) {
    float* window = &window_[static_cast<std::size_t>(c * kFft)];
    std::copy(window + kBlock, window + kFft, window);
  }
  cabSpectra(partRe_.data(), partIm_.data(), fdlRe_.data(), fdlIm_.data(), parts_, bins_, fdlHead_, accRe_.data(),
             accIm_.data());
  if constexpr (Channels == 1) {
    joinSpectrum(accRe_.data(), accIm_.data(), spectrum_.data());
    fftwf_execute_dft_c2r(p.inverse, complexOf(spectrum_), spill_.data());
  } else {
    // The inverse transform is the forward one with real and imaginary parts swapped on both sides.
    fftwf_execute_split_dft(p.complex, accIm_.data(), accRe_.data(), spill_.data() + kFft, spill_.data());
  }
}

template class BasicCabIR<1>;
template class BasicCabIR<2>;

}  // namespace k72
