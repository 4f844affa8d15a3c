// The instrument check, the settings push, touch commands and chord strums for the string synthesizer.
#include "src/ui/guitar/DockStrings.h"

#include "src/audiounit/K72AudioUnit.h"
#include "src/dsp/StandardTuning.h"
#include "src/dsp/StringBank.h"

#include <algorithm>
#include <array>

namespace k72 {

// The vectors are built on the first call and live until the program ends, so callers may keep the
// returned reference.
const std::vector<int>& DockStrings::openStrings(bool bass) {
  static const std::vector<int> guitar(kGuitarTuning.begin(), kGuitarTuning.end());
  static const std::vector<int> bassStrings(kBassTuning.begin(), kBassTuning.end());
  return bass ? bassStrings : guitar;
}

// The unit is tested first, so a backend without one gives false.
bool DockStrings::instrumentReady(const RigBackend& engine) {
  const auto unit = engine.au();
  return unit && unit->isInstrument();
}

// These are four separate relaxed stores, so a concurrent reader may briefly see some new settings
// beside old ones.
void DockStrings::pushPluckSettings(RigBackend& engine, const PluckSettings& settings) {
  StringBank& bank = engine.heldStrings();
  bank.pluckPickup.store(settings.pickup, std::memory_order_relaxed);
  bank.pluckToneKnob.store(settings.tone, std::memory_order_relaxed);
  bank.pluckVolume.store(settings.volume, std::memory_order_relaxed);
  bank.pluckStyle.store(settings.style, std::memory_order_relaxed);
}

void DockStrings::send(RigBackend& engine, std::span<const FretCmd> cmds) {
  using StringCmd = StringBank::StringCmd;
  if (!instrumentReady(engine)) return;
  // The batch is gathered in a fixed array on the stack, as large as the synthesizer's queue.
  std::array<StringCmd, StringBank::kQueueCapacity> queued;
  std::size_t count = 0;
  for (const FretCmd& cmd : cmds) {
    // Once the array is full, further commands are dropped and the earlier ones keep their order.
    if (cmd.string < 0 || cmd.string >= StringBank::kStrings || count == queued.size()) continue;
    switch (cmd.kind) {
      case FretCmd::Kind::pluck:
        // The third field carries a note number for a pluck or slide and cents for a bend, which
        // is why the note becomes a float.
        queued[count++] = {StringCmd::kPluck, cmd.string, static_cast<float>(cmd.midi), cmd.strength,
                           static_cast<float>(cmd.delay)};
        break;
      case FretCmd::Kind::slide:
        queued[count++] = {StringCmd::kSlide, cmd.string, static_cast<float>(cmd.midi), 0.0f};
        break;
      case FretCmd::Kind::bend:
        queued[count++] = {StringCmd::kBend, cmd.string, cmd.cents, 0.0f};
        break;
      case FretCmd::Kind::lift:
        break;
    }
  }
  // A batch of lifts or of invalid strings leaves the count at 0, and nothing is posted.
  if (count > 0) engine.heldStrings().post(std::span<const StringCmd>(queued.data(), count));
}

// `uniform` must be callable: each sounding string draws a strength and then a gap, in that order,
// so a repeatable source gives a repeatable strum.
std::vector<DockStrings::StrumPluck> DockStrings::chordStrum(const ChordSpec& chord, const std::vector<int>& open,
                                                             const Uniform& uniform) {
  const auto frets = chord.frets(0);
  // The voicing has six entries; a bass with four open strings uses only the first four.
  const std::size_t count = std::min(open.size(), frets.size());
  std::vector<StrumPluck> out;
  double delay = 0;
  for (std::size_t i = 0; i < count; ++i) {
    // Skipping comes before the delay grows, so a muted string leaves no hole. C major has the
    // frets −1, 3, 5, 5, 5, 3: string 0 is skipped and string 1 sounds at delay 0.
    if (frets[i] < 0) continue;
    const float strength = static_cast<float>(uniform(0.72, 0.88));
    out.push_back({static_cast<int>(i), open[i] + frets[i], strength, delay});
    delay += uniform(0.012, 0.017);
  }
  return out;
}

void DockStrings::strumChord(const std::shared_ptr<RigBackend>& engine, const ChordSpec& chord, bool bass,
                             const Uniform& uniform) {
  if (!engine) return;
  std::vector<FretCmd> plucks;
  for (const StrumPluck& p : chordStrum(chord, openStrings(bass), uniform))
    plucks.push_back(FretCmd::pluck(p.string, p.midi, p.strength, p.delay));
  // One call for the whole strum keeps the delays relative to a common start; the instrument check
  // happens there.
  send(*engine, plucks);
}

}  // namespace k72
