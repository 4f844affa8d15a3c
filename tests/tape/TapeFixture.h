// Test helpers for the tape layer: a private home folder per test and waiting for main-queue answers.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/foundation/Queues.h"
#include "src/tape/VantorLibrary.h"

namespace k72test {

namespace fs = std::filesystem;

// Gives every test its own K72_HOME (Documents, Cloud …) and puts the shelf settings back afterwards.
class TapeFixture : public ::testing::Test {
protected:
    void SetUp() override {
        std::string tmpl = (fs::temp_directory_path() / "k72-tape-XXXXXX").string();
        ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
        home = tmpl;
        ::setenv("K72_HOME", home.c_str(), 1);
        ::unsetenv("K72_CLOUD");
        k72::VantorLibrary::setAppName("");
    }
    void TearDown() override {
        k72::VantorLibrary::setAppName("");
        std::error_code ec;
        fs::remove_all(home, ec);
    }

    // Makes the cloud container exist (a private folder, as the paths service requires).
    fs::path makeCloud() {
        fs::create_directory(home / "Cloud");
        fs::permissions(home / "Cloud", fs::perms::owner_all);
        return home / "Cloud";
    }
    fs::path shelf() const { return home / "Cloud" / "Documents" / "VANTOR" / "SOUNDS"; }

    static void write(const fs::path& path, const std::string& bytes) {
        fs::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << bytes;
    }
    static std::string read(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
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
        while (answers.size() < count && std::chrono::steady_clock::now() < deadline)
            fnd::mainQueue().waitAndDrain(0.02);
    }

    fs::path home;
};

}  // namespace k72test
