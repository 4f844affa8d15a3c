// Typed defaults over JSON files with file locks, and the in-memory suite.
#include "platform/foundation/Defaults.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>

#include "platform/foundation/Files.h"
#include "platform/foundation/Paths.h"

namespace fnd {

namespace {

using nlohmann::json;

// Keeps typed values in maps and, for FileDefaults, carries them to and from JSON text on disk.
// Typed reads go through value(), which re-reads the file when its stamp differs from the cached
// one; set, remove and updateInt go through update(). There the order matters: thread mutex,
// folder, file lock, fresh read, change on a copy, atomic replacement, read back. The mutex guards
// cache_, stamp_ and state_, and methods ending in Locked need it held. MemoryDefaults answers the
// same two calls from a plain map.
constexpr std::size_t kMaxSuiteBytes = 64u << 20;
constexpr char kB64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Three bytes become four characters of six bits each, and a rest of one or two bytes is padded
// with '='. The single byte 77 gives the indexes 19 and 16, hence "TQ==".
std::string base64(const Data& d) {
  std::string out;
  out.reserve((d.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 2 < d.size(); i += 3) {
    std::uint32_t v = (std::uint32_t(d[i]) << 16) | (std::uint32_t(d[i + 1]) << 8) | d[i + 2];
    out += kB64[v >> 18];
    out += kB64[(v >> 12) & 63];
    out += kB64[(v >> 6) & 63];
    out += kB64[v & 63];
  }
  if (i < d.size()) {
    std::uint32_t v = std::uint32_t(d[i]) << 16;
    if (i + 1 < d.size()) v |= std::uint32_t(d[i + 1]) << 8;
    out += kB64[v >> 18];
    out += kB64[(v >> 12) & 63];
    out += (i + 1 < d.size()) ? kB64[(v >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

std::optional<Data> unbase64(std::string_view s) {
  auto val = [](char c) -> int {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
  };
  if (s.size() % 4 != 0) return std::nullopt;
  Data out;
  out.reserve(s.size() / 4 * 3);
  for (std::size_t i = 0; i < s.size(); i += 4) {
    int v[4];
    int pad = 0;
    for (int k = 0; k < 4; ++k) {
      char c = s[i + k];
      // Padding counts only in the last two places of the text. Once one '=' is seen, an ordinary
      // character after it is refused, so "TQ=A" fails.
      if (c == '=' && i + 4 == s.size() && k >= 2) {
        v[k] = 0;
        ++pad;
      } else {
        if (pad) return std::nullopt;
        v[k] = val(c);
        if (v[k] < 0) return std::nullopt;
      }
    }
    std::uint32_t w =
        (std::uint32_t(v[0]) << 18) | (std::uint32_t(v[1]) << 12) | (std::uint32_t(v[2]) << 6) | std::uint32_t(v[3]);
    out.push_back(static_cast<std::uint8_t>(w >> 16));
    // Each '=' takes one byte off the group: "TQ==" has pad 2 and yields just the byte 77.
    if (pad < 2) out.push_back(static_cast<std::uint8_t>((w >> 8) & 0xFF));
    if (pad < 1) out.push_back(static_cast<std::uint8_t>(w & 0xFF));
  }
  return out;
}

json toJson(const DefaultsValue& v) {
  struct Visitor {
    json operator()(bool b) const { return b; }
    json operator()(std::int64_t i) const { return i; }
    json operator()(double d) const {
      if (std::isfinite(d)) return d;
      // JSON has no literal for NaN or infinity, so they are stored as a one-member object such as
      // {"$real": "-inf"}, which fromJson turns back into the number.
      return json{{"$real", std::isnan(d) ? "nan" : (d > 0 ? "inf" : "-inf")}};
    }
    json operator()(const std::string& s) const { return s; }
    json operator()(const Data& d) const { return json{{"$data", base64(d)}}; }
  };
  return std::visit(Visitor{}, v);
}

std::optional<DefaultsValue> fromJson(const json& j) {
  if (j.is_boolean()) return DefaultsValue(j.get<bool>());
  if (j.is_number_integer()) {
    // The parser keeps non-negative integers as unsigned; one above INT64_MAX does not fit the
    // signed type and is refused rather than wrapped.
    if (j.is_number_unsigned() && j.get<std::uint64_t>() > std::uint64_t(INT64_MAX)) return std::nullopt;
    return DefaultsValue(j.get<std::int64_t>());
  }
  if (j.is_number_float()) return DefaultsValue(j.get<double>());
  if (j.is_string()) return DefaultsValue(j.get<std::string>());
  if (j.is_object() && j.size() == 1) {
    if (auto it = j.find("$data"); it != j.end() && it->is_string()) {
      if (auto d = unbase64(it->get<std::string>())) return DefaultsValue(std::move(*d));
    }
    if (auto it = j.find("$real"); it != j.end() && it->is_string()) {
      const auto s = it->get<std::string>();
      if (s == "nan") return DefaultsValue(std::numeric_limits<double>::quiet_NaN());
      if (s == "inf") return DefaultsValue(std::numeric_limits<double>::infinity());
      if (s == "-inf") return DefaultsValue(-std::numeric_limits<double>::infinity());
    }
  }
  return std::nullopt;
}

std::int64_t saturate(double d) {
  // The limit is 2^63, one more than INT64_MAX, which a double cannot hold exactly. Casting a
  // double outside the range is undefined, so both ends are clamped first. NaN would slip past
  // both tests, so callers must filter it out.
  if (d >= 9.2233720368547758e18) return INT64_MAX;
  if (d <= -9.2233720368547758e18) return INT64_MIN;
  return static_cast<std::int64_t>(d);
}

// Holds an exclusive lock on "<file>.lock" for its lifetime.
class FileLock {
 public:
  explicit FileLock(const std::filesystem::path& file) {
    // The lock sits on a separate file because a write replaces the suite file by a rename: a lock
    // on the old file would not stop a process that opens the new one.
    const std::string name = file.string() + ".lock";
    fd_ = ::open(name.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd_ >= 0) {
      while (::flock(fd_, LOCK_EX) != 0) {
        if (errno != EINTR) {
          ::close(fd_);
          fd_ = -1;
          break;
        }
      }
    }
  }
  ~FileLock() {
    if (fd_ >= 0) ::close(fd_);  // closing releases the lock
  }
  bool held() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

// The JSON text of a suite.
std::string encodeSuite(const DefaultsMap& map) {
  json j = json::object();
  for (const auto& [k, v] : map) j[k] = toJson(v);
  return j.dump(1);
}

// The suite in `text`, or nothing when the text is not a JSON object.
std::optional<DefaultsMap> decodeSuite(std::string_view text) {
  // With exceptions turned off, malformed text yields a discarded value, which fails the object
  // test below.
  json j = json::parse(text, nullptr, false);
  if (!j.is_object()) return std::nullopt;
  DefaultsMap map;
  for (auto it = j.begin(); it != j.end(); ++it) {
    if (auto v = fromJson(it.value())) map.emplace(it.key(), std::move(*v));
  }
  return map;
}

}  // namespace

// ---- Defaults

std::optional<bool> Defaults::getBool(std::string_view key) const {
  auto v = value(key);
  if (!v) return std::nullopt;
  if (auto b = std::get_if<bool>(&*v)) return *b;
  if (auto i = std::get_if<std::int64_t>(&*v)) return *i != 0;
  if (auto d = std::get_if<double>(&*v)) return *d != 0.0;
  return std::nullopt;
}

std::optional<std::int64_t> Defaults::getInt(std::string_view key) const {
  auto v = value(key);
  if (!v) return std::nullopt;
  if (auto i = std::get_if<std::int64_t>(&*v)) return *i;
  if (auto b = std::get_if<bool>(&*v)) return *b ? 1 : 0;
  if (auto d = std::get_if<double>(&*v)) {
    // Infinities and NaN stop here; finite values go on, so 2.9 reads as 2 and 1e300 as INT64_MAX.
    if (!std::isfinite(*d)) return std::nullopt;
    return saturate(*d);
  }
  return std::nullopt;
}

std::optional<double> Defaults::getDouble(std::string_view key) const {
  auto v = value(key);
  if (!v) return std::nullopt;
  if (auto d = std::get_if<double>(&*v)) return *d;
  if (auto i = std::get_if<std::int64_t>(&*v)) return static_cast<double>(*i);
  if (auto b = std::get_if<bool>(&*v)) return *b ? 1.0 : 0.0;
  return std::nullopt;
}

std::optional<std::string> Defaults::getString(std::string_view key) const {
  auto v = value(key);
  if (!v) return std::nullopt;
  if (auto s = std::get_if<std::string>(&*v)) return *s;
  return std::nullopt;
}

std::optional<Data> Defaults::getData(std::string_view key) const {
  auto v = value(key);
  if (!v) return std::nullopt;
  if (auto d = std::get_if<Data>(&*v)) return *d;
  return std::nullopt;
}

bool Defaults::set(std::string_view key, DefaultsValue v) {
  return update([&](DefaultsMap& m) { m.insert_or_assign(std::string(key), std::move(v)); });
}

bool Defaults::remove(std::string_view key) {
  // Removing a missing key still runs a full update, so true means the suite was written, not that
  // the key existed.
  return update([&](DefaultsMap& m) {
    if (auto it = m.find(key); it != m.end()) m.erase(it);
  });
}

std::optional<std::int64_t> Defaults::updateInt(
    std::string_view key, const std::function<std::int64_t(std::optional<std::int64_t>)>& change) {
  std::int64_t stored = 0;
  // The change runs between the fresh read and the write, so two processes that each add one to 4
  // end at 6 instead of both storing 5. It must not call back into this suite, because the mutex
  // is held and is not recursive.
  bool ok = update([&](DefaultsMap& m) {
    std::optional<std::int64_t> current;
    if (auto it = m.find(key); it != m.end()) {
      if (auto i = std::get_if<std::int64_t>(&it->second))
        current = *i;
      else if (auto d = std::get_if<double>(&it->second); d && std::isfinite(*d))
        current = saturate(*d);
    }
    stored = change(current);
    m.insert_or_assign(std::string(key), DefaultsValue(stored));
  });
  // The new number was set before the write, so it is handed out only once the write has
  // succeeded.
  if (!ok) return std::nullopt;
  return stored;
}

// ---- FileDefaults

FileDefaults::FileDefaults(std::filesystem::path file) : file_(std::move(file)) {}

void FileDefaults::refreshLocked() const {
  struct stat st {};
  // A file that stat cannot reach counts as an empty suite. The default Stamp has size -1, which
  // no real file has, so a file that appears later is seen as changed.
  if (::stat(file_.c_str(), &st) != 0) {
    cache_.clear();
    state_ = FileState::suite;
    stamp_ = Stamp{};
    return;
  }
  Stamp now{st.st_ino, st.st_size, std::int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec,
            std::int64_t(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec};
  // Writers here replace the file through a rename, so their changes show in the inode or the
  // times; an equal stamp keeps the cache and saves the parsing.
  if (stamp_ && *stamp_ == now) return;
  auto text = readFile(file_, kMaxSuiteBytes);
  // A file of zero bytes is read but does not parse, so it ends up as damaged, not as an empty
  // suite.
  auto suite = text ? decodeSuite(*text) : std::nullopt;
  // Only a regular file that was read whole, or is too large to read, is known to be damaged; one
  // that could not be read just now (out of file descriptors, an I/O error) or is no regular file
  // is neither set aside nor written over.
  const bool oversized = static_cast<std::size_t>(st.st_size) > kMaxSuiteBytes;
  if (suite)
    state_ = FileState::suite;
  else if (S_ISREG(st.st_mode) && (text || oversized))
    state_ = FileState::damaged;
  else
    state_ = FileState::unread;
  cache_ = suite ? std::move(*suite) : DefaultsMap{};
  stamp_ = now;
}

bool FileDefaults::setAsideDamagedLocked() const {
  // Numbered names: an older kept copy is never replaced.
  for (int n = 1; n <= 100; ++n) {
    fs::path kept = file_;
    kept += n == 1 ? ".damaged" : ".damaged-" + std::to_string(n);
    if (renameNoReplace(file_, kept)) {
      systemLog().write(std::string(kLogTag) + " settings file could not be read, kept as " + kept.string());
      return true;
    }
    // Just a taken name leads to the next number; another error ends the search and leaves the
    // file where it is.
    if (errno != EEXIST) return false;
  }
  return false;
}

std::optional<DefaultsValue> FileDefaults::value(std::string_view key) const {
  std::lock_guard lock(mutex_);
  refreshLocked();
  if (auto it = cache_.find(key); it != cache_.end()) return it->second;
  return std::nullopt;
}

bool FileDefaults::update(const std::function<void(DefaultsMap&)>& change) {
  std::lock_guard lock(mutex_);
  // The folder comes before the lock because the lock file is created inside it.
  if (file_.has_parent_path() && !makePrivateFolder(file_.parent_path())) return false;
  // The mutex orders the threads using this object; the file lock does the same between processes
  // and between separate objects on one file. Both are held until the method returns.
  FileLock fileLock(file_);
  if (!fileLock.held()) return false;
  stamp_.reset();  // under the lock, always read what is on disk now
  refreshLocked();
  // A file that cannot be read as a suite (cut short, edited by hand, too large) still holds the
  // user's values: it is kept beside the new one rather than written over.
  if (state_ == FileState::unread || (state_ == FileState::damaged && !setAsideDamagedLocked())) return false;
  // The change works on a copy so that a failed write leaves cache_ as it was read. After a
  // damaged file was set aside, cache_ is already empty and the new suite starts from nothing.
  DefaultsMap next = cache_;
  change(next);
  if (!writeFileAtomically(file_, encodeSuite(next))) {
    stamp_.reset();
    return false;
  }
  cache_ = std::move(next);
  stamp_.reset();
  refreshLocked();
  return true;
}

// ---- MemoryDefaults

std::optional<DefaultsValue> MemoryDefaults::value(std::string_view key) const {
  std::lock_guard lock(mutex_);
  if (auto it = map_.find(key); it != map_.end()) return it->second;
  return std::nullopt;
}

bool MemoryDefaults::update(const std::function<void(DefaultsMap&)>& change) {
  std::lock_guard lock(mutex_);
  change(map_);
  return true;
}

// ---- the process's suites

std::unique_ptr<Defaults> makeStandardDefaults(const Paths& paths) {
  return std::make_unique<FileDefaults>(paths.config / "standard.json");
}

std::unique_ptr<Defaults> makeGroupDefaults(const Paths& paths) {
  if (!makePrivateFolder(paths.appGroup)) return nullptr;
  return std::make_unique<FileDefaults>(paths.config / (std::string(kAppGroupId) + ".json"));
}

// Never destroyed: threads that outlive main (a rig mirror's poll) read them while exit handlers run.
Defaults& standardDefaults() {
  static Defaults& suite = *makeStandardDefaults(Paths::current()).release();
  return suite;
}

Defaults* groupDefaults() {
  // The suite is made once, so a null from the first call stays null for the rest of the process.
  static Defaults* const suite = makeGroupDefaults(Paths::current()).release();
  return suite;
}

}  // namespace fnd
