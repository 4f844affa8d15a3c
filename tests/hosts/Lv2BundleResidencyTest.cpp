// The bundle's binaries as a long-running host treats them: loaded and unloaded again and again in one plain
// process (bundle-cycles, which has no GLib, Pango or FFTW of its own), the faceplate's memory flat over three
// hundred openings, the plug-in's over a thousand loads; and the libraries they need, none of them for audio or
// MIDI devices.
#include "tests/support/XvfbServer.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <elf.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct Outcome {
  int status = -1;  // the exit status, -1 when killed by a signal
  std::string output;
};

// Runs `command` through the shell, standard output and error together.
Outcome run(const std::string& command) {
  Outcome o;
  if (FILE* pipe = popen((command + " 2>&1").c_str(), "r")) {
    char buffer[4096];
    while (std::size_t n = fread(buffer, 1, sizeof buffer, pipe)) o.output.append(buffer, n);
    const int raw = pclose(pipe);
    o.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  }
  return o;
}

std::string cycles(const std::string& arguments, const std::string& display = {}) {
  return (display.empty() ? "" : "DISPLAY=" + display + " ") + "'" + K72_BUNDLE_CYCLES + "' " + arguments + " '" +
         K72_BUNDLE_DIR + "'";
}

// A figure per cycle from bundle-cycles' "WHAT CYCLE VALUE" lines: "rss" (the resident set in KB), "frame" (the
// milliseconds to the faceplate's first frame).
std::map<int, double> byCycle(const std::string& output, const std::string& what) {
  std::map<int, double> values;
  std::istringstream lines(output);
  std::string word;
  int cycle = 0;
  double value = 0;
  for (std::string line; std::getline(lines, line);) {
    std::istringstream fields(line);
    if (fields >> word >> cycle >> value && word == what) values[cycle] = value;
  }
  return values;
}

std::map<int, double> rssByCycle(const std::string& output) { return byCycle(output, "rss"); }

// The lowest value of the cycles `first` to `last`: what stays, without the pages an opening held for a moment.
double lowest(const std::map<int, double>& values, int first, int last) {
  double low = values.at(first);
  for (auto it = values.lower_bound(first); it != values.end() && it->first <= last; ++it)
    low = std::min(low, it->second);
  return low;
}

// The DT_NEEDED entries of a 64-bit ELF shared object, read from its dynamic section.
std::vector<std::string> neededLibraries(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::string> needed;
  if (bytes.size() < sizeof(Elf64_Ehdr) || std::memcmp(bytes.data(), ELFMAG, SELFMAG) != 0 ||
      bytes[EI_CLASS] != ELFCLASS64)
    return needed;
  auto at = [&](std::uint64_t offset, auto& out) {
    if (offset > bytes.size() || bytes.size() - offset < sizeof out) return false;
    std::memcpy(&out, bytes.data() + offset, sizeof out);
    return true;
  };
  Elf64_Ehdr header;
  at(0, header);
  std::vector<Elf64_Shdr> sections(header.e_shnum);
  for (std::size_t i = 0; i < sections.size(); ++i)
    if (!at(header.e_shoff + i * header.e_shentsize, sections[i])) return needed;
  for (const Elf64_Shdr& section : sections) {
    if (section.sh_type != SHT_DYNAMIC || section.sh_link >= sections.size()) continue;
    const Elf64_Shdr& strings = sections[section.sh_link];
    for (std::uint64_t off = 0; off + sizeof(Elf64_Dyn) <= section.sh_size; off += sizeof(Elf64_Dyn)) {
      Elf64_Dyn entry;
      if (!at(section.sh_offset + off, entry) || entry.d_tag == DT_NULL) break;
      if (entry.d_tag != DT_NEEDED || entry.d_un.d_val >= strings.sh_size) continue;
      needed.emplace_back(bytes.c_str() + strings.sh_offset + entry.d_un.d_val);
    }
  }
  return needed;
}

constexpr const char* kDeviceLibraries[] = {"rtaudio", "rtmidi", "jack", "asound"};

// Neither binary needs the audio and MIDI device stack, directly or through another library: libjack alone
// takes pthread keys on every load that it never gives back.
TEST(Lv2BundleResidencyTest, TheBinariesLinkNoAudioOrMidiDeviceLibraries) {
  for (const char* binary : {"k72.so", "k72_ui.so"}) {
    const fs::path file = fs::path(K72_BUNDLE_DIR) / binary;
    const std::vector<std::string> needed = neededLibraries(file);
    ASSERT_FALSE(needed.empty()) << "no NEEDED entries read from " << file;
    EXPECT_NE(std::find(needed.begin(), needed.end(), "libc.so.6"), needed.end()) << binary;
    const Outcome ldd = run("ldd '" + file.string() + "'");
    ASSERT_EQ(ldd.status, 0) << ldd.output;
    for (const char* device : kDeviceLibraries) {
      for (const std::string& library : needed) {
        EXPECT_EQ(library.find(device), std::string::npos) << binary << " needs " << library;
      }
      EXPECT_EQ(ldd.output.find(device), std::string::npos) << binary << " loads " << device << ":\n" << ldd.output;
    }
  }
}

// A host with no GLib or Pango of its own opens the faceplate, lets it draw, closes it and unloads the UI's
// binary, three hundred times over one plug-in instance. Once the first openings warmed the allocator and the
// libraries' caches, the resident set stays flat: the font configuration is made once for the process, and
// nothing else stays behind per opening.
TEST(Lv2BundleResidencyTest, TheFaceplateOpensAndClosesThreeHundredTimesInAPlainHostWithFlatMemory) {
  constexpr int kCycles = 300;
  constexpr int kWarm = 50;
  k72test::XvfbServer server;
  if (server.name().empty()) GTEST_SKIP() << "Xvfb is not available";
  Display* dpy = XOpenDisplay(server.name().c_str());
  ASSERT_NE(dpy, nullptr);
  const Window parent = XCreateSimpleWindow(dpy, DefaultRootWindow(dpy), 0, 0, 640, 480, 0, 0, 0);
  XMapWindow(dpy, parent);
  XSync(dpy, False);

  const Outcome o = run(cycles("ui", server.name()) + " " + std::to_string(kCycles) + " " + std::to_string(parent));
  XCloseDisplay(dpy);
  EXPECT_EQ(o.status, 0) << o.output.substr(o.output.size() > 2000 ? o.output.size() - 2000 : 0);
  const std::map<int, double> rss = rssByCycle(o.output);
  ASSERT_FALSE(rss.empty()) << o.output;
  ASSERT_EQ(rss.rbegin()->first, kCycles) << "the host died after cycle " << rss.rbegin()->first;
  EXPECT_NE(o.output.find("done"), std::string::npos);

  double firstFrames = 0;
  const std::map<int, double> frames = byCycle(o.output, "frame");
  for (const auto& [cycle, ms] : frames) firstFrames += ms;
  std::cout << "resident set: " << rss.at(1) << " KB after one opening, " << rss.at(kWarm) << " KB after " << kWarm
            << ", " << rss.at(kCycles) << " KB after " << kCycles << "; first frame " << frames.at(1)
            << " ms at the first opening, " << firstFrames / double(frames.size()) << " ms on average\n";
  if (K72_SANITIZED) GTEST_SKIP() << "the sanitizers hold freed memory in quarantine";
  // More than 2 KB kept per opening on average fails; a font configuration made per opening kept about 12.6 KB.
  // Each end is the lowest of ten openings, so that a moment's peak at either does not count as growth.
  const double growthKb = lowest(rss, kCycles - 9, kCycles) - lowest(rss, kWarm, kWarm + 9);
  EXPECT_LE(growthKb / (kCycles - kWarm - 9), 2.0) << "grew " << growthKb << " KB over " << kCycles - kWarm - 9
                                                 << " openings";
}

// A thousand loads, instances, runs, frees and unloads of the plug-in: the resident set stays flat after the
// first few cycles warmed the allocator and the libraries' caches.
TEST(Lv2BundleResidencyTest, ThePluginsMemoryStaysFlatOverAThousandLoads) {
  if (K72_SANITIZED) GTEST_SKIP() << "the sanitizers hold freed memory in quarantine";
  constexpr int kCycles = 1000;
  constexpr int kWarm = 50;
  const Outcome o = run(cycles("plugin") + " " + std::to_string(kCycles));
  ASSERT_EQ(o.status, 0) << o.output.substr(o.output.size() > 2000 ? o.output.size() - 2000 : 0);
  const std::map<int, double> rss = rssByCycle(o.output);
  ASSERT_TRUE(rss.count(kWarm) && rss.count(kCycles)) << o.output;
  const double growthKb = rss.at(kCycles) - rss.at(kWarm);
  std::cout << "resident set: " << rss.at(1) << " KB after one cycle, " << rss.at(kWarm) << " KB after " << kWarm
            << ", " << rss.at(kCycles) << " KB after " << kCycles << "\n";
  // More than about 2 KB kept per cycle fails; a binary that leaked its FFT planner kept over 200 KB per unload.
  EXPECT_LT(growthKb, 2048) << "grew " << growthKb << " KB over " << kCycles - kWarm << " cycles";
}

}  // namespace
