// Cabinet convolution: shared FFTW plans, partition spectra, the per-block tail and the dot product.
#include "src/dsp/CabIR.h"

#include <fftw3.h>

#include <algorithm>
#include <mutex>

namespace k72 {

namespace {

constexpr int kFft = 2 * CabIR::kBlock;

struct Plans {
    fftwf_plan forward = nullptr;
    fftwf_plan inverse = nullptr;
};

// One pair of plans for the fixed FFT size, made once. The new-array execute calls are safe from
// any thread; planning is made safe against other FFTW users in the process first.
const Plans& plans() {
    static Plans p;
    static std::once_flag once;
    std::call_once(once, [] {
        fftwf_make_planner_thread_safe();
        AlignedFloats time(kFft), re(kFft), im(kFft);
        fftw_iodim dim{kFft, 1, 1};
        p.forward = fftwf_plan_guru_split_dft_r2c(1, &dim, 0, nullptr, time.data(), re.data(), im.data(),
                                                  FFTW_MEASURE);
        p.inverse = fftwf_plan_guru_split_dft_c2r(1, &dim, 0, nullptr, re.data(), im.data(), time.data(),
                                                  FFTW_MEASURE);
    });
    return p;
}

int roundUp16(int n) { return (n + 15) / 16 * 16; }

using V4 = float __attribute__((vector_size(16)));

inline V4 load4(const float* p) {
    V4 v;
    __builtin_memcpy(&v, p, sizeof v);
    return v;
}

inline void store4(float* p, V4 v) { __builtin_memcpy(p, &v, sizeof v); }

} // namespace

CabIR::CabIR(const std::vector<float>& taps) {
    taps_ = static_cast<int>(taps.size());
    if (taps_ == 0) return;
    const int head = std::min(taps_, kBlock);
    direct_ = roundUp16(head);
    headRev_.assign(static_cast<std::size_t>(direct_), 0.0f);
    // Oldest input first: headRev_[direct_-1-k] multiplies the input k samples back.
    for (int k = 0; k < head; ++k) headRev_[static_cast<std::size_t>(direct_ - 1 - k)] = taps[static_cast<std::size_t>(k)];
    hist_.assign(static_cast<std::size_t>(2 * direct_), 0.0f);

    parts_ = (taps_ - 1) / kBlock;   // partitions after the head
    if (parts_ == 0) return;
    const Plans& p = plans();
    bins_ = roundUp16(kBlock + 1);
    const std::size_t spectra = static_cast<std::size_t>(parts_ * bins_);
    partRe_.assign(spectra, 0.0f);
    partIm_.assign(spectra, 0.0f);
    fdlRe_.assign(spectra, 0.0f);
    fdlIm_.assign(spectra, 0.0f);
    accRe_.assign(static_cast<std::size_t>(bins_), 0.0f);
    accIm_.assign(static_cast<std::size_t>(bins_), 0.0f);
    window_.assign(kFft, 0.0f);
    spill_.assign(kFft, 0.0f);

    AlignedFloats block(kFft);
    const float scale = 1.0f / static_cast<float>(kFft);
    for (int part = 0; part < parts_; ++part) {
        std::fill(block.begin(), block.end(), 0.0f);
        const int start = (part + 1) * kBlock;
        const int end = std::min(taps_, start + kBlock);
        for (int k = start; k < end; ++k) block[static_cast<std::size_t>(k - start)] = taps[static_cast<std::size_t>(k)] * scale;
        float* re = &partRe_[static_cast<std::size_t>(part * bins_)];
        float* im = &partIm_[static_cast<std::size_t>(part * bins_)];
        fftwf_execute_split_dft_r2c(p.forward, block.data(), re, im);
    }
}

void CabIR::reset() {
    std::fill(hist_.begin(), hist_.end(), 0.0f);
    std::fill(fdlRe_.begin(), fdlRe_.end(), 0.0f);
    std::fill(fdlIm_.begin(), fdlIm_.end(), 0.0f);
    std::fill(window_.begin(), window_.end(), 0.0f);
    std::fill(spill_.begin(), spill_.end(), 0.0f);
    write_ = 0;
    pos_ = 0;
    fdlHead_ = 0;
}

// Called once the current input block is complete: its window's spectrum joins the delay line and
// the tail of the next output block is the inverse of the sum over partitions 1.. of H_p·X_(m-p).
void CabIR::runBlock() {
    const Plans& p = plans();
    fdlHead_ = fdlHead_ == 0 ? parts_ - 1 : fdlHead_ - 1;
    float* xr = &fdlRe_[static_cast<std::size_t>(fdlHead_ * bins_)];
    float* xi = &fdlIm_[static_cast<std::size_t>(fdlHead_ * bins_)];
    fftwf_execute_split_dft_r2c(p.forward, window_.data(), xr, xi);
    std::copy(window_.begin() + kBlock, window_.end(), window_.begin());

    std::fill(accRe_.begin(), accRe_.end(), 0.0f);
    std::fill(accIm_.begin(), accIm_.end(), 0.0f);
    int slot = fdlHead_;
    for (int part = 0; part < parts_; ++part) {
        const float* hr = &partRe_[static_cast<std::size_t>(part * bins_)];
        const float* hi = &partIm_[static_cast<std::size_t>(part * bins_)];
        const float* sr = &fdlRe_[static_cast<std::size_t>(slot * bins_)];
        const float* si = &fdlIm_[static_cast<std::size_t>(slot * bins_)];
        float* ar = accRe_.data();
        float* ai = accIm_.data();
        for (int k = 0; k < bins_; k += 4) {
            const V4 a = load4(hr + k), b = load4(hi + k), c = load4(sr + k), d = load4(si + k);
            store4(ar + k, load4(ar + k) + a * c - b * d);
            store4(ai + k, load4(ai + k) + a * d + b * c);
        }
        slot = slot + 1 == parts_ ? 0 : slot + 1;
    }
    fftwf_execute_split_dft_c2r(p.inverse, accRe_.data(), accIm_.data(), spill_.data());
}

float CabIR::dot(const float* a, const float* b, int n) {
    V4 s0 = {}, s1 = {}, s2 = {}, s3 = {};
    for (int i = 0; i < n; i += 16) {
        s0 += load4(a + i) * load4(b + i);
        s1 += load4(a + i + 4) * load4(b + i + 4);
        s2 += load4(a + i + 8) * load4(b + i + 8);
        s3 += load4(a + i + 12) * load4(b + i + 12);
    }
    const V4 s = (s0 + s1) + (s2 + s3);
    return (s[0] + s[1]) + (s[2] + s[3]);
}

} // namespace k72
