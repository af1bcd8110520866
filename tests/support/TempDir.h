#pragma once
// A directory of its own for one test, below the working directory (the build tree, whose file
// system also takes extended attributes), removed with everything in it at the end.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace orvel::test {

class TempDir {
public:
    explicit TempDir(std::string_view prefix = "orvel");
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    /// The full name of a file in the directory.
    std::string file(std::string_view name) const;
    /// Writes a file of the given content and returns its full name.
    std::string write(std::string_view name, std::string_view content) const;
    /// Reads a whole file back ("" when it cannot be read).
    std::string read(std::string_view name) const;
    /// The names in the directory, sorted: a temporary file left behind shows up here.
    std::vector<std::string> entries() const;

private:
    std::filesystem::path path_;
};

} // namespace orvel::test
