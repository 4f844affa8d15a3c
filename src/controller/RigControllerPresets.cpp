// The rig controller's board additions, presets, rig files on the shelf and their import.
#include <algorithm>
#include <system_error>
#include <utility>

#include <nlohmann/json.hpp>

#include "platform/foundation/Files.h"
#include "platform/foundation/Text.h"
#include "src/controller/RigController.h"
#include "src/controller/RigControllerHelpers.h"
#include "src/tape/VantorLibrary.h"

namespace k72 {

namespace fs = std::filesystem;
using namespace controller_detail;

namespace {

// True when the JSON object holds at least one of the keys of a rig's JSON form. Only called on
// documents the lenient reader accepted, so the parse stays within its size and depth limits.
bool hasRigKey(const std::string& json) {
  const auto object = nlohmann::json::parse(json, nullptr, false);
  if (!object.is_object()) return false;
  for (const char* key : {"name", "ts", "chain", "amp"})
    if (object.contains(key)) return true;
  return false;
}

}  // namespace

// ---- presets, rig files and the shelf ----

void RigController::addPedal(PedalKind kind) {
  if (rig->has(kind)) return;
  if (rig->chain.size() >= boardSlots) {
    showToast("BOARD FULL — EIGHT SLOTS. PULL ONE FIRST");
    return;
  }
  Rig r = rig.get();
  r.chain.push_back(PedalConfig::defaults(kind, true));
  publish(std::move(r));
  selectedPedal = kind;
  showToast(modelCodeText(kind) + " ON THE BOARD · ON");
}

void RigController::savePreset(std::string_view text) {
  const std::string name = fnd::uppercased(fnd::trimBlanks(text));
  if (name.empty()) return;
  Rig r = rig.get();
  r.name = name;
  r.ts = secondsSince1970(services_.main->clock().date());
  std::vector<Rig> library = userLibrary.get();
  auto same = std::find_if(library.begin(), library.end(), [&](const Rig& x) { return x.name == name; });
  if (same != library.end())
    *same = r;
  else
    library.insert(library.begin(), r);
  // A library that cannot be stored is no save: the rig keeps its name and is not filed, so the
  // shelf's answer cannot cover the failure.
  if (!setUserLibrary(std::move(library))) {
    showToast("COULD NOT SAVE THAT RIG");
    return;
  }
  publish(r);
  showToast("SAVED " + name);
  fileRig(r);
}

void RigController::fileRig(const Rig& r) {
  const auto json = r.encode();
  if (!json) {
    showToast("COULD NOT READ THAT RIG");
    return;
  }
  showToast("FILING…");
  std::weak_ptr<RigController> weak = weak_from_this();
  fnd::Executor* main = services_.main;
  fnd::Log* log = services_.log;
  services_.utility->post(
      [weak, main, log, name = r.name, data = *json] { fileToLibrary(weak, *main, *log, name, data); });
}

std::string RigController::shareFileName(std::string_view rigName, int number) {
  const std::string app = VantorLibrary::appName();
  const std::u32string raw =
      fnd::decodeUtf8((app.empty() ? std::string("K-72") : app) + " " + fnd::uppercased(rigName));
  // Names come from other apps' files: a separator, a control character or a leading dot would
  // put the file outside its folder or hide it.
  std::u32string stem;
  for (char32_t c : raw) {
    if (c == U'/' || c == U'\\')
      stem += U'-';
    else if (c < 0x20 || (c >= 0x7F && c <= 0x9F))
      stem += U' ';
    else
      stem += c;
  }
  for (char32_t& c : stem) {
    if (c != U'.') break;
    c = U'-';
  }
  const std::string suffix = " RIG" + (number > 1 ? " " + std::to_string(number) : std::string()) + ".rig.json";
  return fnd::fitFileName(fnd::encodeUtf8(stem), suffix);
}

fs::path RigController::rigsFolder(const fs::path& container, fnd::Log& log) {
  if (auto app = VantorLibrary::appFolderURL(log)) return *app / "RIGS";
  const std::string app = VantorLibrary::appName();
  return container / (app.empty() ? std::string("K-72") : app) / "RIGS";
}

fs::path RigController::chainsFolder(const fs::path& container) { return container / "VANTOR" / "SOUNDS" / "CHAINS"; }

void RigController::fileToLibrary(std::weak_ptr<RigController> owner, fnd::Executor& main, fnd::Log& log,
                                  const std::string& rigName, const std::string& data) {
  const auto container = VantorLibrary::containerURL(log);
  if (!container) {
    toastOn(main, owner, "ICLOUD IS OUT OF REACH");
    return;
  }
  const fs::path folder = rigsFolder(*container, log);
  std::error_code ec;
  fs::create_directories(folder, ec);
  // Different names can clean to one file name ("AC/DC" and "AC-DC"): a file holding another rig
  // is left alone and the rig takes the next numbered name; its own file is refiled in place.
  constexpr int maxNumber = 1000;
  int retries = 0;
  for (int number = 1; number <= maxNumber; ++number) {
    const std::string fileName = shareFileName(rigName, number);
    const fs::path url = folder / fileName;
    if (fs::path(fileName).has_parent_path() || url.parent_path() != folder) break;
    const fs::file_type type = fs::symlink_status(url, ec).type();
    if (type == fs::file_type::not_found) {
      if (fnd::writeFileAtomically(url, data, false)) {
        toastOn(main, owner, "ON THE LIBRARY — FIND IT IN P-3");
        return;
      }
      // Another filing may have taken the name just now: look at it again.
      if (fs::symlink_status(url, ec).type() == fs::file_type::not_found || ++retries > 8) break;
      --number;
      continue;
    }
    if (type != fs::file_type::regular) continue;
    const auto existing = fnd::readFile(url, Rig::maxJSONBytes);
    if (!existing) continue;
    const auto held = Rig::decodeLeniently(*existing, Rig());
    if (!held || held->name != rigName || !hasRigKey(*existing)) continue;
    if (*existing == data) {
      toastOn(main, owner, "ALREADY ON THE SHELF");
      return;
    }
    toastOn(main, owner, fnd::writeFileAtomically(url, data) ? "ON THE LIBRARY — FIND IT IN P-3" : "COULD NOT FILE IT");
    return;
  }
  toastOn(main, owner, "COULD NOT FILE IT");
}

void RigController::startLibraryImport() {
  std::weak_ptr<RigController> weak = weak_from_this();
  fnd::Executor* main = services_.main;
  fnd::Log* log = services_.log;
  services_.utility->post([weak, main, log] { importLibraryRigs(weak, *main, *log); });
}

void RigController::importLibraryRigs(std::weak_ptr<RigController> owner, fnd::Executor& main, fnd::Log& log) {
  const auto container = VantorLibrary::containerURL(log);
  if (!container) return;
  std::vector<Rig> collected;
  for (const fs::path& folder : {rigsFolder(*container, log), chainsFolder(*container)}) {
    std::vector<std::string> names;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
      const std::string name = it->path().filename().string();
      const std::string lower = fnd::asciiLowercased(name);
      if (!name.starts_with(".") && lower.ends_with(".rig.json")) names.push_back(name);
    }
    std::sort(names.begin(), names.end(),
              [](const std::string& a, const std::string& b) { return fnd::scalarLess(a, b); });
    for (const std::string& name : names) {
      const auto data = fnd::readFile(folder / name, Rig::maxJSONBytes);
      if (!data) continue;
      auto r = Rig::decodeLeniently(*data, Rig());
      // Any JSON object reads leniently: one with none of a rig's keys is no rig, and a rig
      // without a name cannot be told apart in the library.
      if (!r || r->name.empty() || !hasRigKey(*data)) continue;
      if (std::any_of(collected.begin(), collected.end(), [&](const Rig& x) { return x.name == r->name; })) continue;
      r->normalize();
      collected.push_back(std::move(*r));
    }
  }
  if (collected.empty()) return;
  main.post([owner = std::move(owner), collected = std::move(collected)] {
    if (auto self = owner.lock()) self->mergeLibraryRigs(collected);
  });
}

void RigController::mergeLibraryRigs(const std::vector<Rig>& rigs) {
  int count = 0;
  const auto& factory = Rig::factory();
  // The new rigs join the list together and the library is set (and stored) once: a shelf of many
  // rigs must not rewrite the growing library once per rig.
  std::vector<Rig> library = userLibrary.get();
  for (const Rig& r : rigs) {
    auto named = [&](const Rig& x) { return x.name == r.name; };
    if (std::any_of(library.begin(), library.end(), named)) continue;
    if (std::any_of(factory.begin(), factory.end(), named)) continue;
    library.push_back(r);
    ++count;
  }
  if (count == 0) return;
  if (!setUserLibrary(std::move(library))) return;  // logged; the rigs stay on the shelf for the next start
  showToast(std::to_string(count) + " FROM THE LIBRARY");
}

}  // namespace k72
