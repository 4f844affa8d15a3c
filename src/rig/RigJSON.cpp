// The rig's JSON form: the writer, the strict reader and the lenient reader.
#include "src/rig/AmpFields.h"
#include "src/rig/Rig.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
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

template <class J>
J toJSON(const PedalConfig& pedal) {
  J j = J::object();
  j["kind"] = rawValue(pedal.kind);
  j["enabled"] = pedal.enabled;
  j["knobs"] = pedal.knobs;
  return j;
}

template <class J>
J toJSON(const AmpConfig& amp) {
  J j = J::object();
  for (const auto& f : ampFields) j[std::string(f.key)] = amp.*(f.field);
  if (amp.cabIR) j["cabIR"] = *amp.cabIR;
  if (amp.on) j["on"] = *amp.on;
  return j;
}

// Callers check encodable() first.
template <class J>
J toJSON(const Rig& rig) {
  J j = J::object();
  j["name"] = rig.name;
  if (rig.ts) j["ts"] = *rig.ts;
  J chain = J::array();
  for (const auto& pedal : rig.chain) chain.push_back(toJSON<J>(pedal));
  j["chain"] = std::move(chain);
  j["amp"] = toJSON<J>(rig.amp);
  return j;
}

// Bytes that are not UTF-8 cannot come from a decoded rig; a name set in code that holds them is
// written with replacement characters rather than failing the whole rig.
std::string serialise(const OrderedJson& j) { return j.dump(-1, ' ', false, OrderedJson::error_handler_t::replace); }

// ---- Parsing ----

[[noreturn]] void fail(const std::string& what) { throw RigDecodeError(what); }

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

Json parse(std::string_view text) {
  if (text.size() > Rig::maxJSONBytes) fail("rig JSON is larger than 1 MiB");
  if (nestingDepth(text) > Rig::maxJSONDepth) fail("rig JSON is nested more than 64 levels deep");
  try {
    return Json::parse(text);
  } catch (const Json::exception& e) {
    fail(std::string("not valid JSON: ") + e.what());
  }
}

std::optional<Json> parseOrNone(std::string_view text) {
  try {
    return parse(text);
  } catch (const RigDecodeError&) {
    return std::nullopt;
  }
}

// ---- Strict reading ----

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

const Json& required(const Json* value, std::string_view key) {
  if (!value) fail("missing key \"" + std::string(key) + "\"");
  return *value;
}

// An optional key that is missing or null reads as absent.
bool present(const Json* value) { return value && !value->is_null(); }

double number(const Json& value, std::string_view key) {
  if (!value.is_number()) fail("\"" + std::string(key) + "\" is not a number");
  return value.get<double>();
}

bool boolean(const Json& value, std::string_view key) {
  if (!value.is_boolean()) fail("\"" + std::string(key) + "\" is not a boolean");
  return value.get<bool>();
}

void requireObject(const Json& value, std::string_view what) {
  if (!value.is_object()) fail(std::string(what) + " is not an object");
}

PedalConfig pedalFromJSON(const Json& j) {
  requireObject(j, "a pedal");
  auto kind = kindOf(required(member(j, "kind"), "kind"));
  if (!kind) fail("\"kind\" is not a pedal kind 0...12");
  const bool enabled = boolean(required(member(j, "enabled"), "enabled"), "enabled");
  const Json& knobsJSON = required(member(j, "knobs"), "knobs");
  if (!knobsJSON.is_array()) fail("\"knobs\" is not an array");
  std::vector<double> knobs;
  knobs.reserve(knobsJSON.size());
  for (const auto& knob : knobsJSON) knobs.push_back(number(knob, "knobs"));
  return PedalConfig{*kind, enabled, std::move(knobs)};
}

// The strict reader reads every key of the rig object, and of the amp object, on its own: an object
// decodes exactly when each of its keys reads. The lenient reader relies on this to try one key at a
// time. A key reader is given null for a missing key.

// The amp object's keys in ascending order; reads one into `amp`.
constexpr std::string_view ampKeys[] = {"bass", "cabIR",  "dwell", "intensity", "master",
                                        "on",   "reverb", "speed", "treble",    "volume"};

void readAmpKey(std::string_view key, const Json* value, AmpConfig& amp) {
  if (auto field = ampField(key))
    amp.*field = number(required(value, key), key);
  else if (key == "cabIR")
    amp.cabIR = present(value) ? std::optional(number(*value, key)) : std::nullopt;
  else if (key == "on")
    amp.on = present(value) ? std::optional(boolean(*value, key)) : std::nullopt;
}

AmpConfig ampFromJSON(const Json& j) {
  requireObject(j, "\"amp\"");
  AmpConfig amp;
  for (auto key : ampKeys) readAmpKey(key, member(j, key), amp);
  return amp;
}

struct RigKey {
  std::string_view key;
  void (*read)(const Json* value, Rig& rig);
};

// The rig object's keys in ascending order.
constexpr RigKey rigKeys[] = {
    {"amp", [](const Json* v, Rig& r) { r.amp = ampFromJSON(required(v, "amp")); }},
    {"chain",
     [](const Json* v, Rig& r) {
       const Json& chain = required(v, "chain");
       if (!chain.is_array()) fail("\"chain\" is not an array");
       r.chain.clear();
       r.chain.reserve(chain.size());
       for (const auto& pedal : chain) r.chain.push_back(pedalFromJSON(pedal));
     }},
    {"name",
     [](const Json* v, Rig& r) {
       const Json& name = required(v, "name");
       if (!name.is_string()) fail("\"name\" is not a string");
       r.name = name.get<std::string>();
     }},
    {"ts", [](const Json* v, Rig& r) { r.ts = present(v) ? std::optional(number(*v, "ts")) : std::nullopt; }},
};

Rig rigFromJSON(const Json& j) {
  requireObject(j, "a rig");
  Rig rig({}, std::nullopt, {}, {});
  for (const auto& k : rigKeys) k.read(member(j, k.key), rig);
  return rig;
}

std::optional<Rig> tryRigFromJSON(const Json& j) {
  try {
    return rigFromJSON(j);
  } catch (const RigDecodeError&) {
    return std::nullopt;
  }
}

// Whether that value reads under the rig key, as the strict reader would read it in a whole object.
bool reads(const RigKey& key, const Json& value) {
  Rig scratch({}, std::nullopt, {}, {});
  try {
    key.read(&value, scratch);
    return true;
  } catch (const RigDecodeError&) {
    return false;
  }
}

// ---- Lenient reading ----

// The part of an incoming object that the rig form knows: the rig's keys and, inside an "amp" object,
// the amp's keys. The strict reader ignores every other key, so none can change what the lenient
// reader makes of the document; without them the key-by-key pass takes a fixed number of steps
// however many keys the document holds.
Json knownPart(const Json& incoming) {
  Json known = Json::object();
  for (const auto& k : rigKeys) {
    const Json* value = member(incoming, k.key);
    if (!value) continue;
    Json& slot = known[std::string(k.key)];
    if (k.key == "amp" && value->is_object()) {
      slot = Json::object();
      for (auto key : ampKeys)
        if (const Json* inner = member(*value, key)) slot[std::string(key)] = *inner;
    } else {
      slot = *value;
    }
  }
  return known;
}

// Steps after the strict decode has failed: merge the incoming object over the base, then, when that
// still does not decode, take the incoming keys one by one (and inside a failing object, its keys one
// by one), keeping each that leaves a valid rig. The working object always decodes, so a trial that
// puts one value in decodes exactly when that value reads under its key: each trial reads that value
// alone, and every step takes time in proportion to the value it tries.
std::optional<Rig> repair(const Json& incomingValue, const Rig& base) {
  if (!incomingValue.is_object() || !encodable(base)) return std::nullopt;
  Json incoming = knownPart(incomingValue);
  Rig::dropUnknownKinds(incoming);
  Json working = toJSON<Json>(base);

  if (auto rig = tryRigFromJSON(Rig::mergeJSON(working, incoming))) return rig;

  for (const auto& k : rigKeys) {
    auto value = incoming.find(k.key);
    if (value == incoming.end()) continue;
    auto existing = working.find(k.key);
    const bool bothObjects = existing != working.end() && existing->is_object() && value->is_object();

    Json candidate = bothObjects ? Rig::mergeJSON(*existing, *value) : *value;
    if (reads(k, candidate)) {
      working[std::string(k.key)] = std::move(candidate);
      continue;
    }
    if (!bothObjects) continue;  // the base's value stays

    Json inner = *existing;
    for (const auto& item : value->items()) {
      Json innerTrial = inner;
      innerTrial[item.key()] = item.value();
      if (reads(k, innerTrial)) inner = std::move(innerTrial);
    }
    *existing = std::move(inner);
  }
  return tryRigFromJSON(working);
}

std::optional<Rig> decodeValueLeniently(const Json& value, const Rig& base) {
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
  return serialise(toJSON<OrderedJson>(*this));
}

std::optional<std::string> Rig::encodeArray(const std::vector<Rig>& rigs) {
  OrderedJson list = OrderedJson::array();
  for (const auto& rig : rigs) {
    if (!encodable(rig)) return std::nullopt;
    list.push_back(toJSON<OrderedJson>(rig));
  }
  return serialise(list);
}

Rig Rig::decode(std::string_view json) { return rigFromJSON(parse(json)); }

std::vector<Rig> Rig::decodeArray(std::string_view json) {
  const Json list = parse(json);
  if (!list.is_array()) fail("a rig list is not an array");
  std::vector<Rig> rigs;
  rigs.reserve(list.size());
  for (const auto& rig : list) rigs.push_back(rigFromJSON(rig));
  return rigs;
}

std::optional<Rig> Rig::decodeLeniently(std::string_view json, const Rig& base) {
  auto parsed = parseOrNone(json);
  if (!parsed) return std::nullopt;
  return decodeValueLeniently(*parsed, base);
}

std::optional<std::vector<Rig>> Rig::decodeArrayLeniently(std::string_view json, const Rig& base) {
  auto parsed = parseOrNone(json);
  if (!parsed || !parsed->is_array()) return std::nullopt;
  // Each element reads as a document of its own would; a list that decodes strictly therefore
  // comes out whole and unchanged.
  std::vector<Rig> rigs;
  for (const auto& element : *parsed) {
    if (!element.is_object()) continue;  // arrays, numbers, strings… never make a rig
    if (auto rig = decodeValueLeniently(element, base)) rigs.push_back(std::move(*rig));
  }
  return rigs;
}

void Rig::dropUnknownKinds(Json& object) { dropUnknownKindsIn(object); }
void Rig::dropUnknownKinds(OrderedJson& object) { dropUnknownKindsIn(object); }

Json Rig::mergeJSON(const Json& base, const Json& overlay) { return merged(base, overlay); }
OrderedJson Rig::mergeJSON(const OrderedJson& base, const OrderedJson& overlay) { return merged(base, overlay); }

}  // namespace k72
