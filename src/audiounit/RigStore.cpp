// Rig store: migration, lenient loading, saving with the revision bump and the notification.
#include "src/audiounit/RigStore.h"

#include <string>

namespace k72 {

namespace {

std::optional<std::string> readText(const fnd::Defaults& d, std::string_view key) {
  auto data = d.getData(key);
  if (!data) return std::nullopt;
  return std::string(data->begin(), data->end());
}

fnd::Data toData(const std::string& s) { return fnd::Data(s.begin(), s.end()); }

}  // namespace

RigStore::RigStore(fnd::Defaults* group, fnd::Defaults& standard,
                   std::shared_ptr<fnd::NotificationCenter> notifications, fnd::Log& log)
    : defaults_(group ? *group : standard), notifications_(std::move(notifications)) {
  if (defaults_.getData(currentKey)) return;
  auto current = standard.getData(currentKey);
  if (!current) return;
  auto library = standard.getData(libKey);
  const bool copied = defaults_.update([&](fnd::DefaultsMap& m) {
    m.insert_or_assign(std::string(currentKey), fnd::DefaultsValue(*current));
    if (library) m.insert_or_assign(std::string(libKey), fnd::DefaultsValue(*library));
  });
  // A copy that could not be written is no migration; the next start tries again.
  if (copied) log.write(migrationLogLine);
}

// Never destroyed, like the services it is made over: a unit's rig mirror polls it from its own thread, which
// goes on while a host that exits with units alive runs its exit handlers.
RigStore& RigStore::shared() {
  static RigStore& store =
      *new RigStore(fnd::groupDefaults(), fnd::standardDefaults(), fnd::systemNotifications(), fnd::systemLog());
  return store;
}

void RigStore::rename(Rig& rig) {
  if (rig.name == "BLACKFACE CLEAN") rig.name = "DELUXE CLEAN";
}

Rig RigStore::loadCurrent() const {
  auto text = readText(defaults_, currentKey);
  if (!text) return Rig();
  auto rig = Rig::decodeLeniently(*text, Rig());
  if (!rig) return Rig();
  rig->normalize();
  rename(*rig);
  return std::move(*rig);
}

std::vector<Rig> RigStore::loadLibrary() const {
  auto text = readText(defaults_, libKey);
  if (!text) return {};
  auto rigs = Rig::decodeArrayLeniently(*text, Rig());
  if (!rigs) return {};
  for (auto& r : *rigs) {
    r.normalize();
    rename(r);
  }
  return std::move(*rigs);
}

bool RigStore::saveLibrary(const std::vector<Rig>& rigs) {
  auto json = Rig::encodeArray(rigs);
  // A document larger than the reader takes would read back as no library at all, and the next
  // save would then replace every rig in it: the stored library stays as it is instead.
  if (!json || json->size() > Rig::maxJSONBytes) return false;
  return defaults_.update([&](fnd::DefaultsMap& m) {
    // A stored library that does not read back (damaged, of another type, or grown past the
    // reader's limit elsewhere) loaded as none: rather than losing its rigs to this save, it is
    // kept aside under its own key (the newest such library replacing an older one).
    if (auto it = m.find(libKey); it != m.end()) {
      const auto* data = std::get_if<fnd::Data>(&it->second);
      if (!data || !Rig::decodeArrayLeniently(std::string(data->begin(), data->end()), Rig()))
        m.insert_or_assign(std::string(unreadableLibKey), it->second);
    }
    m.insert_or_assign(std::string(libKey), fnd::DefaultsValue(toData(*json)));
  });
}

bool RigStore::saveCurrent(const Rig& rig) {
  auto json = rig.encode();
  if (!json || json->size() > Rig::maxJSONBytes) return false;  // it would read back as the default rig
  const bool stored = defaults_.update([&](fnd::DefaultsMap& m) {
    std::int64_t rev = 0;
    if (auto it = m.find(revKey); it != m.end()) {
      if (auto i = std::get_if<std::int64_t>(&it->second)) rev = *i;
    }
    // The counter wraps rather than overflowing.
    const auto next = static_cast<std::int64_t>(static_cast<std::uint64_t>(rev) + 1u);
    m.insert_or_assign(std::string(currentKey), fnd::DefaultsValue(toData(*json)));
    m.insert_or_assign(std::string(revKey), fnd::DefaultsValue(next));
  });
  if (!stored) return false;
  notifications_->post(kRigChangedNotification);
  return true;
}

std::int64_t RigStore::revision() const { return defaults_.getInt(revKey).value_or(0); }

}  // namespace k72
