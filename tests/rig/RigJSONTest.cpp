// The rig's JSON form: writing, strict reading, the lenient reader and the input limits.
#include "src/rig/Rig.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <limits>
#include <string>

namespace k72 {
namespace {

using Json = nlohmann::ordered_json;

// A rig's document with the value at a JSON pointer ("/chain/1/kind") replaced, or removed when
// no value is given.
std::string edited(const Rig& rig, const std::string& pointer, const Json* value) {
  // Dereferencing encode() presumes a rig it can write, one with finite numbers; the callers pass
  // factory rigs. Parsing into the ordered form keeps the keys in the order they were written.
  Json j = Json::parse(*rig.encode());
  const Json::json_pointer at(pointer);
  // A null pointer removes the value, while a pointer to a JSON null stores null under the key.
  // Storing also creates a missing member, so "/ts" can be set on a rig written without one.
  // Removal goes through the parent with the last token as a key, so it suits object members, not
  // array elements.
  if (value)
    j[at] = *value;
  else
    j[at.parent_pointer()].erase(at.back());
  return j.dump();
}

// Edits EDGE OF BREAKUP: looper, then compressor.
std::string edited(const std::string& pointer, const Json* value) { return edited(Rig::factory()[1], pointer, value); }

// The unedited text of the rig the shorter edited() starts from, for tests that need a sound
// document to wrap or pad.
std::string validRig() { return *Rig::factory()[1].encode(); }

// The whole text is compared, so key order, the absence of blanks and the written form of numbers
// are all fixed here, not just the content.
TEST(RigJSON, WritesKeysInOrderAndLeavesAbsentOptionalsOut) {
  // Fuzz is written as its raw value 2, and the cabinet's 2.0 goes out as it is: encoding does not
  // clamp to 0..1.
  Rig rig("ONE", 1700000000.5, {PedalConfig{PedalKind::fuzz, true, {0.25, 1.0}}},
          AmpConfig{0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 0.7, 0.8, 2.0, false});
  EXPECT_EQ(*rig.encode(), R"({"name":"ONE","ts":1700000000.5,"chain":[{"kind":2,"enabled":true,"knobs":[0.25,1.0]}],)"
                           R"("amp":{"volume":0.1,"treble":0.2,"bass":0.3,"reverb":0.4,"dwell":0.5,"speed":0.6,)"
                           R"("intensity":0.7,"master":0.8,"cabIR":2.0,"on":false}})");

  // An absent optional loses its key instead of becoming null. The emptied chain is still written
  // as [], because the strict reader refuses a rig without "chain".
  rig.ts.reset();
  rig.amp.cabIR.reset();
  rig.amp.on.reset();
  rig.chain.clear();
  EXPECT_EQ(*rig.encode(), R"({"name":"ONE","chain":[],"amp":{"volume":0.1,"treble":0.2,"bass":0.3,"reverb":0.4,)"
                           R"("dwell":0.5,"speed":0.6,"intensity":0.7,"master":0.8}})");
}

TEST(RigJSON, RoundTrips) {
  // The factory rigs have no timestamp, no amp switch and no knob out of range, so the rigs added
  // below bring those cases, along with an empty knob list and a name outside ASCII.
  std::vector<Rig> rigs = Rig::factory();
  rigs.push_back(Rig());
  rigs.push_back(Rig("SAVED · ÄÖ 東", 1712345678.123456, {PedalConfig{PedalKind::reverb, false, {}}},
                     AmpConfig{0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 0.7, 0.8, 3.0, false}));
  rigs.push_back(Rig("ON", std::nullopt, {}, {}));
  rigs.back().amp.on = true;
  // These knobs are placed directly, since setKnob would clamp them. The 0.1 has no exact binary
  // form, so equality after reading also shows that enough digits were written.
  rigs.push_back(Rig("WILD", std::nullopt, {PedalConfig{PedalKind::drive, true, {-3.5, 1e300, 0.1}}}, {}));
  for (const auto& rig : rigs) {
    SCOPED_TRACE(rig.name);
    auto text = rig.encode();
    ASSERT_TRUE(text);
    EXPECT_EQ(Rig::decode(*text), rig);  // values come back unclamped, optionals as they were
  }
  // The same rigs go through the list form in one piece; an empty list must come out as "[]" and
  // not as a failure.
  auto list = Rig::encodeArray(rigs);
  ASSERT_TRUE(list);
  EXPECT_EQ(Rig::decodeArray(*list), rigs);
  EXPECT_EQ(*Rig::encodeArray({}), "[]");
}

// JSON has no NaN or infinity, and nlohmann writes them as null. The strict reader takes a null
// "ts" for an absent one, so without this refusal a bad number would turn into a silent loss.
TEST(RigJSON, EncodingNonFiniteNumbersFails) {
  const double nan = std::nan(""), inf = std::numeric_limits<double>::infinity();
  // The bad value goes in turn into a pedal's knob, a plain amp field and two optionals, so a
  // finiteness check that skips one of these places fails here.
  for (auto poison : std::vector<void (*)(Rig&, double)>{
           [](Rig&r, double v) { r.chain[2].knobs[1] = v; },
           [](Rig&r, double v) { r.amp.master = v; },
           [](Rig&r, double v) { r.amp.cabIR = v; },
           [](Rig&r, double v) { r.ts = v; },
       }) {
    for (double bad : {nan, inf, -inf}) {
      // A fresh rig for each pair leaves exactly one bad number in it. In the list it stands
      // behind a sound rig, which shows that one bad element fails the whole list.
      Rig rig;
      poison(rig, bad);
      EXPECT_FALSE(rig.encode());
      EXPECT_FALSE(Rig::encodeArray({Rig(), rig}));
    }
  }
}

TEST(RigJSON, NameThatIsNotUTF8IsWrittenWithReplacementCharacters) {
  Rig rig;
  // Neither byte can occur in UTF-8, and each becomes its own U+FFFD (EF BF BD), so two bytes come
  // back as two characters. Such a name is therefore not the same after a round trip.
  rig.name = "AMP \xff\xfe";
  auto text = rig.encode();
  ASSERT_TRUE(text);
  EXPECT_EQ(Rig::decode(*text).name, "AMP \xEF\xBF\xBD\xEF\xBF\xBD");
}

TEST(RigJSON, StrictDecodeFailures) {
  // The cases hold pointers to these values, so they must outlive the table.
  const Json str = "x", num = 7, yes = true, arr = Json::array(), obj = Json::object();
  // 13 is one past the last raw kind, 12. 1e300 does not fit an int, so it has to be refused
  // before any conversion, which would be undefined in C++.
  const Json k13 = 13, kMinus = -1, kHalf = 2.5, kBig = 1e300;
  struct Case {
    const char* pointer;
    const Json* value;  // null: key removed
  };
  // The first seven rows remove a required key; the others put in a value of the wrong type or
  // range. The boolean rows matter because true must not pass for the number 1, which as a kind
  // would mean overdrive.
  const std::vector<Case> cases = {
      {"/name", nullptr},
      {"/chain", nullptr},
      {"/amp", nullptr},
      {"/amp/master", nullptr},
      {"/chain/1/enabled", nullptr},
      {"/chain/1/knobs", nullptr},
      {"/chain/1/kind", nullptr},
      {"/name", &num},
      {"/chain", &obj},
      {"/amp", &arr},
      {"/ts", &str},
      {"/ts", &yes},
      {"/amp/volume", &str},
      {"/amp/volume", &yes},
      {"/amp/cabIR", &str},
      {"/amp/on", &num},
      {"/chain/1/enabled", &str},
      {"/chain/1/knobs", &num},
      {"/chain/1/knobs/0", &str},
      {"/chain/1/kind", &k13},
      {"/chain/1/kind", &kMinus},
      {"/chain/1/kind", &kHalf},
      {"/chain/1/kind", &yes},
      {"/chain/1/kind", &str},
      {"/chain/1/kind", &kBig},
      {"/chain/1", &num},
  };
  // Both strict readers get the same broken rig. The list reader must throw as well, not skip the
  // element as the lenient one may.
  for (const auto& c : cases) {
    const std::string text = edited(c.pointer, c.value);
    EXPECT_THROW(Rig::decode(text), RigDecodeError) << text;
    EXPECT_THROW(Rig::decodeArray("[" + text + "]"), RigDecodeError) << text;
  }
  // These are not one rig object: empty or cut-off text, another top-level type, a second document
  // behind the first, a number too large for a double. The parser's own exceptions must not
  // escape, since callers are promised RigDecodeError.
  for (const char* text : {"", "nope", "[]", "\"rig\"", "null", "{\"name\":\"A\"", "{} {}", "{\"a\":1e400}"})
    EXPECT_THROW(Rig::decode(text), RigDecodeError) << text;
  EXPECT_THROW(Rig::decodeArray(validRig()), RigDecodeError);
}

TEST(RigJSON, StrictDecodeAcceptsWhatTheFormAllows) {
  // Passing &null writes the key with a JSON null; passing nullptr would remove the key instead.
  const Json two = 2.0, null = nullptr, extra = "ignored";
  EXPECT_EQ(Rig::decode(edited("/chain/1/kind", &two)).chain[1].kind, PedalKind::fuzz);  // integral float
  EXPECT_FALSE(Rig::decode(edited("/ts", &null)).ts);                                    // null optional
  EXPECT_FALSE(Rig::decode(edited("/amp/cabIR", &null)).amp.cabIR);
  EXPECT_EQ(Rig::decode(edited("/chain/0/color", &extra)), Rig::factory()[1]);  // unknown keys ignored
  EXPECT_EQ(Rig::decode(edited("/version", &extra)), Rig::factory()[1]);
  // An empty knob list is legal because PedalConfig::value falls back to the kind's defaults for
  // knobs that are not stored.
  const Json noKnobs = Json::array();
  EXPECT_TRUE(Rig::decode(edited("/chain/1/knobs", &noKnobs)).chain[1].knobs.empty());
}

TEST(RigJSON, DropUnknownKindsAndMerge) {
  // Only the kind decides: 1, 2.0 and 12 stay; 42, -1, 2.5, the string "2", the entry without a
  // kind and the bare 7 go. The entry with "enabled":"x" stays too, as its broken field is left
  // for the reader to judge.
  Json object = Json::parse(R"({"chain":[{"kind":1},{"kind":42},7,{"enabled":true},{"kind":"2"},)"
                            R"({"kind":2.0,"enabled":"x"},{"kind":2.5},{"kind":-1},{"kind":12}],"name":"N"})");
  Rig::dropUnknownKinds(object);
  EXPECT_EQ(object, Json::parse(R"({"chain":[{"kind":1},{"kind":2.0,"enabled":"x"},{"kind":12}],"name":"N"})"));
  // Without a chain, with a chain that is no array, or with a top level that is no object, the
  // call must leave the value alone and not throw.
  for (const char* untouched : {R"({"name":"N"})", R"({"chain":{"kind":42}})", R"([{"kind":42}])"}) {
    Json j = Json::parse(untouched);
    Rig::dropUnknownKinds(j);
    EXPECT_EQ(j, Json::parse(untouched));
  }

  // Objects merge key by key at every depth, so y keeps p and takes the new q. Anything else
  // replaces the old value whole: the array becomes [9] and the object s becomes 5. A null is
  // stored, where a JSON merge patch would delete the key.
  const Json base = Json::parse(R"({"a":1,"o":{"x":1,"y":{"p":1,"q":2}},"arr":[1,2,3],"s":{"k":1}})");
  const Json overlay = Json::parse(R"({"o":{"y":{"q":3},"z":4},"arr":[9],"s":5,"n":null})");
  EXPECT_EQ(Rig::mergeJSON(base, overlay),
            Json::parse(R"({"a":1,"o":{"x":1,"y":{"p":1,"q":3},"z":4},"arr":[9],"s":5,"n":null})"));
}

TEST(RigJSON, LenientReader) {
  const Rig base;
  const Rig valid = Rig::factory()[3];
  struct Case {
    const char* what;
    std::string json;
    std::optional<Rig> expected;
  };
  Rig named = base;
  named.name = "ONLY A NAME";
  // Kind 42 goes into entry 1, the compressor, so only that entry is missing from the expected
  // chain.
  Rig withoutBadKind = valid;  // FUZZ SUSTAIN: looper, comp, fuzz
  withoutBadKind.chain.erase(withoutBadKind.chain.begin() + 1);
  Rig keepsTreble = base;
  keepsTreble.amp.treble = 0.9;
  // A known kind with a broken field is treated more harshly than an unknown kind: the whole chain
  // falls back to the base's, while name and amp still come from the document.
  Rig wholeChainRejected = valid;
  wholeChainRejected.chain = base.chain;
  Rig floatKind = valid;

  const Json k42 = 42, enabledText = "on", twoPointZero = 2.0;
  // An object gives a rig, with gaps filled from the base; the last four rows are not objects or
  // not JSON and give nothing.
  const std::vector<Case> cases = {
      {"valid", *valid.encode(), valid},
      {"only a name", R"({"name":"ONLY A NAME"})", named},
      {"unknown kind dropped", edited(valid, "/chain/1/kind", &k42), withoutBadKind},
      {"broken entry rejects the chain", edited(valid, "/chain/2/enabled", &enabledText), wholeChainRejected},
      {"amp key by key", R"({"amp":{"volume":"loud","treble":0.9}})", keepsTreble},
      {"integral float kind", edited(valid, "/chain/2/kind", &twoPointZero), floatKind},
      {"unknown keys kept out", R"({"name":"ONLY A NAME","extra":{"a":[1]}})", named},
      {"top-level array", "[" + *valid.encode() + "]", std::nullopt},
      {"top-level string", R"("DELUXE CLEAN")", std::nullopt},
      {"not JSON", "{\"name\":", std::nullopt},
      {"empty", "", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(Rig::decodeLeniently(c.json, base), c.expected) << c.what;

  // The base fills in: a different base gives different gaps.
  auto fromFactory = Rig::decodeLeniently(R"({"name":"X","amp":{"master":0.1}})", valid);
  ASSERT_TRUE(fromFactory);
  EXPECT_EQ(fromFactory->chain, valid.chain);
  EXPECT_EQ(fromFactory->amp.master, 0.1);
  EXPECT_EQ(fromFactory->amp.volume, valid.amp.volume);

  // A base that cannot be written gives nothing rather than a guess.
  Rig broken;
  // The document itself is sound here, so the missing result comes from the base alone: its NaN
  // cannot be written as JSON.
  broken.amp.bass = std::nan("");
  EXPECT_FALSE(Rig::decodeLeniently(R"({"name":"X"})", broken));
}

// The document with `count` keys the rig form does not know added at the top level and inside every
// object of the "amp" and of the chain. Some look like the form's own keys (another case, a trailing
// blank) or hold values that would break the rig if they were read.
std::string withUnknownKeys(const std::string& text, int count) {
  using MapJson = nlohmann::json;  // the ordered form would take quadratic time to build this
  // This form sorts its keys, so the returned text also has another key order than the plain one;
  // the reading must not depend on it.
  MapJson j = MapJson::parse(text);
  // Values that are not objects are passed over, so a broken entry stays broken in the same way.
  // The numbered keys alternate between an empty object and "x": k0 holds {}, k1 holds "x".
  auto pad = [count](MapJson& object, const char* prefix) {
    if (!object.is_object()) return;
    for (int i = 0; i < count; ++i) object[prefix + std::to_string(i)] = i % 2 ? MapJson("x") : MapJson::object();
    object["Name"] = 7;
    object["amp "] = "loud";
    object["volume2"] = MapJson::array();
  };
  pad(j, "k");
  // The check comes first because indexing a missing key would insert it and so change the
  // document under test.
  if (j.contains("amp")) pad(j["amp"], "a");
  if (j.contains("chain") && j["chain"].is_array())
    for (auto& pedal : j["chain"]) pad(pedal, "p");
  return j.dump();
}

TEST(RigJSON, UnknownKeysLeaveTheLenientReadingAsItWas) {
  const Rig base;
  const Rig valid = Rig::factory()[3];
  const Json k42 = 42, text = "on";
  // Both optional amp keys are broken at once in an otherwise sound rig, so the reader has to cope
  // with more than one repair in the same object.
  Json twoBroken = Json::parse(*valid.encode());
  twoBroken["amp"]["on"] = 3;
  twoBroken["amp"]["cabIR"] = Json::object();
  const std::vector<std::string> documents = {
      *valid.encode(),
      R"({"name":"ONLY A NAME"})",
      R"({})",
      edited(valid, "/chain/1/kind", &k42),
      edited(valid, "/chain/2/enabled", &text),
      R"({"amp":{"volume":"loud","treble":0.9,"on":3,"cabIR":{},"master":0.2},"ts":"now","name":5})",
      twoBroken.dump(),
  };
  for (const auto& plain : documents) {
    // The reading of the plain text is the reference, so this test pins only that padding changes
    // nothing. What the readings should be is set in the other lenient tests.
    const auto expected = Rig::decodeLeniently(plain, base);
    ASSERT_TRUE(expected) << plain;
    EXPECT_EQ(Rig::decodeLeniently(withUnknownKeys(plain, 3000), base), expected) << plain;
  }
  const std::string list = "[" + documents[1] + "," + documents[5] + "]";
  EXPECT_EQ(Rig::decodeArrayLeniently(withUnknownKeys(list, 3000), base), Rig::decodeArrayLeniently(list, base));
}

TEST(RigJSON, BrokenKnownKeysRepairOneByOne) {
  // Every broken key falls back to the base, every sound one is kept, whatever else is broken beside it.
  const Rig base = Rig::factory()[6];  // has a ts-less name, a chain and an amp unlike the empty rig
  // Broken here are ts, volume, bass, cabIR and speed. The null counts as broken for bass, which
  // is no optional, so bass falls back to the base's 0.55.
  const std::string text =
      R"({"name":"KEPT","ts":"yesterday","chain":[{"kind":2,"enabled":true,"knobs":[0.1]},{"kind":99}],)"
      R"("amp":{"volume":"loud","treble":0.9,"bass":null,"reverb":0.3,"cabIR":"two","on":false,"speed":[1]}})";
  auto rig = Rig::decodeLeniently(withUnknownKeys(text, 500), base);
  ASSERT_TRUE(rig);
  // Starting from the base and applying only the sound keys states the rule directly: whatever is
  // not set below must equal the base.
  Rig expected = base;
  expected.name = "KEPT";
  expected.chain = {PedalConfig{PedalKind::fuzz, true, {0.1}}};  // kind 99 dropped, the rest reads
  expected.amp.treble = 0.9;
  expected.amp.reverb = 0.3;
  expected.amp.on = false;
  EXPECT_EQ(*rig, expected);
}

TEST(RigJSON, LenientListReader) {
  const Rig base;
  const Rig valid = Rig::factory()[0];
  Rig named = base;
  named.name = "NAMED";
  // Of the six elements the three objects give rigs, in their order; 7, [] and "x" are skipped
  // without failing the list.
  const std::string list = "[" + *valid.encode() + R"(,7,{"name":"NAMED"},[],"x",{"chain":3}])";
  auto rigs = Rig::decodeArrayLeniently(list, base);
  ASSERT_TRUE(rigs);
  // {"chain":3} keeps nothing of its own and reads as the base.
  EXPECT_EQ(*rigs, (std::vector<Rig>{valid, named, base}));

  EXPECT_EQ(Rig::decodeArrayLeniently(*Rig::encodeArray(Rig::factory()), base), Rig::factory());
  // An empty list is a valid result and differs from no result, which a single object or cut-off
  // text gives.
  EXPECT_EQ(Rig::decodeArrayLeniently("[]", base), std::vector<Rig>{});
  EXPECT_FALSE(Rig::decodeArrayLeniently(*valid.encode(), base));
  EXPECT_FALSE(Rig::decodeArrayLeniently("[1,", base));
}

TEST(RigJSON, SizeAndDepthLimits) {
  // A valid rig padded with whitespace to just over 1 MiB is refused on every path.
  std::string big = validRig();
  // Trailing blanks are valid JSON, so size alone can be the reason for the refusal. Dropping one
  // character below reaches the limit itself, which is still allowed.
  big.append(Rig::maxJSONBytes + 1 - big.size(), ' ');
  EXPECT_THROW(Rig::decode(big), RigDecodeError);
  EXPECT_FALSE(Rig::decodeLeniently(big, Rig()));
  EXPECT_FALSE(Rig::decodeArrayLeniently("[" + big + "]", Rig()));
  big.pop_back();  // exactly 1 MiB still reads
  EXPECT_EQ(Rig::decode(big), Rig::factory()[1]);

  // The outer object counts as the first level, hence depth - 1 brackets: nested(64) is one brace
  // and 63 brackets. They sit under a key the form does not know, so the limit holds for ignored
  // content too. The depth must be at least 1.
  auto nested = [](int depth) {
    return R"({"name":"N","chain":[],"amp":{"volume":0,"treble":0,"bass":0,"reverb":0,"dwell":0,)"
           R"("speed":0,"intensity":0,"master":0},"deep":)" +
           std::string(depth - 1, '[') + std::string(depth - 1, ']') + "}";
  };
  EXPECT_EQ(Rig::decode(nested(64)).name, "N");
  // 65 is the first depth refused. 100000 must end in the same orderly refusal and not exhaust the
  // stack.
  for (int depth : {65, 100000}) {
    const std::string deep = nested(depth);
    EXPECT_THROW(Rig::decode(deep), RigDecodeError);
    EXPECT_FALSE(Rig::decodeLeniently(deep, Rig()));
    EXPECT_FALSE(Rig::decodeArrayLeniently("[" + deep + "]", Rig()));
  }
  // Brackets inside strings are text, not nesting.
  Rig bracketed;
  // The name holds 401 opening brackets, far over the limit of 64. The backslash and quote between
  // them are both escaped in the text, so a scan that mishandles escapes would think the string
  // ended there and count the rest.
  bracketed.name = std::string(200, '[') + "\\\"{" + std::string(200, '{');
  EXPECT_EQ(Rig::decode(*bracketed.encode()), bracketed);
}

}  // namespace
}  // namespace k72
