#pragma once
// The command line: switches matched without regard to case, data files recognised by their size.

#include "context/Settings.h"

#include <span>
#include <string>

namespace orvel {

struct AppContext;

/// What the command line decides beyond the context itself.
struct CommandLineOptions {
    std::string profileName = kDefaultProfileName;
};

/// Scans every argument, the program name included, for "/debug" and "/nodebug"; the last one
/// given wins. Without either the result is `initial`.
bool ScanDebugSwitch(std::span<const std::string> arguments, bool initial = false);

/// Parses the arguments after the program name into the context: start flags, start page, help
/// file and data-file names. Problems are reported in message boxes titled "Orvel" and the
/// argument is ignored.
CommandLineOptions ParseCommandLine(AppContext& context, std::span<const std::string> arguments);

} // namespace orvel
