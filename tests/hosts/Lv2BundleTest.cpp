// The built k72.lv2 bundle as hosts see it: lilv loading, rates, any block size, MIDI timing and
// storms, state and the shared rig store, lilv's tools, the bundle's Turtle.
#include "hosts/cli/Lv2Host.h"
#include "hosts/cli/OfflineRender.h"
#include "platform/media/SoundFile.h"
#include "src/audiounit/RigStore.h"
#include "src/rig/Rig.h"

#include <gtest/gtest.h>

#include <lv2/atom/atom.h>
#include <lv2/state/state.h>
#include <lv2/ui/ui.h>

#include <stdlib.h>
#include <sys/resource.h>
#include <unistd.h>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <sstream>
#include <thread>

// The plug-in's cabinet uses FFTW, whose planner keeps its tables until the process ends; when a host
// unloads the plug-in, FFTW goes with it and those tables look leaked. That is none of ours.
extern "C" __attribute__((weak)) const char* __lsan_default_suppressions() { return "leak:libfftw3f.so\n"; }

namespace {

using namespace k72cli;
namespace fs = std::filesystem;

// Each test process gets a home of its own (K72_HOME) before any plug-in loads, so the shared rig
// store the plug-ins read is this process's alone, even when tests run side by side.
class PrivateStoreHome : public ::testing::Environment {
 public:
  void SetUp() override {
    // mkdtemp writes the generated letters over the six X's in place, so `pattern` must be a
    // writable string, and afterwards it holds the real folder name. If it fails, `folder_` stays
    // empty and TearDown has nothing to delete.
    std::string pattern = (fs::temp_directory_path() / "k72-bundle-home-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) return;
    folder_ = pattern;
    ::setenv("K72_HOME", pattern.c_str(), 1);
  }
  void TearDown() override {
    // The error_code overload does not throw, so a folder that cannot be removed does not turn a
    // passed run into a failed one.
    std::error_code ec;
    if (!folder_.empty()) fs::remove_all(folder_, ec);
  }

 private:
  fs::path folder_;
};
// Registered during static initialization, so that SetUp runs when the tests start, before the
// first of them. GoogleTest owns the object and deletes it; the constant exists only to make the
// call happen.
[[maybe_unused]] ::testing::Environment* const kPrivateStoreHome =
    ::testing::AddGlobalTestEnvironment(new PrivateStoreHome);

const char* kUris[] = {"urn:k72:effect", "urn:k72:guitar", "urn:k72:bass"};

// One lilv world serves every test in the process. It is built at the first call, inside a test
// and so after SetUp has set K72_HOME; a namespace-scope object would be built before main, too
// early for that.
Lv2Host& host() {
  static Lv2Host h{fs::path(K72_BUNDLE_DIR)};
  return h;
}

// A sine at 0.4 of full scale, about -11 dB RMS. The pitch assumes 48 kHz: an instance running at
// 384 kHz hears tone(512, 440) as 3520 Hz.
std::vector<float> tone(std::size_t frames, float hz) {
  std::vector<float> x(frames);
  for (std::size_t i = 0; i < frames; ++i) x[i] = 0.4f * std::sin(6.2831853f * hz * float(i) / 48000.0f);
  return x;
}

// Runs a shell command; its output, with a note when it exited nonzero.
std::string run(const std::string& command) {
  std::string output;
  if (FILE* pipe = popen((command + " 2>&1").c_str(), "r")) {
    char buffer[4096];
    while (std::size_t n = fread(buffer, 1, sizeof buffer, pipe)) output.append(buffer, n);
    // pclose gives the raw wait status, so nonzero covers a failing exit code as well as an end by
    // a signal. Callers search the output for this note instead of getting a status.
    if (pclose(pipe) != 0) output += "\n[exit status nonzero]";
  }
  return output;
}

// Renders `frames` frames of a tone through the effect, in blocks whose sizes cycle through `blocks`.
std::vector<std::vector<float>> renderEffect(const std::vector<std::uint32_t>& blocks, std::size_t frames) {
  // 8192 matches the longest block that the callers ask for; a longer entry in `blocks` needs this
  // raised with it.
  Lv2Instance effect(host(), "urn:k72:effect", {48000.0, 8192, true});
  const std::vector<float> in = tone(frames, 196.0f);
  std::vector<std::vector<float>> out(2, std::vector<float>(frames));
  effect.activate();
  std::size_t k = 0;
  for (std::size_t start = 0; start < frames; ++k) {
    // The last block is cut to what remains. With {1, 5000, 64, 4097, 333} and 24000 frames, two
    // rounds make 18990, then 1 and 5000 reach 23991, and the next 64 becomes 9. A size of zero
    // would never advance `start`, so `blocks` must hold positive sizes only.
    const auto n = std::uint32_t(std::min<std::size_t>(blocks[k % blocks.size()], frames - start));
    const float* inputs[2] = {in.data() + start, in.data() + start};
    float* outputs[2] = {out[0].data() + start, out[1].data() + start};
    effect.run(inputs, outputs, n);
    start += n;
  }
  return out;
}

TEST(Lv2BundleTest, EveryPluginInstantiatesAndTheEffectNeedsNoFeatures) {
  // This asks what the bundle's Turtle declares, not what the code does. A host that sees
  // threadSafeRestore may restore state while run() is going on in another thread.
  LilvNode* safeRestore = lilv_new_uri(host().world(), LV2_STATE__threadSafeRestore);
  for (const char* uri : kUris) {
    Lv2Instance instance(host(), uri, {});
    EXPECT_EQ(instance.audioOutputs(), 2u) << uri;
    EXPECT_EQ(instance.takesMidi(), std::string(uri) != "urn:k72:effect") << uri;
    EXPECT_TRUE(lilv_plugin_has_feature(host().plugin(uri), safeRestore)) << uri;
  }
  lilv_node_free(safeRestore);
  Lv2Instance bare(host(), "urn:k72:effect", {48000.0, 512, false});
  EXPECT_EQ(bare.audioInputs(), 2u);
  std::vector<float> in = tone(512, 220.0f), l(512), r(512);
  // The second input is null here, so the sound measured below has to come from the first input
  // alone.
  const float* inputs[2] = {in.data(), nullptr};
  float* outputs[2] = {l.data(), r.data()};
  bare.activate();
  bare.run(inputs, outputs, 512);
  EXPECT_GT(rmsDb(l), -60.0);
  EXPECT_TRUE(bare.saveProperties().empty());  // without urid:map nothing is saved
  // Unlike the effect, the guitar cannot be made without the host features; the refusal must reach
  // the caller as an exception, not as a half-built instance.
  EXPECT_THROW(Lv2Instance(host(), "urn:k72:guitar", {48000.0, 512, false}), HostError);
}

TEST(Lv2BundleTest, EveryPluginNamesItsMaker) {
  for (const char* uri : kUris) {
    // lilv hands over a new node that the caller frees, or null when no name is found. The ASSERT
    // leaves the test in the null case, with nothing left to free.
    LilvNode* author = lilv_plugin_get_author_name(host().plugin(uri));
    ASSERT_NE(author, nullptr) << uri;
    EXPECT_STREQ(lilv_node_as_string(author), "K-72") << uri;
    lilv_node_free(author);
  }
}

TEST(Lv2BundleTest, EveryPluginHasTheFaceplateAsItsX11Ui) {
  LilvWorld* world = host().world();
  LilvNode* x11 = lilv_new_uri(world, LV2_UI__X11UI);
  LilvNode* required = lilv_new_uri(world, LV2_CORE__requiredFeature);
  LilvNode* extension = lilv_new_uri(world, LV2_CORE__extensionData);
  for (const char* uri : kUris) {
    // The collection owns the LilvUI taken from it, along with the URIs read through that, so it
    // is freed only at the end of the loop body.
    LilvUIs* uis = lilv_plugin_get_uis(host().plugin(uri));
    ASSERT_EQ(lilv_uis_size(uis), 1u) << uri;
    const LilvUI* ui = lilv_uis_get(uis, lilv_uis_begin(uis));
    EXPECT_STREQ(lilv_node_as_uri(lilv_ui_get_uri(ui)), "urn:k72:ui");
    EXPECT_TRUE(lilv_ui_is_a(ui, x11)) << uri;
    // The parsed path is a fresh allocation from lilv and goes back through lilv_free, not through
    // delete.
    char* binary = lilv_file_uri_parse(lilv_node_as_uri(lilv_ui_get_binary_uri(ui)), nullptr);
    EXPECT_EQ(fs::path(binary).filename(), "k72_ui.so");
    EXPECT_TRUE(fs::is_regular_file(binary)) << binary;
    lilv_free(binary);
    std::set<std::string> features, interfaces;
    // The null object is a wildcard: this finds every value of the predicate for the UI's URI. The
    // sets make the order of the statements in the Turtle irrelevant.
    LilvNodes* f = lilv_world_find_nodes(world, lilv_ui_get_uri(ui), required, nullptr);
    LILV_FOREACH(nodes, i, f) features.insert(lilv_node_as_uri(lilv_nodes_get(f, i)));
    lilv_nodes_free(f);
    LilvNodes* e = lilv_world_find_nodes(world, lilv_ui_get_uri(ui), extension, nullptr);
    LILV_FOREACH(nodes, i, e) interfaces.insert(lilv_node_as_uri(lilv_nodes_get(e, i)));
    lilv_nodes_free(e);
    // Equality, not inclusion: a host that lacks a required feature must not load the UI, so one
    // requirement too many shuts hosts out just as surely as a missing one breaks the faceplate.
    EXPECT_EQ(features, (std::set<std::string>{"http://lv2plug.in/ns/ext/instance-access", LV2_UI__parent,
                                               LV2_UI__idleInterface}));
    EXPECT_EQ(interfaces, (std::set<std::string>{LV2_UI__idleInterface, LV2_UI__resize}));
    lilv_uis_free(uis);
  }
  lilv_node_free(extension);
  lilv_node_free(required);
  lilv_node_free(x11);
}

TEST(Lv2BundleTest, AnyBlockSizeGivesTheSameFiniteGaplessOutput) {
  const std::size_t frames = 24000;
  // 512-frame blocks set the standard; each other pattern renders the same tone through a fresh
  // instance, so no state carries over from one pattern to the next.
  const auto reference = renderEffect({512}, frames);
  for (const std::vector<std::uint32_t>& blocks :
       {std::vector<std::uint32_t>{1}, {4096}, {5000}, {8192}, {1, 5000, 64, 4097, 333}}) {
    const auto out = renderEffect(blocks, frames);
    for (int c = 0; c < 2; ++c) {
      // This must come before the comparison further down: a NaN never compares greater than
      // `worst`, so it would pass there unseen. The level check after it leaves out the first 2048
      // frames and covers 85 whole windows, up to frame 23808.
      for (std::size_t i = 0; i < frames; ++i) ASSERT_TRUE(std::isfinite(out[std::size_t(c)][i]));
      // Every 256-frame stretch carries sound: no block was silenced.
      for (std::size_t w = 2048; w + 256 <= frames; w += 256)
        ASSERT_GT(rmsDb(std::vector<float>(out[std::size_t(c)].begin() + long(w),
                                           out[std::size_t(c)].begin() + long(w + 256))),
                  -50.0)
            << "block " << blocks[0] << " window " << w;
      // The strict comparison keeps the earliest frame with the largest difference, which helps to
      // tell which block edge it lies near.
      float worst = 0.0f;
      std::size_t at = 0;
      for (std::size_t i = 0; i < frames; ++i)
        if (std::fabs(out[std::size_t(c)][i] - reference[std::size_t(c)][i]) > worst) {
          worst = std::fabs(out[std::size_t(c)][i] - reference[std::size_t(c)][i]);
          at = i;
        }
      // The same sound whatever the blocks, up to float rounding in the chain's block paths.
      EXPECT_LT(worst, 1e-5f) << "block " << blocks[0] << " at " << at;
    }
  }
}

TEST(Lv2BundleTest, MidiNotesSoundOnGuitarAndBass) {
  for (const char* uri : {"urn:k72:guitar", "urn:k72:bass"}) {
    Lv2Instance instrument(host(), uri, {48000.0, 1024, true});
    RenderInput input;
    // Note 45 is struck with velocity 110 and released later, both on the first MIDI channel
    // (status bytes 0x90 and 0x80).
    input.phrase.events = {{0.0, 3, {0x90, 45, 110}}, {0.5, 3, {0x80, 45, 0}}};
    input.frames = 48000;
    input.blockSize = 1000;
    const RenderResult result = renderOffline(instrument, input);
    EXPECT_GT(peakDb(result.channels[0]), -30.0) << uri;
    // The upper bound catches output beyond full scale, which the lower bound alone would let
    // through.
    EXPECT_LE(peakDb(result.channels[0]), 0.0) << uri;
    for (float x : result.channels[1]) ASSERT_TRUE(std::isfinite(x));
  }
}

StateProperty textProperty(const std::string& text) {
  StateProperty p{LV2_ATOM__String, std::vector<std::uint8_t>(text.begin(), text.end())};
  // An LV2 String atom counts its terminating zero as part of the body, so the bytes must carry
  // it. savedRigName takes it off again before decoding.
  p.bytes.push_back(0);
  return p;
}

TEST(Lv2BundleTest, StateRoundTripsThroughLilvIntoAFreshInstance) {
  const std::string rig =
      R"({"name":"ROUND TRIP","chain":[{"kind":1,"enabled":true,"knobs":[0.7,0.4,0.6]}],)"
      R"("amp":{"volume":0.5,"treble":0.6,"bass":0.4,"reverb":0.3,"dwell":0.4,"speed":0.3,)"
      R"("intensity":0,"master":0.6}})";
  // The zero in the middle matters: code that treats the value as a C string would save it back
  // cut short.
  const std::vector<std::uint8_t> undecodable{'{', 0xFF, 0x00, 0x80, '"', 0xC3};
  for (const char* uri : kUris) {
    for (bool garbage : {false, true}) {
      StateProperties properties;
      properties["urn:k72:rig"] = garbage ? StateProperty{LV2_ATOM__Chunk, undecodable} : textProperty(rig);
      // An atom Bool is a 32-bit integer, hence four bytes for the value 1. The flag is set for
      // every plug-in, though only the bass is expected to keep it.
      properties["urn:k72:bassSpeaker"] = StateProperty{LV2_ATOM__Bool, {1, 0, 0, 0}};
      Lv2Instance first(host(), uri, {});
      ASSERT_TRUE(first.restoreProperties(properties));
      const StateProperties saved = first.saveProperties();
      ASSERT_EQ(saved.count("urn:k72:rig"), 1u) << uri;
      if (garbage) {
        // Only a value that cannot be decoded has to come back with the same type and bytes. For
        // the readable rig the test asks that it is present and that a second instance saves
        // exactly what the first one did.
        EXPECT_EQ(saved.at("urn:k72:rig"), properties.at("urn:k72:rig")) << uri;
      }
      const bool bass = std::string(uri) == "urn:k72:bass";
      EXPECT_EQ(saved.at("urn:k72:bassSpeaker").bytes[0], bass ? 1 : 0) << uri;

      // The second trip goes through lilv's text form, as a host's project file does, and not
      // through the property map used above.
      const std::string text = first.saveStateText();
      Lv2Instance second(host(), uri, {});
      second.restoreStateText(text);
      EXPECT_EQ(second.saveProperties(), saved) << uri << (garbage ? " undecodable" : " rig");
    }
  }
}

TEST(Lv2BundleTest, RatesFrom8To384kHzRunAndOthersAreRefused) {
  // The first two rates lie one hertz outside each limit and the others far above. The refusal is
  // expected from the constructor, before anything is activated.
  for (double rate : {7999.0, 384001.0, 1.0e7, 1.0e8}) {
    EXPECT_THROW(Lv2Instance(host(), "urn:k72:effect", {rate, 512, true}), HostError) << rate;
    EXPECT_THROW(Lv2Instance(host(), "urn:k72:guitar", {rate, 512, true}), HostError) << rate;
  }
  for (double rate : {8000.0, 384000.0}) {
    Lv2Instance effect(host(), "urn:k72:effect", {rate, 4096, true});
    effect.activate();
    std::vector<float> in(4096), l(4096), r(4096);
    // Computed from the actual rate, because tone() assumes 48 kHz. At 384 kHz one buffer holds
    // about 4.7 periods, at 8 kHz about 225.
    for (std::size_t i = 0; i < in.size(); ++i) in[i] = 0.4f * std::sin(6.2831853f * 440.0f * float(i) / float(rate));
    const float* inputs[2] = {in.data(), in.data()};
    float* outputs[2] = {l.data(), r.data()};
    // Each call overwrites `l`, so the checks below see only the fourth block; the first three
    // give the chain time to start sounding.
    for (int block = 0; block < 4; ++block) effect.run(inputs, outputs, 4096);
    for (float x : l) ASSERT_TRUE(std::isfinite(x)) << rate;
    EXPECT_GT(rmsDb(l), -60.0) << rate;
  }
}

// Activation that runs out of memory (a 384 kHz chain under a tight address-space limit) must leave
// a silent plug-in in a living host, and a later activation with memory to spare plays. This half
// runs only in a fresh process that the test below starts, where no memory freed by earlier tests
// can serve the allocation.
TEST(Lv2BundleTest, ActivationOutOfMemoryInAFreshProcess) {
  if (std::getenv("K72_OUT_OF_MEMORY_CHILD") == nullptr) GTEST_SKIP() << "started by the test below";
  Lv2Instance effect(host(), "urn:k72:effect", {384000.0, 512, true});
  // The outputs start at 1.0, so the zeros expected later can only be there if the plug-in wrote
  // them; buffers left untouched would fail.
  std::vector<float> in = tone(512, 440.0f), l(512, 1.0f), r(512, 1.0f);
  const float* inputs[2] = {in.data(), in.data()};
  float* outputs[2] = {l.data(), r.data()};
  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_AS, &saved), 0);
  std::size_t pages = 0;
  // The first field of statm is the process's whole virtual size in pages, the same quantity that
  // RLIMIT_AS limits.
  std::ifstream("/proc/self/statm") >> pages;
  ASSERT_GT(pages, 0u);
  rlimit tight = saved;
  // Leaves 1 MiB above what is mapped now. Only the soft limit drops; the hard limit stays as it
  // was, so an ordinary process may raise the soft one again.
  tight.rlim_cur = pages * std::size_t(sysconf(_SC_PAGESIZE)) + (1u << 20);
  ASSERT_EQ(setrlimit(RLIMIT_AS, &tight), 0);
  effect.activate();
  effect.run(inputs, outputs, 512);
  // The limit must be lifted before the expectations, since their vectors and any failure message
  // need memory too.
  ASSERT_EQ(setrlimit(RLIMIT_AS, &saved), 0);
  EXPECT_EQ(l, std::vector<float>(512, 0.0f));
  EXPECT_EQ(r, std::vector<float>(512, 0.0f));

  // LV2 pairs every activate() with a deactivate() before the next one, and that holds after an
  // activation that ran short of memory as well.
  effect.deactivate();
  effect.activate();
  for (int block = 0; block < 8; ++block) effect.run(inputs, outputs, 512);
  EXPECT_GT(rmsDb(l), -60.0);
}

TEST(Lv2BundleTest, ActivationOutOfMemoryLeavesASilentPluginThatLaterPlays) {
  if (K72_SANITIZED) GTEST_SKIP() << "the sanitizers reserve address space of their own";
  // The child is this same test binary, found through /proc whatever the working directory is.
  const std::string self = fs::read_symlink("/proc/self/exe").string();
  const std::string output =
      run("K72_OUT_OF_MEMORY_CHILD=1 '" + self + "' --gtest_filter=Lv2BundleTest.ActivationOutOfMemoryInAFreshProcess");
  // A zero exit status is not enough: without the variable the child would skip its test and still
  // exit with 0. The count of one shows that the test really ran.
  EXPECT_NE(output.find("[  PASSED  ] 1 test"), std::string::npos) << output;
  EXPECT_EQ(output.find("[exit status nonzero]"), std::string::npos) << output;
}

TEST(Lv2BundleTest, TheBassKeepsItsBassCabinetWhateverStateIsRestored) {
  // A state saved by the guitar or the effect carries the flag off, with or without its rig.
  Lv2Instance guitar(host(), "urn:k72:guitar", {});
  const StateProperties guitarState = guitar.saveProperties();
  // Without this the test could pass for the wrong reason: a guitar state with the flag on would
  // prove nothing about the bass.
  ASSERT_EQ(guitarState.at("urn:k72:bassSpeaker").bytes[0], 0);
  const StateProperties flagOnly{{"urn:k72:bassSpeaker", StateProperty{LV2_ATOM__Bool, {0, 0, 0, 0}}}};
  for (const StateProperties& state : {guitarState, flagOnly}) {
    Lv2Instance bass(host(), "urn:k72:bass", {});
    ASSERT_TRUE(bass.restoreProperties(state));
    EXPECT_EQ(bass.saveProperties().at("urn:k72:bassSpeaker").bytes[0], 1);
  }
}

// A rig without reverb, so what rings after a note is the string alone.
k72::Rig dryRig(const std::string& name = "DRY") {
  k72::Rig rig;
  rig.name = name;
  rig.amp.reverb = 0.0;
  return rig;
}

StateProperties rigProperties(const k72::Rig& rig) { return {{"urn:k72:rig", textProperty(*rig.encode())}}; }

// Gives a marker text instead of failing when there is no rig or it does not decode, so a caller's
// comparison fails and prints which of the two happened.
std::string savedRigName(Lv2Instance& instance) {
  const StateProperties saved = instance.saveProperties();
  auto it = saved.find("urn:k72:rig");
  if (it == saved.end()) return "<none>";
  std::string json(it->second.bytes.begin(), it->second.bytes.end());
  if (!json.empty() && json.back() == '\0') json.pop_back();
  auto rig = k72::Rig::decodeLeniently(json, k72::Rig());
  return rig ? rig->name : "<undecodable>";
}

// One block of the guitar with a note at `frame`: the first frame that sounds.
std::size_t onsetOfANoteAt(std::uint32_t frame) {
  Lv2Instance guitar(host(), "urn:k72:guitar", {48000.0, 4096, true});
  // EXPECT, because GoogleTest's ASSERT macros return without a value and so do not compile in a
  // function that returns one.
  EXPECT_TRUE(guitar.restoreProperties(rigProperties(dryRig())));
  guitar.activate();
  std::vector<float> l(4096), r(4096);
  float* outputs[2] = {l.data(), r.data()};
  const MidiEvent note{frame, 3, {0x90, 64, 120}};
  guitar.run(nullptr, outputs, 4096, &note, 1);
  // The threshold 1e-4 is -80 dB of full scale. A block that stays below it gives 4096, one past
  // the last frame, which no real onset can equal.
  for (std::size_t i = 0; i < l.size(); ++i)
    if (std::fabs(l[i]) > 1e-4f) return i;
  return l.size();
}

TEST(Lv2BundleTest, ANoteSoundsAtItsOwnFrameOfTheBlock) {
  const std::size_t atStart = onsetOfANoteAt(0);
  // Also catches silence, for which onsetOfANoteAt returns 4096.
  ASSERT_LT(atStart, 64u);
  const std::size_t late = onsetOfANoteAt(3000);
  // Comparing the two onsets cancels the delay between a note and its first audible frame: if a
  // note at 0 sounds at 10, one at 3000 must sound between 3009 and 3011. Notes moved to the start
  // of the block would give a difference near 0.
  EXPECT_NEAR(double(late) - double(atStart), 3000.0, 1.0);
}

TEST(Lv2BundleTest, MidiOfARunWithoutFramesPlaysInTheNextFrames) {
  Lv2Instance guitar(host(), "urn:k72:guitar", {48000.0, 512, true});
  ASSERT_TRUE(guitar.restoreProperties(rigProperties(dryRig())));
  guitar.activate();
  std::vector<float> l(512), r(512);
  float* outputs[2] = {l.data(), r.data()};
  const MidiEvent note{0, 3, {0x90, 52, 120}};
  // LV2 allows a run of zero frames. No output can carry the note yet, so the plug-in has to keep
  // it; the next call passes no events, and any sound there comes from the kept one.
  guitar.run(nullptr, outputs, 0, &note, 1);
  guitar.run(nullptr, outputs, 512);
  EXPECT_GT(peakDb(l), -30.0);
}

// Random note-ons and note-offs, sustain, bends and all-notes-off, that leave every key up and the
// pedal up by the last event.
std::vector<MidiEvent> midiStorm(std::size_t count, std::uint32_t frames, std::uint32_t seed) {
  // The standard fixes the sequence of mt19937, so one seed gives the same storm on every run and
  // a failure can be repeated.
  std::mt19937 rng(seed);
  std::vector<std::uint32_t> times(count);
  for (auto& t : times) t = rng() % frames;
  // Events must reach the plug-in in time order. Several may share a frame, as they do when 10000
  // events fall on 4096 frames.
  std::sort(times.begin(), times.end());
  std::vector<MidiEvent> events;
  std::set<int> down;
  bool pedal = false;
  auto add = [&](std::uint8_t a, std::uint8_t b, std::uint8_t c) {
    // The number of events so far is also the index of the next time, so the n-th event gets the
    // n-th sorted time.
    events.push_back({times[events.size()], 3, {a, b, c}});
  };
  while (events.size() < count) {
    const std::size_t left = count - events.size();
    if (left <= down.size() + (pedal ? 1u : 0u)) {  // close everything still open
      if (!down.empty()) {
        add(0x80, std::uint8_t(*down.begin()), 0);
        down.erase(down.begin());
      } else {
        add(0xB0, 64, 0);
        pedal = false;
      }
      continue;
    }
    const unsigned kind = rng() % 100;
    // Out of 100 draws, 45 strike a note, 40 release one, 6 move the pedal, 7 bend and 2 send all
    // notes off. With no key down a release becomes a strike, which keeps the branch below from
    // taking a remainder by zero.
    if (kind < 45 || (kind < 85 && down.empty())) {
      const int note = 28 + int(rng() % 60);
      // The velocity is 1 to 127, never 0, because a note-on with velocity 0 means a release.
      // Notes run from 28 to 87.
      add(0x90, std::uint8_t(note), std::uint8_t(1 + rng() % 127));
      // A set, so striking a held note again counts as one key and needs one release.
      down.insert(note);
    } else if (kind < 85) {
      auto it = down.begin();
      std::advance(it, long(rng() % down.size()));
      // MIDI has two ways to release a key, 0x80 or 0x90 with velocity 0; both are drawn, so both
      // get tested.
      add(rng() % 2 ? 0x80 : 0x90, std::uint8_t(*it), 0);
      down.erase(it);
    } else if (kind < 91) {
      pedal = !pedal;
      add(0xB0, 64, pedal ? 127 : 0);
    } else if (kind < 98) {
      add(0xE0, std::uint8_t(rng() % 128), std::uint8_t(rng() % 128));
    } else {
      add(0xB0, 123, 0);  // all notes off lets go of the keys and the pedal too
      down.clear();
      pedal = false;
    }
  }
  return events;
}

TEST(Lv2BundleTest, AfterAStormOfMidiInOneBlockEveryStringFallsQuiet) {
  for (const char* uri : {"urn:k72:guitar", "urn:k72:bass"}) {
    Lv2Instance instrument(host(), uri, {48000.0, 4096, true, 1u << 20});
    ASSERT_TRUE(instrument.restoreProperties(rigProperties(dryRig())));
    instrument.activate();
    std::vector<float> l(4096), r(4096);
    float* outputs[2] = {l.data(), r.data()};
    const std::vector<MidiEvent> storm = midiStorm(10000, 4096, 72);
    instrument.run(nullptr, outputs, 4096, storm.data(), storm.size());
    for (float x : l) ASSERT_TRUE(std::isfinite(x));
    EXPECT_GT(peakDb(l), -30.0) << uri;  // the storm played
    // A released string is 60 dB down in 0.12 s; 0.25 s after the block nothing may ring.
    std::vector<float> tail;
    for (int block = 0; block < 24; ++block) {
      // 24 blocks of 1000 frames make 0.5 s, and the tail takes the second half, from 0.25 s on.
      // Only the first 1000 of the 4096 frames in `l` are new in each block.
      instrument.run(nullptr, outputs, 1000);
      if (block >= 12) tail.insert(tail.end(), l.begin(), l.begin() + 1000);
    }
    EXPECT_LT(peakDb(tail), -60.0) << uri;
  }
}

// The shared store holds another app's current rig B; the host's project holds rig A.
TEST(Lv2BundleTest, AProjectSavedWithRigAReopensWithRigAWhileTheStoreHoldsRigB) {
  k72::RigStore& store = k72::RigStore::shared();
  k72::Rig a = dryRig("PROJECT A"), b = dryRig("STORE B");
  // The master volumes lie far apart so that the two rigs can be told apart by level, not only by
  // name.
  a.amp.master = 0.15;
  b.amp.master = 0.95;
  b.amp.treble = 1.0;
  // Stored before the first instance is made, since an instance without restored state starts from
  // the rig in the store.
  ASSERT_TRUE(store.saveCurrent(b));

  const std::vector<float> in = tone(4096, 196.0f);
  const float* inputs[2] = {in.data(), in.data()};
  auto play = [&](Lv2Instance& effect) {
    std::vector<float> l(4096), r(4096);
    float* outputs[2] = {l.data(), r.data()};
    // Three blocks are played and the last is returned. Each instance compared below goes through
    // the same three, so their levels are measured at the same point.
    for (int block = 0; block < 3; ++block) effect.run(inputs, outputs, 4096);
    return l;
  };

  std::string project;
  {
    Lv2Instance first(host(), "urn:k72:effect", {48000.0, 4096, true});
    ASSERT_TRUE(first.restoreProperties(rigProperties(a)));
    first.activate();
    play(first);
    EXPECT_EQ(savedRigName(first), "PROJECT A");
    // A second activation must not fetch the store's rig over the restored one, and must not
    // report a change to the host either.
    first.deactivate();
    first.activate();
    play(first);
    EXPECT_EQ(savedRigName(first), "PROJECT A");
    EXPECT_FALSE(first.takeStateChanged());
    project = first.saveStateText();
  }

  Lv2Instance reopened(host(), "urn:k72:effect", {48000.0, 4096, true});
  reopened.restoreStateText(project);
  reopened.activate();
  const std::vector<float> heard = play(reopened);
  EXPECT_EQ(savedRigName(reopened), "PROJECT A");
  // It sounds as rig A does, not as the store's rig, which a fresh instance starts from.
  Lv2Instance reference(host(), "urn:k72:effect", {48000.0, 4096, true});
  ASSERT_TRUE(reference.restoreProperties(rigProperties(a)));
  reference.activate();
  Lv2Instance fresh(host(), "urn:k72:effect", {48000.0, 4096, true});
  fresh.activate();
  EXPECT_EQ(savedRigName(fresh), "STORE B");
  EXPECT_NEAR(rmsDb(heard), rmsDb(play(reference)), 0.1);
  // Shows that the comparison above means something: were A and B equally loud, playing the wrong
  // rig would pass it.
  EXPECT_GT(std::fabs(rmsDb(heard) - rmsDb(play(fresh))), 3.0);

  // Another app stores rig C: the running instance plays it, tells the host, and saves it.
  ASSERT_TRUE(store.saveCurrent(dryRig("LATER C")));
  std::vector<float> l(256), r(256);
  float* outputs[2] = {l.data(), r.data()};
  bool told = false;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  // The change arrives asynchronously, so the test keeps running short blocks, as a host would,
  // until it is reported or ten seconds pass. The steady clock keeps the limit right if the system
  // time is changed.
  while (!told && std::chrono::steady_clock::now() < deadline) {
    reopened.run(inputs, outputs, 256);
    told = reopened.takeStateChanged();
    if (!told) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_TRUE(told);
  EXPECT_EQ(savedRigName(reopened), "LATER C");
  reopened.run(inputs, outputs, 256);
  EXPECT_FALSE(reopened.takeStateChanged());  // told once
}

TEST(Lv2BundleTest, Lv2applyProcessesAWavThroughTheEffect) {
  if (K72_SANITIZED) GTEST_SKIP() << "a sanitizer build's plug-in cannot load into lilv's own tools";
  const fs::path dir = fs::temp_directory_path() / ("k72-lv2apply-" + std::to_string(getpid()));
  fs::create_directories(dir / "path");
  // LV2_PATH names folders that contain bundles, not bundles themselves; the link gives lv2apply a
  // folder with this one alone.
  fs::create_directory_symlink(fs::path(K72_BUNDLE_DIR), dir / "path" / "k72.lv2");
  ASSERT_TRUE(media::writeWav16(dir / "in.wav", {tone(9600, 220.0f)}, 48000.0));
  const std::string output =
      run("LV2_PATH='" + (dir / "path").string() + "' lv2apply -i '" + (dir / "in.wav").string() + "' -o '" +
          (dir / "out.wav").string() + "' urn:k72:effect");
  const auto sound = media::readSound(dir / "out.wav");
  // The sound is already in memory, so the folder goes before the checks and a failed one leaves
  // nothing behind.
  fs::remove_all(dir);
  ASSERT_TRUE(sound.has_value()) << output;
  EXPECT_EQ(sound->channels, 2);
  EXPECT_EQ(sound->frames(), 9600);
  EXPECT_GT(rmsDb(sound->channel(0)), -50.0);
}

// jalv, a real JACK host, plays each plug-in on a private JACK server: what came out is sound.
TEST(Lv2BundleTest, JalvPlaysEveryPluginAndLv2benchRunsThem) {
  if (K72_SANITIZED) GTEST_SKIP() << "a sanitizer build's plug-in cannot load into jalv";
  const fs::path dir = fs::temp_directory_path() / ("k72-jalv-" + std::to_string(getpid()));
  // The script gets the bundle and a folder of this process's own, where it leaves one recording
  // per plug-in; its exit status comes back only as the note in the output.
  const std::string output = run("bash '" + (fs::path(K72_SOURCE_DIR) / "tests" / "hosts" / "jalv-smoke.sh").string() +
                                 "' '" + std::string(K72_BUNDLE_DIR) + "' '" + dir.string() + "'");
  EXPECT_EQ(output.find("[exit status nonzero]"), std::string::npos) << output;
  for (const char* name : {"effect", "guitar", "bass"}) {
    const auto sound = media::readSound(dir / (std::string(name) + ".wav"));
    ASSERT_TRUE(sound.has_value()) << name << "\n" << output;
    EXPECT_EQ(sound->channels, 2) << name;
    EXPECT_GE(sound->frames(), 40000) << name;
    for (float x : sound->samples) ASSERT_TRUE(std::isfinite(x)) << name;
    for (int c = 0; c < 2; ++c) EXPECT_GT(peakDb(sound->channel(c)), -40.0) << name << " channel " << c;
  }
  std::error_code ec;
  fs::remove_all(dir, ec);
}

// The Turtle files of LV2's own vocabulary: those the lv2 package installed, or, where no package
// list can be read, the bundles under /usr/lib/lv2 that hold no plug-in. Other plug-ins installed
// there are none of this test's business.
std::vector<fs::path> lv2VocabularyFiles() {
  std::vector<fs::path> files;
  // The output may hold an error message or the exit note as well; the test below for an existing
  // .ttl file inside a bundle drops such lines.
  std::istringstream listed(run("dpkg -L lv2-dev"));
  for (std::string line; std::getline(listed, line);)
    if (line.size() > 4 && line.ends_with(".ttl") && line.find(".lv2/") != std::string::npos &&
        fs::is_regular_file(line))
      files.emplace_back(line);
  if (!files.empty()) return files;
  std::error_code ec;
  for (const auto& bundle : fs::directory_iterator("/usr/lib/lv2", ec)) {
    std::ifstream in(bundle.path() / "manifest.ttl");
    const std::string manifest{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    // Passes over bundles without a manifest and those that name a plug-in.
    if (manifest.empty() || manifest.find("lv2:Plugin") != std::string::npos) continue;
    for (const auto& entry : fs::recursive_directory_iterator(bundle.path(), ec))
      if (entry.path().extension() == ".ttl") files.push_back(entry.path());
  }
  return files;
}

TEST(Lv2BundleTest, TurtleValidatesAgainstLv2sOwnVocabulary) {
  const std::vector<fs::path> vocabulary = lv2VocabularyFiles();
  ASSERT_FALSE(vocabulary.empty()) << "LV2's own Turtle files were not found";
  std::string files;
  for (const fs::path& f : vocabulary) files += " '" + f.string() + "'";
  const fs::path source = fs::path(K72_SOURCE_DIR) / "hosts" / "lv2";
  // The vocabulary goes on the same command line because sord_validate checks the statements
  // against the classes and properties in the files it is given. The plug-in's Turtle is read from
  // the source tree here, not from the built bundle.
  const std::string output = run("sord_validate" + files + " '" + (source / "manifest.ttl").string() + "' '" +
                                 (source / "k72.ttl").string() + "'");
  EXPECT_NE(output.find("Found 0 errors"), std::string::npos) << output;
  // Warnings do not count as errors, so they need a check of their own.
  EXPECT_EQ(output.find("warning"), std::string::npos) << output;
}

}  // namespace
