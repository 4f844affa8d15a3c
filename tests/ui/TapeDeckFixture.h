// Test helpers for the tape deck: a tape ring that holds a given number of seconds of a steady tone, and a
// deck model over it with a recording keeper.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/foundation/Queues.h"
#include "src/audiounit/TapeCore.h"
#include "src/tape/SessionSpool.h"
#include "src/tape/VantorLibrary.h"
#include "src/ui/tape/TapeDeckModel.h"
#include "tests/support/HomeFixture.h"

namespace k72test {

// A ring of `ringSeconds` holding `heldSeconds` of a quiet tone (and peaks).
inline std::unique_ptr<k72::TapeCore> tapeHolding(double heldSeconds, std::int64_t ringSeconds = 240) {
  auto tape = std::make_unique<k72::TapeCore>(ringSeconds, true);
  tape->cap = ringSeconds * 48000;
  // Only the frames the ring holds are ever read, so only those are written.
  tape->buf = std::make_unique_for_overwrite<std::int16_t[]>(static_cast<std::size_t>(tape->cap) * 2);
  tape->total = static_cast<std::int64_t>(heldSeconds * 48000);
  for (std::int64_t i = 0; i < std::min(tape->cap, tape->total) * 2; ++i) tape->buf[i] = (i % 96 < 48) ? 3000 : -3000;
  tape->peakRing.assign(static_cast<std::size_t>(ringSeconds * 10), 0.0f);
  for (std::size_t i = 0; i < tape->peakRing.size(); ++i) tape->peakRing[i] = 0.2f + 0.6f * float((i * 37) % 10) / 10;
  return tape;
}

// A deck model over a ring, with a keeper that records its calls and answers `keeperAnswer`, and a shelf send
// that records its completions.
struct DeckRig {
  explicit DeckRig(double heldSeconds, std::int64_t ringSeconds = 240) : tape(tapeHolding(heldSeconds, ringSeconds)) {}

  std::shared_ptr<k72::TapeDeckModel> make(bool withGrid = false, double barSeconds = 2, double anchor = 0) {
    k72::TapeDeckInputs in;
    in.onExport = [this](double a, double b) {
      exports.emplace_back(a, b);
      return keeperAnswer;
    };
    in.crateName = [] { return k72::TapeDeckInputs::CrateName{"K-72", "Blue Mood", std::nullopt}; };
    in.shelfSend = [this](std::function<void(std::string)> done) { shelfSends.push_back(std::move(done)); };
    if (withGrid)
      in.barGrid = [barSeconds, anchor] {
        return std::optional<k72::TapeDeckInputs::BarGrid>(k72::TapeDeckInputs::BarGrid{anchor, barSeconds});
      };
    in.sessionURL = sessionURL;
    in.session = &session;
    model = std::make_shared<k72::TapeDeckModel>(*tape, std::move(in), main);
    return model;
  }

  std::unique_ptr<k72::TapeCore> tape;
  k72::SessionSpool session{*tape};  // the ring's long recording, kept beside it
  fnd::ManualExecutor main;
  std::string keeperAnswer = "TAKE DOWN — WAV + RIG IN THE FOLDER";
  std::vector<std::pair<double, double>> exports;
  std::vector<std::function<void(std::string)>> shelfSends;
  std::function<std::filesystem::path()> sessionURL;
  std::shared_ptr<k72::TapeDeckModel> model;
};

}  // namespace k72test
