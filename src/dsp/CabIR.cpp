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
  fftwf_plan forward = nullptr;
  fftwf_plan inverse = nullptr;
};

// One pair of real-to-complex plans for the fixed FFT size, made once (the interleaved transforms
// are FFTW's fastest real ones here). Estimated rather than measured plans, so that a render gives
// the same bits every run. The new-array execute calls are safe from any thread; planning is
// made safe against other FFTW users in the process first.
const Plans& plans() {
  static Plans p;
  static std::once_flag once;
  std::call_once(once, [] {
    fftwf_make_planner_thread_safe();
    AlignedFloats time(kFft), spectrum(kFft + 2);
    auto* c = reinterpret_cast<fftwf_complex*>(spectrum.data());
    p.forward = fftwf_plan_dft_r2c_1d(kFft, time.data(), c, FFTW_ESTIMATE);
    p.inverse = fftwf_plan_dft_c2r_1d(kFft, c, time.data(), FFTW_ESTIMATE);
  });
  return p;
}

constexpr int kBins = CabIR::kBlock + 1;

// Interleaved bins 0..64 to split real and imaginary parts, and back.
void splitSpectrum(const float* c, float* re, float* im) {
  for (int k = 0; k < kBins; ++k) {
    re[k] = c[2 * k];
    im[k] = c[2 * k + 1];
  }
}

void joinSpectrum(const float* re, const float* im, float* c) {
  for (int k = 0; k < kBins; ++k) {
    c[2 * k] = re[k];
    c[2 * k + 1] = im[k];
  }
}

fftwf_complex* complexOf(AlignedFloats& v) { return reinterpret_cast<fftwf_complex*>(v.data()); }

int roundUp8(int n) { return (n + 7) / 8 * 8; }

// The two inner loops below are built twice, for AVX2 with FMA and for the baseline, and the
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

[[gnu::always_inline]] inline V8 splat8(float x) { return V8{x, x, x, x, x, x, x, x}; }

// G groups of eight outputs of the head: y[8g + i] = sum_k h[k] newest[8g + i - k], with four
// partial sums per group so the additions do not wait on each other.
template <int G>
[[gnu::always_inline]] inline void headGroups(const float* h, const float* newest, int taps, float* y) {
  V8 acc[G][4] = {};
  for (int k = 0; k < taps; k += 4) {
#pragma GCC unroll 4
    for (int p = 0; p < 4; ++p) {
      const V8 hk = splat8(h[k + p]);
#pragma GCC unroll 2
      for (int g = 0; g < G; ++g) acc[g][p] += hk * load8(newest - (k + p) + 8 * g);
    }
  }
#pragma GCC unroll 2
  for (int g = 0; g < G; ++g) store8(y + 8 * g, (acc[g][0] + acc[g][1]) + (acc[g][2] + acc[g][3]));
}

}  // namespace

// The two hot loops get an AVX2/FMA clone picked at load time. Not under the thread sanitizer,
// whose start-up runs before the clone resolver can, nor on other architectures.
#if defined(__x86_64__) && !defined(__SANITIZE_THREAD__)
#define K72_AVX2_CLONES __attribute__((target_clones("arch=x86-64-v3", "default")))
#else
#define K72_AVX2_CLONES
#endif

// m <= 16 outputs of a head of `taps` taps (a multiple of 4) into y (16 floats).
K72_AVX2_CLONES
void cabHead(const float* h, const float* newest, int taps, float* y, int m) {
  if (m <= 8)
    headGroups<1>(h, newest, taps, y);
  else
    headGroups<2>(h, newest, taps, y);
}

// acc = sum over the partitions of H_p · X_(slot p), eight bins at a time; the input spectra sit
// in a ring of `parts` slots starting at `newest`.
K72_AVX2_CLONES
void cabSpectra(const float* hRe, const float* hIm, const float* xRe, const float* xIm, int parts, int bins, int newest,
                float* accRe, float* accIm) {
  for (int k = 0; k < bins; k += 8) {
    V8 re{}, im{};
    int slot = newest;
    for (int part = 0; part < parts; ++part) {
      const V8 a = load8(hRe + part * bins + k), b = load8(hIm + part * bins + k);
      const V8 c = load8(xRe + slot * bins + k), d = load8(xIm + slot * bins + k);
      re += a * c - b * d;
      im += a * d + b * c;
      slot = slot + 1 == parts ? 0 : slot + 1;
    }
    store8(accRe + k, re);
    store8(accIm + k, im);
  }
}

CabIR::CabIR(const std::vector<float>& taps) {
  taps_ = static_cast<int>(taps.size());
  if (taps_ == 0) return;
  const int head = std::min(taps_, kBlock);
  direct_ = roundUp8(head);
  head_.assign(static_cast<std::size_t>(direct_), 0.0f);
  std::copy(taps.begin(), taps.begin() + head, head_.begin());
  lin_.assign(static_cast<std::size_t>(direct_ - 1 + kLinRoom + kMaxChunk + 4), 0.0f);

  parts_ = (taps_ - 1) / kBlock;  // partitions after the head
  if (parts_ == 0) return;
  const Plans& p = plans();
  bins_ = roundUp8(kBlock + 1);
  const std::size_t spectra = static_cast<std::size_t>(parts_ * bins_);
  partRe_.assign(spectra, 0.0f);
  partIm_.assign(spectra, 0.0f);
  fdlRe_.assign(spectra, 0.0f);
  fdlIm_.assign(spectra, 0.0f);
  accRe_.assign(static_cast<std::size_t>(bins_), 0.0f);
  accIm_.assign(static_cast<std::size_t>(bins_), 0.0f);
  window_.assign(kFft, 0.0f);
  spill_.assign(kFft, 0.0f);
  spectrum_.assign(kFft + 2, 0.0f);

  AlignedFloats block(kFft), spectrum(kFft + 2);
  const float scale = 1.0f / static_cast<float>(kFft);
  for (int part = 0; part < parts_; ++part) {
    std::fill(block.begin(), block.end(), 0.0f);
    const int start = (part + 1) * kBlock;
    const int end = std::min(taps_, start + kBlock);
    for (int k = start; k < end; ++k)
      block[static_cast<std::size_t>(k - start)] = taps[static_cast<std::size_t>(k)] * scale;
    fftwf_execute_dft_r2c(p.forward, block.data(), complexOf(spectrum));
    splitSpectrum(spectrum.data(), &partRe_[static_cast<std::size_t>(part * bins_)],
                  &partIm_[static_cast<std::size_t>(part * bins_)]);
  }
}

void CabIR::reset() {
  std::fill(lin_.begin(), lin_.end(), 0.0f);
  linPos_ = 0;
  std::fill(fdlRe_.begin(), fdlRe_.end(), 0.0f);
  std::fill(fdlIm_.begin(), fdlIm_.end(), 0.0f);
  std::fill(window_.begin(), window_.end(), 0.0f);
  std::fill(spill_.begin(), spill_.end(), 0.0f);
  pos_ = 0;
  fdlHead_ = 0;
}

float CabIR::process(float x) {
  float b[kMaxChunk] = {x};
  processBlock(b, 1);
  return b[0];
}

void CabIR::processBlock(float* x, int n) {
  if (taps_ == 0) return;
  if (parts_ == 0) {
    runHead(x, n);
    return;
  }
  // Runs never cross an FFT block boundary: the tail for the next block is made at the boundary.
  for (int done = 0; done < n;) {
    const int m = std::min(n - done, kBlock - pos_);
    float* xs = x + done;
    float* win = &window_[static_cast<std::size_t>(kBlock + pos_)];
    const float* tail = &spill_[static_cast<std::size_t>(kBlock + pos_)];
    std::memcpy(win, xs, static_cast<std::size_t>(m) * sizeof(float));
    runHead(xs, m);
    for (int j = 0; j < m; ++j) xs[j] += tail[j];
    pos_ += m;
    done += m;
    if (pos_ == kBlock) {
      pos_ = 0;
      runBlock();
    }
  }
}

// The head for m <= kMaxChunk new inputs in x, replaced by their outputs.
void CabIR::runHead(float* x, int m) {
  // The history slides along the buffer; it moves back to the start only when the room for the
  // next chunk is used up (once in kLinRoom samples instead of on every chunk).
  if (static_cast<std::size_t>(linPos_ + direct_ - 1 + kMaxChunk + 4) > lin_.size()) {
    std::memmove(lin_.data(), lin_.data() + linPos_, static_cast<std::size_t>(direct_ - 1) * sizeof(float));
    linPos_ = 0;
  }
  float* fresh = &lin_[static_cast<std::size_t>(linPos_ + direct_ - 1)];
  std::memcpy(fresh, x, static_cast<std::size_t>(m) * sizeof(float));
  float y[kMaxChunk];
  cabHead(head_.data(), fresh, direct_, y, m);
  std::memcpy(x, y, static_cast<std::size_t>(m) * sizeof(float));
  linPos_ += m;
}

// Called once the current input block is complete: its window's spectrum joins the delay line and
// the tail of the next output block is the inverse of the sum over partitions 1.. of H_p·X_(m-p).
void CabIR::runBlock() {
  const Plans& p = plans();
  fdlHead_ = fdlHead_ == 0 ? parts_ - 1 : fdlHead_ - 1;
  const std::size_t head = static_cast<std::size_t>(fdlHead_ * bins_);
  fftwf_execute_dft_r2c(p.forward, window_.data(), complexOf(spectrum_));
  splitSpectrum(spectrum_.data(), &fdlRe_[head], &fdlIm_[head]);
  std::copy(window_.begin() + kBlock, window_.end(), window_.begin());

  cabSpectra(partRe_.data(), partIm_.data(), fdlRe_.data(), fdlIm_.data(), parts_, bins_, fdlHead_, accRe_.data(),
             accIm_.data());
  joinSpectrum(accRe_.data(), accIm_.data(), spectrum_.data());
  fftwf_execute_dft_c2r(p.inverse, complexOf(spectrum_), spill_.data());
}

}  // namespace k72
