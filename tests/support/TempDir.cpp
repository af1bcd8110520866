/*
 * Creates a uniquely named directory below the working directory, resolves file names against it
 * and deletes the whole tree on destruction. Reads and writes are binary, so bytes pass unchanged.
 */
#include "support/TempDir.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <stdlib.h>

namespace orvel::test {

TempDir::TempDir(std::string_view prefix) {
    // mkdtemp replaces the six X characters in place, so the pattern must be a writable string.
    std::string pattern =
        (std::filesystem::current_path() / (std::string(prefix) + "-XXXXXX")).string();
    if (::mkdtemp(pattern.data()) == nullptr)
        throw std::runtime_error("cannot create a test directory at " + pattern);
    path_ = pattern;
}

TempDir::~TempDir() {
    // With an error code, a failed removal does not throw out of the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

std::string TempDir::file(std::string_view name) const {
    return (path_ / name).string();
}

std::string TempDir::write(std::string_view name, std::string_view content) const {
    const std::string full = file(name);
    // The temporary stream closes at the end of this statement, before the name is returned.
    std::ofstream(full, std::ios::binary) << content;
    return full;
}

std::string TempDir::read(std::string_view name) const {
    std::ifstream in(file(name), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<std::string> TempDir::entries() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(path_))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace orvel::test
