// Defaults: typed values under string keys in named suites (standard and app group), each suite one
// JSON file, shared by every process of the user; writes are atomic and take a file lock.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/foundation/Paths.h"

namespace fnd {

using Data = std::vector<std::uint8_t>;
using DefaultsValue = std::variant<bool, std::int64_t, double, std::string, Data>;
using DefaultsMap = std::map<std::string, DefaultsValue, std::less<>>;

class Defaults {
 public:
  virtual ~Defaults() = default;

  // The stored value, whatever its type.
  virtual std::optional<DefaultsValue> value(std::string_view key) const = 0;
  // Applies `change` to the whole suite as one atomic step (across threads and processes). False
  // when the suite could not be written; then nothing changed.
  virtual bool update(const std::function<void(DefaultsMap&)>& change) = 0;

  // Typed reads: nothing when the key is absent or holds another kind of value. Numbers convert
  // between integer, real and bool (a real becomes an integer by saturating truncation; a
  // non-finite real reads as no integer).
  std::optional<bool> getBool(std::string_view key) const;
  std::optional<std::int64_t> getInt(std::string_view key) const;
  std::optional<double> getDouble(std::string_view key) const;
  std::optional<std::string> getString(std::string_view key) const;
  std::optional<Data> getData(std::string_view key) const;
  bool contains(std::string_view key) const { return value(key).has_value(); }

  // Typed writes; false when the suite could not be written.
  bool set(std::string_view key, DefaultsValue v);
  bool setBool(std::string_view key, bool v) { return set(key, DefaultsValue(v)); }
  bool setInt(std::string_view key, std::int64_t v) { return set(key, DefaultsValue(v)); }
  bool setDouble(std::string_view key, double v) { return set(key, DefaultsValue(v)); }
  bool setString(std::string_view key, std::string v) { return set(key, DefaultsValue(std::move(v))); }
  bool setData(std::string_view key, Data v) { return set(key, DefaultsValue(std::move(v))); }
  bool remove(std::string_view key);

  // Read-modify-write of an integer, atomic across threads and processes: stores
  // change(current value) and returns it; nothing when the suite could not be written.
  std::optional<std::int64_t> updateInt(std::string_view key,
                                        const std::function<std::int64_t(std::optional<std::int64_t>)>& change);
};

// A suite kept in one JSON file. Reads see other processes' writes (the file is re-read when it
// changed); writes lock "<file>.lock", re-read, change, and replace the file through a temporary.
class FileDefaults final : public Defaults {
 public:
  explicit FileDefaults(std::filesystem::path file);
  std::optional<DefaultsValue> value(std::string_view key) const override;
  bool update(const std::function<void(DefaultsMap&)>& change) override;
  const std::filesystem::path& file() const { return file_; }

 private:
  struct Stamp {
    ino_t inode = 0;
    off_t size = -1;
    std::int64_t mtimeNs = 0;
    std::int64_t ctimeNs = 0;
    bool operator==(const Stamp&) const = default;
  };
  void refreshLocked() const;
  // Renames a damaged suite file to "<file>.damaged" (numbered when taken); false when it stays.
  bool setAsideDamagedLocked() const;

  std::filesystem::path file_;
  mutable std::mutex mutex_;
  mutable DefaultsMap cache_;
  mutable std::optional<Stamp> stamp_;
  // What the file held at the last read: a suite (or no file), a file that is not a suite, or a
  // file that could not be read then.
  enum class FileState { suite, damaged, unread };
  mutable FileState state_ = FileState::suite;
};

// A suite in memory, for tests.
class MemoryDefaults final : public Defaults {
 public:
  std::optional<DefaultsValue> value(std::string_view key) const override;
  bool update(const std::function<void(DefaultsMap&)>& change) override;

 private:
  mutable std::mutex mutex_;
  DefaultsMap map_;
};

// The suites of the folders in `paths`: the standard suite "<config>/standard.json", and the app
// group's suite "<config>/<app group id>.json", which is null when the app group's container cannot
// be used (callers then fall back to the standard suite).
std::unique_ptr<Defaults> makeStandardDefaults(const Paths& paths);
std::unique_ptr<Defaults> makeGroupDefaults(const Paths& paths);

// The process's suites, made on first use from Paths::current() and never destroyed.
Defaults& standardDefaults();
Defaults* groupDefaults();

}  // namespace fnd
