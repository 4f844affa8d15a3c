// Events delivered with a render call (MIDI and others), as a linked list in time order.
#pragma once

#include <array>
#include <cstdint>

namespace au {

enum class RenderEventType : std::uint8_t { parameter = 1, parameterRamp = 2, midi = 8, midiSysEx = 9 };

// One event. For MIDI, length bytes of data are the message (status first, at most three).
struct RenderEvent {
  const RenderEvent* next = nullptr;
  std::int64_t eventSampleTime = 0;
  RenderEventType eventType = RenderEventType::midi;
  std::uint16_t length = 0;
  std::array<std::uint8_t, 3> data{};
};

}  // namespace au
