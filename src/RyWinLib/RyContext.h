#pragma once
// The framework's part of a window's context: the names it is known by, its help file and the
// settings profile it reads its keys from.

#include "platform/Profile.h"

#include <memory>
#include <string>

namespace orvel {

struct RyContext {
    /// Profile application key and title of program-level messages.
    std::string applicationName;
    /// Prefix of the window's own profile keys.
    std::string windowName;
    /// Help file; empty means none.
    std::string helpFile;
    /// Never null: a profile that could not be opened is "none".
    std::unique_ptr<Profile> profile = std::make_unique<Profile>();
};

} // namespace orvel
