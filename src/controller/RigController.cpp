// The rig controller: construction, its delayed tasks, and the rig edits with their common path.
#include "src/controller/RigController.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "platform/foundation/Log.h"
#include "platform/foundation/Queues.h"
#include "src/audiounit/K72AudioUnit.h"
#include "src/audiounit/RigStore.h"
#include "src/controller/RigControllerHelpers.h"
#include "src/dsp/RigParams.h"
#include "src/dsp/StringBank.h"
#include "src/tape/SessionSpool.h"

namespace k72 {

using namespace controller_detail;

// ---- construction ----

RigController::Services RigController::Services::standard() {
  return Services{&fnd::mainQueue(), &fnd::globalPool(), &fnd::standardDefaults(),
                  &RigStore::shared(), nullptr,              &fnd::systemLog()};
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
  micEnabled.onDidSet([this](const bool&) {
    engine->setMicAllowed(micEnabled.get());
    refreshHostStatus();
  });
  inputMask.onDidSet([this](const int&) {
    engine->setInputMask(inputMask.get());
    services_.defaults->setInt(inputMaskKey, inputMask.get());
  });
  benchMIDIOn.onDidSet([this](const bool&) { engine->setMidiOn(benchMIDIOn.get()); });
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
  // The instrument opens as the string bank was made, in a host or not: a bass unit shows the bass. The notes
  // its MIDI holds light the dock in a host and in the app that hosts the unit itself.
  if (unit && unit->isInstrument()) {
    bass = engine->heldStrings().isBass();
    if (isPlugin) showStrings = true;
    startHostKeysTimer();
  }
  engine->setMidiOn(benchMIDIOn.get());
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

  // The spool announces before it changes: the flag is read once the change is done.
  SessionSpool& spool = engine->sessionSpool();
  sessionWatch_ = spool.observeWillChange([weak, main] {
    main->post([weak] {
      auto self = weak.lock();
      if (!self) return;
      const bool running = self->engine->sessionSpool().isRecording();
      if (running == self->longRecording.get()) return;
      self->longRecording = running;
      // A finished long recording joins the takes list.
      if (!running) self->reloadTakes();
    });
  });
  if (spool.isRecording()) longRecording = true;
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
    // A rig the store refuses (too large to read back, or the disk failed) keeps the stored one.
    if (!self.isPlugin && !self.services_.store->saveCurrent(self.rig.get()))
      self.services_.log->write(std::string(fnd::kLogTag) + " the current rig could not be stored");
  });
}

void RigController::publish(Rig edited) { rig = std::move(edited); }

bool RigController::setUserLibrary(std::vector<Rig> rigs) {
  // A library the store refuses (too large to read back, or the disk failed) keeps the stored one.
  if (!isPlugin && !services_.store->saveLibrary(rigs)) {
    services_.log->write(std::string(fnd::kLogTag) + " the rig library could not be stored");
    return false;
  }
  userLibrary = std::move(rigs);
  return true;
}

void RigController::pull(PedalKind kind) {
  Rig r = rig.get();
  std::erase_if(r.chain, [&](const PedalConfig& p) { return p.kind == kind; });
  publish(std::move(r));
  if (selectedPedal.get() == kind) selectedPedal = rig->chain.empty() ? PedalKind::looper : rig->chain.front().kind;
  showToast(modelCodeText(kind) + " PULLED");
}

void RigController::togglePedal(PedalKind kind) {
  Rig r = rig.get();
  if (PedalConfig* pedal = r.find(kind)) pedal->enabled = !pedal->enabled;
  publish(std::move(r));
  showToast(modelCodeText(kind) + (rig->config(kind).enabled ? " ON" : " OFF"));
}

void RigController::moveDragged(PedalKind target) {
  if (!dragged || *dragged == target) return;
  Rig r = rig.get();
  const PedalConfig* from = r.find(*dragged);
  const PedalConfig* to = r.find(target);
  if (!from || !to) return;
  // Inserting at the target's old index puts a pedal moved forward just after the target and one
  // moved backward just before it.
  const auto i = from - r.chain.data(), j = to - r.chain.data();
  PedalConfig moving = std::move(r.chain[i]);
  r.chain.erase(r.chain.begin() + i);
  r.chain.insert(r.chain.begin() + j, std::move(moving));
  publish(std::move(r));
}

void RigController::setKnob(PedalKind kind, int index, double value) {
  Rig r = rig.get();
  if (PedalConfig* pedal = r.find(kind)) pedal->setKnob(index, value);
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
  selectedPedal = (rig->has(PedalKind::looper) || chain.empty()) ? PedalKind::looper : chain.front().kind;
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
  // Inside a host (and before an app outside one reports its session) the host owns the route.
  const AudioRoute* session = isPlugin || !route_ ? nullptr : &*route_;
  outputName = session ? session->output : std::string("HOST");
  latencyMs = session && std::isfinite(session->latencyMs) ? std::max(0.0, session->latencyMs) : 0.0;
  micMuted = false;
  speakerGuard = false;
  micBleedRisk = false;
  if (!session) {
    inputName = "TAP TO CONNECT";
    return;
  }
  inputName = session->inputGranted ? session->input : std::string("NO INPUT");
  if (micGranted.get() != session->inputGranted) micGranted = session->inputGranted;
}

void RigController::setAudioRoute(AudioRoute route) {
  if (isPlugin) return;
  route_ = std::move(route);
  refreshHostStatus();
}

void RigController::toggleMic() {
  micEnabled = !micEnabled.get();
  if (micEnabled.get()) didRequestMic_ = true;
  showToast(micEnabled.get() ? "MIC LIVE — WATCH LEVELS" : "MIC OFF");
}

bool RigController::isInstrument() const {
  // In a host and in the app alike, the unit answers: the effect has no strings to play.
  const auto unit = engine->au();
  return unit && unit->isInstrument();
}

}  // namespace k72
