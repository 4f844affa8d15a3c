// Result codes of the plug-in core and the exception that carries them.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

namespace au {

// A render or set-up result; 0 is success. The values follow the audio-unit error codes.
using Status = std::int32_t;

namespace status {
inline constexpr Status noErr = 0;
inline constexpr Status invalidParameter = -10878;
inline constexpr Status noConnection = -10876;
inline constexpr Status failedInitialization = -10875;
inline constexpr Status tooManyFramesToProcess = -10874;
inline constexpr Status formatNotSupported = -10868;
inline constexpr Status cannotDoInCurrentContext = -10863;
inline constexpr Status invalidComponentDescription = -10850;
}  // namespace status

// What set-up calls (creation, buses, allocation) throw; render calls return a Status instead.
class Error : public std::runtime_error {
 public:
  Error(Status code, const std::string& message) : std::runtime_error(message), code_(code) {}
  Status code() const { return code_; }

 private:
  Status code_;
};

}  // namespace au
