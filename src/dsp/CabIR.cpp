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

int roundUp8(int n) { return (n + 7) / 8 * 8; }

// G groups of four outputs of the head: y[4g + i] = sum_k h[k] lin[last + 4g + i - k], with P
// partial sums per group so the additions do not wait on each other.
template <int G, int P>
void headGroups(const float* h, const float* lin, int taps, float* y) {
    V4 acc[G][P] = {};
    const float* newest = lin + taps - 1;
    for (int k = 0; k < taps; k += P)
        for (int p = 0; p < P; ++p) {
            const V4 hk = splat4(h[k + p]);
            for (int g = 0; g < G; ++g) acc[g][p] += hk * load4(newest - (k + p) + 4 * g);
        }
    for (int g = 0; g < G; ++g) {
        V4 s = acc[g][0];
        for (int p = 1; p < P; ++p) s += acc[g][p];
        store4(y + 4 * g, s);
    }
}

} // namespace

CabIR::CabIR(const std::vector<float>& taps) {
    taps_ = static_cast<int>(taps.size());
    if (taps_ == 0) return;
    const int head = std::min(taps_, kBlock);
    direct_ = roundUp8(head);
    head_.assign(static_cast<std::size_t>(direct_), 0.0f);
    std::copy(taps.begin(), taps.begin() + head, head_.begin());
    lin_.assign(static_cast<std::size_t>(direct_ - 1 + kMaxChunk + 4), 0.0f);

    parts_ = (taps_ - 1) / kBlock;   // partitions after the head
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

    AlignedFloats block(kFft);
    const float scale = 1.0f / static_cast<float>(kFft);
    for (int part = 0; part < parts_; ++part) {
        std::fill(block.begin(), block.end(), 0.0f);
        const int start = (part + 1) * kBlock;
        const int end = std::min(taps_, start + kBlock);
        for (int k = start; k < end; ++k)
            block[static_cast<std::size_t>(k - start)] = taps[static_cast<std::size_t>(k)] * scale;
        fftwf_execute_split_dft_r2c(p.forward, block.data(), &partRe_[static_cast<std::size_t>(part * bins_)],
                                    &partIm_[static_cast<std::size_t>(part * bins_)]);
    }
}

void CabIR::reset() {
    std::fill(lin_.begin(), lin_.end(), 0.0f);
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
    float* fresh = &lin_[static_cast<std::size_t>(direct_ - 1)];
    std::memcpy(fresh, x, static_cast<std::size_t>(m) * sizeof(float));
    alignas(16) float y[kMaxChunk];
    const float* h = head_.data();
    const float* lin = lin_.data();
    switch ((m + 3) / 4) {
    case 1: headGroups<1, 8>(h, lin, direct_, y); break;
    case 2: headGroups<2, 4>(h, lin, direct_, y); break;
    case 3: headGroups<3, 2>(h, lin, direct_, y); break;
    default: headGroups<4, 2>(h, lin, direct_, y); break;
    }
    std::memcpy(x, y, static_cast<std::size_t>(m) * sizeof(float));
    std::memmove(lin_.data(), lin_.data() + m, static_cast<std::size_t>(direct_ - 1) * sizeof(float));
}

// Called once the current input block is complete: its window's spectrum joins the delay line and
// the tail of the next output block is the inverse of the sum over partitions 1.. of H_p·X_(m-p).
void CabIR::runBlock() {
    const Plans& p = plans();
    fdlHead_ = fdlHead_ == 0 ? parts_ - 1 : fdlHead_ - 1;
    const std::size_t head = static_cast<std::size_t>(fdlHead_ * bins_);
    fftwf_execute_split_dft_r2c(p.forward, window_.data(), &fdlRe_[head], &fdlIm_[head]);
    std::copy(window_.begin() + kBlock, window_.end(), window_.begin());

    // Eight bins at a time, summed over the partitions in registers.
    for (int k = 0; k < bins_; k += 8) {
        V4 r0{}, r1{}, i0{}, i1{};
        int slot = fdlHead_;
        for (int part = 0; part < parts_; ++part) {
            const float* hr = &partRe_[static_cast<std::size_t>(part * bins_ + k)];
            const float* hi = &partIm_[static_cast<std::size_t>(part * bins_ + k)];
            const float* xr = &fdlRe_[static_cast<std::size_t>(slot * bins_ + k)];
            const float* xi = &fdlIm_[static_cast<std::size_t>(slot * bins_ + k)];
            const V4 a0 = load4(hr), a1 = load4(hr + 4), b0 = load4(hi), b1 = load4(hi + 4);
            const V4 c0 = load4(xr), c1 = load4(xr + 4), d0 = load4(xi), d1 = load4(xi + 4);
            r0 += a0 * c0 - b0 * d0;
            r1 += a1 * c1 - b1 * d1;
            i0 += a0 * d0 + b0 * c0;
            i1 += a1 * d1 + b1 * c1;
            slot = slot + 1 == parts_ ? 0 : slot + 1;
        }
        store4(&accRe_[static_cast<std::size_t>(k)], r0);
        store4(&accRe_[static_cast<std::size_t>(k + 4)], r1);
        store4(&accIm_[static_cast<std::size_t>(k)], i0);
        store4(&accIm_[static_cast<std::size_t>(k + 4)], i1);
    }
    fftwf_execute_split_dft_c2r(p.inverse, accRe_.data(), accIm_.data(), spill_.data());
}

} // namespace k72
