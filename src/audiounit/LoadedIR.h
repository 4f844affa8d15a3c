// A named impulse response, ready for the cabinet.
#pragma once

#include <string>
#include <vector>

namespace k72 {

struct LoadedIR {
  std::string name;         // the cabinet's display name
  std::vector<float> taps;  // one channel at the render rate, 1 to 1024 taps, unit energy
};

}  // namespace k72
