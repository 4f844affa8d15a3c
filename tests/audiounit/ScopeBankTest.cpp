// The scope ring and the meters: wrapping, newest-n reads, rates, and a concurrent writer/reader.
#include <gtest/gtest.h>

#include <atomic>
#include <numeric>
#include <thread>
#include <vector>

#include "src/audiounit/MeterBank.h"
#include "tests/support/CountingAllocator.h"

namespace {

// Consecutive values let a sample's value tell its position in the stream. A count of 0 gives an
// empty block.
std::vector<float> ramp(int n, float start = 1.0f) {
  std::vector<float> v(std::size_t(n), 0.0f);
  std::iota(v.begin(), v.end(), start);
  return v;
}

TEST(ScopeBank, NewestSamplesComeOldestFirstWithZerosBeforeTheStart) {
  k72::ScopeBank s;
  const auto block = ramp(100);
  s.write(block.data(), 100, 48000.0f);
  // The fill value -1 shows that the leading zeros are written by the read. With 100 samples in a
  // 4096-sample view, the first 3996 are zeros.
  std::vector<float> all(4096, -1.0f);
  s.read(all);
  for (int i = 0; i < 3996; ++i) ASSERT_EQ(all[std::size_t(i)], 0.0f) << i;
  for (int i = 0; i < 100; ++i) EXPECT_EQ(all[std::size_t(3996 + i)], float(i + 1));
  // A shorter view receives the newest samples, not the oldest.
  std::vector<float> three(3);
  s.read(three);
  EXPECT_EQ(three, (std::vector<float>{98, 99, 100}));
}

TEST(ScopeBank, LongBlocksKeepTheirLast4096SamplesAcrossWraps) {
  // The different amounts written beforehand make the long block start at different places in the
  // ring.
  for (int first : {0, 1, 4000}) {
    SCOPED_TRACE(first);
    k72::ScopeBank s;
    // Negative values mark the older samples, so any that survive the long block are recognised.
    const auto pre = ramp(first, -100000.0f);
    s.write(pre.data(), first, 48000.0f);
    const auto block = ramp(5000);
    s.write(block.data(), 5000, 44100.0f);
    // The head counts every sample written, including those that were overwritten, and is not a
    // position in the ring.
    EXPECT_EQ(s.head(), first + 5000);
    std::vector<float> all(4096);
    s.read(all);
    // The oldest kept sample is 5000 - 4096 + 1 = 905 and the newest is 5000.
    for (int i = 0; i < 4096; ++i) ASSERT_EQ(all[std::size_t(i)], float(5000 - 4096 + 1 + i)) << i;
  }
}

TEST(ScopeBank, BadRequestsChangeNothing) {
  k72::ScopeBank s;
  const auto block = ramp(10);
  s.write(block.data(), 10, 96000.0f);
  s.write(block.data(), 0, 0.0f);    // rate 0 keeps the previous rate
  s.write(block.data(), -5, -1.0f);  // a negative count writes nothing
  EXPECT_EQ(s.head(), 10);
  EXPECT_EQ(s.sampleRate(), 96000.0f);
  // One sample more than the ring holds: the read refuses the whole request and leaves the view as
  // it was.
  std::vector<float> tooMany(4097, 7.0f);
  s.read(tooMany);
  EXPECT_EQ(tooMany, std::vector<float>(4097, 7.0f));
  std::vector<float> none;
  s.read(none);
  EXPECT_EQ(k72::ScopeBank().sampleRate(), 48000.0f);
}

TEST(ScopeBank, WriteAllocatesNothing) {
  k72::ScopeBank s;
  const auto block = ramp(4096);
  k72test::AllocationCounter counter;
  for (int i = 0; i < 10; ++i) s.write(block.data(), 512, 48000.0f);
  EXPECT_EQ(counter.count(), 0u);
}

// Run under the thread sanitizer: the render thread writes while the main thread reads.
TEST(ScopeBank, ConcurrentWriterAndReader) {
  k72::ScopeBank s;
  std::atomic<bool> stop{false};
  std::atomic<int> reads{0};
  std::thread writer([&] {
    // Start writing only once the reader is reading, so the two really overlap.
    while (reads.load() == 0) std::this_thread::yield();
    std::vector<float> block(256);
    for (int k = 0; k < 2000; ++k) {
      std::fill(block.begin(), block.end(), float(k));
      s.write(block.data(), 256, 48000.0f);
    }
    // Set after the last write, so the reader keeps going for as long as blocks arrive.
    stop = true;
  });
  std::vector<float> view(1024);
  while (!stop) {
    s.read(view);
    // The zeros from before the first write also pass; values outside the range would mean
    // corrupted samples.
    for (float v : view) ASSERT_TRUE(v >= 0.0f && v < 2000.0f);
    ++reads;
  }
  writer.join();
  EXPECT_EQ(s.head(), 2000 * 256);
  // After the join nothing is being written, so the newest sample must come from the last block, k
  // = 1999.
  s.read(view);
  EXPECT_EQ(view.back(), 1999.0f);
  EXPECT_GT(reads.load(), 1);
}

TEST(MeterBank, LevelsStayAtZeroInTheUnit) {
  k72::MeterBank m;
  EXPECT_EQ(m.readLevels(), (std::array<float, 2>{0.0f, 0.0f}));
  EXPECT_EQ(m.scope.head(), 0);
}

}  // namespace
