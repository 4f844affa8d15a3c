// The lilv-based host: world, URID map, features, port wiring, block runs and state.
#include "hosts/cli/Lv2Host.h"

#include <lv2/atom/atom.h>
#include <lv2/atom/forge.h>
#include <lv2/atom/util.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/core/lv2.h>
#include <lv2/midi/midi.h>
#include <lv2/parameters/parameters.h>
#include <lv2/state/state.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace k72cli {

namespace {

// A lilv node that frees itself.
struct Node {
  LilvNode* node;
  Node(LilvWorld* world, const char* uri) : node(lilv_new_uri(world, uri)) {}
  ~Node() { lilv_node_free(node); }
  // Copying is ruled out because two copies would free the same lilv node twice.
  Node(const Node&) = delete;
  Node& operator=(const Node&) = delete;
};

}  // namespace

// Looks in three places in order: the K72_BUNDLE variable, the folders at and above the
// executable, then a path fixed at build time if there is one. The first that holds a bundle wins,
// and finding none throws.
std::filesystem::path k72BundleFolder() {
  namespace fs = std::filesystem;
  // Both the manifest and the binary must be there. With an error code passed in, a path that
  // cannot be examined counts as no bundle instead of throwing.
  auto isBundle = [](const fs::path& p) {
    std::error_code ec;
    return fs::exists(p / "manifest.ttl", ec) && fs::exists(p / "k72.so", ec);
  };
  if (const char* env = std::getenv("K72_BUNDLE"); env != nullptr && *env != '\0') {
    // A variable that is set but wrong throws below rather than falling through, so another bundle
    // is not quietly used in its place.
    if (isBundle(env)) return env;
    throw HostError(std::string("K72_BUNDLE points at ") + env + ", which holds no k72.lv2 bundle");
  }
  std::error_code ec;
  const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  fs::path folder = exe.parent_path();
  // Tries the executable's own folder and two above it: for /a/b/bin/k72 these are /a/b/bin, /a/b
  // and /a. A failed link read sets ec and skips the loop.
  for (int up = 0; up < 3 && !ec && !folder.empty(); ++up, folder = folder.parent_path())
    if (isBundle(folder / "k72.lv2")) return folder / "k72.lv2";
#ifdef K72_INSTALLED_BUNDLE
  if (isBundle(K72_INSTALLED_BUNDLE)) return K72_INSTALLED_BUNDLE;
#endif
  throw HostError("the k72.lv2 bundle was not found near " + exe.parent_path().string() + " (build it first)");
}

// The C callbacks get this object back through the handle, so the mapper has to stay at one
// address for as long as a plug-in may use its features.
UridMapper::UridMapper() {
  map_.handle = this;
  map_.map = [](LV2_URID_Map_Handle h, const char* uri) { return static_cast<UridMapper*>(h)->map(uri); };
  unmap_.handle = this;
  unmap_.unmap = [](LV2_URID_Unmap_Handle h, LV2_URID id) { return static_cast<UridMapper*>(h)->unmap(id); };
}

// An id is the URI's place in uris_ plus one: the first URI gets 1 and sits at index 0. Zero is
// not given out, since LV2 keeps it for "no id". A URI seen before gets its earlier id back.
LV2_URID UridMapper::map(const std::string& uri) {
  std::lock_guard lock(mutex_);
  auto it = ids_.find(uri);
  if (it != ids_.end()) return it->second;
  uris_.push_back(std::make_unique<std::string>(uri));
  const LV2_URID id = LV2_URID(uris_.size());
  ids_.emplace(uri, id);
  return id;
}

const char* UridMapper::unmap(LV2_URID id) const {
  std::lock_guard lock(mutex_);
  // The pointer outlives the lock: each string has its own heap block, which stays put when uris_
  // grows. Id 0 and ids not yet given out yield null.
  return (id >= 1 && id <= uris_.size()) ? uris_[id - 1]->c_str() : nullptr;
}

// Without a bundle, the installed plug-ins are loaded; with one, just that bundle, unless
// alsoInstalled asks for both.
Lv2Host::Lv2Host(const std::optional<std::filesystem::path>& bundle, bool alsoInstalled) : world_(lilv_world_new()) {
  if (!bundle || alsoInstalled) lilv_world_load_all(world_);
  if (!bundle) return;
  std::string folder = std::filesystem::absolute(*bundle).string();
  // lilv expects a bundle's URI to end in a slash, as files named in its manifest are resolved
  // against it.
  if (folder.empty() || folder.back() != '/') folder += '/';
  LilvNode* uri = lilv_new_file_uri(world_, nullptr, folder.c_str());
  lilv_world_load_bundle(world_, uri);
  lilv_node_free(uri);
}

Lv2Host::~Lv2Host() { lilv_world_free(world_); }

// The plug-in belongs to the world, so callers do not free it and must not use it after the host
// is gone.
const LilvPlugin* Lv2Host::plugin(const std::string& uri) const {
  Node node(world_, uri.c_str());
  const LilvPlugin* p = lilv_plugins_get_by_uri(lilv_world_get_all_plugins(world_), node.node);
  if (p == nullptr) throw HostError("no LV2 plug-in with the URI " + uri);
  return p;
}

// The order matters: ids, options and features are made ready first because instantiation reads
// them, and ports are sorted by kind afterwards. Control, atom and CV ports are connected here
// once; audio ports wait for run, which gets new buffers with each call.
Lv2Instance::Lv2Instance(Lv2Host& host, const std::string& uri, const Options& options)
    : host_(host), options_(options), plugin_(host.plugin(uri)) {
  // Written as a negated comparison so that a NaN rate is refused too.
  if (!(options.sampleRate > 0.0) || options.maxBlock == 0 || options.atomBytes < 64)
    throw HostError("bad sample rate, block size or atom buffer size");
  UridMapper& u = host.urids();
  atomSequence_ = u.map(LV2_ATOM__Sequence);
  atomChunk_ = u.map(LV2_ATOM__Chunk);
  atomObject_ = u.map(LV2_ATOM__Object);
  stateChangedType_ = u.map(LV2_STATE__StateChanged);
  midiEvent_ = u.map(LV2_MIDI__MidiEvent);
  atomFloat_ = u.map(LV2_ATOM__Float);

  blockLength_ = options.maxBlock;
  rate_ = float(options.sampleRate);
  const LV2_URID atomInt = u.map(LV2_ATOM__Int);
  // The options hold pointers to members of this object, not copies, so those members must keep
  // their addresses while the plug-in lives. The all-zero entry ends the list.
  optionList_ = {{
      {LV2_OPTIONS_INSTANCE, 0, u.map(LV2_BUF_SIZE__minBlockLength), sizeof(std::int32_t), atomInt, &minBlock_},
      {LV2_OPTIONS_INSTANCE, 0, u.map(LV2_BUF_SIZE__maxBlockLength), sizeof(std::int32_t), atomInt, &blockLength_},
      {LV2_OPTIONS_INSTANCE, 0, u.map(LV2_BUF_SIZE__nominalBlockLength), sizeof(std::int32_t), atomInt, &blockLength_},
      {LV2_OPTIONS_INSTANCE, 0, u.map(LV2_PARAMETERS__sampleRate), sizeof(float), atomFloat_, &rate_},
      {LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr},
  }};
  if (options.features) {
    featureStore_ = {
        {LV2_URID__map, u.mapFeature()},
        {LV2_URID__unmap, u.unmapFeature()},
        {LV2_OPTIONS__options, optionList_.data()},
        {LV2_BUF_SIZE__boundedBlockLength, nullptr},
        {LV2_WORKER__schedule, &workerSchedule_},
    };
    // The feature list above already holds this struct's address; it is filled in before
    // instantiation, when the plug-in first sees it.
    workerSchedule_ = {this, &Lv2Instance::scheduleWork};
    for (const LV2_Feature& f : featureStore_) features_.push_back(&f);
  }
  // The null pointer marks the end of the feature array, which carries no count.
  features_.push_back(nullptr);

  instance_ = lilv_plugin_instantiate(plugin_, options.sampleRate, options.features ? features_.data() : nullptr);
  if (instance_ == nullptr) throw HostError("the plug-in " + uri + " could not be instantiated");
  worker_ =
      static_cast<const LV2_Worker_Interface*>(lilv_instance_get_extension_data(instance_, LV2_WORKER__interface));

  LilvWorld* w = host.world();
  Node audio(w, LV2_CORE__AudioPort), control(w, LV2_CORE__ControlPort), input(w, LV2_CORE__InputPort),
      atom(w, LV2_ATOM__AtomPort), cvPort(w, LV2_CORE__CVPort), midi(w, LV2_MIDI__MidiEvent);
  silence_.assign(options.maxBlock, 0.0f);
  scratch_.assign(options.maxBlock, 0.0f);
  cvBuffer_.assign(options.maxBlock, 0.0f);
  const std::uint32_t ports = lilv_plugin_get_num_ports(plugin_);
  std::vector<float> mins(ports), maxs(ports), defaults(ports);
  lilv_plugin_get_port_ranges_float(plugin_, mins.data(), maxs.data(), defaults.data());
  for (std::uint32_t i = 0; i < ports; ++i) {
    const LilvPort* port = lilv_plugin_get_port_by_index(plugin_, i);
    const bool isInput = lilv_port_is_a(plugin_, port, input.node);
    if (lilv_port_is_a(plugin_, port, audio.node)) {
      (isInput ? audioIn_ : audioOut_).push_back(i);
    } else if (lilv_port_is_a(plugin_, port, control.node)) {
      // A port starts at its default, or failing that at its minimum, or at 0. lilv gives NaN for
      // a value the plug-in does not state, so no default and a minimum of 0.5 start the port at
      // 0.5.
      float value = std::isnan(defaults[i]) ? (std::isnan(mins[i]) ? 0.0f : mins[i]) : defaults[i];
      controls_.push_back({i, lilv_node_as_string(lilv_port_get_symbol(plugin_, port)), value, isInput});
    } else if (lilv_port_is_a(plugin_, port, atom.node)) {
      // Stored as 64-bit words because atoms need 8-byte alignment. The size is rounded up: 100
      // bytes become 13 words, or 104 bytes.
      atoms_.push_back({i, isInput, std::vector<std::uint64_t>((options.atomBytes + 7) / 8)});
      // The first atom input that takes MIDI receives the events. What is kept is its position in
      // atoms_, not its port number.
      if (isInput && !midiIn_ && lilv_port_supports_event(plugin_, port, midi.node)) midiIn_ = atoms_.size() - 1;
    } else if (lilv_port_is_a(plugin_, port, cvPort.node)) {
      cv_.push_back(i);
    } else {
      // A constructor that throws does not run its class's destructor, so the instance is freed by
      // hand.
      lilv_instance_free(instance_);
      instance_ = nullptr;
      throw HostError("the plug-in " + uri + " has a port of a kind this host cannot drive");
    }
  }
  // Connected after the loop, because growing controls_ can move its elements and leave the
  // plug-in with stale addresses. For the same reason nothing may be added to controls_ later.
  for (ControlPort& c : controls_) lilv_instance_connect_port(instance_, c.index, &c.value);
  for (AtomPort& a : atoms_) lilv_instance_connect_port(instance_, a.index, a.buffer.data());
  for (std::uint32_t i : cv_) lilv_instance_connect_port(instance_, i, cvBuffer_.data());
}

Lv2Instance::~Lv2Instance() {
  if (instance_ == nullptr) return;
  // LV2 requires an active instance to be deactivated before it is cleaned up.
  if (active_) lilv_instance_deactivate(instance_);
  lilv_instance_free(instance_);
}

// Writes straight into the float the port is connected to, so the plug-in sees it at its next run.
// The value is not held to the port's range; an unknown symbol or an output returns false.
bool Lv2Instance::setControl(const std::string& symbol, float value) {
  for (ControlPort& c : controls_)
    if (c.input && c.symbol == symbol) {
      c.value = value;
      return true;
    }
  return false;
}

// A repeated call does nothing, as LV2 does not allow activating twice in a row. The run method
// does not activate, so the caller has to do it first.
void Lv2Instance::activate() {
  if (active_) return;
  lilv_instance_activate(instance_);
  active_ = true;
}

void Lv2Instance::deactivate() {
  if (!active_) return;
  lilv_instance_deactivate(instance_);
  active_ = false;
}

// Writes a new sequence over the port's buffer for the coming block. Ports other than the MIDI
// input get an empty sequence, so last block's events are not played again. Events go in as given,
// unsorted, so the caller supplies them in time order.
void Lv2Instance::fillSequence(AtomPort& port, std::uint32_t n, const MidiEvent* events, std::size_t count) {
  LV2_Atom_Forge forge;
  lv2_atom_forge_init(&forge, host_.urids().mapFeature());
  lv2_atom_forge_set_buffer(&forge, reinterpret_cast<std::uint8_t*>(port.buffer.data()), port.buffer.size() * 8);
  LV2_Atom_Forge_Frame frame;
  // Unit 0 means that the time stamps count audio frames.
  lv2_atom_forge_sequence_head(&forge, &frame, 0);
  for (std::size_t i = 0; i < count && port.input && midiIn_ && &port == &atoms_[*midiIn_]; ++i) {
    const MidiEvent& e = events[i];
    const std::uint32_t size = std::min<std::uint32_t>(e.size, 3);
    // An event past the block is moved to its last frame: with 256 frames, 300 becomes 255. An
    // empty block uses 0. A forge call that returns 0 has run out of room, which ends the loop.
    if (!lv2_atom_forge_frame_time(&forge, std::min(e.frame, n > 0 ? n - 1 : 0))) break;
    if (!lv2_atom_forge_atom(&forge, size, midiEvent_)) break;
    if (!lv2_atom_forge_write(&forge, e.bytes.data(), size)) break;
  }
  lv2_atom_forge_pop(&forge, &frame);
}

// Does the work at once, on the calling thread, instead of handing it to another. Offline runs
// therefore do not depend on thread timing; the answers are held until the block has run.
LV2_Worker_Status Lv2Instance::scheduleWork(LV2_Worker_Schedule_Handle self, std::uint32_t size, const void* data) {
  auto* instance = static_cast<Lv2Instance*>(self);
  if (instance->worker_ == nullptr || instance->worker_->work == nullptr) return LV2_WORKER_ERR_UNKNOWN;
  return instance->worker_->work(lilv_instance_get_handle(instance->instance_), &Lv2Instance::answerWork, instance,
                                 size, data);
}

LV2_Worker_Status Lv2Instance::answerWork(LV2_Worker_Respond_Handle self, std::uint32_t size, const void* data) {
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  // Copied because the plug-in's data need not last beyond this call.
  static_cast<Lv2Instance*>(self)->workAnswers_.emplace_back(bytes, bytes + size);
  return LV2_WORKER_SUCCESS;
}

void Lv2Instance::deliverWorkAnswers() {
  if (worker_ == nullptr) return;
  LV2_Handle handle = lilv_instance_get_handle(instance_);
  // Answers given while delivering wait for the next run.
  std::vector<std::vector<std::uint8_t>> answers;
  answers.swap(workAnswers_);
  if (worker_->work_response != nullptr)
    for (const auto& a : answers) worker_->work_response(handle, std::uint32_t(a.size()), a.data());
  // Comes after the answers, and also when there were none, to tell the plug-in that this block's
  // deliveries are over.
  if (worker_->end_run != nullptr) worker_->end_run(handle);
}

// Runs one block: connects the audio, prepares the atom buffers, runs the plug-in, hands over
// worker answers, then looks for state changes. When given, in and out need an entry for each
// audio port, in port order; a null entry is allowed.
void Lv2Instance::run(const float* const* in, float* const* out, std::uint32_t n, const MidiEvent* events,
                      std::size_t eventCount) {
  if (n > options_.maxBlock) throw HostError("block size out of range");
  for (std::size_t i = 0; i < audioIn_.size(); ++i) {
    const float* data = (in != nullptr && in[i] != nullptr) ? in[i] : silence_.data();
    // The LV2 call takes a plain pointer for inputs and outputs alike, hence the cast.
    lilv_instance_connect_port(instance_, audioIn_[i], const_cast<float*>(data));
  }
  // Outputs without a buffer share one scratch block, whose contents are discarded.
  for (std::size_t i = 0; i < audioOut_.size(); ++i)
    lilv_instance_connect_port(instance_, audioOut_[i], out != nullptr && out[i] ? out[i] : scratch_.data());
  for (AtomPort& a : atoms_) {
    if (a.input) {
      fillSequence(a, n, events, eventCount);
    } else {
      // An output atom port starts each run announcing its free space, and the plug-in overwrites
      // that header with its sequence. A 64-byte buffer less the 8-byte header announces 56. It is
      // set anew each time because the last run may have replaced it.
      auto* atom = reinterpret_cast<LV2_Atom*>(a.buffer.data());
      atom->size = std::uint32_t(a.buffer.size() * 8 - sizeof(LV2_Atom));
      atom->type = atomChunk_;
    }
  }
  lilv_instance_run(instance_, n);
  deliverWorkAnswers();
  for (AtomPort& a : atoms_) {
    const auto* seq = reinterpret_cast<const LV2_Atom_Sequence*>(a.buffer.data());
    // A port still marked as a chunk was not written to. A size beyond the buffer is skipped as
    // well, since walking it would read past the end.
    if (a.input || seq->atom.type != atomSequence_ || seq->atom.size > a.buffer.size() * 8 - sizeof(LV2_Atom)) continue;
    LV2_ATOM_SEQUENCE_FOREACH(seq, ev) {
      if (ev->body.type == atomObject_ &&
          reinterpret_cast<const LV2_Atom_Object*>(&ev->body)->body.otype == stateChangedType_)
        stateChanged_ = true;
    }
  }
}

// Reading clears the flag, so several changes since the last call are reported as one.
bool Lv2Instance::takeStateChanged() {
  const bool changed = stateChanged_;
  stateChanged_ = false;
  return changed;
}

namespace {

// Passed through the C state callbacks as their handle; both pointers need to last just for one
// save or restore call.
struct PropertyContext {
  UridMapper* urids;
  StateProperties* properties;
};

// Ids are turned into URIs before storing, since the numbers mean something to this mapper alone.
// That lets the properties be restored under another host. A key stored twice keeps the later
// value.
LV2_State_Status storeProperty(LV2_State_Handle handle, std::uint32_t key, const void* value, std::size_t size,
                               std::uint32_t type, std::uint32_t) {
  auto* ctx = static_cast<PropertyContext*>(handle);
  const char* keyUri = ctx->urids->unmap(key);
  const char* typeUri = ctx->urids->unmap(type);
  if (keyUri == nullptr || typeUri == nullptr) return LV2_STATE_ERR_UNKNOWN;
  const auto* bytes = static_cast<const std::uint8_t*>(value);
  (*ctx->properties)[keyUri] = StateProperty{typeUri, std::vector<std::uint8_t>(bytes, bytes + size)};
  return LV2_STATE_SUCCESS;
}

const void* retrieveProperty(LV2_State_Handle handle, std::uint32_t key, std::size_t* size, std::uint32_t* type,
                             std::uint32_t* flags) {
  auto* ctx = static_cast<PropertyContext*>(handle);
  const char* keyUri = ctx->urids->unmap(key);
  if (keyUri == nullptr) return nullptr;
  auto it = ctx->properties->find(keyUri);
  if (it == ctx->properties->end()) return nullptr;
  *size = it->second.bytes.size();
  *type = ctx->urids->map(it->second.type);
  *flags = LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE;
  // Points into the property map itself, so the map must not change or go away until the restore
  // call returns.
  return it->second.bytes.data();
}

// Hands lilv a control's current value by symbol. The cast must match the pair built in
// saveStateText exactly, as the compiler cannot check it through the void pointer.
const void* portValue(const char* symbol, void* user, std::uint32_t* size, std::uint32_t* type) {
  auto* self = static_cast<std::pair<std::vector<std::pair<std::string, float*>>*, LV2_URID>*>(user);
  for (auto& [name, value] : *self->first)
    if (name == symbol) {
      *size = sizeof(float);
      *type = self->second;
      return value;
    }
  *size = 0;
  *type = 0;
  return nullptr;
}

}  // namespace

// Empty when the plug-in has no state interface or its save fails; a failed save drops whatever
// was stored before the failure. Control values are not included, unlike in saveStateText.
StateProperties Lv2Instance::saveProperties() {
  StateProperties properties;
  const auto* iface =
      static_cast<const LV2_State_Interface*>(lilv_instance_get_extension_data(instance_, LV2_STATE__interface));
  if (iface == nullptr) return properties;
  PropertyContext ctx{&host_.urids(), &properties};
  const LV2_Feature* none[] = {nullptr};
  if (iface->save(lilv_instance_get_handle(instance_), storeProperty, &ctx, LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE,
                  none) != LV2_STATE_SUCCESS)
    properties.clear();
  return properties;
}

bool Lv2Instance::restoreProperties(const StateProperties& properties) {
  const auto* iface =
      static_cast<const LV2_State_Interface*>(lilv_instance_get_extension_data(instance_, LV2_STATE__interface));
  if (iface == nullptr) return false;
  // The callback context takes a non-const map, so a copy is lent to it, and the copy lasts until
  // restore has returned.
  StateProperties copy = properties;
  PropertyContext ctx{&host_.urids(), &copy};
  const LV2_Feature* none[] = {nullptr};
  return iface->restore(lilv_instance_get_handle(instance_), retrieveProperty, &ctx,
                        LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE, none) == LV2_STATE_SUCCESS;
}

// Saves through lilv, which gathers the plug-in's own state and the input controls into one text.
// Output controls are left out because the plug-in sets them.
std::string Lv2Instance::saveStateText() {
  std::vector<std::pair<std::string, float*>> values;
  for (ControlPort& c : controls_)
    if (c.input) values.emplace_back(c.symbol, &c.value);
  std::pair<std::vector<std::pair<std::string, float*>>*, LV2_URID> user{&values, atomFloat_};
  UridMapper& u = host_.urids();
  LilvState* state =
      lilv_state_new_from_instance(plugin_, instance_, u.mapFeature(), nullptr, nullptr, nullptr, nullptr, portValue,
                                   &user, LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE, nullptr);
  if (state == nullptr) throw HostError("the plug-in's state could not be saved");
  char* text =
      lilv_state_to_string(host_.world(), u.mapFeature(), u.unmapFeature(), state, "urn:k72:host:state", nullptr);
  // No longer needed once the text is made, and freed before the check so that the throw does not
  // leak it.
  lilv_state_free(state);
  if (text == nullptr) throw HostError("the plug-in's state could not be written as text");
  std::string result(text);
  lilv_free(text);
  return result;
}

// The reverse of saveStateText: lilv gives the plug-in its properties and passes each saved port
// value to the callback, which sets the control of that symbol. Symbols with no matching input are
// ignored.
void Lv2Instance::restoreStateText(const std::string& text) {
  UridMapper& u = host_.urids();
  LilvState* state = lilv_state_new_from_string(host_.world(), u.mapFeature(), text.c_str());
  if (state == nullptr) throw HostError("the saved state could not be read");
  auto setValue = [](const char* symbol, void* user, const void* value, std::uint32_t size, std::uint32_t) {
    if (size == sizeof(float)) {
      float v;
      // Copied bytewise because a void pointer promises no alignment for a float. Values of
      // another size are passed over.
      std::memcpy(&v, value, sizeof v);
      static_cast<Lv2Instance*>(user)->setControl(symbol, v);
    }
  };
  lilv_state_restore(state, instance_, setValue, this, LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE, nullptr);
  lilv_state_free(state);
}

}  // namespace k72cli
