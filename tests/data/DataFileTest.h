#pragma once
// The fixture of the data-file tests: a directory of their own, the working directory restored
// and injected file faults cleared after each test.

#include "platform/File.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace orvel::test {

class DataFileTest : public ::testing::Test {
protected:
    void TearDown() override {
        clearFileFaults();
        std::filesystem::current_path(cwd_);
    }

    std::string path(const std::string& name) const { return dir_.file(name); }
    void put(const std::string& name, const std::vector<std::uint8_t>& bytes) const {
        dir_.write(name, std::string(bytes.begin(), bytes.end()));
    }
    void put(const std::string& name, const std::string& text) const { dir_.write(name, text); }
    std::vector<std::uint8_t> bytes(const std::string& name) const {
        const std::string content = dir_.read(name);
        return {content.begin(), content.end()};
    }
    std::string text(const std::string& name) const { return dir_.read(name); }
    std::vector<std::string> entries() const { return dir_.entries(); }

    std::filesystem::path cwd_ = std::filesystem::current_path();
    TempDir dir_{"data"};
};

} // namespace orvel::test
