// A test fixture with a private home folder for each test, and small file helpers for its tests.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace k72test {

// Points K72_HOME (Documents, the app group, the cloud container …) at a fresh folder for each test,
// with no cloud container configured, and removes the folder afterwards.
class HomeFixture : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Makes the cloud container exist (a private folder, as the paths service requires); returns it.
  std::filesystem::path makeCloud() const;

  // Writes `bytes` to `path`, making its folders first.
  static void write(const std::filesystem::path& path, const std::string& bytes);
  // The whole content of `path`; empty when it cannot be read.
  static std::string read(const std::filesystem::path& path);

  std::filesystem::path home;
};

}  // namespace k72test
