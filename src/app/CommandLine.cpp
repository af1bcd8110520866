/*
 * Turns the command line into start settings. ParseCommandLine offers each word that starts with
 * "/" to takeSwitch; words that are no switch but look like a path, and all other words, go to
 * takeDataFile, which sorts files by size. Results are written into the AppContext, except for the
 * profile name, which is returned. ScanDebugSwitch is a separate pass that needs no context, while
 * the parser merely recognises the debug words. Problems are shown through RyMessageBox.
 */
#include "app/CommandLine.h"

#include "RyWinLib/RyFile.h"
#include "RyWinLib/RyText.h"
#include "RyWinLib/UserDialogs.h"
#include "context/AppContext.h"
#include "platform/File.h"

#include <array>
#include <charconv>
#include <cstdio>

namespace orvel {
namespace {

constexpr const char* kTitle = "Orvel";

/// How a switch is matched: a whole word, or the part of the word before its first colon.
enum class Match : std::uint8_t { Whole, BeforeColon };

struct FlagSwitch {
    const char* name;
    std::array<StartFlag, 3> flags;
    // How many entries of flags count; the rest are zero-filled and must not be set.
    std::size_t flagCount;
};

// Each switch sets its start flags; "/RG1000:Del" also reads the store and needs no dialog.
constexpr FlagSwitch kFlagSwitches[] = {
    {"/RG", {SF_RECORD_CHARGES}, 1},
    {"/RG1000", {SF_READ_CHARGES}, 1},
    {"/RG1000:Del", {SF_READ_CHARGES, SF_NO_DIALOG, SF_DELETE_CHARGES}, 3},
    {"/RG75", {SF_READ_INCOMING}, 1},
    {"/RG75:Del", {SF_READ_INCOMING, SF_NO_DIALOG, SF_DELETE_INCOMING}, 3},
    {"/RG:NoDlg", {SF_NO_DIALOG}, 1},
    {"/RCfg", {SF_READ_CONFIGURATION}, 1},
    {"/RKwz", {SF_READ_SPEED_DIAL}, 1},
    {"/RTln", {SF_READ_SUBSCRIBERS}, 1},
};

// The character after each text is where its comparison ends. With BeforeColon "/LCfg:a.cfg" is
// compared as "/LCfg", while Whole keeps "/RG75:Del" apart from "/RG75".
bool matches(const std::string& argument, const char* name, Match match) {
    return RyCompareText(name, '\0', argument, match == Match::BeforeColon ? ':' : '\0', false) ==
           0;
}

/// The text after the first colon; empty when there is none.
std::string valueOf(const std::string& argument) {
    // Only the first colon splits, so a value may contain more: "/ini:a:b" gives "a:b".
    const auto colon = argument.find(':');
    return colon == std::string::npos ? std::string() : argument.substr(colon + 1);
}

std::string limitedFileName(std::string name) {
    if (name.size() > kMaxFileNameLength)
        name.resize(kMaxFileNameLength);
    return name;
}

// Reads the leading digits and ignores what follows, so "12x" is read as 12. Empty text, "-1", a
// non-number or a value too large for 32 bits gives 0, as does a page at or above kNoPageLimit.
std::uint32_t parsePage(const std::string& text) {
    std::uint32_t page = 0;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), page);
    if (result.ec != std::errc())
        page = 0;
    return page >= kNoPageLimit ? 0 : page;
}

void warn(const std::string& text) {
    RyMessageBox(nullptr, text, kTitle, 0, MB_OK | MB_WARNING);
}

/// A data file named on the command line: recognised by its size, whatever its extension.
void takeDataFile(AppContext& context, const std::string& argument) {
    std::uint32_t size = 0;
    if (const ApiRet rc = RyFileSize(nullptr, argument, size)) {
        warn(RyFormat(
            "Beim Versuch '%s' als Datei zu laden ist Fehler %lu aufgetreten.\n"
            "Möglicherweise handelt es sich nicht um eine Datei\nDer Parameter wird ignoriert",
            argument.c_str(), static_cast<unsigned long>(rc)));
        return;
    }
    struct Kind {
        DataSet& dataSet;
        StartFlag flag;
    };
    // The first data set whose size equals the file's takes it, so the order would decide between
    // equal sizes. Only the name and the start flag are stored; the content is not read here.
    for (Kind kind : {Kind{context.configuration, SF_LOAD_CONFIGURATION},
                      Kind{context.speedDial, SF_LOAD_SPEED_DIAL},
                      Kind{context.subscribers, SF_LOAD_SUBSCRIBERS}}) {
        if (size == kind.dataSet.size) {
            kind.dataSet.fileName = limitedFileName(argument);
            context.startFlags.set(kind.flag);
            return;
        }
    }
    warn(RyFormat("Die Datei '%s' hat eine unbekannte Länge.\nDer Parameter wird ignoriert",
                  argument.c_str()));
}

bool isDebugSwitch(const std::string& argument) {
    return RyCompareText("/debug", ' ', argument, ' ', false) == 0 ||
           RyCompareText("/nodebug", ' ', argument, ' ', false) == 0;
}

/// Applies every switch the argument matches; false when it matches none.
bool takeSwitch(AppContext& context, CommandLineOptions& options, const std::string& argument) {
    // The debug words change nothing here, but must count as matched so that they are not taken
    // for file names.
    bool matched = isDebugSwitch(argument);
    if (matches(argument, "/ini", Match::BeforeColon)) {
        matched = true;
        const std::string name = valueOf(argument);
        // Both "/ini" and "/ini:" end up here. The default also replaces a name given by an
        // earlier "/ini:name".
        if (name.empty()) {
            warn("Der Parameter /ini wurde ohne Dateinamen angegeben.\n"
                 "Es wird der Standardname verwendet");
            options.profileName = kDefaultProfileName;
        } else {
            options.profileName = name;
        }
    }
    if (matches(argument, "/Hlp", Match::BeforeColon)) {
        matched = true;
        // Without a value this empties the help file name.
        context.frame.helpFile = valueOf(argument);
    }
    if (matches(argument, "/Page", Match::BeforeColon)) {
        matched = true;
        context.startPage = parsePage(valueOf(argument));
    }
    for (const FlagSwitch& flagSwitch : kFlagSwitches) {
        if (!matches(argument, flagSwitch.name, Match::Whole))
            continue;
        matched = true;
        for (std::size_t i = 0; i < flagSwitch.flagCount; ++i)
            context.startFlags.set(flagSwitch.flags[i]);
    }

    struct LoadSwitch {
        const char* name;
        DataSet& dataSet;
        StartFlag flag;
    };
    for (LoadSwitch load : {LoadSwitch{"/LCfg", context.configuration, SF_LOAD_CONFIGURATION},
                            LoadSwitch{"/LKwz", context.speedDial, SF_LOAD_SPEED_DIAL},
                            LoadSwitch{"/LTln", context.subscribers, SF_LOAD_SUBSCRIBERS}}) {
        if (!matches(argument, load.name, Match::BeforeColon))
            continue;
        matched = true;
        context.startFlags.set(load.flag);
        // The flag is set even without a name; the data set then keeps the file name it already
        // has.
        if (const std::string name = valueOf(argument); !name.empty())
            load.dataSet.fileName = limitedFileName(name);
    }
    return matched;
}

/// Switches start with "/", and so do absolute file names here. A word that is no switch is a
/// file name when it names something that exists or has a folder in it; otherwise it is an
/// unknown switch and ignored.
bool looksLikeFileName(const std::string& argument) {
    std::uint64_t size = 0;
    // The search starts behind the leading slash: "/home/a.cfg" has a second one and counts as a
    // file even if it does not exist, so takeDataFile can report it. A word such as "/a.cfg"
    // counts only when its size can be read.
    return argument.find('/', 1) != std::string::npos || fileSize(argument, size) == NO_ERROR;
}

} // namespace

bool ScanDebugSwitch(std::span<const std::string> arguments, bool initial) {
    bool debug = initial;
    // No early exit, because a later word overrides an earlier one: "/debug /nodebug" gives false.
    for (const std::string& argument : arguments) {
        if (RyCompareText("/debug", ' ', argument, ' ', false) == 0)
            debug = true;
        if (RyCompareText("/nodebug", ' ', argument, ' ', false) == 0)
            debug = false;
    }
    return debug;
}

CommandLineOptions ParseCommandLine(AppContext& context, std::span<const std::string> arguments) {
    CommandLineOptions options;
    for (const std::string& argument : arguments) {
        // Also guards the call of front() below, which needs a non-empty string.
        if (argument.empty())
            continue;
        // takeSwitch has to come first: "/LCfg:/tmp/a.cfg" contains a second slash and would
        // otherwise pass for a file name.
        if (argument.front() == '/' &&
            (takeSwitch(context, options, argument) || !looksLikeFileName(argument)))
            continue;
        takeDataFile(context, argument);
    }
    return options;
}

} // namespace orvel
