// The impulse-response loader while a process exits: a load stuck on a folder that never answers does not hold the
// exit, and a host that activates an instance after the exit handlers ran gets its cabinets in time.
#include <gtest/gtest.h>

#include <sndfile.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/foundation/Log.h"
#include "platform/foundation/Paths.h"
#include "src/audiounit/IRLoader.h"
#include "tests/support/ChildProcess.h"

namespace {

namespace fs = std::filesystem;
using k72::IRLoader;

// What the late activation reads: made before anything of the loader, never destroyed.
const fnd::Bundle* lateBundle = nullptr;
fnd::MemoryLog* lateLog = nullptr;
const fs::path* lateFolder = nullptr;

// Registered before the loader's first use, so it runs after the exit handlers of everything the loader made: a
// host thread activating an instance then, at a rate no load has served yet.
void activateLate() {
  const auto start = std::chrono::steady_clock::now();
  const auto irs =
      IRLoader::shelfInTime(*lateBundle, 44100.0f, 10.0, [] { return std::optional<fs::path>(*lateFolder); }, *lateLog);
  const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("late activation: %zu responses%s\n", irs.size(), took < 5.0 ? "" : " (too slow)");
  std::fflush(stdout);
}

// The child: `stuck` leaves a load hanging on a folder that never answers as main returns; otherwise the load
// ended long before.
[[noreturn]] void loadAndLeaveMain(const fs::path& work, bool stuck) {
  lateBundle = new fnd::Bundle(fnd::Bundle::main());
  lateLog = new fnd::MemoryLog;
  lateFolder = new fs::path(work);
  std::atexit(activateLate);
  const auto irs = IRLoader::shelfInTime(
      *lateBundle, 48000.0f, stuck ? 0.05 : 10.0,
      [stuck] {
        while (stuck) std::this_thread::sleep_for(std::chrono::seconds(1));
        return std::optional<fs::path>(*lateFolder);
      },
      *lateLog);
  std::printf("first activation: %zu responses\n", irs.size());
  std::fflush(stdout);
  std::exit(0);
}

TEST(IRLoaderExit, LoadsGoOnWhileTheProcessExits) {
  const std::string part = k72test::childPart();
  if (!part.empty()) loadAndLeaveMain(fs::path(part).parent_path(), fs::path(part).filename() == "stuck");

  std::string pattern = (fs::temp_directory_path() / "k72ir-exit-XXXXXX").string();
  ASSERT_TRUE(::mkdtemp(pattern.data()));
  const fs::path work = pattern;
  // One response of the player's own beside the five built-in ones.
  SF_INFO info{};
  info.samplerate = 48000;
  info.channels = 1;
  info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
  SNDFILE* file = sf_open((work / "MINE.wav").c_str(), SFM_WRITE, &info);
  ASSERT_NE(file, nullptr);
  std::vector<float> taps(512);
  for (std::size_t i = 0; i < taps.size(); ++i) taps[i] = (i % 7 == 0 ? 1.0f : -0.3f) / float(1 + i);
  sf_writef_float(file, taps.data(), sf_count_t(taps.size()));
  sf_close(file);

  struct Case {
    const char* part;
    const char* first;
  };
  for (const Case& c : {Case{"ended", "first activation: 6 responses\n"},
                        Case{"stuck", "first activation: 5 responses\n"}}) {
    const k72test::ChildEnd end = k72test::runChild((work / c.part).string(), 20);
    EXPECT_TRUE(end.clean()) << c.part << ": status " << end.status << ", signal " << end.signal
                             << (end.timedOut ? ", still running after 20 s" : "") << ":\n"
                             << end.output;
    EXPECT_NE(end.output.find(std::string(c.first) + "late activation: 6 responses\n"), std::string::npos)
        << c.part << ":\n"
        << end.output;
  }
  std::error_code ec;
  fs::remove_all(work, ec);
}

}  // namespace
