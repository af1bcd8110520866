#pragma once
// File queries of the framework: size, existence, working directory and extended attributes.
// There are no drive letters: "C:foo" is an ordinary relative name, and the working directory is
// reported as the system gives it.

#include "platform/File.h"
#include "platform/ReturnCodes.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace orvel {

// The size of an open file (file != nullptr) or of the file at path. A size beyond 32 bits is
// ERROR_BUFFER_OVERFLOW rather than a truncated number.
ApiRet RyFileSize(const File* file, const std::string& path, std::uint32_t& size);

ApiRet RySetCurrentDir(const std::string& path);

// The working directory; returns its length, 0 when it cannot be determined.
std::size_t RyQueryCurrentDir(std::string& dir);

// Whether path is a file that can be opened for reading.
bool RyFileExists(const std::string& path);

// Reads the extended attribute `name` of an open file (file != nullptr) or of the file at path.
// A stored value starts with its 16-bit little-endian type; a value longer than those 2 bytes
// yields the type and the bytes after it. A shorter value, or no attribute of that name, yields
// type 0 and an empty value with NO_ERROR.
ApiRet RyReadEA(const File* file, const std::string& path, std::string_view name,
                std::uint16_t& eaType, std::vector<std::uint8_t>& value);

} // namespace orvel
