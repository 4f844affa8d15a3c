// The built k72.lv2 bundle as hosts see it: lilv loading, any block size, MIDI, state, lilv's tools.
#include "hosts/cli/Lv2Host.h"
#include "hosts/cli/OfflineRender.h"
#include "platform/media/SoundFile.h"

#include <gtest/gtest.h>

#include <lv2/atom/atom.h>

#include <unistd.h>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

// The plug-in's cabinet uses FFTW, whose planner keeps its tables until the process ends; when a host
// unloads the plug-in, FFTW goes with it and those tables look leaked. That is none of ours.
extern "C" __attribute__((weak)) const char* __lsan_default_suppressions() { return "leak:libfftw3f.so\n"; }

namespace {

using namespace k72cli;
namespace fs = std::filesystem;

const char* kUris[] = {"urn:k72:effect", "urn:k72:guitar", "urn:k72:bass"};

Lv2Host& host() {
  static Lv2Host h{fs::path(K72_BUNDLE_DIR)};
  return h;
}

std::vector<float> tone(std::size_t frames, float hz) {
  std::vector<float> x(frames);
  for (std::size_t i = 0; i < frames; ++i) x[i] = 0.4f * std::sin(6.2831853f * hz * float(i) / 48000.0f);
  return x;
}

// Renders `frames` frames of a tone through the effect, in blocks whose sizes cycle through `blocks`.
std::vector<std::vector<float>> renderEffect(const std::vector<std::uint32_t>& blocks, std::size_t frames) {
  Lv2Instance effect(host(), "urn:k72:effect", {48000.0, 8192, true});
  const std::vector<float> in = tone(frames, 196.0f);
  std::vector<std::vector<float>> out(2, std::vector<float>(frames));
  effect.activate();
  std::size_t k = 0;
  for (std::size_t start = 0; start < frames; ++k) {
    const auto n = std::uint32_t(std::min<std::size_t>(blocks[k % blocks.size()], frames - start));
    const float* inputs[2] = {in.data() + start, in.data() + start};
    float* outputs[2] = {out[0].data() + start, out[1].data() + start};
    effect.run(inputs, outputs, n);
    start += n;
  }
  return out;
}

TEST(Lv2BundleTest, EveryPluginInstantiatesAndTheEffectNeedsNoFeatures) {
  for (const char* uri : kUris) {
    Lv2Instance instance(host(), uri, {});
    EXPECT_EQ(instance.audioOutputs(), 2u) << uri;
    EXPECT_EQ(instance.takesMidi(), std::string(uri) != "urn:k72:effect") << uri;
  }
  Lv2Instance bare(host(), "urn:k72:effect", {48000.0, 512, false});
  EXPECT_EQ(bare.audioInputs(), 2u);
  std::vector<float> in = tone(512, 220.0f), l(512), r(512);
  const float* inputs[2] = {in.data(), nullptr};
  float* outputs[2] = {l.data(), r.data()};
  bare.activate();
  bare.run(inputs, outputs, 512);
  EXPECT_GT(rmsDb(l), -60.0);
  EXPECT_TRUE(bare.saveProperties().empty());  // without urid:map nothing is saved
  EXPECT_THROW(Lv2Instance(host(), "urn:k72:guitar", {48000.0, 512, false}), HostError);
}

TEST(Lv2BundleTest, AnyBlockSizeGivesTheSameFiniteGaplessOutput) {
  const std::size_t frames = 24000;
  const auto reference = renderEffect({512}, frames);
  for (const std::vector<std::uint32_t>& blocks :
       {std::vector<std::uint32_t>{1}, {4096}, {5000}, {8192}, {1, 5000, 64, 4097, 333}}) {
    const auto out = renderEffect(blocks, frames);
    for (int c = 0; c < 2; ++c) {
      for (std::size_t i = 0; i < frames; ++i) ASSERT_TRUE(std::isfinite(out[std::size_t(c)][i]));
      // Every 256-frame stretch carries sound: no block was silenced.
      for (std::size_t w = 2048; w + 256 <= frames; w += 256)
        ASSERT_GT(rmsDb(std::vector<float>(out[std::size_t(c)].begin() + long(w),
                                           out[std::size_t(c)].begin() + long(w + 256))),
                  -50.0)
            << "block " << blocks[0] << " window " << w;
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
    input.phrase.events = {{0.0, 3, {0x90, 45, 110}}, {0.5, 3, {0x80, 45, 0}}};
    input.frames = 48000;
    input.blockSize = 1000;
    const RenderResult result = renderOffline(instrument, input);
    EXPECT_GT(peakDb(result.channels[0]), -30.0) << uri;
    EXPECT_LE(peakDb(result.channels[0]), 0.0) << uri;
    for (float x : result.channels[1]) ASSERT_TRUE(std::isfinite(x));
  }
}

StateProperty textProperty(const std::string& text) {
  StateProperty p{LV2_ATOM__String, std::vector<std::uint8_t>(text.begin(), text.end())};
  p.bytes.push_back(0);
  return p;
}

TEST(Lv2BundleTest, StateRoundTripsThroughLilvIntoAFreshInstance) {
  const std::string rig =
      R"({"name":"ROUND TRIP","chain":[{"kind":1,"enabled":true,"knobs":[0.7,0.4,0.6]}],)"
      R"("amp":{"volume":0.5,"treble":0.6,"bass":0.4,"reverb":0.3,"dwell":0.4,"speed":0.3,"intensity":0,"master":0.6}})";
  const std::vector<std::uint8_t> undecodable{'{', 0xFF, 0x00, 0x80, '"', 0xC3};
  for (const char* uri : kUris) {
    for (bool garbage : {false, true}) {
      StateProperties properties;
      properties["urn:k72:rig"] = garbage ? StateProperty{LV2_ATOM__Chunk, undecodable} : textProperty(rig);
      properties["urn:k72:bassSpeaker"] = StateProperty{LV2_ATOM__Bool, {1, 0, 0, 0}};
      Lv2Instance first(host(), uri, {});
      ASSERT_TRUE(first.restoreProperties(properties));
      const StateProperties saved = first.saveProperties();
      ASSERT_EQ(saved.count("urn:k72:rig"), 1u) << uri;
      if (garbage) {
        EXPECT_EQ(saved.at("urn:k72:rig"), properties.at("urn:k72:rig")) << uri;
      }
      const bool bass = std::string(uri) == "urn:k72:bass";
      EXPECT_EQ(saved.at("urn:k72:bassSpeaker").bytes[0], bass ? 1 : 0) << uri;

      const std::string text = first.saveStateText();
      Lv2Instance second(host(), uri, {});
      second.restoreStateText(text);
      EXPECT_EQ(second.saveProperties(), saved) << uri << (garbage ? " undecodable" : " rig");
    }
  }
}

std::string run(const std::string& command) {
  std::string output;
  if (FILE* pipe = popen((command + " 2>&1").c_str(), "r")) {
    char buffer[4096];
    while (std::size_t n = fread(buffer, 1, sizeof buffer, pipe)) output.append(buffer, n);
    if (pclose(pipe) != 0) output += "\n[exit status nonzero]";
  }
  return output;
}

TEST(Lv2BundleTest, Lv2applyProcessesAWavThroughTheEffect) {
  if (K72_SANITIZED) GTEST_SKIP() << "a sanitizer build's plug-in cannot load into lilv's own tools";
  const fs::path dir = fs::temp_directory_path() / ("k72-lv2apply-" + std::to_string(getpid()));
  fs::create_directories(dir / "path");
  fs::create_directory_symlink(fs::path(K72_BUNDLE_DIR), dir / "path" / "k72.lv2");
  ASSERT_TRUE(media::writeWav16(dir / "in.wav", {tone(9600, 220.0f)}, 48000.0));
  const std::string output =
      run("LV2_PATH='" + (dir / "path").string() + "' lv2apply -i '" + (dir / "in.wav").string() + "' -o '" +
          (dir / "out.wav").string() + "' urn:k72:effect");
  const auto sound = media::readSound(dir / "out.wav");
  fs::remove_all(dir);
  ASSERT_TRUE(sound.has_value()) << output;
  EXPECT_EQ(sound->channels, 2);
  EXPECT_EQ(sound->frames(), 9600);
  EXPECT_GT(rmsDb(sound->channel(0)), -50.0);
}

TEST(Lv2BundleTest, TurtleValidates) {
  std::string files;
  for (const auto& entry : fs::recursive_directory_iterator("/usr/lib/lv2"))
    if (entry.path().extension() == ".ttl") files += " '" + entry.path().string() + "'";
  const fs::path source = fs::path(K72_SOURCE_DIR) / "hosts" / "lv2";
  const std::string output = run("sord_validate" + files + " '" + (source / "manifest.ttl").string() + "' '" +
                                 (source / "k72.ttl").string() + "'");
  EXPECT_NE(output.find("Found 0 errors"), std::string::npos) << output;
  EXPECT_EQ(output.find("warning"), std::string::npos) << output;
}

}  // namespace
