// The LV2 glue around a stand-in unit: features, chunked rendering, MIDI placement, controls, state,
// failed activation and the state-changed notice.
#include "hosts/lv2/Lv2Adapter.h"
#include "platform/au/PCMBuffer.h"

#include "tests/support/CountingAllocator.h"

#include <gtest/gtest.h>

#include <lv2/atom/atom.h>
#include <lv2/atom/forge.h>
#include <lv2/atom/util.h>
#include <lv2/log/log.h>
#include <lv2/midi/midi.h>
#include <lv2/state/state.h>

#include <cstdarg>
#include <new>
#include <random>

#include <cmath>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

using namespace k72lv2;

// Passes its input through, plus the chunk's first frame number times 1000 (so gaps and overlaps show),
// and records each call's frame count, MIDI events and the parameter values it was sent.
class PassUnit : public au::AudioUnitBase {
 public:
  explicit PassUnit(bool instrument)
      : au::AudioUnitBase(
            au::ComponentDescription{instrument ? au::componentType::musicDevice : au::componentType::effect,
                                     au::fourCC("pass"), au::fourCC("Test")}) {
    // The chunk tests count on this limit: a longer host block has to arrive as several render
    // calls.
    setMaximumFramesToRender(64);
    auto tree = std::make_unique<au::ParameterTree>(std::vector<au::Parameter>{au::Parameter{}});
    // Each value that reaches the parameter is logged in order, so a test can count the sends as
    // well as check them.
    tree->setValueObserver([this](const au::Parameter&, float v) { sent.push_back(v); });
    setParameterTree(std::move(tree));
    // Room is set aside here because the render function appends to these vectors, and one test
    // demands a run without a single allocation. Longer runs may outgrow the 64 entries, which is
    // fine where allocations aren't counted.
    chunks.reserve(64);
    chunkStarts.reserve(64);
    eventsPerChunk.reserve(64);
    notes.reserve(64);
    sent.reserve(64);
  }
  au::BusArray& inputBusses() override { return inputs_; }
  au::BusArray& outputBusses() override { return outputs_; }

  // Adds the two entries that kKeys names to whatever the base class saves; the names here and
  // there must stay the same.
  au::StateDict fullState() const override {
    au::StateDict s = au::AudioUnitBase::fullState();
    s["blob"] = blob;
    s["flag"] = flag;
    return s;
  }
  void allocateRenderResources() override {
    au::AudioUnitBase::allocateRenderResources();
    // The base class has already allocated by now, so its resources are given back before the
    // throw. A failed attempt thus leaves nothing half prepared, and a later one can succeed.
    if (failAllocation) {
      au::AudioUnitBase::deallocateRenderResources();
      throw std::bad_alloc();
    }
  }
  void setFullState(const std::optional<au::StateDict>& s) override {
    // Keeps the dictionary exactly as it came, so a test can tell a key that was left out from one
    // that carried the old value.
    restored = s;
    if (!s) return;
    // An entry that is missing, or that the typed lookup doesn't yield, leaves the member as it
    // was.
    if (const au::Bytes* b = au::bytesValue(*s, "blob")) blob = *b;
    if (auto f = au::boolValue(*s, "flag")) flag = *f;
  }

  bool failAllocation = false;
  std::vector<std::uint32_t> chunks;
  std::vector<double> chunkStarts;
  std::vector<std::size_t> eventsPerChunk;
  std::vector<std::uint8_t> notes;
  std::vector<float> sent;
  au::Bytes blob = au::bytesFrom("{\"name\":\"x\"}");
  bool flag = false;
  std::optional<au::StateDict> restored;

 protected:
  au::RenderFunction makeRenderFunction() override {
    return [this](au::RenderActionFlags& flags, const au::TimeStamp& stamp, std::uint32_t frames, std::int64_t,
                  au::AudioBufferList& out, const au::RenderEvent* events,
                  const au::PullInputFunction* pull) -> au::Status {
      chunks.push_back(frames);
      chunkStarts.push_back(stamp.sampleTime);
      std::size_t count = 0;
      // The count takes in events of every type, while notes collects the second byte, the note
      // number, of MIDI events only.
      for (const au::RenderEvent* e = events; e != nullptr; e = e->next, ++count)
        if (e->eventType == au::RenderEventType::midi) notes.push_back(e->data[1]);
      eventsPerChunk.push_back(count);
      in_.resetBufferList(frames);
      if (pull != nullptr) {
        const au::Status s = (*pull)(flags, stamp, frames, 0, in_.audioBufferList());
        // A failed pull ends the call before any output is written and hands its status to the
        // caller.
        if (s != au::status::noErr) return s;
      }
      // The stamp is the same for the whole chunk. Input 0.2564 at frame 64, the start of the
      // second chunk, comes out as about 64000.26; a chunk rendered twice or with a wrong start
      // time would be off by thousands.
      for (std::uint32_t b = 0; b < 2; ++b)
        for (std::uint32_t i = 0; i < frames; ++i)
          out.buffers[b].data[i] = in_.channel(b)[i] + float(stamp.sampleTime) * 1000.0f;
      return au::status::noErr;
    };
  }

 private:
  au::BusArray inputs_{std::vector{std::make_shared<au::Bus>(au::AudioFormat{})}};
  au::BusArray outputs_{std::vector{std::make_shared<au::Bus>(au::AudioFormat{})}};
  // Holds as many frames as the maximum set in the constructor; change the two together.
  au::PCMBuffer in_{au::AudioFormat{}, 64};
};

// A URID map of our own, as a host keeps one.
struct UridMap {
  std::map<std::string, LV2_URID> ids;
  // A lambda without captures converts to the C function pointer that LV2 wants, so the object
  // travels in the handle. The handle and the feature pointers point into this very object, which
  // must therefore not be copied or moved while in use.
  LV2_URID_Map map{this, [](LV2_URID_Map_Handle h, const char* uri) -> LV2_URID {
                     auto& known = static_cast<UridMap*>(h)->ids;
                     auto it = known.find(uri);
                     if (it != known.end()) return it->second;
                     // Ids count up from 1, since LV2 reserves 0 as no valid URID. A URI asked for
                     // again gets the id it had.
                     const LV2_URID id = LV2_URID(known.size() + 1);
                     known.emplace(uri, id);
                     return id;
                   }};
  LV2_Feature feature{LV2_URID__map, &map};
  // LV2 feature lists end with a null pointer.
  const LV2_Feature* features[2] = {&feature, nullptr};
  LV2_URID id(const char* uri) { return map.map(map.handle, uri); }
};

// A host-side key/value store for state save and restore.
struct StateStore {
  struct Value {
    std::vector<std::uint8_t> bytes;
    std::uint32_t type = 0;
  };
  std::map<LV2_URID, Value> values;

  static LV2_State_Status store(LV2_State_Handle h, std::uint32_t key, const void* value, std::size_t size,
                                std::uint32_t type, std::uint32_t) {
    const auto* b = static_cast<const std::uint8_t*>(value);
    // The bytes are copied, so the store stays valid after the adapter that saved into it is gone.
    // Saving a key again replaces its value.
    static_cast<StateStore*>(h)->values[key] = Value{{b, b + size}, type};
    return LV2_STATE_SUCCESS;
  }
  static const void* retrieve(LV2_State_Handle h, std::uint32_t key, std::size_t* size, std::uint32_t* type,
                              std::uint32_t* flags) {
    auto& values = static_cast<StateStore*>(h)->values;
    auto it = values.find(key);
    // A null return is how LV2 reports a key that was not stored; the out parameters stay
    // untouched then.
    if (it == values.end()) return nullptr;
    *size = it->second.bytes.size();
    *type = it->second.type;
    *flags = LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE;
    // The pointer leads into the map's own bytes and holds only as long as that entry is
    // unchanged.
    return it->second.bytes.data();
  }
};

// Port numbers in the order control, left and right input, MIDI input, left and right output,
// notify. A port the plugin lacks is nullopt: the effect has no MIDI input, the instrument no
// audio inputs.
const PortMap kEffectPorts{0, 1u, 2u, std::nullopt, 3, 4, 5u};
const PortMap kInstrumentPorts{0, std::nullopt, std::nullopt, 1u, 2, 3, 4u};
// Pairs each key of the unit's state dictionary with the URI whose URID the host stores it under.
const std::vector<StateKey> kKeys{{"blob", "urn:test:blob"}, {"flag", "urn:test:flag"}};

// The cast is unchecked and holds because each adapter in these tests is created around a
// PassUnit.
PassUnit* unitOf(Adapter& a) { return static_cast<PassUnit*>(&a.unit()); }

TEST(Lv2AdapterTest, FeaturesAndRate) {
  UridMap urids;
  EXPECT_EQ(Adapter::create(std::make_unique<PassUnit>(true), kInstrumentPorts, kKeys, 48000, nullptr), nullptr);
  EXPECT_NE(Adapter::create(std::make_unique<PassUnit>(true), kInstrumentPorts, kKeys, 48000, urids.features), nullptr);
  // Differs from the accepted effect below only in its rate, so it is the rate of 0 that gets it
  // refused.
  EXPECT_EQ(Adapter::create(std::make_unique<PassUnit>(false), kEffectPorts, kKeys, 0.0, nullptr), nullptr);

  auto effect = Adapter::create(std::make_unique<PassUnit>(false), kEffectPorts, kKeys, 96000, nullptr);
  ASSERT_NE(effect, nullptr);
  EXPECT_EQ(effect->unit().outputBusses().at(0)->format().sampleRate, 96000.0);
  EXPECT_EQ(effect->unit().inputBusses().at(0)->format().sampleRate, 96000.0);

  // Without urid:map the effect still runs, and saves nothing.
  StateStore store;
  EXPECT_EQ(effect->save(&StateStore::store, &store), LV2_STATE_ERR_NO_FEATURE);
  EXPECT_TRUE(store.values.empty());
}

// The ports point into this object's vectors and control field, so it must stay in place and the
// vectors must not be reallocated while the adapter runs.
struct EffectHost {
  std::unique_ptr<Adapter> adapter =
      Adapter::create(std::make_unique<PassUnit>(false), kEffectPorts, kKeys, 48000, nullptr);
  float control = 0.0f;
  std::vector<float> inL, inR, outL, outR;

  // The outputs start at -1, so a frame that the adapter never writes shows up in a comparison.
  explicit EffectHost(std::uint32_t frames, bool rightConnected = true)
      : inL(frames), inR(frames), outL(frames, -1.0f), outR(frames, -1.0f) {
    for (std::uint32_t i = 0; i < frames; ++i) {
      // The left input rises from frame to frame, so a shifted or repeated frame within a chunk is
      // noticed; the constant right input can only reveal a wrong chunk start.
      inL[i] = 0.25f + float(i) * 1e-4f;
      inR[i] = -0.25f;
    }
    adapter->connectPort(0, &control);
    adapter->connectPort(1, inL.data());
    adapter->connectPort(2, rightConnected ? inR.data() : nullptr);
    adapter->connectPort(3, outL.data());
    adapter->connectPort(4, outR.data());
  }
};

TEST(Lv2AdapterTest, AnyHostBlockIsRenderedGaplessInChunks) {
  // The sizes sit around the 64-frame limit: 65 leaves a chunk of one frame, 150 gives 64, 64 and
  // 22, and 1000 ends on a chunk of 40.
  for (std::uint32_t n : {1u, 63u, 64u, 65u, 150u, 1000u}) {
    EffectHost host(n);
    host.adapter->activate();
    host.adapter->run(n);
    PassUnit* unit = unitOf(*host.adapter);
    std::uint32_t sum = 0;
    for (std::uint32_t c : unit->chunks) {
      EXPECT_LE(c, 64u);
      sum += c;
    }
    EXPECT_EQ(sum, n);
    // Each frame carries its own input plus its chunk's start: every frame written exactly once.
    std::uint32_t start = 0;
    // start is the sum of the chunks before this one. With n = 150, frame 130 belongs to the third
    // chunk, so it must carry 128 times 1000 on top of its input.
    for (std::uint32_t c : unit->chunks) {
      for (std::uint32_t i = start; i < start + c; ++i) {
        ASSERT_FLOAT_EQ(host.outL[i], host.inL[i] + float(start) * 1000.0f) << n << " frame " << i;
        ASSERT_FLOAT_EQ(host.outR[i], host.inR[i] + float(start) * 1000.0f);
      }
      start += c;
    }
  }
}

// All 32 frames fit into one chunk that starts at 0, so the unit adds nothing and the right output
// can be compared with the left input directly.
TEST(Lv2AdapterTest, UnconnectedRightInputTakesTheLeft) {
  EffectHost host(32, false);
  host.adapter->activate();
  host.adapter->run(32);
  for (int i = 0; i < 32; ++i) EXPECT_FLOAT_EQ(host.outR[std::size_t(i)], host.inL[std::size_t(i)]);
}

TEST(Lv2AdapterTest, SilentUntilActivatedAndAfterDeactivation) {
  EffectHost host(16);
  host.adapter->run(16);
  EXPECT_EQ(host.outL, std::vector<float>(16, 0.0f));
  EXPECT_TRUE(unitOf(*host.adapter)->chunks.empty());
  host.adapter->activate();
  host.adapter->deactivate();
  // Fills the buffer with something other than silence, to prove that the next run writes the
  // zeros. The size is unchanged, so the storage the port points to stays the same.
  host.outL.assign(16, 1.0f);
  host.adapter->run(16);
  EXPECT_EQ(host.outL, std::vector<float>(16, 0.0f));
}

TEST(Lv2AdapterTest, ControlChangesReachTheParameterOnce) {
  EffectHost host(8);
  host.adapter->activate();
  host.adapter->run(8);
  host.adapter->run(8);
  host.control = 2.0f;
  host.adapter->run(8);
  // NaN never equals itself, so a plain comparison with the last value would send it again at
  // every block. Two runs with it must add one entry only.
  host.control = std::nanf("");
  host.adapter->run(8);
  host.adapter->run(8);
  const std::vector<float>& sent = unitOf(*host.adapter)->sent;
  // Five runs yield three sends: the starting 0, then 2, then NaN.
  ASSERT_EQ(sent.size(), 3u);
  EXPECT_EQ(sent[0], 0.0f);
  EXPECT_EQ(sent[1], 2.0f);
  EXPECT_TRUE(std::isnan(sent[2]));
}

// An instrument host with a MIDI sequence of forged events: (frame, note) pairs, note-ons.
struct InstrumentHost {
  // Comes before adapter because members are initialised in order and the adapter is created with
  // these features; it is also destroyed after the adapter.
  UridMap urids;
  std::unique_ptr<Adapter> adapter =
      Adapter::create(std::make_unique<PassUnit>(true), kInstrumentPorts, kKeys, 48000, urids.features);
  // The room is 512 KiB. One note takes 24 bytes, 8 for the time, 8 for the atom header and 3 of
  // data padded to 8, so the longest list here, 3022 events, needs about 72 KiB.
  std::vector<std::uint64_t> midi = std::vector<std::uint64_t>(64 * 1024);  // 8-byte aligned
  std::vector<float> outL = std::vector<float>(8192), outR = std::vector<float>(8192);
  float control = 0.0f;

  InstrumentHost() {
    adapter->connectPort(0, &control);
    adapter->connectPort(1, midi.data());
    adapter->connectPort(2, outL.data());
    adapter->connectPort(3, outR.data());
    adapter->activate();
  }
  // Forges from the start of the buffer each time, so a new list replaces the one before. The port
  // needs no reconnecting, as the buffer itself stays put.
  void events(const std::vector<std::pair<std::int64_t, std::uint8_t>>& list) {
    LV2_Atom_Forge forge;
    lv2_atom_forge_init(&forge, &urids.map);
    lv2_atom_forge_set_buffer(&forge, reinterpret_cast<std::uint8_t*>(midi.data()), midi.size() * 8);
    LV2_Atom_Forge_Frame frame;
    // Unit 0 stamps the events in frames rather than beats.
    lv2_atom_forge_sequence_head(&forge, &frame, 0);
    const LV2_URID type = urids.id(LV2_MIDI__MidiEvent);
    for (const auto& [time, note] : list) {
      const std::uint8_t message[3] = {0x90, note, 100};
      lv2_atom_forge_frame_time(&forge, time);
      lv2_atom_forge_atom(&forge, 3, type);
      // This call also pads the three bytes to a multiple of eight, so the next event starts
      // aligned.
      lv2_atom_forge_write(&forge, message, 3);
    }
    lv2_atom_forge_pop(&forge, &frame);
  }
  PassUnit& unit() { return *unitOf(*adapter); }
};

TEST(Lv2AdapterTest, EachMidiEventStartsTheCallOfItsOwnFrameWithoutAllocating) {
  InstrumentHost host;
  host.events({{0, 60}, {70, 64}, {140, 67}});
  {
    // Counting begins after the events are forged, as the forging and its list may allocate; only
    // run is held to zero.
    k72test::AllocationCounter counter;
    host.adapter->run(150);
    EXPECT_EQ(counter.count(), 0u);
  }
  // Split at 70 and 140 on top of the unit's 64-frame chunks; each event leads its call.
  EXPECT_EQ(host.unit().chunks, (std::vector<std::uint32_t>{64, 6, 64, 6, 10}));
  EXPECT_EQ(host.unit().chunkStarts, (std::vector<double>{0, 64, 70, 134, 140}));
  EXPECT_EQ(host.unit().eventsPerChunk, (std::vector<std::size_t>{1, 0, 1, 0, 1}));
  EXPECT_EQ(host.unit().notes, (std::vector<std::uint8_t>{60, 64, 67}));
}

TEST(Lv2AdapterTest, NoEventIsDroppedHoweverManyOrHoweverPlaced) {
  InstrumentHost host;
  std::mt19937 rng(72);
  std::vector<std::pair<std::int64_t, std::uint8_t>> list;
  for (int i = 0; i < 20; ++i) list.emplace_back(5, std::uint8_t(i));  // twenty on one frame
  std::vector<std::int64_t> times(3000);
  for (auto& t : times) t = std::int64_t(rng() % 4096);
  std::sort(times.begin(), times.end());
  // Times below 5 are raised to 5, so these events stay in order behind the twenty above. Notes
  // wrap at 128 to remain valid MIDI data bytes.
  for (std::size_t i = 0; i < times.size(); ++i) list.emplace_back(std::max<std::int64_t>(times[i], 5), i % 128);
  list.emplace_back(2, 1);      // out of order: acts at the frame reached
  list.emplace_back(99999, 2);  // past the block: its last frame
  host.events(list);
  host.adapter->run(4096);

  const PassUnit& unit = host.unit();
  ASSERT_EQ(unit.notes.size(), list.size());
  // Notes must come out in list order, even the one stamped earlier than its predecessors.
  for (std::size_t i = 0; i < list.size(); ++i) ASSERT_EQ(unit.notes[i], list[i].second) << i;
  std::uint32_t frames = 0;
  for (std::size_t c = 0; c < unit.chunks.size(); ++c) {
    EXPECT_LE(unit.eventsPerChunk[c], Adapter::eventsPerCall);
    frames += unit.chunks[c];
  }
  // However many calls the crowded frames are split into, the frame total must not grow.
  EXPECT_EQ(frames, 4096u);
  EXPECT_EQ(unit.chunkStarts.back(), 4095.0);  // the last two events act on the last frame
  EXPECT_EQ(unit.chunks.back(), 1u);
}

TEST(Lv2AdapterTest, MidiOfARunWithoutFramesPlaysAtOnce) {
  InstrumentHost host;
  host.events({{0, 60}, {0, 62}});
  host.adapter->run(0);
  // Both events share a single call of zero frames, so the notes don't wait for the next real
  // block.
  EXPECT_EQ(host.unit().chunks, std::vector<std::uint32_t>{0});
  EXPECT_EQ(host.unit().notes, (std::vector<std::uint8_t>{60, 62}));
  // Replaces the two notes with an empty sequence; otherwise the next run would find them in the
  // buffer again.
  host.events({});
  host.adapter->run(0);  // nothing to play: no call
  EXPECT_EQ(host.unit().chunks.size(), 1u);
}

// A host log that keeps its lines.
struct HostLog {
  std::vector<std::string> lines;
  static int vprint(LV2_Log_Handle h, LV2_URID, const char* format, va_list args) {
    char buffer[512];
    // Cuts a line at 511 characters and ends it with a zero byte, whatever the length of the
    // message.
    std::vsnprintf(buffer, sizeof buffer, format, args);
    static_cast<HostLog*>(h)->lines.emplace_back(buffer);
    return 0;
  }
  static int print(LV2_Log_Handle h, LV2_URID type, const char* format, ...) {
    va_list args;
    va_start(args, format);
    const int n = vprint(h, type, format, args);
    va_end(args);
    return n;
  }
  // The handle points back to this object, so it must outlive the adapter's use of the log and
  // must not be moved.
  LV2_Log_Log log{this, &HostLog::print, &HostLog::vprint};
};

TEST(Lv2AdapterTest, AFailedActivationIsLoggedAndLeavesASilentPlugin) {
  UridMap urids;
  HostLog log;
  LV2_Feature logFeature{LV2_LOG__log, &log.log};
  const LV2_Feature* features[] = {&urids.feature, &logFeature, nullptr};
  auto unit = std::make_unique<PassUnit>(false);
  // Set before the unit is handed over, so that the first activation already fails.
  unit->failAllocation = true;
  auto adapter = Adapter::create(std::move(unit), kEffectPorts, kKeys, 48000, features);
  ASSERT_NE(adapter, nullptr);
  std::vector<float> in(64, 0.5f), outL(64, 1.0f), outR(64, 1.0f);
  float control = 0.0f;
  adapter->connectPort(0, &control);
  // Port 2, the right input, is never connected here; the adapter has to cope with that as well.
  adapter->connectPort(1, in.data());
  adapter->connectPort(3, outL.data());
  adapter->connectPort(4, outR.data());
  // The unit throws bad_alloc, and an exception must not cross the C interface into a host. The
  // adapter has to turn it into a log line.
  EXPECT_NO_THROW(adapter->activate());
  ASSERT_EQ(log.lines.size(), 1u);
  EXPECT_NE(log.lines[0].find("activation failed"), std::string::npos) << log.lines[0];
  adapter->run(64);
  EXPECT_EQ(outL, std::vector<float>(64, 0.0f));
  EXPECT_EQ(outR, std::vector<float>(64, 0.0f));
  EXPECT_TRUE(unitOf(*adapter)->chunks.empty());

  // Activated again once memory allows, it plays.
  unitOf(*adapter)->failAllocation = false;
  // No deactivate comes in between: after a failure, calling activate again has to be enough.
  adapter->activate();
  adapter->run(64);
  EXPECT_FLOAT_EQ(outL[10], 0.5f);
}

TEST(Lv2AdapterTest, StateChangesAreAnnouncedOnceOnTheNotifyPort) {
  InstrumentHost host;
  // LV2 atoms must lie on 8-byte boundaries, which a plain byte array doesn't promise.
  alignas(8) std::uint8_t notify[256];
  auto* seq = reinterpret_cast<LV2_Atom_Sequence*>(notify);
  // What a host does before each run: the room in the atom's size.
  auto prepare = [&] {
    // The size counts the body only, so the 8-byte atom header is taken off: 256 - 8 = 248. A run
    // overwrites it with the size it has used, hence the reset before each run that should have
    // full room.
    seq->atom.size = sizeof notify - sizeof(LV2_Atom);
    seq->atom.type = host.urids.id(LV2_ATOM__Chunk);
  };
  // Checks the sequence type even when it finds no event: with nothing to announce, the port must
  // still hold a valid, empty sequence.
  auto announced = [&] {
    int count = 0;
    EXPECT_EQ(seq->atom.type, host.urids.id(LV2_ATOM__Sequence));
    LV2_ATOM_SEQUENCE_FOREACH(seq, ev) {
      const auto* object = reinterpret_cast<const LV2_Atom_Object*>(&ev->body);
      EXPECT_EQ(ev->body.type, host.urids.id(LV2_ATOM__Object));
      EXPECT_EQ(object->body.otype, host.urids.id(LV2_STATE__StateChanged));
      ++count;
    }
    return count;
  };
  host.events({});
  host.adapter->markStateChanged();  // not connected yet: kept for later
  host.adapter->run(16);
  host.adapter->connectPort(4, notify);
  prepare();
  host.adapter->run(16);
  EXPECT_EQ(announced(), 1);
  prepare();
  host.adapter->run(16);
  EXPECT_EQ(announced(), 0);

  // A buffer without room for the notice keeps it for a later block.
  host.adapter->markStateChanged();
  // Room for 16 bytes: enough for the 8-byte sequence body, but not for the notice, whose event
  // header takes 16 more and its object body another 8.
  seq->atom.size = sizeof(LV2_Atom_Sequence_Body) + 8;
  host.adapter->run(16);
  EXPECT_EQ(announced(), 0);
  prepare();
  host.adapter->run(16);
  EXPECT_EQ(announced(), 1);
}

TEST(Lv2AdapterTest, StateTravelsAsTextChunkOrBoolAndComesBackIdentical) {
  const au::Bytes undecodable{'{', 0xFF, 0xFE, 0x00, '}'};
  for (const au::Bytes& blob : {au::bytesFrom("{\"name\":\"CLEAN\"}"), undecodable}) {
    UridMap urids;
    auto first = Adapter::create(std::make_unique<PassUnit>(false), kEffectPorts, kKeys, 48000, urids.features);
    unitOf(*first)->blob = blob;
    // A new unit starts with false, so a true flag in the second unit can only come from the
    // restore.
    unitOf(*first)->flag = true;
    StateStore store;
    ASSERT_EQ(first->save(&StateStore::store, &store), LV2_STATE_SUCCESS);
    const auto& saved = store.values.at(urids.id("urn:test:blob"));
    EXPECT_EQ(saved.type, urids.id(blob == undecodable ? LV2_ATOM__Chunk : LV2_ATOM__String));
    EXPECT_EQ(store.values.at(urids.id("urn:test:flag")).type, urids.id(LV2_ATOM__Bool));

    // Uses the same URID map as the first adapter, since the store is keyed by its ids.
    auto second = Adapter::create(std::make_unique<PassUnit>(false), kEffectPorts, kKeys, 48000, urids.features);
    ASSERT_EQ(second->restore(&StateStore::retrieve, &store), LV2_STATE_SUCCESS);
    EXPECT_EQ(unitOf(*second)->blob, blob);
    EXPECT_TRUE(unitOf(*second)->flag);
    StateStore again;
    ASSERT_EQ(second->save(&StateStore::store, &again), LV2_STATE_SUCCESS);
    // Saving once more shows that the round trip adds nothing, such as a terminator that grows
    // with each save.
    EXPECT_EQ(again.values.at(urids.id("urn:test:blob")).bytes, saved.bytes);
  }
}

TEST(Lv2AdapterTest, RestoreLeavesOutMissingAndOddTypedKeys) {
  UridMap urids;
  auto adapter = Adapter::create(std::make_unique<PassUnit>(false), kEffectPorts, kKeys, 48000, urids.features);
  StateStore store;
  const std::int32_t flag = 1;
  store.values[urids.id("urn:test:blob")] = {{0, 0}, urids.id(LV2_ATOM__Float)};  // too short for a float
  // An LV2 Bool is a 32-bit integer, so it takes four bytes; these are nonzero in either byte
  // order.
  store.values[urids.id("urn:test:flag")] = {{flag, 0, 0, 0}, urids.id(LV2_ATOM__Bool)};
  ASSERT_EQ(adapter->restore(&StateStore::retrieve, &store), LV2_STATE_SUCCESS);
  // Looks at the dictionary the unit received, because its blob member would keep its old value
  // either way. One unusable entry doesn't make the whole restore fail.
  const auto& restored = unitOf(*adapter)->restored;
  ASSERT_TRUE(restored.has_value());
  EXPECT_EQ(restored->count("blob"), 0u);
  EXPECT_EQ(au::boolValue(*restored, "flag"), true);
}

TEST(Lv2AdapterTest, PlainTextTable) {
  struct Case {
    std::string bytes;
    bool text;
  };
  // Text must be well-formed UTF-8 without a zero byte, and an empty value counts as text. The
  // case with a zero byte inside gives its length, since a string built from the bare literal
  // would stop there.
  const Case cases[] = {
      {"", true},
      {"{\"a\":1}", true},
      {"K-72 \xC2\xB7 VIBRATO", true},
      {"\xF0\x9F\x8E\xB8", true},
      {std::string("a\0b", 3), false},
      {"\xFF", false},
      {"\xC0\xAF", false},
      {"\xE0\x80\xAF", false},
      {"\xED\xA0\x80", false},
      {"\xF4\x90\x80\x80", false},
      {"\xE2\x82", false},
      {"\x80", false},
  };
  for (const Case& c : cases) EXPECT_EQ(isPlainText(au::bytesFrom(c.bytes)), c.text) << c.bytes;
}

}  // namespace
