// A small LV2 host on lilv: loads plug-ins by URI with the usual host features, feeds them audio and
// MIDI in blocks, saves and restores their state. Used by the k72 command, the benchmark and tests.
#pragma once

#include <lilv/lilv.h>
#include <lv2/options/options.h>
#include <lv2/urid/urid.h>
#include <lv2/worker/worker.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace k72cli {

// A failure to load, instantiate or drive a plug-in, with a message for the user.
class HostError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The k72.lv2 bundle built with this program: $K72_BUNDLE when set, else the nearest k72.lv2 folder
// beside the program's folder or above it (<build>/k72.lv2), else the bundle where `cmake --install`
// puts it. Throws HostError when there is none.
std::filesystem::path k72BundleFolder();

// One short MIDI message at a frame of the block it is handed with.
struct MidiEvent {
  std::uint32_t frame = 0;
  std::uint8_t size = 3;
  std::array<std::uint8_t, 3> bytes{};
};

// URIs to numbers and back, for every plug-in of the host (thread-safe).
class UridMapper {
 public:
  UridMapper();
  UridMapper(const UridMapper&) = delete;
  UridMapper& operator=(const UridMapper&) = delete;

  LV2_URID map(const std::string& uri);
  const char* unmap(LV2_URID id) const;
  LV2_URID_Map* mapFeature() { return &map_; }
  LV2_URID_Unmap* unmapFeature() { return &unmap_; }

 private:
  mutable std::mutex mutex_;
  std::map<std::string, LV2_URID> ids_;
  std::vector<std::unique_ptr<std::string>> uris_;  // index id − 1; stable c_str() for unmap
  LV2_URID_Map map_;
  LV2_URID_Unmap unmap_;
};

// The lilv world with the plug-ins it knows.
class Lv2Host {
 public:
  // Loads the bundle folder when given, and every installed bundle (LV2_PATH) when there is none
  // or when `alsoInstalled` is set.
  explicit Lv2Host(const std::optional<std::filesystem::path>& bundle = std::nullopt, bool alsoInstalled = false);
  ~Lv2Host();
  Lv2Host(const Lv2Host&) = delete;
  Lv2Host& operator=(const Lv2Host&) = delete;

  // Throws HostError when no plug-in has that URI.
  const LilvPlugin* plugin(const std::string& uri) const;
  LilvWorld* world() const { return world_; }
  UridMapper& urids() { return urids_; }

 private:
  LilvWorld* world_;
  UridMapper urids_;
};

// A key of a plug-in's saved state: its value type's URI and bytes.
struct StateProperty {
  std::string type;
  std::vector<std::uint8_t> bytes;
  bool operator==(const StateProperty&) const = default;
};
using StateProperties = std::map<std::string, StateProperty>;

// One running plug-in with its ports connected to buffers of this host.
class Lv2Instance {
 public:
  struct Options {
    double sampleRate = 48000.0;
    std::uint32_t maxBlock = 4096;      // the largest block run() may be given
    bool features = true;               // false: instantiate with no features at all, as lv2apply does
    std::size_t atomBytes = 64 * 1024;  // room of each atom port's buffer
  };

  // Throws HostError with the reason when the plug-in cannot be instantiated.
  Lv2Instance(Lv2Host& host, const std::string& uri, const Options& options);
  ~Lv2Instance();
  Lv2Instance(const Lv2Instance&) = delete;
  Lv2Instance& operator=(const Lv2Instance&) = delete;

  std::size_t audioInputs() const { return audioIn_.size(); }
  std::size_t audioOutputs() const { return audioOut_.size(); }
  bool takesMidi() const { return midiIn_.has_value(); }
  double sampleRate() const { return options_.sampleRate; }
  std::uint32_t maxBlock() const { return options_.maxBlock; }

  // The plug-in's own handle, as instance-access hands it to a UI in the same process.
  void* handle() const { return lilv_instance_get_handle(instance_); }

  // Sets an input control port by symbol; false when there is none.
  bool setControl(const std::string& symbol, float value);

  void activate();
  void deactivate();

  // Runs one block of n frames (0 to maxBlock): `in` and `out` hold one pointer per audio port, a
  // null input reads silence. MIDI events are placed at their frames (events beyond the block's
  // buffer space are dropped).
  void run(const float* const* in, float* const* out, std::uint32_t n, const MidiEvent* events = nullptr,
           std::size_t eventCount = 0);
  // True when the plug-in said, on an atom output since the last call, that its state changed.
  bool takeStateChanged();

  // The plug-in's own state save and restore, called directly as a host does.
  StateProperties saveProperties();
  bool restoreProperties(const StateProperties& properties);
  // The same through lilv's state snapshots in their text (Turtle) form.
  std::string saveStateText();
  void restoreStateText(const std::string& text);

 private:
  struct ControlPort {
    std::uint32_t index;
    std::string symbol;
    float value;
    bool input;
  };
  struct AtomPort {
    std::uint32_t index;
    bool input;
    std::vector<std::uint64_t> buffer;  // 8-byte aligned
  };

  void fillSequence(AtomPort& port, std::uint32_t n, const MidiEvent* events, std::size_t count);
  // The worker offered to plug-ins that need one: an offline host has no deadline, so the work runs
  // at once on the calling thread; its answers reach the plug-in right after the run that asked.
  static LV2_Worker_Status scheduleWork(LV2_Worker_Schedule_Handle self, std::uint32_t size, const void* data);
  static LV2_Worker_Status answerWork(LV2_Worker_Respond_Handle self, std::uint32_t size, const void* data);
  void deliverWorkAnswers();

  Lv2Host& host_;
  Options options_;
  const LilvPlugin* plugin_;
  std::uint32_t minBlock_ = 1;
  std::uint32_t blockLength_ = 0;
  float rate_ = 0.0f;
  std::array<LV2_Options_Option, 5> optionList_{};
  std::vector<const LV2_Feature*> features_;
  std::vector<LV2_Feature> featureStore_;
  LilvInstance* instance_ = nullptr;
  std::vector<std::uint32_t> audioIn_, audioOut_, cv_;
  std::vector<ControlPort> controls_;
  std::vector<AtomPort> atoms_;
  std::optional<std::size_t> midiIn_;  // index into atoms_
  std::vector<float> silence_, scratch_, cvBuffer_;
  bool active_ = false;
  bool stateChanged_ = false;
  LV2_Worker_Schedule workerSchedule_{};
  const LV2_Worker_Interface* worker_ = nullptr;
  std::vector<std::vector<std::uint8_t>> workAnswers_;
  LV2_URID atomSequence_, atomChunk_, atomObject_, midiEvent_, atomFloat_, stateChangedType_;
};

}  // namespace k72cli
