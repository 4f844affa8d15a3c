// The rig store: the current rig, the user's rig library and a revision counter in the app group's
// defaults, shared by every process of the group. Saving the current rig bumps the revision and posts
// the system-wide rig-changed notification.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/foundation/Defaults.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/SystemNotification.h"
#include "src/rig/Rig.h"

namespace k72 {

// Build setting: the name of the system-wide notification posted when the current rig was saved.
inline constexpr std::string_view kRigChangedNotification = "k72.rig.changed";

class RigStore final {
 public:
  static constexpr std::string_view currentKey = "k72.current";  // JSON data of the current rig
  static constexpr std::string_view libKey = "k72.lib";          // JSON data of the library (a list)
  static constexpr std::string_view revKey = "k72.rev";          // integer revision
  // A library found unreadable when a new one was saved over it, kept as it was stored.
  static constexpr std::string_view unreadableLibKey = "k72.lib.unreadable";
  static constexpr std::string_view migrationLogLine = "K72EVT presets migrated to app group";

  // Keeps its data in `group`, or in `standard` when there is no group suite, and first copies a
  // current rig (and library) found only in the standard suite into the group suite, writing one
  // log line. The services must outlive the store.
  RigStore(fnd::Defaults* group, fnd::Defaults& standard, std::shared_ptr<fnd::NotificationCenter> notifications,
           fnd::Log& log);
  RigStore(const RigStore&) = delete;
  RigStore& operator=(const RigStore&) = delete;

  // The process's store over the process's suites, made on first use and never destroyed.
  static RigStore& shared();

  fnd::Defaults& defaults() const { return defaults_; }
  fnd::NotificationCenter& notifications() const { return *notifications_; }

  // The stored current rig, read leniently and normalised; the default rig when there is none or
  // it cannot be read.
  Rig loadCurrent() const;
  // True when some app of the group has stored a current rig (data under "k72.current").
  bool holdsCurrent() const { return defaults_.contains(currentKey); }
  // The stored library, each rig read leniently and normalised; empty when there is none.
  std::vector<Rig> loadLibrary() const;
  // Stores the library; false (nothing stored) when a rig cannot be encoded, the document would be
  // larger than the rig reader takes (Rig::maxJSONBytes), or the write failed. A stored library that
  // does not read back is first kept aside under unreadableLibKey.
  bool saveLibrary(const std::vector<Rig>& rigs);
  // Stores the current rig and bumps the revision in one atomic step, then posts the rig-changed
  // notification. False, with nothing stored or posted, when the rig cannot be encoded (a NaN or
  // infinite value), is larger than the rig reader takes, or the write failed.
  bool saveCurrent(const Rig& rig);
  // The stored revision (0 when none).
  std::int64_t revision() const;

  // A stored rig's name as shown: "BLACKFACE CLEAN" is now called "DELUXE CLEAN".
  static void rename(Rig& rig);

 private:
  fnd::Defaults& defaults_;
  std::shared_ptr<fnd::NotificationCenter> notifications_;
};

}  // namespace k72
