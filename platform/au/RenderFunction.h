// The shapes of a unit's render function and of the host's input-pull callback.
#pragma once

#include "platform/au/AudioBufferList.h"
#include "platform/au/RenderEvent.h"
#include "platform/au/Status.h"

#include <cstdint>
#include <functional>

namespace au {

using RenderActionFlags = std::uint32_t;

// Where a render call sits on the host's timeline.
struct TimeStamp {
  double sampleTime = 0.0;
  std::uint32_t flags = 0;
};

// Fills inputData with frameCount frames of input bus inputBusNumber; a nonzero status is a failure.
using PullInputFunction =
    std::function<Status(RenderActionFlags& actionFlags, const TimeStamp& timestamp, std::uint32_t frameCount,
                         std::int64_t inputBusNumber, AudioBufferList& inputData)>;

// Renders frameCount frames into outputData; events is the head of the call's event list (or null),
// pullInput the host's input callback (or null when the host gives none). Runs on the real-time thread.
using RenderFunction = std::function<Status(
    RenderActionFlags& actionFlags, const TimeStamp& timestamp, std::uint32_t frameCount, std::int64_t outputBusNumber,
    AudioBufferList& outputData, const RenderEvent* events, const PullInputFunction* pullInput)>;

}  // namespace au
