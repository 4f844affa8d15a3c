// The rig controller: construction, rig edits, tempo and looper, toasts and host keys, face readouts,
// presets and rig files on the shelf, takes and previews.
#include "src/controller/RigController.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <system_error>
#include <utility>

#include "platform/foundation/Files.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/Queues.h"
#include "platform/foundation/Text.h"
#include "platform/media/SoundFile.h"
#include "src/tape/TapeDeckView.h"
#include "src/tape/VantorLibrary.h"

#ifndef K72_SHORT_VERSION
#define K72_SHORT_VERSION ""
#endif
#ifndef K72_BUILD_NUMBER
#define K72_BUILD_NUMBER ""
#endif

namespace k72 {

namespace fs = std::filesystem;

namespace {

// A finite value clamped to lo...hi; anything else is `fallback`.
double clampFinite(double value, double lo, double hi, double fallback) {
  return std::isfinite(value) ? std::clamp(value, lo, hi) : fallback;
}

// Truncation toward zero into an int, saturated (NaN gives 0).
int truncSat(double value) {
  if (std::isnan(value)) return 0;
  if (value >= double(std::numeric_limits<int>::max())) return std::numeric_limits<int>::max();
  if (value <= double(std::numeric_limits<int>::min())) return std::numeric_limits<int>::min();
  return static_cast<int>(value);
}

// Rounding to the nearest int (halves away from zero), saturated (NaN gives 0).
int roundSat(double value) { return truncSat(std::isnan(value) ? value : std::round(value)); }

std::string modelCodeText(PedalKind kind) { return std::string(modelCode(kind)); }

bool isUnicodeBlank(char32_t c) {
  // Blanks and tabs; line breaks are kept.
  return c == U' ' || c == U'\t' || c == 0x00A0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x202F ||
         c == 0x205F || c == 0x3000;
}

std::string trimBlanks(std::string_view text) {
  std::u32string s = fnd::decodeUtf8(text);
  std::size_t begin = 0, end = s.size();
  while (begin < end && isUnicodeBlank(s[begin])) ++begin;
  while (end > begin && isUnicodeBlank(s[end - 1])) --end;
  return fnd::encodeUtf8(std::u32string_view(s).substr(begin, end - begin));
}

std::string lowerASCII(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return out;
}

// Posts a toast to the main executor for a controller that may be gone by then.
void toastOn(fnd::Executor& main, std::weak_ptr<RigController> owner, std::string text) {
  main.post([owner = std::move(owner), text = std::move(text)]() mutable {
    if (auto self = owner.lock()) self->showToast(std::move(text));
  });
}

double secondsSince1970(std::chrono::system_clock::time_point date) {
  return std::chrono::duration<double>(date.time_since_epoch()).count();
}

}  // namespace

// ---- version line ----

const BundleInfo& mainBundleInfo() {
  static const BundleInfo info = [] {
    BundleInfo i;
    if (std::string_view(K72_SHORT_VERSION).size()) i.emplace("CFBundleShortVersionString", K72_SHORT_VERSION);
    if (std::string_view(K72_BUILD_NUMBER).size()) i.emplace("CFBundleVersion", K72_BUILD_NUMBER);
    return i;
  }();
  return info;
}

std::string appVersionLine(const BundleInfo& info) {
  auto value = [&](std::string_view key) {
    auto it = info.find(key);
    return it != info.end() ? it->second : std::string("?");
  };
  return "V" + value("CFBundleShortVersionString") + "(" + value("CFBundleVersion") + ")";
}

// ---- subdivisions ----

std::optional<RigController::Subdivision> RigController::subdivisionFromRaw(int raw) {
  if (raw < 0 || raw > 3) return std::nullopt;
  return static_cast<Subdivision>(raw);
}

double RigController::factor(Subdivision subdivision) {
  switch (subdivision) {
    case Subdivision::quarter:
      return 1.0;
    case Subdivision::dottedEighth:
      return 0.75;
    case Subdivision::eighth:
      return 0.5;
    case Subdivision::triplet:
      return 1.0 / 3.0;
  }
  return 1.0;
}

// ---- construction ----

RigController::Services RigController::Services::standard() {
  return Services{&fnd::mainQueue(), &fnd::globalPool(), &fnd::standardDefaults(), &RigStore::shared(),
                  makeDeviceOutput()};
}

RigController::RigController(Token, std::shared_ptr<RigBackend> engine_, bool isPlugin_, std::optional<Rig> startRig,
                             Services services)
    : services_(std::move(services)),
      engine(std::move(engine_)),
      isPlugin(isPlugin_),
      rig(*this, startRig ? std::move(*startRig) : services_.store->loadCurrent()),
      userLibrary(*this, services_.store->loadLibrary()),
      preview(services_.output, *services_.main),
      wheelTarget_(services_.defaults->getString(wheelTargetKey).value_or("")) {
  rig.onDidSet([this](const Rig&) { rigDidChange(); });
  userLibrary.onDidSet([this](const std::vector<Rig>&) {
    if (!isPlugin) services_.store->saveLibrary(userLibrary.get());
  });
  micEnabled.onDidSet([this](const bool&) {
    engine->setMicAllowed(micEnabled.get());
    refreshHostStatus();
  });
  inputMask.onDidSet([this](const int&) {
    engine->setInputMask(inputMask.get());
    services_.defaults->setInt(inputMaskKey, inputMask.get());
  });
  bass.onDidSet([this](const bool& old) {
    if (isPlugin || bass.get() == old) return;
    benchLights.held = {};
  });
}

std::shared_ptr<RigController> RigController::make(std::shared_ptr<RigBackend> engine, bool isPlugin,
                                                   std::optional<Rig> rig, Services services) {
  auto controller =
      std::make_shared<RigController>(Token{}, std::move(engine), isPlugin, std::move(rig), std::move(services));
  controller->install();
  return controller;
}

RigController::~RigController() {
  cancel(saveTask_);
  cancel(toastTask_);
}

void RigController::install() {
  const auto unit = engine->au();
  if (unit) unit->applyRig(rig.get());
  if (isPlugin && unit && unit->isInstrument()) {
    bass = engine->heldStrings().isBass();
    showStrings = true;
    startHostKeysTimer();
  }
  const std::int64_t stored = services_.defaults->getInt(inputMaskKey).value_or(0);
  inputMask = static_cast<int>(std::clamp<std::int64_t>(stored, 1, 3));
  engine->setInputMask(inputMask.get());

  std::weak_ptr<RigController> weak = weak_from_this();
  fnd::Executor* main = services_.main;
  engine->setOnRouteChange([weak, main] {
    main->post([weak] {
      if (auto self = weak.lock()) self->refreshHostStatus();
    });
  });
  refreshHostStatus();
}

// ---- tasks ----

RigController::PendingTask RigController::schedule(double seconds, std::function<void(RigController&)> task) {
  auto handle = std::make_shared<bool>(false);
  std::weak_ptr<RigController> weak = weak_from_this();
  services_.main->postAfter(seconds, [weak, handle, task = std::move(task)] {
    if (*handle) return;
    if (auto self = weak.lock()) task(*self);
  });
  return handle;
}

void RigController::cancel(PendingTask& task) {
  if (task) *task = true;
  task.reset();
}

// ---- rig edits ----

void RigController::rigDidChange() {
  if (!adopting_) {
    if (auto unit = engine->au()) unit->applyRig(rig.get());
  }
  if (isPlugin) return;
  cancel(saveTask_);
  saveTask_ = schedule(saveDelaySeconds, [](RigController& self) {
    if (!self.isPlugin) self.services_.store->saveCurrent(self.rig.get());
  });
}

void RigController::publish(Rig edited) { rig = std::move(edited); }

void RigController::setUserLibrary(std::vector<Rig> rigs) { userLibrary = std::move(rigs); }

void RigController::pull(PedalKind kind) {
  Rig r = rig.get();
  std::erase_if(r.chain, [&](const PedalConfig& p) { return p.kind == kind; });
  publish(std::move(r));
  if (selectedPedal.get() == kind) selectedPedal = rig->chain.empty() ? PedalKind::looper : rig->chain.front().kind;
  showToast(modelCodeText(kind) + " PULLED");
}

void RigController::togglePedal(PedalKind kind) {
  Rig r = rig.get();
  auto it = std::find_if(r.chain.begin(), r.chain.end(), [&](const PedalConfig& p) { return p.kind == kind; });
  if (it != r.chain.end()) it->enabled = !it->enabled;
  publish(std::move(r));
  showToast(modelCodeText(kind) + (rig->config(kind).enabled ? " ON" : " OFF"));
}

void RigController::moveDragged(PedalKind target) {
  if (!dragged || *dragged == target) return;
  Rig r = rig.get();
  auto position = [&](PedalKind k) {
    return std::find_if(r.chain.begin(), r.chain.end(), [&](const PedalConfig& p) { return p.kind == k; });
  };
  auto from = position(*dragged), to = position(target);
  if (from == r.chain.end() || to == r.chain.end()) return;
  // Inserting at the target's old index puts a pedal moved forward just after the target and one
  // moved backward just before it.
  const auto j = to - r.chain.begin();
  PedalConfig moving = std::move(*from);
  r.chain.erase(from);
  r.chain.insert(r.chain.begin() + j, std::move(moving));
  publish(std::move(r));
}

void RigController::setKnob(PedalKind kind, int index, double value) {
  Rig r = rig.get();
  auto it = std::find_if(r.chain.begin(), r.chain.end(), [&](const PedalConfig& p) { return p.kind == kind; });
  if (it != r.chain.end()) it->setKnob(index, value);
  publish(std::move(r));
  setWheelTarget("p:" + std::to_string(rawValue(kind)) + ":" + std::to_string(index));
}

void RigController::setAmp(std::string_view key, double value) {
  Rig r = rig.get();
  r.amp.setValue(value, key);
  publish(std::move(r));
  setWheelTarget("a:" + std::string(key));
}

void RigController::toggleAmp() {
  Rig r = rig.get();
  const bool on = !r.amp.on.value_or(true);
  r.amp.on = on;
  publish(std::move(r));
  showToast(on ? "AMP ON" : "AMP OFF · PEDALS ONLY");
}

std::vector<LoadedIR> RigController::loadedIRs() const {
  const auto unit = engine->au();
  return unit ? unit->loadedIRs() : std::vector<LoadedIR>{};
}

int RigController::speakerIndex() const {
  const auto unit = engine->au();
  const int count = unit ? static_cast<int>(unit->loadedIRs().size()) : 0;
  if (count == 0) return 0;
  // A cabinet number that is not finite or not an int counts as absent.
  int c = 4;
  if (const auto cab = rig->amp.cabIR; cab && std::isfinite(*cab) && std::abs(*cab) < 2147483647.0)
    c = static_cast<int>(*cab);
  return (c > 0 && c <= count) ? c : std::min(4, count);
}

void RigController::cycleSpeaker() {
  const std::vector<LoadedIR> irs = loadedIRs();
  if (irs.empty()) {
    showToast("NO IRS — DROP A WAV IN FILES ▸ K-72 ▸ IRS");
    return;
  }
  const int count = static_cast<int>(irs.size());
  Rig r = rig.get();
  r.amp.cabIR = double(speakerIndex() % count + 1);
  publish(std::move(r));
  const int index = speakerIndex();
  showToast("SPEAKER: " + (index >= 1 && index <= count ? irs[std::size_t(index - 1)].name : std::string("1×12")));
}

void RigController::checkForNewSpeakers() {
  const std::vector<LoadedIR> irs = loadedIRs();
  const int count = static_cast<int>(irs.size());
  if (lastIRCount_ >= 0 && count > lastIRCount_) showToast("SPEAKER ADDED — " + irs.back().name);
  lastIRCount_ = count;
}

void RigController::stepPreset(int by) {
  std::vector<Rig> candidates = userLibrary.get();
  const auto& factory = Rig::factory();
  candidates.insert(candidates.end(), factory.begin(), factory.end());
  if (candidates.empty()) return;
  const auto length = static_cast<std::int64_t>(candidates.size());
  auto match = std::find_if(candidates.begin(), candidates.end(), [&](const Rig& r) { return r.name == rig->name; });
  // Without a match the step lands on the first candidate.
  std::int64_t position = 0;
  if (match != candidates.end()) {
    position = ((match - candidates.begin()) + std::int64_t(by)) % length;
    if (position < 0) position += length;
  }
  apply(candidates[std::size_t(position)]);
}

void RigController::apply(Rig r) {
  r.normalize();
  publish(std::move(r));
  const auto& chain = rig->chain;
  const bool looper =
      std::any_of(chain.begin(), chain.end(), [](const PedalConfig& p) { return p.kind == PedalKind::looper; });
  selectedPedal = (looper || chain.empty()) ? PedalKind::looper : chain.front().kind;
  showRigs = false;
  showToast(rig->name);
}

void RigController::adoptHostRig(const Rig& r) {
  if (!isPlugin || r == rig.get()) return;
  adopting_ = true;
  rig = r;
  adopting_ = false;
}

void RigController::refreshHostStatus() {
  outputName = "HOST";
  latencyMs = 0.0;
  micMuted = false;
  speakerGuard = false;
  micBleedRisk = false;
  engine->heldParams().wetMuted.store((micMuted.get() || speakerGuard.get()) ? 1 : 0, std::memory_order_relaxed);
  inputName = "TAP TO CONNECT";
}

void RigController::toggleMic() {
  micEnabled = !micEnabled.get();
  if (micEnabled.get()) didRequestMic_ = true;
  showToast(micEnabled.get() ? "MIC LIVE — WATCH LEVELS" : "MIC OFF");
}

bool RigController::isInstrument() const {
  if (!isPlugin) return true;
  const auto unit = engine->au();
  return unit && unit->isInstrument();
}

// ---- tempo and looper ----

void RigController::tapTempo() {
  const double now = services_.main->clock().now();
  if (!tapTimes_.empty() && now - tapTimes_.back() > tapResetSeconds) tapTimes_.clear();
  tapTimes_.push_back(now);
  if (tapTimes_.size() > 4) tapTimes_.erase(tapTimes_.begin(), tapTimes_.end() - 4);
  if (tapTimes_.size() < 2) return;
  std::vector<double> intervals;
  for (std::size_t i = 1; i < tapTimes_.size(); ++i) intervals.push_back(tapTimes_[i] - tapTimes_[i - 1]);
  const std::size_t n = std::min<std::size_t>(3, intervals.size());
  double sum = 0.0;
  for (std::size_t i = intervals.size() - n; i < intervals.size(); ++i) sum += intervals[i];
  tappedQuarterMs_ = sum / double(n) * 1000.0;
  applyTappedTempo();
}

void RigController::nextSubdivision() {
  subdivision = static_cast<Subdivision>((static_cast<int>(subdivision.get()) + 1) % 4);
  applyTappedTempo();
}

void RigController::applyTappedTempo() {
  if (!tappedQuarterMs_) return;
  const double ms = clampFinite(*tappedQuarterMs_ * factor(subdivision.get()), 20.0, 2000.0, 20.0);
  Rig r = rig.get();
  auto it =
      std::find_if(r.chain.begin(), r.chain.end(), [](const PedalConfig& p) { return p.kind == PedalKind::delay; });
  if (it != r.chain.end()) it->setKnob(0, std::clamp(std::log(ms / 20.0) / std::log(100.0), 0.0, 1.0));
  publish(std::move(r));
  showToast(modelCodeText(PedalKind::delay) + " " + std::to_string(truncSat(ms)) + " MS");
}

double RigController::knob(PedalKind kind, int index) const {
  const double v = rig->config(kind).value(index);
  if (std::isfinite(v)) return std::clamp(v, 0.0, 1.0);
  return std::clamp(PedalConfig::defaults(kind).value(index), 0.0, 1.0);
}

int RigController::delayTimeMs() const { return truncSat(20.0 * std::pow(100.0, knob(PedalKind::delay, 0))); }

int RigController::looperBPM() const { return truncSat(knob(PedalKind::looper, 1) * 200.0 + 40.0); }

RigController::KnobSwitch RigController::looperTempoAuto() const {
  const double v = knob(PedalKind::looper, 3);
  return {v, v > 0.5};
}

RigController::KnobSwitch RigController::looperCountIn() const {
  const double v = knob(PedalKind::looper, 2);
  return {v, v > 0.5};
}

void RigController::setLooperTempo(int bpm) {
  Rig r = rig.get();
  auto it =
      std::find_if(r.chain.begin(), r.chain.end(), [](const PedalConfig& p) { return p.kind == PedalKind::looper; });
  if (it != r.chain.end()) {
    it->setKnob(1, double(std::clamp(bpm, 40, 240) - 40) / 200.0);
    it->setKnob(3, 0.0);
  }
  publish(std::move(r));
}

void RigController::toggleLooperTempoAuto() {
  Rig r = rig.get();
  auto it =
      std::find_if(r.chain.begin(), r.chain.end(), [](const PedalConfig& p) { return p.kind == PedalKind::looper; });
  if (it != r.chain.end()) it->setKnob(3, knob(PedalKind::looper, 3) > 0.5 ? 0.0 : 1.0);
  publish(std::move(r));
  showToast(looperTempoAuto().on ? "TEMPO: AUTO — FOLLOWS THE LOOP" : "TEMPO: MANUAL");
}

void RigController::toggleCountIn() {
  Rig r = rig.get();
  auto it =
      std::find_if(r.chain.begin(), r.chain.end(), [](const PedalConfig& p) { return p.kind == PedalKind::looper; });
  if (it != r.chain.end()) it->setKnob(2, knob(PedalKind::looper, 2) > 0.5 ? 0.0 : 1.0);
  publish(std::move(r));
  showToast(looperCountIn().on ? "COUNT-IN ON" : "COUNT-IN OFF");
}

void RigController::requestLoopRecord() {
  const bool countIn = knob(PedalKind::looper, 2) > 0.5;
  RigParams& params = engine->heldParams();
  params.increment(params.loopRecordReq);
  showToast(countIn ? "COUNT-IN…" : "LOOP OPEN — PLAY");
}

// ---- toasts, host keys, foot wheel ----

void RigController::showToast(std::string text) {
  toast = std::move(text);
  cancel(toastTask_);
  toastTask_ = schedule(toastSeconds, [](RigController& self) { self.toast = std::nullopt; });
}

void RigController::startHostKeysTimer() {
  hostKeysTimer_.reset();
  std::weak_ptr<RigController> weak = weak_from_this();
  hostKeysTimer_ = services_.main->repeating(hostKeysInterval, hostKeysInterval, [weak] {
    auto self = weak.lock();
    if (!self) return;  // the timer ended with the controller
    std::map<int, int> held;
    if (const auto unit = self->engine->au()) {
      for (int i = 0; i < RenderState::kStrings; ++i) {
        const std::int32_t note = unit->state()->held[std::size_t(i)].load(std::memory_order_relaxed);
        if (note >= 0) held.emplace(i, note);
      }
    }
    if (held != self->benchLights.held.get()) self->benchLights.held = std::move(held);
  });
}

void RigController::setWheelTarget(std::string target) {
  if (target == wheelTarget_) return;
  wheelTarget_ = std::move(target);
  services_.defaults->setString(wheelTargetKey, wheelTarget_);
}

// ---- face readouts ----

int RigController::springsTempF() const { return truncSat(knob(PedalKind::springs, 4) * 172.0 + 40.0); }

int RigController::quartzPeriodMs() const {
  const float t = static_cast<float>(knob(PedalKind::quartz, 0));
  return truncSat(400.0f * std::pow(0.1f, t));
}

int RigController::quartzWeek() const { return roundSat(knob(PedalKind::quartz, 4) * 127.0) & 0x7F; }

void RigController::nextQuartzWeek() {
  const int week = quartzWeek();
  auto it = std::find(quartzWeekPresets.begin(), quartzWeekPresets.end(), week);
  const int next =
      it == quartzWeekPresets.end() || it + 1 == quartzWeekPresets.end() ? quartzWeekPresets.front() : *(it + 1);
  setKnob(PedalKind::quartz, 4, double(next) / 127.0);
}

int RigController::wirelessStation() const { return roundSat(knob(PedalKind::wireless, 0) * 106.0 + 54.0); }

// ---- presets, rig files and the shelf ----

void RigController::addPedal(PedalKind kind) {
  const auto& chain = rig->chain;
  if (std::any_of(chain.begin(), chain.end(), [&](const PedalConfig& p) { return p.kind == kind; })) return;
  if (chain.size() >= boardSlots) {
    showToast("BOARD FULL — EIGHT SLOTS. PULL ONE FIRST");
    return;
  }
  Rig r = rig.get();
  r.chain.push_back(PedalConfig::defaults(kind, true));
  publish(std::move(r));
  selectedPedal = kind;
  showToast(modelCodeText(kind) + " ON THE BOARD · ON");
}

void RigController::savePreset(std::string_view text) {
  const std::string name = fnd::uppercased(trimBlanks(text));
  if (name.empty()) return;
  Rig r = rig.get();
  r.name = name;
  r.ts = secondsSince1970(services_.main->clock().date());
  std::vector<Rig> library = userLibrary.get();
  auto same = std::find_if(library.begin(), library.end(), [&](const Rig& x) { return x.name == name; });
  if (same != library.end())
    *same = r;
  else
    library.insert(library.begin(), r);
  setUserLibrary(std::move(library));
  publish(r);
  showToast("SAVED " + name);
  fileRig(r);
}

void RigController::fileRig(const Rig& r) {
  const auto json = r.encode();
  if (!json) {
    showToast("COULD NOT READ THAT RIG");
    return;
  }
  std::string fileName = shareFileName(r.name);
  showToast("FILING…");
  std::weak_ptr<RigController> weak = weak_from_this();
  fnd::Executor* main = services_.main;
  services_.utility->post(
      [weak, main, fileName = std::move(fileName), data = *json] { fileToLibrary(weak, *main, fileName, data); });
}

std::string RigController::shareFileName(std::string_view rigName) {
  const std::string app = VantorLibrary::appName();
  const std::u32string raw =
      fnd::decodeUtf8((app.empty() ? std::string("K-72") : app) + " " + fnd::uppercased(rigName) + " RIG.rig.json");
  // Names come from other apps' files: a separator, a control character or a leading dot would
  // put the file outside its folder or hide it.
  std::u32string name;
  for (char32_t c : raw) {
    if (c == U'/' || c == U'\\')
      name += U'-';
    else if (c < 0x20 || (c >= 0x7F && c <= 0x9F))
      name += U' ';
    else
      name += c;
  }
  for (char32_t& c : name) {
    if (c != U'.') break;
    c = U'-';
  }
  return fnd::encodeUtf8(name);
}

fs::path RigController::rigsFolder(const fs::path& container) {
  if (auto app = VantorLibrary::appFolderURL()) return *app / "RIGS";
  const std::string app = VantorLibrary::appName();
  return container / (app.empty() ? std::string("K-72") : app) / "RIGS";
}

fs::path RigController::chainsFolder(const fs::path& container) { return container / "VANTOR" / "SOUNDS" / "CHAINS"; }

void RigController::fileToLibrary(std::weak_ptr<RigController> owner, fnd::Executor& main, const std::string& fileName,
                                  const std::string& data) {
  const auto container = VantorLibrary::containerURL();
  if (!container) {
    toastOn(main, owner, "ICLOUD IS OUT OF REACH");
    return;
  }
  const fs::path folder = rigsFolder(*container);
  std::error_code ec;
  fs::create_directories(folder, ec);
  const fs::path url = folder / fileName;
  if (fs::path(fileName).has_parent_path() || url.parent_path() != folder) {
    toastOn(main, owner, "COULD NOT FILE IT");
    return;
  }
  if (const auto existing = fnd::readFile(url, data.size()); existing && *existing == data) {
    toastOn(main, owner, "ALREADY ON THE SHELF");
    return;
  }
  toastOn(main, owner, fnd::writeFileAtomically(url, data) ? "ON THE LIBRARY — FIND IT IN P-3" : "COULD NOT FILE IT");
}

void RigController::startLibraryImport() {
  std::weak_ptr<RigController> weak = weak_from_this();
  fnd::Executor* main = services_.main;
  services_.utility->post([weak, main] { importLibraryRigs(weak, *main); });
}

void RigController::importLibraryRigs(std::weak_ptr<RigController> owner, fnd::Executor& main) {
  const auto container = VantorLibrary::containerURL();
  if (!container) return;
  std::vector<Rig> collected;
  for (const fs::path& folder : {rigsFolder(*container), chainsFolder(*container)}) {
    std::vector<std::string> names;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
      const std::string name = it->path().filename().string();
      const std::string lower = lowerASCII(name);
      if (!name.starts_with(".") && lower.ends_with(".rig.json")) names.push_back(name);
    }
    std::sort(names.begin(), names.end(),
              [](const std::string& a, const std::string& b) { return fnd::scalarLess(a, b); });
    for (const std::string& name : names) {
      const auto data = fnd::readFile(folder / name, Rig::maxJSONBytes);
      if (!data) continue;
      auto r = Rig::decodeLeniently(*data, Rig());
      if (!r) continue;
      if (std::any_of(collected.begin(), collected.end(), [&](const Rig& x) { return x.name == r->name; })) continue;
      r->normalize();
      collected.push_back(std::move(*r));
    }
  }
  if (collected.empty()) return;
  main.post([owner = std::move(owner), collected = std::move(collected)] {
    if (auto self = owner.lock()) self->mergeLibraryRigs(collected);
  });
}

void RigController::mergeLibraryRigs(const std::vector<Rig>& rigs) {
  int count = 0;
  const auto& factory = Rig::factory();
  for (const Rig& r : rigs) {
    auto named = [&](const Rig& x) { return x.name == r.name; };
    if (std::any_of(userLibrary->begin(), userLibrary->end(), named)) continue;
    if (std::any_of(factory.begin(), factory.end(), named)) continue;
    std::vector<Rig> library = userLibrary.get();
    library.push_back(r);
    setUserLibrary(std::move(library));
    ++count;
  }
  if (count > 0) showToast(std::to_string(count) + " FROM THE LIBRARY");
}

// ---- takes and preview ----

std::optional<fs::path> RigController::takesFolder() {
  const auto documents = fnd::documentsFolder();
  if (!documents) return std::nullopt;
  return *documents / "Takes";
}

void RigController::reloadTakes() {
  std::vector<Take> list;
  if (const auto folder = takesFolder()) {
    for (VantorTake& take : VantorTake::list(*folder, std::string(takeTag))) {
      double duration = 0.0;
      if (take.audio) {
        if (const auto info = media::soundInfo(*take.audio); info && info->sampleRate > 0.0)
          duration = double(info->frames) / info->sampleRate;
      }
      list.push_back(Take{std::move(take), duration});
    }
  }
  takes = std::move(list);
}

std::optional<fs::path> RigController::nextTakeFolder(std::string_view base) {
  const auto folder = takesFolder();
  if (!folder) return std::nullopt;
  fs::path candidate = *folder / std::string(base);
  for (int n = 2;; ++n) {
    std::error_code ec;
    const fs::file_type type = fs::symlink_status(candidate, ec).type();
    if (type == fs::file_type::not_found) return candidate;
    // A name the folder cannot hold (too long) or a folder that cannot be searched fails the
    // same way for every number: there is no free name to find.
    if (ec || n == std::numeric_limits<int>::max()) return std::nullopt;
    candidate = *folder / (std::string(base) + " " + std::to_string(n));
  }
}

RigController::TakePrint RigController::printTake(double from, double to) {
  TapeCore& tape = engine->idleTape();
  const auto frames = tape.capture(from, to);
  if (!frames) return {"NOTHING ON TAPE THERE", true};
  const TakePrint failed{"TAPE PRINT FAILED", true};

  const std::string base =
      TapeDeckView::recordingName(takeTag, rig->name, std::nullopt, services_.main->clock().date());
  const auto takesRoot = takesFolder();
  if (!takesRoot) return failed;
  std::error_code ec;
  fs::create_directories(*takesRoot, ec);
  // The folder is made exclusively: a name another print has just taken is never shared.
  std::optional<fs::path> folder;
  for (int attempt = 0; attempt < 1000 && !folder; ++attempt) {
    const auto candidate = nextTakeFolder(base);
    if (!candidate) return failed;
    if (fs::create_directory(*candidate, ec))
      folder = candidate;
    else if (ec)
      return failed;
  }
  if (!folder) return failed;

  if (!media::writeWav16(*folder / "audio.wav", {frames->left, frames->right}, tape.sampleRate)) {
    fs::remove_all(*folder, ec);
    return failed;
  }
  const auto json = rig->encode();
  const bool rigWritten = json && fnd::writeFileAtomically(*folder / "rig.rig.json", *json, false);

  reloadTakes();
  if (auto take = VantorTake::load(*folder)) {
    std::weak_ptr<RigController> weak = weak_from_this();
    VantorTake::sendToShelf(std::move(*take), [weak](std::string answer) {
      if (auto self = weak.lock()) self->showToast(std::move(answer));
    });
  }
  return {rigWritten ? "TAKE DOWN — WAV + RIG IN THE FOLDER" : "TAKE DOWN — WAV ONLY, THE RIG DIDN'T WRITE", false};
}

void RigController::sendTake(const VantorTake& take) {
  std::string readable = take.name;
  if (const auto tag = VantorTake::displayName(take.name))
    readable = take.name.substr(std::min(take.name.size(), tag->size() + 1));
  showToast("SENDING " + readable + "…");
  std::weak_ptr<RigController> weak = weak_from_this();
  VantorTake::sendToShelf(take, [weak](std::string answer) {
    if (auto self = weak.lock()) self->showToast(std::move(answer));
  });
}

void RigController::eraseTake(const VantorTake& take) {
  if (previewURL.get() == take.audio) {
    preview.stop();
    previewURL = std::nullopt;
  }
  // Only a take folder directly inside the takes folder is ever removed.
  bool erased = false;
  if (const auto root = takesFolder()) {
    std::error_code ec;
    fs::path url = take.url.lexically_normal();
    if (url.filename().empty()) url = url.parent_path();  // "…/name/" names the folder too
    const fs::path name = url.filename();
    const bool child = !name.empty() && name != "." && name != ".." && fs::equivalent(url.parent_path(), *root, ec) &&
                       !ec && fs::symlink_status(url, ec).type() == fs::file_type::directory;
    if (child) {
      fs::remove_all(url, ec);
      erased = !ec && fs::symlink_status(url, ec).type() == fs::file_type::not_found;
    }
  }
  reloadTakes();
  showToast(erased ? "TAKE ERASED" : "COULD NOT ERASE THAT TAKE");
}

void RigController::togglePreview(const VantorTake& take) {
  if (!take.audio) return;
  if (previewURL.get() == take.audio) {
    preview.stop();
    previewURL = std::nullopt;
    return;
  }
  std::weak_ptr<RigController> weak = weak_from_this();
  const bool started = preview.play(*take.audio, [weak] {
    if (auto self = weak.lock()) self->previewURL = std::nullopt;
  });
  // Marked playing only once the sound really started.
  previewURL = started ? take.audio : std::nullopt;
}

}  // namespace k72
