// Impulse responses: built-ins and the player's folder, naming, conversion, energy, shared loads
// and the bounded wait.
#include <gtest/gtest.h>

#include <sndfile.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <future>
#include <thread>
#include <vector>

#include "platform/foundation/Log.h"
#include "platform/foundation/Paths.h"
#include "platform/media/Resampler.h"
#include "src/audiounit/IRLoader.h"
#include "tests/support/TestSignals.h"

namespace {

namespace fs = std::filesystem;
using k72::IRLoader;

class IRLoaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "k72ir-XXXXXX").string();
    ASSERT_TRUE(::mkdtemp(pattern.data()));
    root = pattern;
    fs::create_directories(root / "irs");
    fs::create_directories(root / "bundle");
  }
  void TearDown() override {
    IRLoader::waitForWorkers();
    std::error_code ec;
    fs::remove_all(root, ec);
  }

  // A float sound file (WAV or AIFF by extension) from interleaved samples.
  void writeSound(const fs::path& p, const std::vector<float>& inter, int channels = 1, int rate = 48000) {
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = channels;
    const std::string ext = p.extension().string();
    const bool aiff = ext == ".aif" || ext == ".AIF" || ext == ".aiff" || ext == ".AIFF";
    info.format = (aiff ? SF_FORMAT_AIFF : SF_FORMAT_WAV) | SF_FORMAT_FLOAT;
    SNDFILE* f = sf_open(p.c_str(), SFM_WRITE, &info);
    ASSERT_NE(f, nullptr) << p;
    sf_writef_float(f, inter.data(), sf_count_t(inter.size() / std::size_t(channels)));
    sf_close(f);
  }
  // A decaying noise burst: any plausible response.
  static std::vector<float> burst(std::size_t n, float scale = 1.0f) {
    std::vector<float> v = k72test::noise(int(n), 12345);
    for (std::size_t i = 0; i < n; ++i) v[i] = scale * v[i] * std::exp(-float(i) / 300.0f);
    return v;
  }
  static double energy(const std::vector<float>& taps) {
    double e = 0;
    for (float t : taps) e += double(t) * double(t);
    return e;
  }
  static std::vector<std::string> names(const std::vector<k72::LoadedIR>& irs) {
    std::vector<std::string> out;
    for (const auto& ir : irs) out.push_back(ir.name);
    return out;
  }

  fs::path root;
};

TEST_F(IRLoaderTest, BuiltInCabinetsShipAndLoadInTableOrder) {
  const auto irs = IRLoader::load(fnd::Bundle::main(), std::nullopt, 48000.0f);
  EXPECT_EQ(names(irs), (std::vector<std::string>{"4×12 EVEN", "4×12 DEEP", "4×12 SMOOTH", "4×12 PAIR", "4×12 BLEND"}));
  for (const auto& ir : irs) {
    EXPECT_GE(ir.taps.size(), 1u);
    EXPECT_LE(ir.taps.size(), 1024u);
    EXPECT_NEAR(energy(ir.taps), 1.0, 1e-4) << ir.name;
  }
  // Five different cabinets.
  for (std::size_t i = 0; i < irs.size(); ++i)
    for (std::size_t j = i + 1; j < irs.size(); ++j) EXPECT_NE(irs[i].taps, irs[j].taps);
  // At 96 kHz the same files are converted: the 1024 taps then cover half the time.
  for (const auto& ir : IRLoader::load(fnd::Bundle::main(), std::nullopt, 96000.0f)) {
    EXPECT_EQ(ir.taps.size(), 1024u);
    EXPECT_NEAR(energy(ir.taps), 1.0, 1e-4);
  }
}

TEST_F(IRLoaderTest, PipesAndFoldersNamedLikeSoundsAreLeftOut) {
  const auto irs = root / "irs";
  writeSound(irs / "a.wav", burst(100));
  ASSERT_EQ(::mkfifo((irs / "pipe.wav").c_str(), 0600), 0);  // opening it would wait for a writer
  fs::create_directories(irs / "folder.wav");
  const auto got = IRLoader::load(fnd::Bundle(root / "bundle"), irs, 48000.0f);
  EXPECT_EQ(names(got), (std::vector<std::string>{"A"}));
}

TEST_F(IRLoaderTest, FolderFilesAreFilteredSortedAndNamed) {
  const auto irs = root / "irs";
  writeSound(irs / "b.wav", burst(100));
  writeSound(irs / "A.aif", burst(100));
  writeSound(irs / "d.AIFF", burst(100));
  std::ofstream(irs / "c.txt") << "not a sound";
  writeSound(irs / "10.wav", burst(100));
  writeSound(irs / "9.wav", burst(100));
  writeSound(irs / "my long cabinet name.wav", burst(100));
  writeSound(irs / "élan ñandú cabinet.wav", burst(100));  // composed É sorts after the ASCII letters
  writeSound(irs / ".hidden.wav", burst(100));             // hidden entries are listed too
  std::ofstream(irs / "broken.wav") << "RIFF nonsense";
  writeSound(irs / "silent.wav", std::vector<float>(500, 0.0f));
  writeSound(irs / "nan.wav", {0.5f, NAN, 0.25f});
  writeSound(irs / "empty.wav", {});

  const auto got = IRLoader::load(fnd::Bundle(root / "bundle"), irs, 48000.0f);
  EXPECT_EQ(names(got),
            (std::vector<std::string>{".HIDDEN", "10", "9", "A", "B", "D", "MY LONG CABINE", "ÉLAN ÑANDÚ CAB"}));
}

TEST_F(IRLoaderTest, NamesAreCutOnCharacterBoundaries) {
  struct Case {
    const char* file;
    const char* name;
  };
  const Case cases[] = {
      {"short.wav", "SHORT"},
      {"exactly 14 chr.aiff", "EXACTLY 14 CHR"},
      {"e\u0301lan n\u0303andu\u0301 cabinet.wav", "E\u0301LAN N\u0303ANDU\u0301 CAB"},  // marks stay with letters
      {"straße-box.wav", "STRASSE-BOX"},
      {"ｷｬﾋﾞﾈｯﾄ cabinet 412.wav", "ｷｬﾋﾞﾈｯﾄ CABINET"},   // the sound mark joins its kana
      {"🇬🇧🇺🇸 flags and more.wav", "🇬🇧🇺🇸 FLAGS AND M"},  // a flag is one character
      {"name.with.dots.wav", "NAME.WITH.DOTS"},
  };
  for (const auto& c : cases) EXPECT_EQ(IRLoader::displayName(c.file), c.name) << c.file;
}

TEST_F(IRLoaderTest, TapsAreMonoCutAndOfUnitEnergy) {
  struct Case {
    const char* what;
    std::vector<float> samples;
    int channels;
    int rate;
    std::size_t taps;
  };
  std::vector<float> stereo;
  for (float v : burst(600)) {
    stereo.push_back(v);
    stereo.push_back(0.5f * v + 0.1f);
  }
  const Case cases[] = {
      {"long file cut to 1024", burst(48000), 1, 48000, 1024},
      {"short file kept whole", burst(300), 1, 48000, 300},
      {"stereo mixed to the mean", stereo, 2, 48000, 600},
      {"44.1 kHz converted and cut", burst(44100), 1, 44100, 1024},
      {"short 44.1 kHz file converted", burst(441), 1, 44100, 480},
      {"a single sample", {0.01f}, 1, 48000, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto file = root / "x.wav";
    fs::remove(file);
    writeSound(file, c.samples, c.channels, c.rate);
    auto taps = IRLoader::readIR(file, 48000.0f);
    ASSERT_TRUE(taps);
    if (c.rate == 48000) {
      EXPECT_EQ(taps->size(), c.taps);
    } else {
      EXPECT_NEAR(double(taps->size()), double(c.taps), 3.0);
    }
    EXPECT_NEAR(energy(*taps), 1.0, 1e-4);
    if (c.channels == 2) {
      // Proportional to (L + R) / 2 for every frame.
      const double k = (*taps)[0] / ((stereo[0] + stereo[1]) / 2);
      for (std::size_t i = 0; i < 600; ++i)
        EXPECT_NEAR(double((*taps)[i]), k * double(stereo[2 * i] + stereo[2 * i + 1]) / 2, 1e-5);
    }
  }
  EXPECT_FALSE(IRLoader::readIR(root / "missing.wav", 48000.0f));
}

TEST_F(IRLoaderTest, NoFolderGivesTheBuiltInsOnly) {
  fnd::MemoryLog log;
  const auto irs = IRLoader::shelfInTime(
      fnd::Bundle::main(), 48000.0f, 1.5, [] { return std::nullopt; }, log);
  EXPECT_EQ(irs.size(), 5u);
  EXPECT_TRUE(log.lines().empty());
  const auto missing = IRLoader::shelfInTime(
      fnd::Bundle::main(), 48000.0f, 1.5, [&] { return std::optional<fs::path>(root / "nowhere"); }, log);
  EXPECT_EQ(missing.size(), 5u);
}

TEST_F(IRLoaderTest, SlowFolderTimesOutAndLaterCallersShareItsLoad) {
  writeSound(root / "irs" / "mine.wav", burst(200));
  fnd::MemoryLog log;
  std::promise<void> release;
  std::shared_future<void> gate = release.get_future().share();
  const std::thread::id caller = std::this_thread::get_id();
  std::atomic<bool> askedOnCaller{false};
  const auto bundle = fnd::Bundle::main();

  auto start = std::chrono::steady_clock::now();
  auto first = IRLoader::shelfInTime(
      bundle, 48000.0f, 0.1,
      [&, gate] {
        askedOnCaller = std::this_thread::get_id() == caller;
        gate.wait();  // a folder that does not answer
        return std::optional<fs::path>(root / "irs");
      },
      log);
  const double waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_EQ(first.size(), 5u);
  EXPECT_GE(waited, 0.1);
  EXPECT_LT(waited, 1.5);
  EXPECT_EQ(log.count(IRLoader::timeoutLogLine), 1);
  EXPECT_EQ(log.lines().size(), 1u);
  EXPECT_TRUE(IRLoader::busy());
  EXPECT_FALSE(askedOnCaller);

  // While the worker still hangs, a caller for the same rate shares its load instead of starting
  // another: the folder is not asked again, and at its own deadline the caller gives up with its
  // own line.
  bool asked = false;
  const auto askFolder = [&] {
    asked = true;
    return std::optional<fs::path>(root / "irs");
  };
  start = std::chrono::steady_clock::now();
  auto second = IRLoader::shelfInTime(bundle, 48000.0f, 0.1, askFolder, log);
  const double waitedAgain = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_GE(waitedAgain, 0.1);
  EXPECT_LT(waitedAgain, 1.5);
  EXPECT_EQ(second.size(), 5u);
  EXPECT_FALSE(asked);
  EXPECT_EQ(log.count(IRLoader::timeoutLogLine), 2);

  // A caller waiting when the folder finally answers gets the shared load's full list.
  auto third =
      std::async(std::launch::async, [&] { return IRLoader::shelfInTime(bundle, 48000.0f, 10.0, askFolder, log); });
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  release.set_value();
  const auto shared = third.get();
  ASSERT_EQ(shared.size(), 6u);
  EXPECT_EQ(shared.back().name, "MINE");
  EXPECT_FALSE(asked);
  EXPECT_EQ(log.lines().size(), 2u);
  for (int i = 0; i < 5000 && IRLoader::busy(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ASSERT_FALSE(IRLoader::busy());

  // Once that load has ended, the next call starts a new one, which asks the folder.
  auto fourth = IRLoader::shelfInTime(bundle, 48000.0f, 5.0, askFolder, log);
  ASSERT_EQ(fourth.size(), 6u);
  EXPECT_TRUE(asked);
  EXPECT_EQ(log.lines().size(), 2u);
}

// Several instances activated at once (a host opening a session with several tracks) share one
// load: every one of them gets the player's cabinet, none falls back to the built-ins.
TEST_F(IRLoaderTest, ConcurrentCallersShareOneLoad) {
  writeSound(root / "irs" / "mine.wav", burst(200));
  fnd::MemoryLog log;
  std::atomic<int> folderAsked{0};
  const auto bundle = fnd::Bundle::main();
  constexpr int kCallers = 4;
  std::atomic<int> ready{0};
  std::vector<std::future<std::vector<k72::LoadedIR>>> results;
  for (int i = 0; i < kCallers; ++i)
    results.push_back(std::async(std::launch::async, [&] {
      ++ready;
      while (ready < kCallers) std::this_thread::yield();
      return IRLoader::shelfInTime(
          bundle, 48000.0f, 1.5,
          [&] {
            ++folderAsked;
            std::this_thread::sleep_for(std::chrono::milliseconds(200));  // a folder that takes its time
            return std::optional<fs::path>(root / "irs");
          },
          log);
    }));
  for (auto& r : results) {
    const auto irs = r.get();
    ASSERT_EQ(irs.size(), 6u);
    EXPECT_EQ(irs.back().name, "MINE");
  }
  EXPECT_EQ(folderAsked, 1);
  EXPECT_TRUE(log.lines().empty());
}

// Only the frames that make the taps are read and converted: ten long files at 192 kHz load well
// within the bound, and their taps are those of the whole file converted and then cut.
TEST_F(IRLoaderTest, LongFilesLoadQuicklyWithTheTapsOfTheWholeConversion) {
  const std::vector<float> longBurst = burst(std::size_t(IRLoader::maxFramesRead));
  for (int i = 0; i < 10; ++i) writeSound(root / "irs" / ("long" + std::to_string(i) + ".wav"), longBurst);
  // Converting the whole of each file took over half a second per file at this rate, so the
  // unit's 1.5 s bound dropped them all; now every one arrives in time (no timeout line), with
  // room to spare even in a sanitizer build.
  fnd::MemoryLog log;
  const auto irs = IRLoader::shelfInTime(
      fnd::Bundle::main(), 192000.0f, 1.5, [&] { return std::optional<fs::path>(root / "irs"); }, log);
  EXPECT_EQ(irs.size(), 15u);
  EXPECT_TRUE(log.lines().empty());

  // Far longer than the taps need, and quicker to convert whole than the long files.
  const std::vector<float> mediumBurst = burst(20000);
  struct Case {
    int fileRate;
    float renderRate;
  };
  for (const Case c : {Case{48000, 192000.0f}, Case{44100, 384000.0f}, Case{192000, 48000.0f}, Case{96000, 44100.0f},
                       Case{48000, 8000.0f}}) {
    SCOPED_TRACE(std::to_string(c.fileRate) + " Hz file at " + std::to_string(int(c.renderRate)) + " Hz");
    const auto file = root / "one.wav";
    fs::remove(file);
    writeSound(file, mediumBurst, 1, c.fileRate);
    auto whole = media::resample(mediumBurst, 1, double(c.fileRate), double(c.renderRate));
    ASSERT_TRUE(whole);
    whole->resize(IRLoader::maxTaps);
    const double scale = 1.0 / std::sqrt(energy(*whole));
    const auto taps = IRLoader::readIR(file, c.renderRate);
    ASSERT_TRUE(taps);
    ASSERT_EQ(taps->size(), IRLoader::maxTaps);
    for (std::size_t i = 0; i < taps->size(); ++i)
      ASSERT_NEAR(double((*taps)[i]), double((*whole)[i]) * scale, 1e-6) << i;
  }
}

}  // namespace
