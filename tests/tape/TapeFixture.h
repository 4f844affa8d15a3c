// Test helpers for the tape layer: a private home folder per test and waiting for main-queue answers.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/foundation/Queues.h"
#include "src/tape/VantorLibrary.h"
#include "tests/support/HomeFixture.h"

namespace k72test {

namespace fs = std::filesystem;

// Gives every test its own K72_HOME (Documents, Cloud …) and puts the shelf settings back afterwards.
class TapeFixture : public HomeFixture {
 protected:
  void SetUp() override {
    HomeFixture::SetUp();
    k72::VantorLibrary::setAppName("");
  }
  void TearDown() override {
    k72::VantorLibrary::setAppName("");
    HomeFixture::TearDown();
  }

  fs::path shelf() const { return home / "Cloud" / "Documents" / "VANTOR" / "SOUNDS"; }

  // The names in a folder, sorted; dot entries included.
  static std::vector<std::string> names(const fs::path& folder) {
    std::vector<std::string> out;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
      out.push_back(it->path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
  }

  // Drains the main queue on this thread until `answers` holds `count` entries (or 10 s pass).
  static void waitFor(const std::vector<std::string>& answers, std::size_t count) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (answers.size() < count && std::chrono::steady_clock::now() < deadline) fnd::mainQueue().waitAndDrain(0.02);
  }
};

}  // namespace k72test
