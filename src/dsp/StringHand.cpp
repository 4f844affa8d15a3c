// Note-to-string choice: same note, a free string in reach, the oldest released, or the nearest free.
#include "src/dsp/StringHand.h"

#include <cstdlib>

#include "src/dsp/StringBank.h"

namespace k72 {

int StringHand::noteOn(int n) {
  ++clock;
  const int count = stringCount();
  auto open = [this](int s) { return StringBank::openNote(bass, s); };
  auto reaches = [&](int s) { return open(s) <= n && n <= open(s) + 12; };  // first twelve frets

  int chosen = -1;
  for (int s = 0; s < count && chosen < 0; ++s) {
    if (note[s] == n) chosen = s;
  }
  for (int s = count - 1; s >= 0 && chosen < 0; --s) {
    if (note[s] < 0 && reaches(s)) chosen = s;
  }
  if (chosen < 0) {
    bool anyFree = false, anyReach = false, anyKeyUp = false;
    for (int s = 0; s < count; ++s) {
      anyFree = anyFree || note[s] < 0;
      anyReach = anyReach || reaches(s);
    }
    if (!anyFree) {
      // Steal: strings in reach (all when none is), those held only by the pedal first,
      // the oldest note among them.
      auto candidate = [&](int s) { return !anyReach || reaches(s); };
      for (int s = 0; s < count; ++s) anyKeyUp = anyKeyUp || (candidate(s) && !keyDown[s]);
      for (int s = 0; s < count; ++s) {
        if (!candidate(s) || (anyKeyUp && keyDown[s])) continue;
        if (chosen < 0 || born[s] < born[chosen]) chosen = s;
      }
    } else {
      // No free string reaches the note: the free one whose middle of the neck is nearest.
      for (int s = 0; s < count; ++s) {
        if (note[s] >= 0) continue;
        if (chosen < 0 || std::abs(open(s) + 6 - n) < std::abs(open(chosen) + 6 - n)) chosen = s;
      }
    }
  }
  note[chosen] = n;
  keyDown[chosen] = true;
  born[chosen] = clock;
  return chosen;
}

StringHand::Release StringHand::noteOff(int n) {
  for (int s = 0; s < stringCount(); ++s) {
    if (note[s] != n || !keyDown[s]) continue;
    keyDown[s] = false;
    if (pedalDown) return {s, false};
    note[s] = -1;
    return {s, true};
  }
  return {};
}

}  // namespace k72
