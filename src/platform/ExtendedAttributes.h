#pragma once
// Named extended attributes of a file, kept as Linux extended attributes in the "user."
// namespace: the program names an attribute ".TYPE", the file system stores "user..TYPE". The
// value is stored byte for byte as given.
//
// Results: NO_ERROR; ERROR_EAS_NOT_SUPPORTED when the file system keeps no user attributes;
// ERROR_EAS_DIDNT_FIT when a value is too large for it; ERROR_INVALID_PARAMETER for an empty
// name; ERROR_INVALID_HANDLE for a closed File; otherwise the usual file errors
// (ERROR_FILE_NOT_FOUND, ERROR_PATH_NOT_FOUND, ...).
//
// An attribute the file does not have is not an error: reading it gives NO_ERROR and no value
// (std::nullopt), removing it gives NO_ERROR. An attribute with an empty value is present.

#include "platform/File.h"
#include "platform/ReturnCodes.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace orvel {

/// Extended attribute values are limited to 64 KiB, which is also what Linux file systems take.
inline constexpr std::size_t MAX_EXTENDED_ATTRIBUTE_SIZE = 65535;

ApiRet readExtendedAttribute(const std::string& path, std::string_view name,
                             std::optional<std::vector<std::uint8_t>>& value);
ApiRet readExtendedAttribute(const File& file, std::string_view name,
                             std::optional<std::vector<std::uint8_t>>& value);

ApiRet writeExtendedAttribute(const std::string& path, std::string_view name,
                              std::span<const std::uint8_t> value);
ApiRet writeExtendedAttribute(const File& file, std::string_view name,
                              std::span<const std::uint8_t> value);

ApiRet removeExtendedAttribute(const std::string& path, std::string_view name);
ApiRet removeExtendedAttribute(const File& file, std::string_view name);

} // namespace orvel
