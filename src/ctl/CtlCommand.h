#pragma once
// orvelctl's command line and its commands. The options in front of the command are the tool's
// own; each command names itself with one or two words ("version", "read cfg") and takes its own
// options and operands behind them. Commands come in groups, each registered from its own file;
// RegisterCtlCommands lists the groups.

#include "context/Settings.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace orvel {

class CtlSession;

// Exit codes. A stop signal ends the tool with 128 plus the signal's number (130 for Ctrl-C).
// The usage text lists them; scripts rely on them, so they do not change.
inline constexpr int CTL_EXIT_OK = 0;
inline constexpr int CTL_EXIT_FAILED = 1;
inline constexpr int CTL_EXIT_USAGE = 2;
inline constexpr int CTL_EXIT_SIGNAL_BASE = 128;

struct CtlOptions {
    /// The settings profile, as the program's "/ini" names it.
    std::string ini = kDefaultProfileName;
    /// The tty of the configuration port, in place of the COM mapping.
    std::optional<std::string> device;
    /// The COM number of the configuration port, in place of the profile's.
    std::optional<std::uint32_t> com;
    /// Questions are answered with OK or Yes.
    bool yes = false;
    /// Data sets with values that break their rules are written all the same.
    bool force = false;
    /// No progress texts.
    bool quiet = false;
};

/// What stands behind a command's words.
struct CtlArguments {
    std::map<std::string, std::string, std::less<>> options;
    std::vector<std::string> operands;

    /// The value of an option, nullptr when it was not given.
    const std::string* option(std::string_view name) const;
};

struct CtlCommand {
    /// The words that name the command, e.g. {"read", "cfg"}.
    std::vector<std::string> words;
    /// The command's line in the usage text.
    std::string synopsis;
    /// Options that take a value ("-o", "--config").
    std::vector<std::string> valueOptions;
    /// Of those, the ones that must be given.
    std::vector<std::string> requiredOptions;
    /// How many operands the command takes.
    std::size_t operands = 0;
    std::function<int(CtlSession&, const CtlArguments&)> run;
    /// Options without a value ("--delete"); given ones appear in CtlArguments::options with an
    /// empty value.
    std::vector<std::string> flags = {};
    /// How many operands may follow those it takes ("diff A [B]").
    std::size_t optionalOperands = 0;
};

class CtlRegistry {
public:
    void add(CtlCommand command);
    /// The command whose words begin args (the longest such), with the number of its words;
    /// nullptr when none does.
    const CtlCommand* find(std::span<const std::string> args, std::size_t& words) const;
    /// The usage text: the tool's options and one line per command.
    std::string usage() const;

private:
    std::vector<CtlCommand> commands_;
};

/// The command's own arguments; the reason for a usage error otherwise.
std::optional<std::string> ParseCtlArguments(const CtlCommand& command,
                                             std::span<const std::string> args, CtlArguments& out);

struct CtlCommandLine {
    CtlOptions options;
    /// The command's words and arguments.
    std::vector<std::string> command;
};

/// The tool's options in front of the command; the reason for a usage error otherwise.
std::optional<std::string> ParseCtlCommandLine(std::span<const std::string> args,
                                               CtlCommandLine& out);

// The command groups, each in a file of its own.
void RegisterTransferCommands(CtlRegistry& registry); // read, write, new
void RegisterServiceCommands(CtlRegistry& registry);  // version, crc, protocol, service-password
void RegisterShowCommand(CtlRegistry& registry);      // show
void RegisterCallCommands(CtlRegistry& registry);     // charges, incoming, capture, export
void RegisterReportCommands(CtlRegistry& registry);   // report
void RegisterPortCommands(CtlRegistry& registry);     // ports
void RegisterTextCommands(CtlRegistry& registry);     // dump, apply, diff
/// Every group; a new group adds its line here.
void RegisterCtlCommands(CtlRegistry& registry);

/// The tool with the commands of registry for the arguments after the program name; returns the
/// exit code. version is what --version shows behind the tool's name. No exception leaves it:
/// one that a command throws is reported and ends the tool with CTL_EXIT_FAILED.
int RunCtlCommandLine(const CtlRegistry& registry, std::span<const std::string> args,
                      std::string_view version);
/// RunCtlCommandLine with every command group.
int RunOrvelctl(std::span<const std::string> args, std::string_view version);

} // namespace orvel
