// The rig controller: the one observable object between every screen and the engine. It holds the
// current rig and the user's library, the sheet flags, the toast, the host status, the tempo state
// and the takes list, and makes every rig edit, preset, rig file, take and preview.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/Defaults.h"
#include "platform/foundation/Executor.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Observable.h"
#include "src/audiounit/LoadedIR.h"
#include "src/controller/BenchLights.h"
#include "src/controller/PreviewPlayer.h"
#include "src/controller/RigBackend.h"
#include "src/rig/Rig.h"
#include "src/tape/VantorTake.h"

namespace k72 {

class RigStore;

// "V<short version>(<build>)", each part "?" when the information does not hold it.
using BundleInfo = std::map<std::string, std::string, std::less<>>;
const BundleInfo& mainBundleInfo();
std::string appVersionLine(const BundleInfo& info = mainBundleInfo());

class RigController final : public fnd::ObservableObject, public std::enable_shared_from_this<RigController> {
 public:
  // The note value the tapped quarter note becomes.
  enum class Subdivision { quarter = 0, dottedEighth = 1, eighth = 2, triplet = 3 };
  static std::optional<Subdivision> subdivisionFromRaw(int raw);
  static double factor(Subdivision subdivision);

  // One row of the takes list; identified by its folder.
  struct Take {
    VantorTake take;
    double duration = 0.0;  // seconds of audio; 0 without readable audio
    const std::filesystem::path& id() const { return take.url; }
    bool operator==(const Take&) const = default;
  };

  // A knob read as a switch: its value and whether it is on (above 0.5).
  struct KnobSwitch {
    double value;
    bool on;
  };

  // The answer of a print for the tape deck: the message, and whether it is an error.
  struct TakePrint {
    std::string message;
    bool failed;
  };

  // Where the controller's work runs and what it reads and writes outside itself.
  struct Services {
    fnd::Executor* main;                         // the main thread: timers, delayed tasks and every answer
    fnd::Executor* utility;                      // filing and importing rig files
    fnd::Defaults* defaults;                     // the standard suite
    RigStore* store;                             // the shared rig store
    std::shared_ptr<media::AudioOutput> output;  // where previews sound
    fnd::Log* log = &fnd::systemLog();           // where refused folders are noted

    // The process's main queue, global pool, standard defaults and rig store; no preview output (a host has none).
    static Services standard();
  };

  // What the audio session of the app outside a host reports: the route's input and output names, the
  // latency, and whether an input stream is open (the input granted).
  struct AudioRoute {
    std::string input;
    std::string output;
    double latencyMs = 0.0;
    bool inputGranted = false;
    bool operator==(const AudioRoute&) const = default;
  };

  // Defaults keys.
  static constexpr std::string_view inputMaskKey = "k72.inputMask";
  static constexpr std::string_view wheelTargetKey = "foot.wheel.knob";
  // The app tag that names take folders.
  static constexpr std::string_view takeTag = "K-72";
  static constexpr std::size_t boardSlots = 8;
  static constexpr double toastSeconds = 2.2;
  static constexpr double saveDelaySeconds = 0.6;
  static constexpr double hostKeysInterval = 0.05;
  static constexpr double tapResetSeconds = 2.2;
  static constexpr std::array<int, 4> quartzWeekPresets = {45, 85, 62, 65};

  // Makes the controller over `engine` with `rig` (else the store's current rig), applies the rig
  // to the unit, starts the host keys for an instrument, reads the input mask and the host status.
  static std::shared_ptr<RigController> make(std::shared_ptr<RigBackend> engine, bool isPlugin, std::optional<Rig> rig,
                                             Services services = Services::standard());
  ~RigController() override;

 private:
  struct Token {};
  const Services services_;

 public:
  RigController(Token, std::shared_ptr<RigBackend> engine, bool isPlugin, std::optional<Rig> startRig,
                Services services);

  // ---- state (published properties announce every change to the screens) ----
  const std::shared_ptr<RigBackend> engine;
  const bool isPlugin;  // inside a host: the current rig and the library stay out of the rig store
  fnd::Published<Rig> rig;
  fnd::Published<std::vector<Rig>> userLibrary;
  fnd::Published<PedalKind> selectedPedal{*this, PedalKind::delay};
  fnd::Published<bool> showManual{*this, false};
  fnd::Published<bool> showRigs{*this, false};
  fnd::Published<bool> showShelf{*this, false};
  fnd::Published<std::optional<std::string>> toast{*this, std::nullopt};
  fnd::Published<bool> speakerGuard{*this, false};
  fnd::Published<bool> micBleedRisk{*this, false};
  fnd::Published<bool> micMuted{*this, false};
  fnd::Published<bool> micEnabled{*this, false};
  fnd::Published<double> latencyMs{*this, 0.0};
  fnd::Published<std::string> inputName{*this, "NO INPUT"};
  fnd::Published<std::string> outputName{*this, ""};
  fnd::Published<bool> micGranted{*this, false};
  fnd::Published<int> inputMask{*this, 1};
  fnd::Published<Subdivision> subdivision{*this, Subdivision::quarter};
  std::optional<PedalKind> dragged;  // the pedal being dragged on the board (the board sets it)
  fnd::Published<std::vector<Take>> takes{*this, {}};
  fnd::Published<bool> showTakes{*this, false};
  fnd::Published<std::optional<std::filesystem::path>> previewURL{*this, std::nullopt};
  PreviewPlayer preview;
  fnd::Published<bool> showTape{*this, false};
  fnd::Published<bool> showStrings{*this, false};
  BenchLights benchLights;
  fnd::Published<bool> bass{*this, false};
  // The dock's MIDI switch outside a host (a host's MIDI always plays); the backend keeps a copy for the audio thread.
  fnd::Published<bool> benchMIDIOn{*this, true};
  fnd::Published<bool> showLoop{*this, false};
  // Whether the tape's long recording runs (followed from the backend tape's session spool).
  fnd::Published<bool> longRecording{*this, false};

  const std::vector<double>& tapTimes() const { return tapTimes_; }
  std::optional<double> tappedQuarterMs() const { return tappedQuarterMs_; }
  const std::string& wheelTarget() const { return wheelTarget_; }
  bool didRequestMic() const { return didRequestMic_; }
  // Notes that the player asked for the input while it is not granted (nothing in the unit reads it yet).
  void noteMicRequested() { didRequestMic_ = true; }

  // ---- rig edits (each publishes the whole rig once and hands it to the unit) ----
  void rigDidChange();
  void pull(PedalKind kind);
  void togglePedal(PedalKind kind);
  void moveDragged(PedalKind target);
  void setKnob(PedalKind kind, int index, double value);
  void setAmp(std::string_view key, double value);
  void toggleAmp();
  void cycleSpeaker();
  // The current cabinet: 1 to the number of loaded impulse responses, 0 without any.
  int speakerIndex() const;
  void stepPreset(int by);
  void apply(Rig rig);
  void adoptHostRig(const Rig& rig);
  void refreshHostStatus();
  // Outside a host: the audio session's route, shown from now on by the status strip (inside a host the
  // status stays the plug-in's and this does nothing).
  void setAudioRoute(AudioRoute route);
  void toggleMic();
  void checkForNewSpeakers();
  // Whether the unit is an instrument (the guitar dock plays it); false once the unit is gone.
  bool isInstrument() const;
  // Sets the library and, outside a host, stores it. False when the store refuses it (larger than
  // the rig reader takes back, or the settings could not be written): the library then stays as it
  // was, so the list shown is the one stored.
  bool setUserLibrary(std::vector<Rig> rigs);

  // ---- tempo, looper, toasts, host keys, foot wheel, face readouts ----
  void tapTempo();
  void nextSubdivision();
  void applyTappedTempo();
  int delayTimeMs() const;
  int looperBPM() const;
  KnobSwitch looperTempoAuto() const;
  KnobSwitch looperCountIn() const;
  void setLooperTempo(int bpm);
  void toggleLooperTempoAuto();
  void toggleCountIn();
  void requestLoopRecord();
  void showToast(std::string text);
  void startHostKeysTimer();
  void setWheelTarget(std::string target);
  int springsTempF() const;
  int quartzPeriodMs() const;
  int quartzWeek() const;
  void nextQuartzWeek();
  int wirelessStation() const;

  // ---- presets, rig files and the shelf ----
  void addPedal(PedalKind kind);
  void savePreset(std::string_view name);
  void fileRig(const Rig& rig);
  // Starts the import of the shelf's rig files on the utility executor.
  void startLibraryImport();
  // Worker: files the rig named `rigName` (as `data`) into the shelf's RIGS folder, answering on
  // `main`. A file of that name holding another rig's name is never replaced: the rig goes under the
  // next free numbered name instead, and refiles there in place.
  static void fileToLibrary(std::weak_ptr<RigController> owner, fnd::Executor& main, fnd::Log& log,
                            const std::string& rigName, const std::string& data);
  // Worker: reads the rig files of the RIGS and CHAINS folders and queues the merge on `main`.
  static void importLibraryRigs(std::weak_ptr<RigController> owner, fnd::Executor& main, fnd::Log& log);
  void mergeLibraryRigs(const std::vector<Rig>& rigs);
  // The file name of a rig on the shelf, always one plain name inside its folder that a file system
  // holds (an over-long rig name is cut, its suffix kept); `number` 2, 3 … gives the numbered names
  // for rigs whose names clean to the same file name.
  static std::string shareFileName(std::string_view rigName, int number = 1);
  // The shelf folders of rig files in the cloud container's Documents folder.
  static std::filesystem::path rigsFolder(const std::filesystem::path& container, fnd::Log& log = fnd::systemLog());
  static std::filesystem::path chainsFolder(const std::filesystem::path& container);

  // ---- takes and preview ----
  // Documents/Takes; nothing when there is no Documents folder (a refused one is logged to `log`).
  static std::optional<std::filesystem::path> takesFolder(fnd::Log& log = fnd::systemLog());
  void reloadTakes();
  // The first free folder for `base` under the takes folder ("base", "base 2", …); creates nothing.
  // Nothing when the takes folder cannot be searched or the name cannot be a folder name.
  static std::optional<std::filesystem::path> nextTakeFolder(std::string_view base);
  // Keeps the tape from `from` to `to` seconds behind now as a take folder.
  TakePrint printTake(double from, double to);
  void sendTake(const VantorTake& take);
  void eraseTake(const VantorTake& take);
  void togglePreview(const VantorTake& take);
  // Stops the preview that sounds, if any (a sheet that lists takes does so when it goes).
  void stopPreview();

 private:
  // A delayed main-thread task; setting the flag cancels it.
  using PendingTask = std::shared_ptr<bool>;

  void install();
  void publish(Rig edited);
  PendingTask schedule(double seconds, std::function<void(RigController&)> task);
  static void cancel(PendingTask& task);
  // Knob `index` of `kind` as readouts use it: a non-finite value reads the default, then 0...1.
  double knob(PedalKind kind, int index) const;
  std::vector<LoadedIR> loadedIRs() const;

  std::vector<double> tapTimes_;
  std::optional<double> tappedQuarterMs_;
  PendingTask saveTask_;
  PendingTask toastTask_;
  bool didRequestMic_ = false;
  std::string wheelTarget_;
  int lastIRCount_ = -1;
  std::optional<fnd::Timer> hostKeysTimer_;
  bool adopting_ = false;
  std::optional<AudioRoute> route_;
  fnd::Subscription sessionWatch_;
};

}  // namespace k72
