/*
 * Thin wrappers that pass file queries to the platform layer and settle what the caller's output
 * holds when a query fails or finds nothing.
 */
#include "RyWinLib/RyFile.h"

#include "platform/ExtendedAttributes.h"

#include <limits>
#include <optional>

namespace orvel {
namespace {

// The first bytes of a stored attribute value: its type, little-endian.
constexpr std::size_t kEaTypeSize = 2;

} // namespace

ApiRet RyFileSize(const File* file, const std::string& path, std::uint32_t& size) {
    size = 0;
    std::uint64_t fullSize = 0;
    if (const ApiRet rc = file ? file->size(fullSize) : fileSize(path, fullSize))
        return rc;
    // 4294967295 bytes still fit; one more is refused, and size stays 0.
    if (fullSize > std::numeric_limits<std::uint32_t>::max())
        return ERROR_BUFFER_OVERFLOW;
    size = static_cast<std::uint32_t>(fullSize);
    return NO_ERROR;
}

ApiRet RySetCurrentDir(const std::string& path) {
    return setCurrentDirectory(path);
}

std::size_t RyQueryCurrentDir(std::string& dir) {
    if (queryCurrentDirectory(dir) != NO_ERROR)
        dir.clear();
    return dir.size();
}

bool RyFileExists(const std::string& path) {
    return fileExists(path);
}

ApiRet RyReadEA(const File* file, const std::string& path, std::string_view name,
                std::uint16_t& eaType, std::vector<std::uint8_t>& value) {
    eaType = 0;
    value.clear();
    std::optional<std::vector<std::uint8_t>> stored;
    const ApiRet rc = file ? readExtendedAttribute(*file, name, stored)
                           : readExtendedAttribute(path, name, stored);
    // One exit for three cases: a failed read returns its code, while a missing attribute or one
    // of at most 2 bytes returns NO_ERROR with the outputs still cleared from above.
    if (rc != NO_ERROR || !stored || stored->size() <= kEaTypeSize)
        return rc;
    // Low byte first: stored bytes 0x34 0x12 give 0x1234.
    eaType = static_cast<std::uint16_t>((*stored)[0] | ((*stored)[1] << 8));
    value.assign(stored->begin() + kEaTypeSize, stored->end());
    return NO_ERROR;
}

} // namespace orvel
