// Folder lookup from the environment, and bundle resources.
#include "platform/foundation/Paths.h"

#include <dlfcn.h>
#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <system_error>
#include <vector>

#include "platform/foundation/Files.h"
#include "platform/foundation/Log.h"

namespace fnd {

namespace {

std::optional<fs::path> env(const char* name) {
  const char* v = std::getenv(name);
  if (!v || !*v) return std::nullopt;
  fs::path p(v);
  if (!p.is_absolute()) return std::nullopt;  // relative XDG values are invalid by the base-dir rules
  return p;
}

// $HOME, else the home folder of the user's account (hosts started without a login environment
// have no HOME), else a folder of the user's under /tmp as the last resort.
fs::path home() {
  if (auto h = env("HOME")) return *h;
  struct passwd entry {};
  struct passwd* found = nullptr;
  std::vector<char> buffer(16384);
  if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_dir &&
      found->pw_dir[0] == '/')
    return fs::path(found->pw_dir);
  return fs::path("/tmp") / ("k72-home-" + std::to_string(::getuid()));
}

fs::path moduleFolder() {
  Dl_info info{};
  if (::dladdr(reinterpret_cast<void*>(&moduleFolder), &info) != 0 && info.dli_fname && *info.dli_fname) {
    std::error_code ec;
    fs::path file = fs::canonical(info.dli_fname, ec);
    if (!ec) return file.parent_path();
  }
  std::error_code ec;
  fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  return ec ? fs::path() : exe.parent_path();
}

fs::path findResources() {
  if (auto r = env("K72_RESOURCES")) return *r;
  const fs::path module = moduleFolder();
  if (module.empty()) return {};
  std::error_code ec;
  if (fs::exists(module / "manifest.ttl", ec)) return module;  // inside an LV2 bundle
  // A source tree keeps them in "resources" at its top; an installed program in <prefix>/bin finds
  // them in <prefix>/share/k72/resources.
  for (fs::path p = module; !p.empty(); p = p.parent_path()) {
    if (fs::is_directory(p / "resources", ec)) return p / "resources";
    if (fs::is_directory(p / "share" / "k72" / "resources", ec)) return p / "share" / "k72" / "resources";
    if (p == p.root_path()) break;
  }
  return module;
}

// Logs that `folder` was refused and why.
void logRefusal(Log& log, const fs::path& folder, std::string_view why) {
  log.write(std::string(kLogTag) + " folder refused: " + folder.string() + " (" + std::string(why) + ")");
}

// `folder` created (0700) when missing and checked; refusals are logged.
std::optional<fs::path> privateFolder(const fs::path& folder, Log& log) {
  std::string why;
  if (makePrivateFolder(folder, &why)) return folder;
  logRefusal(log, folder, why);
  return std::nullopt;
}

}  // namespace

Paths Paths::current() {
  Paths p;
  if (auto root = env("K72_HOME")) {
    p.documents = *root / "Documents";
    p.appGroup = *root / "AppGroup" / std::string(kAppGroupId);
    p.cloud = *root / "Cloud";
    p.cloudConfigured = true;
    p.config = *root / "config";
    p.runtime = *root / "run";
  } else {
    const fs::path data = env("XDG_DATA_HOME").value_or(home() / ".local" / "share") / "k72";
    p.documents = data / "Documents";
    p.appGroup = data / std::string(kAppGroupId);
    const auto configured = env("K72_CLOUD");
    p.cloud = configured.value_or(data / "cloud");
    p.cloudConfigured = configured.has_value();
    p.config = env("XDG_CONFIG_HOME").value_or(home() / ".config") / "k72";
    if (auto run = env("XDG_RUNTIME_DIR")) {
      p.runtime = *run / "k72";
    } else {
      p.runtime = fs::path("/tmp") / ("k72-" + std::to_string(::getuid()));
    }
  }
  p.resources = findResources();
  return p;
}

std::optional<fs::path> documentsFolder(Log& log) { return privateFolder(Paths::current().documents, log); }

std::optional<fs::path> appGroupFolder(Log& log) { return privateFolder(Paths::current().appGroup, log); }

std::optional<fs::path> appGroupIRsFolder(Log& log) {
  auto group = appGroupFolder(log);
  if (!group) return std::nullopt;
  fs::path irs = *group / "IRs";
  std::error_code ec;
  if (!fs::exists(irs, ec)) return irs;
  if (auto why = folderRefusal(irs)) {
    logRefusal(log, irs, *why);
    return std::nullopt;
  }
  return irs;
}

std::optional<fs::path> cloudContainer(Log& log) {
  const Paths paths = Paths::current();
  if (!paths.cloudConfigured) return privateFolder(paths.cloud, log);
  if (auto why = folderRefusal(paths.cloud)) {
    // A configured folder that is simply not there (an unplugged drive) is out of reach, not refused.
    if (*why != "missing") logRefusal(log, paths.cloud, *why);
    return std::nullopt;
  }
  return paths.cloud;
}

std::optional<fs::path> Bundle::url(std::string_view name, std::string_view extension) const {
  if (folder_.empty() || name.empty()) return std::nullopt;
  std::string file(name);
  if (!extension.empty()) file += "." + std::string(extension);
  fs::path p = folder_ / file;
  if (p.filename() != file) return std::nullopt;  // a name with a "/" is not a resource name
  std::error_code ec;
  if (!fs::is_regular_file(p, ec)) return std::nullopt;
  return p;
}

Bundle Bundle::main() { return Bundle(findResources()); }

}  // namespace fnd
