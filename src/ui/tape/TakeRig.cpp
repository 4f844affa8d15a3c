// Reading a take's rig file.
#include "src/ui/tape/TakeRig.h"

#include <nlohmann/json.hpp>

#include "platform/foundation/Files.h"

namespace k72 {

// Reads and checks the file in steps, giving nothing at the first that fails, before the lenient
// decoder sees the bytes.
std::optional<Rig> takeRig(const VantorTake& take) {
  if (!take.patch) return std::nullopt;
  const auto bytes = fnd::readFile(*take.patch, 1 << 20);
  if (!bytes) return std::nullopt;
  // With exceptions off, text that does not parse comes back as a discarded value.
  const auto json = nlohmann::json::parse(*bytes, nullptr, false);
  if (json.is_discarded() || !json.is_object() || (!json.contains("chain") && !json.contains("amp")))
    return std::nullopt;
  return Rig::decodeLeniently(*bytes, Rig());
}

}  // namespace k72
