// The LV2 side of a unit: port wiring, rendering split at MIDI events and into chunks with an
// input-pull callback, state, the state-changed notice and the log.
#include "hosts/lv2/Lv2Adapter.h"

#include "platform/foundation/Log.h"

#include <lv2/atom/atom.h>
#include <lv2/atom/util.h>
#include <lv2/midi/midi.h>

#include <algorithm>
#include <cstring>
#include <exception>
#include <new>

namespace k72lv2 {

namespace {

// Turns an LV2 host's calls into calls on an audio unit. connectPort only stores addresses; run
// reads them afresh in each block, sends a changed control value, and cuts the block at MIDI
// events into spans that renderSpan cuts again into chunks. offset_ and sampleTime_ move on with
// each chunk: the first tells pullInput where the matching input lies, the second dates the
// events. State travels through a fixed key list whose URIDs are held in the same order. Without a
// urid:map there is no MIDI, no notice and no state.
void* findFeature(const LV2_Feature* const* features, const char* uri) {
  if (features == nullptr) return nullptr;
  for (const LV2_Feature* const* f = features; *f != nullptr; ++f)
    if (std::strcmp((*f)->URI, uri) == 0) return (*f)->data;
  return nullptr;
}

LV2_URID_Map* findMap(const LV2_Feature* const* features) {
  return static_cast<LV2_URID_Map*>(findFeature(features, LV2_URID__map));
}

void writeLog(LV2_Log_Log* log, LV2_URID_Map* map, const std::string& line) {
  if (log != nullptr && map != nullptr) {
    // The line goes in as an argument, not as the format, so a percent sign in it is printed as it
    // stands.
    log->printf(log->handle, map->map(map->handle, LV2_LOG__Error), "K-72: %s\n", line.c_str());
    return;
  }
  fnd::systemLog().write(std::string(fnd::kLogTag) + " " + line);
}

// Length of the UTF-8 sequence starting at bytes[i], or 0 when it is malformed.
std::size_t utf8Length(const au::Bytes& b, std::size_t i) {
  const std::uint8_t c = b[i];
  std::size_t n;
  std::uint32_t cp;
  if (c < 0x80) return 1;
  // C0 and C1 are left out because they could only encode values below 0x80, which take one byte.
  if (c >= 0xC2 && c <= 0xDF) {
    n = 2;
    cp = c & 0x1F;
  } else if (c >= 0xE0 && c <= 0xEF) {
    n = 3;
    cp = c & 0x0F;
  } else if (c >= 0xF0 && c <= 0xF4) {
    n = 4;
    cp = c & 0x07;
  } else
    return 0;
  if (i + n > b.size()) return 0;
  for (std::size_t k = 1; k < n; ++k) {
    if ((b[i + k] & 0xC0) != 0x80) return 0;
    // Each following byte adds six bits: E2 82 AC goes from 2 to 0x82 to 0x20AC.
    cp = (cp << 6) | (b[i + k] & 0x3F);
  }
  // The first byte alone can't rule these out: E0 80 80 decodes to 0, and F4 90 80 80 to 0x110000,
  // past the last code point.
  const bool overlong = (n == 3 && cp < 0x800) || (n == 4 && cp < 0x10000);
  const bool surrogate = cp >= 0xD800 && cp <= 0xDFFF;
  return (overlong || surrogate || cp > 0x10FFFF) ? 0 : n;
}

}  // namespace

void logError(const LV2_Feature* const* features, const std::string& line) {
  try {
    writeLog(static_cast<LV2_Log_Log*>(findFeature(features, LV2_LOG__log)), findMap(features), line);
  } catch (...) {
    // Nowhere left to report to.
  }
}

bool isPlainText(const au::Bytes& bytes) {
  for (std::size_t i = 0; i < bytes.size();) {
    // A NUL is valid UTF-8, but restore ends text at the first one, so the bytes behind it would
    // be lost.
    if (bytes[i] == 0) return false;
    const std::size_t n = utf8Length(bytes, i);
    if (n == 0) return false;
    i += n;
  }
  return true;
}

std::unique_ptr<Adapter> Adapter::create(std::shared_ptr<au::AudioUnitBase> unit, const PortMap& ports,
                                         std::vector<StateKey> stateKeys, double sampleRate,
                                         const LV2_Feature* const* features) {
  LV2_URID_Map* map = findMap(features);
  if (!unit || (ports.midiIn && map == nullptr)) return nullptr;
  try {
    for (au::BusArray* array : {&unit->inputBusses(), &unit->outputBusses()})
      for (std::size_t i = 0; i < array->count(); ++i) {
        au::Bus* bus = array->at(i);
        // Only the rate changes; the bus keeps its own channel count.
        bus->setFormat(au::AudioFormat{sampleRate, bus->format().channelCount});
      }
  } catch (const au::Error&) {
    return nullptr;
  }
  // The constructor is private, so std::make_unique can't call it.
  return std::unique_ptr<Adapter>(new Adapter(std::move(unit), ports, std::move(stateKeys), map, features));
}

Adapter::Adapter(std::shared_ptr<au::AudioUnitBase> unit, const PortMap& ports, std::vector<StateKey> stateKeys,
                 LV2_URID_Map* map, const LV2_Feature* const* features)
    : unit_(std::move(unit)),
      ports_(ports),
      stateKeys_(std::move(stateKeys)),
      map_(map),
      log_(static_cast<LV2_Log_Log*>(findFeature(features, LV2_LOG__log))) {
  std::uint32_t count = std::max(ports.control, std::max(ports.audioOutLeft, ports.audioOutRight));
  for (const auto& p : {ports.audioInLeft, ports.audioInRight, ports.midiIn, ports.notifyOut})
    if (p) count = std::max(count, *p);
  // One slot for each index up to the highest port: a highest index of 5 gives six slots. A slot
  // stays null until the host connects it.
  portData_.assign(count + 1, nullptr);

  if (map_ != nullptr) {
    auto m = [this](const char* uri) { return map_->map(map_->handle, uri); };
    urids_.atomString = m(LV2_ATOM__String);
    urids_.atomChunk = m(LV2_ATOM__Chunk);
    urids_.atomBool = m(LV2_ATOM__Bool);
    urids_.atomInt = m(LV2_ATOM__Int);
    urids_.atomLong = m(LV2_ATOM__Long);
    urids_.atomFloat = m(LV2_ATOM__Float);
    urids_.atomDouble = m(LV2_ATOM__Double);
    urids_.atomSequence = m(LV2_ATOM__Sequence);
    urids_.midiEvent = m(LV2_MIDI__MidiEvent);
    urids_.stateChanged = m(LV2_STATE__StateChanged);
    // Pushed in the order of stateKeys_, since save and restore pair the two lists by index.
    for (const StateKey& k : stateKeys_) urids_.keys.push_back(m(k.uri.c_str()));
    lv2_atom_forge_init(&forge_, map_);
  }
  // Points into the unit, which unit_ keeps alive as long as this adapter.
  render_ = &unit_->internalRenderBlock();
  // Built once, so rendering only passes its address. It captures this, so the adapter must stay
  // at one address.
  pull_ = [this](au::RenderActionFlags&, const au::TimeStamp&, std::uint32_t frames, std::int64_t,
                 au::AudioBufferList& inputs) { return pullInput(frames, inputs); };
}

Adapter::~Adapter() {
  try {
    if (unit_->renderResourcesAllocated()) unit_->deallocateRenderResources();
  } catch (...) {
    // The unit goes all the same.
  }
}

void Adapter::connectPort(std::uint32_t port, void* data) {
  if (port < portData_.size()) portData_[port] = data;
}

void Adapter::activate() {
  std::string failure;
  try {
    unit_->allocateRenderResources();
  } catch (const std::bad_alloc&) {
    failure = "not enough memory to start at this sample rate";
  } catch (const std::exception& e) {
    failure = e.what();
  } catch (...) {
    failure = "unknown error";
  }
  if (!failure.empty()) {
    // Left unallocated: run outputs silence until the host activates it again.
    try {
      // Allocation may have got part of the way; run goes by this same flag to decide on silence.
      if (unit_->renderResourcesAllocated()) unit_->deallocateRenderResources();
    } catch (...) {
    }
    try {
      writeLog(log_, map_, "activation failed, the plug-in stays silent: " + failure);
    } catch (...) {
    }
  }
  sampleTime_ = 0.0;
}

void Adapter::deactivate() {
  if (unit_->renderResourcesAllocated()) unit_->deallocateRenderResources();
}

au::Status Adapter::pullInput(std::uint32_t frames, au::AudioBufferList& inputs) const {
  const float* left = ports_.audioInLeft ? static_cast<const float*>(portData_[*ports_.audioInLeft]) : nullptr;
  const float* right = ports_.audioInRight ? static_cast<const float*>(portData_[*ports_.audioInRight]) : nullptr;
  // A mono connection feeds both sides; with neither side connected, the unit gets zeros.
  if (right == nullptr) right = left;
  for (std::uint32_t b = 0; b < inputs.numberBuffers; ++b) {
    au::AudioBuffer& buffer = inputs.buffers[b];
    const float* source = b == 0 ? left : right;
    if (buffer.data == nullptr) return au::status::noConnection;
    // Reads from the chunk's own place in the host block: a chunk starting at frame 64 copies from
    // source + 64.
    if (source == nullptr)
      std::fill_n(buffer.data, frames, 0.0f);
    else
      std::copy_n(source + offset_, frames, buffer.data);
    buffer.dataByteSize = frames * au::AudioFormat::bytesPerSample;
  }
  return au::status::noErr;
}

void Adapter::silence(std::uint32_t from, std::uint32_t n) {
  for (std::uint32_t port : {ports_.audioOutLeft, ports_.audioOutRight})
    if (auto* out = static_cast<float*>(portData_[port])) std::fill_n(out + from, n, 0.0f);
}

void Adapter::writeNotifications() {
  if (!ports_.notifyOut || map_ == nullptr) return;
  auto* seq = static_cast<LV2_Atom_Sequence*>(portData_[*ports_.notifyOut]);
  if (seq == nullptr) return;
  // The host gives the buffer's room in the atom's size.
  lv2_atom_forge_set_buffer(&forge_, reinterpret_cast<std::uint8_t*>(seq), sizeof(LV2_Atom) + seq->atom.size);
  LV2_Atom_Forge_Frame frame;
  if (!lv2_atom_forge_sequence_head(&forge_, &frame, 0)) return;
  // The flag is cleared before the event is written, so a change marked meanwhile by another
  // thread is kept for the next run.
  if (stateChanged_.exchange(false, std::memory_order_relaxed)) {
    LV2_Atom_Forge_Frame object;
    if (lv2_atom_forge_frame_time(&forge_, 0) && lv2_atom_forge_object(&forge_, &object, 0, urids_.stateChanged)) {
      lv2_atom_forge_pop(&forge_, &object);
    } else {
      stateChanged_.store(true, std::memory_order_relaxed);  // no room: told on a later block
      // Back to an empty sequence, so that a time stamp written without its event isn't counted in
      // the size.
      seq->atom.size = sizeof(LV2_Atom_Sequence_Body);
    }
  }
  lv2_atom_forge_pop(&forge_, &frame);
}

void Adapter::renderSpan(std::uint32_t from, std::uint32_t to, std::size_t eventCount) {
  // Chains the batch into the linked list the unit walks; the last event must end it with null, as
  // the slots are reused.
  for (std::size_t i = 0; i < eventCount; ++i) events_[i].next = i + 1 < eventCount ? &events_[i + 1] : nullptr;
  const au::RenderEvent* events = eventCount > 0 ? &events_[0] : nullptr;
  if (from == to && events == nullptr) return;
  const bool hasInput = ports_.audioInLeft.has_value();
  // At least one frame, or the loop below would never advance.
  const std::uint32_t chunkMax = std::max<std::uint32_t>(1, unit_->maximumFramesToRender());
  offset_ = from;
  // The body runs once even when from equals to, which is how events get a call of no frames. A
  // span of 1000 frames with a maximum of 512 goes as 512 and 488.
  do {
    const std::uint32_t frames = std::min(to - offset_, chunkMax);
    au::AudioBufferList out;
    out.numberBuffers = 2;
    std::uint32_t b = 0;
    for (std::uint32_t port : {ports_.audioOutLeft, ports_.audioOutRight}) {
      auto* data = static_cast<float*>(portData_[port]);
      out.buffers[b++] = au::AudioBuffer{1, frames * au::AudioFormat::bytesPerSample, data ? data + offset_ : nullptr};
    }
    au::RenderActionFlags flags = 0;
    const au::TimeStamp stamp{.sampleTime = sampleTime_};
    const au::Status result = (*render_)(flags, stamp, frames, 0, out, events, hasInput ? &pull_ : nullptr);
    // A failed chunk is silenced, yet time moves on, so later chunks and events stay in step.
    if (result != au::status::noErr) silence(offset_, frames);
    // The events belong to the first chunk only; passing them again would play them twice.
    events = nullptr;
    sampleTime_ += frames;
    offset_ += frames;
  } while (offset_ < to);
}

void Adapter::run(std::uint32_t n) {
  // Comes before the check for render resources, so the host gets a valid sequence even while the
  // unit is silent.
  writeNotifications();
  if (!unit_->renderResourcesAllocated()) {
    silence(0, n);
    return;
  }
  if (const auto* control = static_cast<const float*>(portData_[ports_.control])) {
    const float value = *control;
    // Bits are compared, not values, so a NaN isn't sent again in every block. controlSent_ lets
    // the first value through even when it equals the initial 0.
    if (!controlSent_ || std::memcmp(&value, &lastControl_, sizeof value) != 0) {
      if (const au::ParameterTree* tree = unit_->parameterTree()) tree->setValue(0, value);
      lastControl_ = value;
      controlSent_ = true;
    }
  }
  const LV2_Atom_Sequence* seq = nullptr;
  if (ports_.midiIn && map_ != nullptr) {
    seq = static_cast<const LV2_Atom_Sequence*>(portData_[*ports_.midiIn]);
    if (seq != nullptr && seq->atom.type != urids_.atomSequence) seq = nullptr;
  }
  // Events are read as they come: the frames before each one are rendered, then it acts on its
  // own frame. Times out of order or past the block act at the earliest frame still possible.
  std::uint32_t at = 0;
  std::size_t batched = 0;
  if (seq != nullptr) {
    LV2_ATOM_SEQUENCE_FOREACH(seq, ev) {
      if (ev->body.type != urids_.midiEvent || ev->body.size == 0) continue;
      // A block of no frames has no last frame, so its events fall on frame 0.
      const std::int64_t last = n > 0 ? std::int64_t(n) - 1 : 0;
      // With n 64 and at 10, an event timed 5 acts at 10 and one timed 200 at 63.
      const auto frame = std::uint32_t(std::clamp<std::int64_t>(ev->time.frames, at, std::max<std::int64_t>(at, last)));
      if (frame > at) {
        // The waiting batch acts at the start of this span. With n 64 and events at 0 and 20, the
        // first renders with frames 0 to 19 and the second with 20 to 63.
        renderSpan(at, frame, batched);
        at = frame;
        batched = 0;
      } else if (batched == eventsPerCall) {
        // The batch is full and the next event shares its frame: playing it now in a call of no
        // frames frees the slots without moving time.
        renderSpan(at, at, batched);
        batched = 0;
      }
      const auto* bytes = static_cast<const std::uint8_t*>(LV2_ATOM_BODY_CONST(&ev->body));
      au::RenderEvent& e = events_[batched++];
      // The spans before have already moved sampleTime_ on by at frames, so it is this event's
      // time.
      e.eventSampleTime = std::int64_t(sampleTime_);
      e.eventType = bytes[0] == 0xF0 ? au::RenderEventType::midiSysEx : au::RenderEventType::midi;
      e.length = std::uint16_t(std::min<std::uint32_t>(ev->body.size, 3));
      // The slot may hold an earlier message; clearing it leaves zeros behind a shorter one.
      e.data = {};
      std::memcpy(e.data.data(), bytes, e.length);
    }
  }
  // Renders what follows the last event, or the whole block when there was none.
  renderSpan(at, n, batched);
}

LV2_State_Status Adapter::save(LV2_State_Store_Function store, LV2_State_Handle handle) {
  if (map_ == nullptr) return LV2_STATE_ERR_NO_FEATURE;
  const au::StateDict state = unit_->fullState();
  const std::uint32_t flags = LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE;
  LV2_State_Status result = LV2_STATE_SUCCESS;
  for (std::size_t i = 0; i < stateKeys_.size(); ++i) {
    auto it = state.find(stateKeys_[i].key);
    if (it == state.end()) continue;
    const LV2_URID key = urids_.keys[i];
    LV2_State_Status s = LV2_STATE_SUCCESS;
    if (const auto* bytes = std::get_if<au::Bytes>(&it->second)) {
      if (isPlainText(*bytes)) {
        std::string text(bytes->begin(), bytes->end());
        // The size counts the closing NUL, as an LV2 string atom requires.
        s = store(handle, key, text.c_str(), text.size() + 1, urids_.atomString, flags);
      } else {
        s = store(handle, key, bytes->data(), bytes->size(), urids_.atomChunk, flags);
      }
    } else if (const bool* flag = std::get_if<bool>(&it->second)) {
      // An LV2 bool atom is a 32-bit integer, so a C++ bool can't be stored directly.
      const std::int32_t value = *flag ? 1 : 0;
      s = store(handle, key, &value, sizeof value, urids_.atomBool, flags);
    } else if (const auto* integer = std::get_if<std::int64_t>(&it->second)) {
      s = store(handle, key, integer, sizeof *integer, urids_.atomLong, flags);
    } else if (const double* number = std::get_if<double>(&it->second)) {
      s = store(handle, key, number, sizeof *number, urids_.atomDouble, flags);
    } else if (const auto* text = std::get_if<std::string>(&it->second)) {
      s = store(handle, key, text->c_str(), text->size() + 1, urids_.atomString, flags);
    }
    // One failed key doesn't stop the others; the last failure is what the host hears of.
    if (s != LV2_STATE_SUCCESS) result = s;
  }
  return result;
}

LV2_State_Status Adapter::restore(LV2_State_Retrieve_Function retrieve, LV2_State_Handle handle) {
  if (map_ == nullptr) return LV2_STATE_ERR_NO_FEATURE;
  au::StateDict state;
  for (std::size_t i = 0; i < stateKeys_.size(); ++i) {
    std::size_t size = 0;
    std::uint32_t type = 0, flags = 0;
    const void* value = retrieve(handle, urids_.keys[i], &size, &type, &flags);
    // A key the host lacks stays out of the dictionary instead of getting a default here.
    if (value == nullptr) continue;
    const auto* bytes = static_cast<const std::uint8_t*>(value);
    const std::string& key = stateKeys_[i].key;
    if (type == urids_.atomString) {
      // Text comes back as the bytes it was saved from (the unit stores its JSON as bytes).
      std::size_t length = 0;
      while (length < size && bytes[length] != 0) ++length;
      state[key] = au::Bytes(bytes, bytes + length);
    } else if (type == urids_.atomChunk) {
      state[key] = au::Bytes(bytes, bytes + size);
    } else if (type == urids_.atomBool && size >= sizeof(std::int32_t)) {
      std::int32_t v;
      // Copied rather than read through a cast pointer, as the host's value may not be aligned.
      // The size check before it keeps the copy within the value.
      std::memcpy(&v, value, sizeof v);
      state[key] = v != 0;
    } else if (type == urids_.atomInt && size >= sizeof(std::int32_t)) {
      std::int32_t v;
      std::memcpy(&v, value, sizeof v);
      // save writes integers as Long and numbers as Double; the narrower Int and Float are widened
      // to the same types for the unit.
      state[key] = std::int64_t(v);
    } else if (type == urids_.atomLong && size >= sizeof(std::int64_t)) {
      std::int64_t v;
      std::memcpy(&v, value, sizeof v);
      state[key] = v;
    } else if (type == urids_.atomDouble && size >= sizeof(double)) {
      double v;
      std::memcpy(&v, value, sizeof v);
      state[key] = v;
    } else if (type == urids_.atomFloat && size >= sizeof(float)) {
      float v;
      std::memcpy(&v, value, sizeof v);
      state[key] = double(v);
    }
  }
  try {
    // Called once with all keys gathered, even when none was found.
    unit_->setFullState(state);
  } catch (const std::exception&) {
    return LV2_STATE_ERR_UNKNOWN;
  }
  return LV2_STATE_SUCCESS;
}

}  // namespace k72lv2
