// Sharing with the desktop: a detached launch by fork and exec (no shell), file URIs, and the share link.
#include "platform/ui/Share.h"

#include "platform/ui/Focus.h"
#include "platform/ui/Gesture.h"
#include "platform/ui/Runtime.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cerrno>
#include <cstdlib>

namespace ui {
namespace {

// The executable that `name` names: itself when it holds a slash, else the first match on PATH.
std::string findProgram(const std::string& name) {
  if (name.empty()) return {};
  if (name.find('/') != std::string::npos) return ::access(name.c_str(), X_OK) == 0 ? name : std::string{};
  const char* path = std::getenv("PATH");
  std::string dirs = path && *path ? path : "/usr/local/bin:/usr/bin:/bin";
  std::size_t start = 0;
  while (start <= dirs.size()) {
    std::size_t end = dirs.find(':', start);
    if (end == std::string::npos) end = dirs.size();
    std::string dir = dirs.substr(start, end - start);
    std::string candidate = (dir.empty() ? std::string(".") : dir) + "/" + name;
    if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    start = end + 1;
  }
  return {};
}

}  // namespace

bool launchDetached(const std::vector<std::string>& argv) {
  if (argv.empty()) return false;
  std::string program = findProgram(argv[0]);
  if (program.empty()) return false;
  // Everything the children use is made before the fork: between fork and exec only async-signal-safe calls
  // run, as the process may have other threads (a plug-in host's).
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  int status[2];
  if (::pipe2(status, O_CLOEXEC) != 0) return false;
  pid_t child = ::fork();
  if (child < 0) {
    ::close(status[0]);
    ::close(status[1]);
    return false;
  }
  if (child == 0) {
    // The middle child starts the program and leaves at once, so init adopts the program.
    ::setsid();
    pid_t grandchild = ::fork();
    if (grandchild == 0) {
      ::execv(program.c_str(), args.data());
      int error = errno;
      (void)!::write(status[1], &error, sizeof error);
      ::_exit(127);
    }
    ::_exit(grandchild < 0 ? 1 : 0);
  }
  ::close(status[1]);
  int childStatus = 0;
  while (::waitpid(child, &childStatus, 0) < 0 && errno == EINTR) {
  }
  // The pipe closes without a word when exec succeeded; a failed exec writes its errno.
  int error = 0;
  ssize_t n;
  do {
    n = ::read(status[0], &error, sizeof error);
  } while (n < 0 && errno == EINTR);
  ::close(status[0]);
  return WIFEXITED(childStatus) && WEXITSTATUS(childStatus) == 0 && n == 0;
}

std::string fileUri(const std::filesystem::path& path) {
  static const char* hex = "0123456789ABCDEF";
  std::string out = "file://";
  for (unsigned char c : std::filesystem::absolute(path).lexically_normal().string()) {
    bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
                 c == '_' || c == '~' || c == '/';
    if (plain) {
      out += char(c);
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

bool Sharer::share(const std::filesystem::path& item, const std::function<void(const std::string&)>& copy) const {
  std::error_code ec;
  std::filesystem::path absolute = std::filesystem::absolute(item, ec).lexically_normal();
  if (ec || !std::filesystem::exists(absolute, ec)) return false;
  if (copy) copy(fileUri(absolute));
  // An absolute path always starts with "/", so the opener never takes it for an option.
  std::filesystem::path folder = std::filesystem::is_directory(absolute, ec) ? absolute : absolute.parent_path();
  return launcher_ && launcher_({"xdg-open", folder.string()});
}

View ShareLink::body(Scope& scope) const {
  std::shared_ptr<const Sharer> sharer = scope.env<SharerKey>();
  Runtime* runtime = &scope.context().runtime();
  std::filesystem::path path = item;
  return Button(
      [sharer, path, runtime] {
        if (sharer)
          sharer->share(path, [runtime](const std::string& uri) { runtime->focus().clipboard().setText(uri); });
      },
      label);
}

}  // namespace ui
