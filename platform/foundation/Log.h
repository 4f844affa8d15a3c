// The system log. Lines carry the product's tag at their start ("K72EVT presets migrated ...").
#pragma once

#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace fnd {

inline constexpr std::string_view kLogTag = "K72EVT";

class Log {
 public:
  virtual ~Log() = default;
  // Writes one line as given (callers start it with kLogTag). Not for the real-time thread.
  virtual void write(std::string_view line) = 0;
};

// The system log (syslog, facility user, level notice), made on first use and never destroyed. It does not
// call openlog: a plug-in must not change its host's log identity.
Log& systemLog();

// A log that keeps its lines in memory, for tests.
class MemoryLog final : public Log {
 public:
  void write(std::string_view line) override;
  std::vector<std::string> lines() const;
  // How many lines equal `line`.
  int count(std::string_view line) const;

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> lines_;
};

}  // namespace fnd
