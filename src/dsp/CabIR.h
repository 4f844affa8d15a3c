// Zero-latency convolution with a cabinet impulse response: direct head plus partitioned FFT tail.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <vector>

namespace k72 {

// 64-byte aligned storage: the FFT plans are made for aligned arrays and the vector loops load whole lines.
template <typename T>
struct AlignedAllocator {
  using value_type = T;
  static constexpr std::align_val_t kAlign{64};
  AlignedAllocator() = default;
  template <typename U>
  AlignedAllocator(const AlignedAllocator<U>&) {}
  T* allocate(std::size_t n) { return static_cast<T*>(::operator new(n * sizeof(T), kAlign)); }
  void deallocate(T* p, std::size_t) { ::operator delete(p, kAlign); }
  template <typename U>
  bool operator==(const AlignedAllocator<U>&) const {
    return true;
  }
};

using AlignedFloats = std::vector<float, AlignedAllocator<float>>;

// y[n] = sum h[k] x[n-k], with no latency, on one channel or on a stereo pair through the same
// response. The first kBlock taps run directly, several outputs at a time over a linear history;
// the rest of the response is split into kBlock-long partitions convolved by overlap-save FFTs
// once per kBlock samples, whose result for the next block is ready before that block starts.
// Equal to the plain convolution within float rounding. A pair shares the taps (each loaded once
// for both channels) and runs its FFTs packed as one complex signal, left + i·right.
template <int Channels>
class BasicCabIR {
  static_assert(Channels == 1 || Channels == 2);

 public:
  static constexpr int kBlock = 64;

  // An empty convolver passes its input through.
  BasicCabIR() = default;
  // Allocates everything; never call on the render thread.
  explicit BasicCabIR(const std::vector<float>& taps);

  int size() const { return taps_; }

  // One sample of the single channel.
  float process(float x) requires(Channels == 1);

  // n <= kMaxChunk samples in place; x holds kMaxChunk floats.
  void processBlock(float* x, int n) requires(Channels == 1) {
    float* const xs[1] = {x};
    run(xs, n);
  }

  // Both channels of a pair, n <= kMaxChunk samples in place; l and r hold kMaxChunk floats.
  void processBlock(float* l, float* r, int n) requires(Channels == 2) {
    float* const xs[2] = {l, r};
    run(xs, n);
  }

  // Clears the history and every pending partial result.
  void reset();

 private:
  void run(float* const* x, int n);
  void runBlock();

  // lin_, window_ and spill_ hold one stretch per channel.
  int taps_ = 0;                   // length of the response
  int direct_ = 0;                 // head length, padded with zero taps to a multiple of 8
  int parts_ = 0;                  // number of FFT partitions after the head
  int bins_ = 0;                   // spectrum length padded to a multiple of 8
  int pos_ = 0;                    // position in the current FFT block
  int fdlHead_ = 0;                // slot of the newest input spectrum
  int linPos_ = 0;                 // where the head's input history starts in each stretch of lin_
  int linStride_ = 0;              // floats per channel in lin_
  AlignedFloats head_;             // head taps
  AlignedFloats lin_;              // per channel: the last direct_ - 1 inputs from linPos_ on, then room
  AlignedFloats partRe_, partIm_;  // partition spectra (scaled by 1/FFT size)
  AlignedFloats fdlRe_, fdlIm_;    // ring of past input spectra (a pair's packed as one)
  AlignedFloats accRe_, accIm_;    // accumulated spectrum
  AlignedFloats window_;           // per channel: last two input blocks
  AlignedFloats spill_;            // per channel: inverse FFT; its second half is the tail for the current block
  AlignedFloats spectrum_;         // one channel's spectrum, interleaved as FFTW makes and takes it
};

using CabIR = BasicCabIR<1>;
using StereoCabIR = BasicCabIR<2>;

extern template class BasicCabIR<1>;
extern template class BasicCabIR<2>;

}  // namespace k72
