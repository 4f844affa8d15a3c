// Where things live: Documents, the app group's container, the cloud container, the defaults
// suites, the private runtime folder and the bundle's resources.
//
// Without overrides the folders follow the XDG base directories:
//   documents  $XDG_DATA_HOME/k72/Documents
//   app group  $XDG_DATA_HOME/k72/<kAppGroupId>       (with its "IRs" folder)
//   cloud      $K72_CLOUD, else $XDG_DATA_HOME/k72/Cloud   (a folder the user links to a synced
//              drive; when it does not exist there is no cloud container)
//   config     $XDG_CONFIG_HOME/k72                   (defaults suites)
//   runtime    $XDG_RUNTIME_DIR/k72, else /tmp/k72-<uid>
// Tests set K72_HOME to move all of these below one folder (Documents, AppGroup, Cloud, config,
// run), and K72_RESOURCES to point at the repository's resources/.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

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
  fs::path config;
  fs::path runtime;
  fs::path resources;

  static Paths current();
};

// The Documents folder, created (0700) when missing; nothing when it cannot be made.
std::optional<fs::path> documentsFolder();
// The app group's container, created (0700) when missing; nothing when it cannot be used.
std::optional<fs::path> appGroupFolder();
// The app group's "IRs" folder (impulse responses dropped by the player); it is not created, and it
// is nothing when the container is unavailable or the folder is writable by other users.
std::optional<fs::path> appGroupIRsFolder();
// The cloud container's folder; nothing when the configured folder does not exist or is not a
// folder this user can trust.
std::optional<fs::path> cloudContainer();

// A folder of read-only resources, as a bundle: files found by name and extension.
class Bundle {
 public:
  explicit Bundle(fs::path folder) : folder_(std::move(folder)) {}
  // The file "<name>.<extension>" in the bundle, when it exists as a regular file.
  std::optional<fs::path> url(std::string_view name, std::string_view extension) const;
  const fs::path& folder() const { return folder_; }

  // The product's resources: $K72_RESOURCES, else the folder of the loaded library or program
  // (an LV2 bundle keeps its resources beside the plug-in), else the nearest "resources" folder
  // above it.
  static Bundle main();

 private:
  fs::path folder_;
};

}  // namespace fnd
