// Folder lookup from the environment, and bundle resources.
#include "platform/foundation/Paths.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <system_error>

#include "platform/foundation/Files.h"

namespace fnd {

namespace {

std::optional<fs::path> env(const char* name) {
  const char* v = std::getenv(name);
  if (!v || !*v) return std::nullopt;
  fs::path p(v);
  if (!p.is_absolute()) return std::nullopt;  // relative XDG values are invalid by the base-dir rules
  return p;
}

fs::path home() {
  if (auto h = env("HOME")) return *h;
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
  for (fs::path p = module; !p.empty(); p = p.parent_path()) {
    if (fs::is_directory(p / "resources", ec)) return p / "resources";
    if (p == p.root_path()) break;
  }
  return module;
}

}  // namespace

Paths Paths::current() {
  Paths p;
  if (auto root = env("K72_HOME")) {
    p.documents = *root / "Documents";
    p.appGroup = *root / "AppGroup" / std::string(kAppGroupId);
    p.cloud = *root / "Cloud";
    p.config = *root / "config";
    p.runtime = *root / "run";
  } else {
    const fs::path data = env("XDG_DATA_HOME").value_or(home() / ".local" / "share") / "k72";
    p.documents = data / "Documents";
    p.appGroup = data / std::string(kAppGroupId);
    p.cloud = env("K72_CLOUD").value_or(data / "Cloud");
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

std::optional<fs::path> documentsFolder() {
  fs::path f = Paths::current().documents;
  if (!makePrivateFolder(f)) return std::nullopt;
  return f;
}

std::optional<fs::path> appGroupFolder() {
  fs::path f = Paths::current().appGroup;
  if (!makePrivateFolder(f)) return std::nullopt;
  return f;
}

std::optional<fs::path> appGroupIRsFolder() {
  auto group = appGroupFolder();
  if (!group) return std::nullopt;
  fs::path irs = *group / "IRs";
  std::error_code ec;
  if (fs::exists(irs, ec) && !isTrustedFolder(irs)) return std::nullopt;
  return irs;
}

std::optional<fs::path> cloudContainer() {
  fs::path f = Paths::current().cloud;
  if (!isTrustedFolder(f)) return std::nullopt;
  return f;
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
