// Where things live: Documents, the app group's container, the cloud container, the defaults
// suites, the private runtime folder and the bundle's resources.
//
// Without overrides the folders follow the XDG base directories:
//   documents  $XDG_DATA_HOME/k72/Documents
//   app group  $XDG_DATA_HOME/k72/<kAppGroupId>       (with its "IRs" folder)
//   cloud      $K72_CLOUD when the user configures one (such as a synced folder; when it cannot be
//              used the cloud is out of reach), else $XDG_DATA_HOME/k72/cloud, created 0700 on
//              first use
//   config     $XDG_CONFIG_HOME/k72                   (defaults suites)
//   runtime    $XDG_RUNTIME_DIR/k72, else /tmp/k72-<uid>
// Tests set K72_HOME to move all of these below one folder (Documents, AppGroup, Cloud, config,
// run), and K72_RESOURCES to point at the repository's resources/. Below K72_HOME the cloud counts
// as configured: it is there only once a test makes it.
//
// A folder that is refused (see folderRefusal in Files.h) is logged once per lookup with the folder
// and the reason.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

#include "platform/foundation/Log.h"

namespace fnd {

namespace fs = std::filesystem;

// Build settings shared by every process of the product family.
inline constexpr std::string_view kAppGroupId = "group.k72.vantor";
inline constexpr std::string_view kCloudContainerId = "cloud.vantor.sounds";

// The folders as configured by the environment; nothing is created.
struct Paths {
  fs::path documents;
  fs::path appGroup;
  fs::path cloud;
  bool cloudConfigured = false;  // the user's own folder: used as it is, never created
  fs::path config;
  fs::path runtime;
  fs::path resources;

  static Paths current();
};

// The Documents folder, created (0700) when missing; nothing when it cannot be made or is refused.
std::optional<fs::path> documentsFolder(Log& log = systemLog());
// The app group's container, created (0700) when missing; nothing when it cannot be used.
std::optional<fs::path> appGroupFolder(Log& log = systemLog());
// The app group's "IRs" folder (impulse responses dropped by the player); it is not created, and it
// is nothing when the container is unavailable or the folder exists but is refused.
std::optional<fs::path> appGroupIRsFolder(Log& log = systemLog());
// The cloud container's folder: the default one is created (0700) on first use; nothing when the
// folder cannot be made or used (a configured folder that is missing or refused).
std::optional<fs::path> cloudContainer(Log& log = systemLog());

// A folder of read-only resources, as a bundle: files found by name and extension.
class Bundle {
 public:
  explicit Bundle(fs::path folder) : folder_(std::move(folder)) {}
  // The file "<name>.<extension>" in the bundle, when it exists as a regular file.
  std::optional<fs::path> url(std::string_view name, std::string_view extension) const;
  const fs::path& folder() const { return folder_; }

  // The product's resources: $K72_RESOURCES, else the folder of the loaded library or program
  // (an LV2 bundle keeps its resources beside the plug-in), else the nearest "resources" or
  // "share/k72/resources" folder above it (a source tree, an installed program).
  static Bundle main();

 private:
  fs::path folder_;
};

}  // namespace fnd
