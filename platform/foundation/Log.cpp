// syslog-backed log and the in-memory test log.
#include "platform/foundation/Log.h"

#include <syslog.h>

#include <algorithm>

namespace fnd {

namespace {

class SysLog final : public Log {
 public:
  void write(std::string_view line) override {
    std::string text(line);
    ::syslog(LOG_USER | LOG_NOTICE, "%s", text.c_str());
  }
};

}  // namespace

// Never destroyed: any thread may still write while the process's exit handlers run.
Log& systemLog() {
  static Log& log = *new SysLog;
  return log;
}

void MemoryLog::write(std::string_view line) {
  std::lock_guard lock(mutex_);
  lines_.emplace_back(line);
}

std::vector<std::string> MemoryLog::lines() const {
  std::lock_guard lock(mutex_);
  return lines_;
}

int MemoryLog::count(std::string_view line) const {
  std::lock_guard lock(mutex_);
  return static_cast<int>(std::count(lines_.begin(), lines_.end(), line));
}

}  // namespace fnd
