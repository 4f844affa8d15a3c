// A private Xvfb server for the window tests: started on a free display number, stopped at the end.
#pragma once

#include <sys/types.h>

#include <string>

namespace k72test {

class XvfbServer {
 public:
  // Starts a screen of `width` × `height` pixels (640×480 unless told); `name()` stays empty when Xvfb could
  // not be started.
  explicit XvfbServer(int width = 640, int height = 480);
  ~XvfbServer();
  XvfbServer(const XvfbServer&) = delete;
  XvfbServer& operator=(const XvfbServer&) = delete;

  // The display name (":N").
  const std::string& name() const { return name_; }

 private:
  pid_t pid_ = 0;
  std::string name_;
};

}  // namespace k72test
