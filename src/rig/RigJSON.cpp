// The rig's JSON form: the writer, the strict reader and the lenient reader.
#include "src/rig/AmpFields.h"
#include "src/rig/Rig.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <utility>

namespace k72 {

// Documents from outside are parsed into the map-backed form: its lookups and inserts stay logarithmic,
// where the insertion-ordered form searches its keys one by one and reads a document of many keys in
// quadratic time. Key order matters only for writing, which builds the ordered form.
using Json = nlohmann::json;
using OrderedJson = nlohmann::ordered_json;

namespace {

// ---- Writing ----

bool finite(double v) { return std::isfinite(v); }

bool encodable(const Rig& rig) {
  const auto& a = rig.amp;
  for (const auto& f : ampFields)
    if (!finite(a.*(f.field))) return false;
  if ((a.cabIR && !finite(*a.cabIR)) || (rig.ts && !finite(*rig.ts))) return false;
  for (const auto& pedal : rig.chain)
    if (!std::all_of(pedal.knobs.begin(), pedal.knobs.end(), finite)) return false;
  return true;
}

OrderedJson toJSON(const PedalConfig& pedal) {
  OrderedJson j = OrderedJson::object();
  j["kind"] = rawValue(pedal.kind);
  j["enabled"] = pedal.enabled;
  j["knobs"] = pedal.knobs;
  return j;
}

OrderedJson toJSON(const AmpConfig& amp) {
  OrderedJson j = OrderedJson::object();
  for (const auto& f : ampFields) j[std::string(f.key)] = amp.*(f.field);
  if (amp.cabIR) j["cabIR"] = *amp.cabIR;
  if (amp.on) j["on"] = *amp.on;
  return j;
}

// Callers check encodable() first.
OrderedJson toJSON(const Rig& rig) {
  OrderedJson j = OrderedJson::object();
  j["name"] = rig.name;
  if (rig.ts) j["ts"] = *rig.ts;
  OrderedJson chain = OrderedJson::array();
  for (const auto& pedal : rig.chain) chain.push_back(toJSON(pedal));
  j["chain"] = std::move(chain);
  j["amp"] = toJSON(rig.amp);
  return j;
}

// Bytes that are not UTF-8 cannot come from a decoded rig; a name set in code that holds them is
// written with replacement characters rather than failing the whole rig.
std::string serialise(const OrderedJson& j) { return j.dump(-1, ' ', false, OrderedJson::error_handler_t::replace); }

// ---- Failures and limits ----

// A strict read that fails says why through `why` when the caller wants to know; the lenient reader
// passes null and pays for no message.
using Why = std::string*;

bool failed(Why why, std::string_view a, std::string_view b = {}, std::string_view c = {}) {
  if (why) *why = std::string(a) + std::string(b) + std::string(c);
  return false;
}

// The deepest nesting of arrays and objects, counting stops once past the limit.
int nestingDepth(std::string_view text) {
  int depth = 0, deepest = 0;
  bool inString = false, escaped = false;
  for (char c : text) {
    if (inString) {
      if (escaped)
        escaped = false;
      else if (c == '\\')
        escaped = true;
      else if (c == '"')
        inString = false;
    } else if (c == '"') {
      inString = true;
    } else if (c == '[' || c == '{') {
      deepest = std::max(deepest, ++depth);
      if (deepest > Rig::maxJSONDepth) break;
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  return deepest;
}

// ---- Strict reading ----
// Every reader changes what it reads into only when it succeeds.

// The amp object's keys in ascending order.
constexpr std::string_view ampKeyNames[] = {"bass", "cabIR",  "dwell", "intensity", "master",
                                            "on",   "reverb", "speed", "treble",    "volume"};

// A pedal kind is an integral number in 0...12; 2.0 counts as 2, so that a chain written by a tool
// that prints every number as a float is not lost.
template <class J>
std::optional<PedalKind> kindOf(const J& value) {
  if (!value.is_number()) return std::nullopt;
  const double v = value.template get<double>();
  if (v != std::trunc(v) || v < 0 || v >= pedalKindCount) return std::nullopt;
  return pedalKindFromRaw(static_cast<int>(v));
}

// The value under that key, or null when the object has no such key.
const Json* member(const Json& object, std::string_view key) {
  auto it = object.find(key);
  return it == object.end() ? nullptr : &*it;
}

// An optional key that is missing or null reads as absent.
bool present(const Json* value) { return value && !value->is_null(); }

bool missing(Why why, std::string_view key) { return failed(why, "missing key \"", key, "\""); }

bool readNumber(const Json& value, std::string_view key, double& out, Why why) {
  if (!value.is_number()) return failed(why, "\"", key, "\" is not a number");
  out = value.get<double>();
  return true;
}

bool readPedal(const Json& j, PedalConfig& out, Why why) {
  if (!j.is_object()) return failed(why, "a pedal is not an object");
  const Json *kindJSON = member(j, "kind"), *enabled = member(j, "enabled"), *knobsJSON = member(j, "knobs");
  if (!kindJSON) return missing(why, "kind");
  const auto kind = kindOf(*kindJSON);
  if (!kind) return failed(why, "\"kind\" is not a pedal kind 0...12");
  if (!enabled) return missing(why, "enabled");
  if (!enabled->is_boolean()) return failed(why, "\"enabled\" is not a boolean");
  if (!knobsJSON) return missing(why, "knobs");
  if (!knobsJSON->is_array()) return failed(why, "\"knobs\" is not an array");
  std::vector<double> knobs(knobsJSON->size());
  for (std::size_t i = 0; i < knobs.size(); ++i)
    if (!readNumber((*knobsJSON)[i], "knobs", knobs[i], why)) return false;
  out = PedalConfig{*kind, enabled->get<bool>(), std::move(knobs)};
  return true;
}

// One key of the amp object (null: missing). A key the amp form does not know reads as nothing.
bool readAmpKey(std::string_view key, const Json* value, AmpConfig& amp, Why why) {
  if (auto field = ampField(key)) return value ? readNumber(*value, key, amp.*field, why) : missing(why, key);
  if (key == "cabIR") {
    double cab = 0;
    if (present(value) && !readNumber(*value, key, cab, why)) return false;
    amp.cabIR = present(value) ? std::optional(cab) : std::nullopt;
  } else if (key == "on") {
    if (present(value) && !value->is_boolean()) return failed(why, "\"on\" is not a boolean");
    amp.on = present(value) ? std::optional(value->get<bool>()) : std::nullopt;
  }
  return true;
}

bool readAmp(const Json& j, AmpConfig& out, Why why) {
  if (!j.is_object()) return failed(why, "\"amp\" is not an object");
  AmpConfig amp;
  for (auto key : ampKeyNames)
    if (!readAmpKey(key, member(j, key), amp, why)) return false;
  out = amp;
  return true;
}

bool readChain(const Json& j, std::vector<PedalConfig>& out, Why why) {
  if (!j.is_array()) return failed(why, "\"chain\" is not an array");
  std::vector<PedalConfig> chain(j.size());
  for (std::size_t i = 0; i < chain.size(); ++i)
    if (!readPedal(j[i], chain[i], why)) return false;
  out = std::move(chain);
  return true;
}

// The rig object's keys, each read on its own (null: missing): an object decodes exactly when every
// key reads. The lenient reader relies on that to try one key at a time.
struct RigKey {
  std::string_view key;
  bool (*read)(const Json* value, Rig& rig, Why why);
};

constexpr RigKey rigKeys[] = {
    {"amp", [](const Json* v, Rig& r, Why why) { return v ? readAmp(*v, r.amp, why) : missing(why, "amp"); }},
    {"chain", [](const Json* v, Rig& r, Why why) { return v ? readChain(*v, r.chain, why) : missing(why, "chain"); }},
    {"name",
     [](const Json* v, Rig& r, Why why) {
       if (!v) return missing(why, "name");
       if (!v->is_string()) return failed(why, "\"name\" is not a string");
       r.name = v->get<std::string>();
       return true;
     }},
    {"ts",
     [](const Json* v, Rig& r, Why why) {
       double ts = 0;
       if (present(v) && !readNumber(*v, "ts", ts, why)) return false;
       r.ts = present(v) ? std::optional(ts) : std::nullopt;
       return true;
     }},
};

bool isRigKey(std::string_view key) {
  return std::any_of(std::begin(rigKeys), std::end(rigKeys), [&](const RigKey& k) { return k.key == key; });
}

bool readRig(const Json& j, Rig& out, Why why) {
  if (!j.is_object()) return failed(why, "a rig is not an object");
  Rig rig({}, std::nullopt, {}, {});
  for (const auto& k : rigKeys)
    if (!k.read(member(j, k.key), rig, why)) return false;
  out = std::move(rig);
  return true;
}

Rig rigFromJSON(const Json& j) {
  Rig rig;
  std::string why;
  if (!readRig(j, rig, &why)) throw RigDecodeError(why);
  return rig;
}

std::optional<Rig> tryRigFromJSON(const Json& j) {
  Rig rig({}, std::nullopt, {}, {});
  if (!readRig(j, rig, nullptr)) return std::nullopt;
  return rig;
}

// ---- Parsing ----

// The pedal object's keys, as readPedal reads them.
constexpr std::string_view pedalKeyNames[] = {"enabled", "kind", "knobs"};

template <std::size_t n>
bool isOneOf(std::string_view key, const std::string_view (&names)[n]) {
  return std::find(std::begin(names), std::end(names), key) != std::end(names);
}

// What a document holds at the top: one rig, or a list of rigs.
enum class Shape { rig, rigList };

// Builds the parsed document from the parser's events, leaving out unbuilt every key that the rig form
// does not know: keys of a rig object other than its four, of an "amp" object other than the amp's, of a
// pedal object other than its three. An object found where the form wants a number, text, flag or list
// can only fail its type check, so its keys are left out too. The strict reader ignores all of these, so
// leaving them out changes no result, and a document padded with many of them costs only its scanning.
// Given a handler, a list hands each element to it as soon as the element is complete and keeps none,
// so a long list is never held whole.
class DocumentBuilder {
 public:
  using ElementHandler = std::function<void(Json& element)>;
  DocumentBuilder(Shape shape, ElementHandler onElement) : shape_(shape), onElement_(std::move(onElement)) {}

  Json& root() { return root_; }
  const std::string& error() const { return error_; }

  bool null() { return add(nullptr); }
  bool boolean(bool v) { return add(v); }
  bool number_integer(Json::number_integer_t v) { return add(v); }
  bool number_unsigned(Json::number_unsigned_t v) { return add(v); }
  bool number_float(Json::number_float_t v, const std::string&) { return add(v); }
  bool string(std::string& v) { return add(std::move(v)); }
  bool binary(Json::binary_t& v) { return add(std::move(v)); }
  bool start_object(std::size_t) { return open(Json::object()); }
  bool start_array(std::size_t) { return open(Json::array()); }
  bool end_object() { return close(); }
  bool end_array() { return close(); }

  bool key(std::string& k) {
    Frame& frame = frames_.back();
    if (skipped_ > 0) return true;
    bool known = true;
    switch (frame.role) {
      case Role::rig:
        known = isRigKey(k);
        break;
      case Role::amp:
        known = isOneOf(k, ampKeyNames);
        break;
      case Role::pedal:
        known = isOneOf(k, pedalKeyNames);
        break;
      case Role::other:
        known = false;
        break;
      case Role::list:
      case Role::chain:
        break;
    }
    frame.skipNext = !known;
    if (known) frame.key = std::move(k);
    return true;
  }

  bool parse_error(std::size_t, const std::string&, const Json::exception& e) {
    error_ = e.what();
    return false;
  }

 private:
  enum class Role { list, rig, amp, chain, pedal, other };
  struct Frame {
    Json* container;
    Role role;
    std::string key;        // an object's key whose value comes next
    bool skipNext = false;  // that key is left out
  };

  // The role of a container opened in the current place.
  Role roleHere(bool isObject) const {
    if (frames_.empty()) {
      if (shape_ == Shape::rig) return isObject ? Role::rig : Role::other;
      return isObject ? Role::other : Role::list;
    }
    const Frame& parent = frames_.back();
    switch (parent.role) {
      case Role::list:
        return isObject ? Role::rig : Role::other;
      case Role::chain:
        return isObject ? Role::pedal : Role::other;
      case Role::rig:
        if (isObject && parent.key == "amp") return Role::amp;
        if (!isObject && parent.key == "chain") return Role::chain;
        return Role::other;
      default:
        return Role::other;
    }
  }

  // Where the next value goes, or null when it is left out.
  Json* slot() {
    if (skipped_ > 0) return nullptr;
    if (frames_.empty()) return &root_;
    Frame& frame = frames_.back();
    if (frame.container->is_array()) {
      frame.container->push_back(nullptr);
      return &frame.container->back();
    }
    if (frame.skipNext) return nullptr;
    return &(*frame.container)[frame.key];
  }

  template <class V>
  bool add(V&& v) {
    if (Json* at = slot()) {
      *at = std::forward<V>(v);
      valueDone();
    }
    return true;
  }

  // A value has been completed: an element of a list goes to the handler.
  void valueDone() {
    if (!onElement_ || frames_.size() != 1 || frames_[0].role != Role::list) return;
    onElement_(root_.back());
    root_.get_ref<Json::array_t&>().pop_back();
  }

  bool open(Json empty) {
    const Role role = skipped_ > 0 ? Role::other : roleHere(empty.is_object());
    Json* at = slot();
    if (!at) {
      ++skipped_;
      return true;
    }
    *at = std::move(empty);
    frames_.push_back(Frame{at, role, {}});
    return true;
  }

  bool close() {
    if (skipped_ > 0) {
      --skipped_;
    } else {
      frames_.pop_back();
      valueDone();
    }
    return true;
  }

  Shape shape_;
  ElementHandler onElement_;
  Json root_;
  std::vector<Frame> frames_;
  int skipped_ = 0;  // depth inside a container that is left out
  std::string error_;
};

// Parses a document of that shape; false, saying why, when it is oversized, too deep or not JSON. With
// a handler, the elements of a list go to it one by one and the list comes back empty.
bool parse(std::string_view text, Shape shape, Json& out, Why why, DocumentBuilder::ElementHandler onElement = {}) {
  if (text.size() > Rig::maxJSONBytes) return failed(why, "rig JSON is larger than 1 MiB");
  if (nestingDepth(text) > Rig::maxJSONDepth) return failed(why, "rig JSON is nested more than 64 levels deep");
  DocumentBuilder builder(shape, std::move(onElement));
  if (!Json::sax_parse(text, &builder)) return failed(why, "not valid JSON: ", builder.error());
  out = std::move(builder.root());
  return true;
}

// ---- Lenient reading ----

// The repair after the strict decode has failed: the incoming object is merged over the base (its
// "amp" object key by key into the base's amp), and when that does not decode its keys are tried one
// by one in ascending order, each kept when the rig still decodes, and inside a failing "amp" its keys
// likewise. The object under trial always decodes but for the one value put in, and every key reads
// on its own, so that comes to this: a key is kept exactly when its value reads, and an "amp" object
// keeps each of its keys that reads. It is worked here on the rig itself, each value read once.
std::optional<Rig> repair(Json& incoming, const Rig& base) {
  if (!incoming.is_object() || !encodable(base)) return std::nullopt;
  Rig::dropUnknownKinds(incoming);
  Rig rig = base;
  for (const auto& k : rigKeys) {
    const Json* value = member(incoming, k.key);
    if (!value) continue;
    if (k.key == "amp" && value->is_object()) {
      for (const auto& item : value->items()) readAmpKey(item.key(), &item.value(), rig.amp, nullptr);
    } else {
      k.read(value, rig, nullptr);  // a value that does not read leaves the base's
    }
  }
  return rig;
}

std::optional<Rig> decodeValueLeniently(Json& value, const Rig& base) {
  if (auto rig = tryRigFromJSON(value)) return rig;
  return repair(value, base);
}

template <class J>
void dropUnknownKindsIn(J& object) {
  if (!object.is_object()) return;
  auto chain = object.find("chain");
  if (chain == object.end() || !chain->is_array()) return;
  J kept = J::array();
  for (auto& pedal : *chain) {
    if (!pedal.is_object()) continue;
    auto kind = pedal.find("kind");
    if (kind != pedal.end() && kindOf(*kind)) kept.push_back(std::move(pedal));
  }
  *chain = std::move(kept);
}

template <class J>
J merged(const J& base, const J& overlay) {
  if (!base.is_object() || !overlay.is_object()) return overlay;
  J result = base;
  for (const auto& item : overlay.items()) {
    auto existing = result.find(item.key());
    if (existing != result.end() && existing->is_object() && item.value().is_object())
      *existing = merged(*existing, item.value());
    else
      result[item.key()] = item.value();
  }
  return result;
}

}  // namespace

std::optional<std::string> Rig::encode() const {
  if (!encodable(*this)) return std::nullopt;
  return serialise(toJSON(*this));
}

std::optional<std::string> Rig::encodeArray(const std::vector<Rig>& rigs) {
  OrderedJson list = OrderedJson::array();
  for (const auto& rig : rigs) {
    if (!encodable(rig)) return std::nullopt;
    list.push_back(toJSON(rig));
  }
  return serialise(list);
}

Rig Rig::decode(std::string_view json) {
  Json parsed;
  std::string why;
  if (!parse(json, Shape::rig, parsed, &why)) throw RigDecodeError(why);
  return rigFromJSON(parsed);
}

std::vector<Rig> Rig::decodeArray(std::string_view json) {
  // A document that is not JSON is reported as such, even after a rig in it that does not read.
  std::vector<Rig> rigs;
  std::string whyRig;
  auto read = [&](const Json& element) {
    if (!whyRig.empty()) return;
    Rig rig;
    if (readRig(element, rig, &whyRig)) rigs.push_back(std::move(rig));
  };
  Json list;
  std::string why;
  if (!parse(json, Shape::rigList, list, &why, read)) throw RigDecodeError(why);
  if (!list.is_array()) throw RigDecodeError("a rig list is not an array");
  if (!whyRig.empty()) throw RigDecodeError(whyRig);
  return rigs;
}

std::optional<Rig> Rig::decodeLeniently(std::string_view json, const Rig& base) {
  Json parsed;
  if (!parse(json, Shape::rig, parsed, nullptr)) return std::nullopt;
  return decodeValueLeniently(parsed, base);
}

std::optional<std::vector<Rig>> Rig::decodeArrayLeniently(std::string_view json, const Rig& base) {
  // Each element reads as a document of its own would; a list that decodes strictly therefore
  // comes out whole and unchanged.
  std::vector<Rig> rigs;
  auto read = [&](Json& element) {
    if (!element.is_object()) return;  // arrays, numbers, strings… never make a rig
    if (auto rig = decodeValueLeniently(element, base)) rigs.push_back(std::move(*rig));
  };
  Json list;
  if (!parse(json, Shape::rigList, list, nullptr, read) || !list.is_array()) return std::nullopt;
  return rigs;
}

void Rig::dropUnknownKinds(Json& object) { dropUnknownKindsIn(object); }
void Rig::dropUnknownKinds(OrderedJson& object) { dropUnknownKindsIn(object); }

Json Rig::mergeJSON(const Json& base, const Json& overlay) { return merged(base, overlay); }
OrderedJson Rig::mergeJSON(const OrderedJson& base, const OrderedJson& overlay) { return merged(base, overlay); }

}  // namespace k72
