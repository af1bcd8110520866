/*
 * Parses the command line of orvelctl in stages and runs the command it names. ParseCtlCommandLine
 * takes the leading tool options, the registry matches the words behind them, and
 * ParseCtlArguments sorts the remainder by that command's own option lists. Both parsers return a
 * reason on error and nothing on success. RunCtlCommandLine creates a session only after all
 * stages succeed, so a usage error ends without one. Commands must be registered before the line
 * is run.
 */
#include "ctl/CtlCommand.h"

#include "ctl/CtlSession.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <exception>
#include <new>

namespace orvel {
namespace {

constexpr std::uint32_t kHighestCom = 128; // seven bits of the port setting

// Has to end with the "Befehle:" heading, because usage() appends the command synopses directly
// behind it and kToolNotes after those.
constexpr const char* kToolOptions =
    "orvelctl [--ini FILE] [--device PATH | --com N] [--yes] [--force] [--quiet] BEFEHL ...\n"
    "orvelctl --help | --version\n"
    "  --ini FILE     Einstellungsdatei (Vorgabe: Orvel.ini)\n"
    "  --device PATH  Gerät der Konfigurationsschnittstelle\n"
    "  --com N        COM-Schnittstelle N statt der aus der Einstellungsdatei\n"
    "  --yes          Fragen mit OK oder Ja beantworten (ohne --yes: Nein oder Abbruch)\n"
    "  --force        Daten mit ungültigen Werten trotzdem schreiben\n"
    "  --quiet        keine Fortschrittsanzeige\n"
    "  --version      Version von orvelctl\n"
    "Befehle:\n";

constexpr const char* kToolNotes =
    "Dateien:\n"
    "  read und new ersetzen eine vorhandene Datei nur nach einer Frage, die --yes mit Ja\n"
    "  beantwortet. export -o und protocol -o hängen an eine vorhandene Textdatei an;\n"
    "  export --format csv|json -o und report -o ersetzen die Datei als Ganzes.\n"
    "Exit-Status:\n"
    "  0    erfolgreich\n"
    "  1    der Befehl ist fehlgeschlagen (die Meldung steht auf der Standardfehlerausgabe);\n"
    "       bei diff auch: die Daten sind verschieden\n"
    "  2    falscher Aufruf\n"
    "  130  mit Strg+C abgebrochen; allgemein 128 + Nummer des Signals (SIGTERM: 143,\n"
    "       SIGHUP: 129)\n";

// A lone "-" and an empty word count as operands, while "-5" counts as an option.
bool isOption(const std::string& word) {
    return word.size() > 1 && word[0] == '-';
}

// The number must fill the whole text: "12x" is refused because parsing stops at the x, and so are
// "+3" and " 3", which from_chars does not accept. "0" and "129" fail the range test, and a value
// too large for 32 bits fails through the error code.
std::optional<std::uint32_t> parseCom(const std::string& text) {
    std::uint32_t value = 0;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    if (result.ec != std::errc() || result.ptr != text.data() + text.size() || value < 1 ||
        value > kHighestCom)
        return std::nullopt;
    return value;
}

int usageError(const std::string& reason, const CtlRegistry& registry) {
    std::fprintf(stderr, "orvelctl: %s\n%s", reason.c_str(), registry.usage().c_str());
    return CTL_EXIT_USAGE;
}

} // namespace

// The map's transparent comparison allows the lookup without building a string. A flag that was
// given yields a pointer to an empty string, so test for nullptr and not for emptiness.
const std::string* CtlArguments::option(std::string_view name) const {
    const auto found = options.find(name);
    return found == options.end() ? nullptr : &found->second;
}

void CtlRegistry::add(CtlCommand command) {
    commands_.push_back(std::move(command));
}

// With "read" and "read cfg" registered, the arguments "read cfg x" select the second and set
// words to 2. Of two equally long matches the one registered first stays. The result points into
// the command vector, so a later add may invalidate it.
const CtlCommand* CtlRegistry::find(std::span<const std::string> args, std::size_t& words) const {
    const CtlCommand* best = nullptr;
    words = 0;
    for (const CtlCommand& command : commands_) {
        const std::size_t n = command.words.size();
        // The length test has to precede std::equal, which would otherwise read beyond the end of
        // args.
        if (n > words && n <= args.size() &&
            std::equal(command.words.begin(), command.words.end(), args.begin())) {
            best = &command;
            words = n;
        }
    }
    return best;
}

std::string CtlRegistry::usage() const {
    std::string text = kToolOptions;
    for (const CtlCommand& command : commands_)
        text += "  " + command.synopsis + "\n";
    return text + kToolNotes;
}

// Options and operands may be mixed in any order, and a repeated option keeps its last value. On
// an error, out may already be partly filled, so it is usable only when nothing is returned.
std::optional<std::string> ParseCtlArguments(const CtlCommand& command,
                                             std::span<const std::string> args, CtlArguments& out) {
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& word = args[i];
        if (!isOption(word)) {
            out.operands.push_back(word);
            continue;
        }
        const auto& flags = command.flags;
        if (std::find(flags.begin(), flags.end(), word) != flags.end()) {
            out.options[word] = std::string();
            continue;
        }
        const auto& known = command.valueOptions;
        if (std::find(known.begin(), known.end(), word) == known.end())
            return "unbekannte Option " + word;
        if (i + 1 >= args.size())
            return "zu " + word + " fehlt der Wert";
        // The next word is taken as the value whatever it looks like, so "-o -x" stores "-x" and
        // does not treat it as an option.
        out.options[word] = args[++i];
    }
    for (const std::string& required : command.requiredOptions) {
        if (!out.option(required))
            return "zu '" + command.synopsis + "' fehlt " + required;
    }
    // A command with one operand and one optional operand accepts one or two; none or three is an
    // error.
    if (out.operands.size() < command.operands ||
        out.operands.size() > command.operands + command.optionalOperands)
        return "falsche Anzahl von Angaben zu '" + command.synopsis + "'";
    return std::nullopt;
}

// Scanning ends at the first word that is not an option. In "--yes read cfg --quiet" only --yes is
// handled here, and --quiet is left for the command's own parser.
std::optional<std::string> ParseCtlCommandLine(std::span<const std::string> args,
                                               CtlCommandLine& out) {
    std::size_t i = 0;
    for (; i < args.size() && isOption(args[i]); ++i) {
        const std::string& word = args[i];
        if (word == "--yes") {
            out.options.yes = true;
        } else if (word == "--force") {
            out.options.force = true;
        } else if (word == "--quiet") {
            out.options.quiet = true;
        } else if (word == "--ini" || word == "--device" || word == "--com") {
            if (i + 1 >= args.size())
                return "zu " + word + " fehlt der Wert";
            const std::string& value = args[++i];
            if (word == "--ini") {
                out.options.ini = value;
            } else if (word == "--device") {
                out.options.device = value;
            } else if (const auto com = parseCom(value)) {
                out.options.com = com;
            } else {
                return "--com erwartet eine Zahl von 1 bis " + std::to_string(kHighestCom);
            }
        } else {
            return "unbekannte Option " + word;
        }
    }
    // Checked after the loop, so the conflict is found in whichever order the two options were
    // given.
    if (out.options.device && out.options.com)
        return "--device und --com schließen sich aus";
    out.command.assign(args.begin() + static_cast<std::ptrdiff_t>(i), args.end());
    return std::nullopt;
}

// The order of these calls is also the order of the command lines in the usage text.
void RegisterCtlCommands(CtlRegistry& registry) {
    RegisterTransferCommands(registry);
    RegisterServiceCommands(registry);
    RegisterShowCommand(registry);
    RegisterCallCommands(registry);
    RegisterReportCommands(registry);
    RegisterPortCommands(registry);
    RegisterTextCommands(registry);
}

int RunCtlCommandLine(const CtlRegistry& registry, std::span<const std::string> args,
                      std::string_view version) {
    // --help, -h and --version are recognised only as the very first argument; behind another tool
    // option they reach ParseCtlCommandLine, which rejects them as unknown.
    if (!args.empty() && (args[0] == "--help" || args[0] == "-h")) {
        std::fputs(registry.usage().c_str(), stdout);
        return CTL_EXIT_OK;
    }
    if (!args.empty() && args[0] == "--version") {
        // A string_view need not end in a zero byte, so its length is passed as the precision,
        // which printf expects as an int.
        std::printf("orvelctl %.*s\n", static_cast<int>(version.size()), version.data());
        return CTL_EXIT_OK;
    }
    CtlCommandLine line;
    if (const auto error = ParseCtlCommandLine(args, line))
        return usageError(*error, registry);
    if (line.command.empty())
        return usageError("kein Befehl angegeben", registry);
    // Handled before the registry is searched, so "help" works behind tool options, and a
    // registered command starting with that word would not be reached.
    if (line.command[0] == "help") {
        std::fputs(registry.usage().c_str(), stdout);
        return CTL_EXIT_OK;
    }
    std::size_t words = 0;
    const CtlCommand* command = registry.find(line.command, words);
    if (!command)
        return usageError("unbekannter Befehl '" + line.command[0] + "'", registry);
    CtlArguments arguments;
    // Skips the words find matched: for "read cfg a.cfg" with words at 2, only "a.cfg" is parsed
    // as an argument.
    if (const auto error =
            ParseCtlArguments(*command, std::span(line.command).subspan(words), arguments))
        return usageError(*error, registry);

    // The last guard: whatever a command did not expect ends it with a message, not an abort.
    // The session is left inside it, so its workers are joined and its port is given back.
    try {
        CtlSession session(line.options);
        session.open();
        const int code = command->run(session, arguments);
        // A stop takes precedence over the command's own result, even when the command returned
        // success.
        return session.stopped() ? session.stopCode() : code;
    } catch (const std::bad_alloc&) {
        // bad_alloc derives from std::exception, so its handler must come first to be reached. It
        // prints a fixed text, with no formatting needed when memory is short.
        std::fputs("orvelctl: Der Befehl wurde abgebrochen: nicht genügend Speicher.\n", stderr);
    } catch (const std::exception& error) {
        std::fprintf(stderr,
                     "orvelctl: Der Befehl wurde wegen eines unerwarteten Fehlers "
                     "abgebrochen (%s).\n",
                     error.what());
    }
    return CTL_EXIT_FAILED;
}

int RunOrvelctl(std::span<const std::string> args, std::string_view version) {
    CtlRegistry registry;
    RegisterCtlCommands(registry);
    return RunCtlCommandLine(registry, args, version);
}

} // namespace orvel
