// Environment values of the faceplate: the fold action of a section, the compact part face, roomy pedal faces.
#pragma once

#include "platform/ui/Environment.h"

namespace k72 {

// The fold action of the section a view stands in; absent (empty) outside a foldable section.
struct FoldSectionKey {
  using Value = ui::Action;
  static ui::Action defaultValue() { return {}; }
};

// True while the interface is shown as the compact part face.
struct PartFaceKey {
  using Value = bool;
  static bool defaultValue() { return false; }
};

// True where a pedal face has room for its roomy layout.
struct PedalRoomyKey {
  using Value = bool;
  static bool defaultValue() { return false; }
};

inline const ui::Action& foldSection(const ui::EnvironmentValues& env) { return env.get<FoldSectionKey>(); }
inline void setFoldSection(ui::EnvironmentValues& env, ui::Action fold) { env.set<FoldSectionKey>(std::move(fold)); }
inline bool partFace(const ui::EnvironmentValues& env) { return env.get<PartFaceKey>(); }
inline void setPartFace(ui::EnvironmentValues& env, bool on) { env.set<PartFaceKey>(on); }
inline bool pedalRoomy(const ui::EnvironmentValues& env) { return env.get<PedalRoomyKey>(); }
inline void setPedalRoomy(ui::EnvironmentValues& env, bool on) { env.set<PedalRoomyKey>(on); }

}  // namespace k72
