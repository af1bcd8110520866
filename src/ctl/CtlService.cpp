// orvelctl's service commands: the exchange's version text, its checksums and its protocol log,
// and the service password that guards the S0 tests of the desktop program.

#include "ctl/CtlCommand.h"
#include "ctl/CtlSession.h"
#include "link/ServiceJobs.h"
#include "service/ServicePassword.h"

#include <optional>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace orvel {
namespace {

/// How long one look at standard input waits before the tool looks for Ctrl-C again.
constexpr int kInputSliceMs = 50;
/// A line longer than this is no password; the rest is read and dropped.
constexpr std::size_t kInputLineLimit = 256;

using Block = std::array<std::uint8_t, LINK_MAX_DATA>;

int itemFailed(CtlSession& session, std::uint32_t result, std::string_view what) {
    if (result == SINGLE_BLOCK_CANCELLED && session.stopped())
        return session.stopCode();
    return session.fail(std::string(what) + " wurde nicht gelesen");
}

int version(CtlSession& session, const CtlArguments&) {
    Block block{};
    const std::uint32_t result =
        session.readItem(SERVICE_BLOCK_VERSION, SERVICE_VERSION_LENGTH, block);
    if (result != SINGLE_BLOCK_OK)
        return itemFailed(session, result, "Die Version");
    const auto text = std::span(block).first(SERVICE_VERSION_LENGTH);
    ApplyVersion(session.context(), text);
    session.out(VersionText(text));
    session.out(FamilyFromVersion(text) == ExchangeFamily::Vizivuv ? "Anlagenfamilie: VIZIVUV"
                                                                   : "Anlagenfamilie: DEVUZI");
    return CTL_EXIT_OK;
}

int checksums(CtlSession& session, const CtlArguments&) {
    struct Item {
        std::uint32_t blockType;
        std::string_view label;
    };
    for (const Item item :
         {Item{SERVICE_BLOCK_EPROM_CRC, "EPROM"}, Item{SERVICE_BLOCK_EEPROM_CRC, "EEPROM"}}) {
        Block block{};
        const std::uint32_t result = session.readItem(item.blockType, SERVICE_CRC_LENGTH, block);
        if (result != SINGLE_BLOCK_OK)
            return itemFailed(session, result, "Die Prüfsumme des " + std::string(item.label));
        session.out(std::string(item.label) + ": " +
                    CrcText(std::span(block).first(SERVICE_CRC_LENGTH)));
    }
    return CTL_EXIT_OK;
}

int protocol(CtlSession& session, const CtlArguments& arguments) {
    Block block{};
    const std::uint32_t result =
        session.readItem(SERVICE_BLOCK_PROTOCOL, SERVICE_PROTOCOL_LENGTH, block);
    if (result != SINGLE_BLOCK_OK)
        return itemFailed(session, result, "Das Protokoll");
    ProtocolLog log{};
    std::copy_n(block.begin(), log.size(), log.begin());
    if (ProtocolEntryCount(log) == 0) {
        session.out("keine Einträge vorhanden");
        return CTL_EXIT_OK;
    }
    if (const std::string* file = arguments.option("-o")) {
        if (!AppendProtocolFile(session.window(), *file, log))
            return session.fail("'" + *file + "' wurde nicht geschrieben");
    } else {
        std::string text = ProtocolFileText(log);
        text.erase(text.find_last_not_of('\n') + 1);
        session.out(text);
    }
    // The log holds 16 entries whatever its count claims; the message tells what was listed.
    session.note(std::to_string(ProtocolEntries(log).size()) + " Protokolleinträge gelesen");
    return CTL_EXIT_OK;
}

/// Echo off on the terminal for as long as it lives.
class HiddenInput {
public:
    explicit HiddenInput(int fd)
        : fd_(fd) {
        if (::tcgetattr(fd_, &saved_) != 0)
            return;
        termios quiet = saved_;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        quiet.c_lflag |= ECHONL;
        hidden_ = ::tcsetattr(fd_, TCSAFLUSH, &quiet) == 0;
    }
    ~HiddenInput() {
        if (hidden_)
            ::tcsetattr(fd_, TCSAFLUSH, &saved_);
    }
    HiddenInput(const HiddenInput&) = delete;
    HiddenInput& operator=(const HiddenInput&) = delete;

private:
    int fd_;
    termios saved_{};
    bool hidden_ = false;
};

/// One line from standard input, without its line break; nothing at the end of the input or
/// after Ctrl-C. The stop signals are taken only between short waits, so the input is read in
/// slices.
std::optional<std::string> readInputLine(CtlSession& session) {
    std::string line;
    for (;;) {
        if (session.stopped())
            return std::nullopt;
        pollfd input{STDIN_FILENO, POLLIN, 0};
        if (::poll(&input, 1, kInputSliceMs) <= 0)
            continue;
        char c = 0;
        const ssize_t n = ::read(STDIN_FILENO, &c, 1);
        if (n <= 0)
            return line.empty() ? std::nullopt : std::optional(line);
        if (c == '\n')
            break;
        if (line.size() < kInputLineLimit)
            line.push_back(c);
    }
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return line;
}

std::optional<std::string> askSecret(CtlSession& session, bool terminal, const char* prompt) {
    if (!terminal)
        return readInputLine(session);
    std::fputs(prompt, stderr);
    std::fflush(stderr);
    const HiddenInput hidden(STDIN_FILENO);
    return readInputLine(session);
}

constexpr const char* kPasswordUnchanged = "Das Service-Passwort bleibt unverändert.";

int servicePassword(CtlSession& session, const CtlArguments& arguments) {
    if (arguments.option("--reset")) {
        if (const ApiRet rc = ResetServicePassword(session.context()); rc != NO_ERROR)
            return session.fail("Das Service-Passwort wurde nicht zurückgesetzt (Fehler " +
                                std::to_string(rc) + ").");
        session.note("Es gilt wieder das Service-Passwort der Auslieferung.");
        return CTL_EXIT_OK;
    }
    // On a terminal the password is asked twice without echo; from a pipe one line is taken.
    const bool terminal = ::isatty(STDIN_FILENO) == 1;
    const auto first = askSecret(session, terminal, "Neues Service-Passwort: ");
    if (!first)
        return session.stopped()
                   ? session.stopCode()
                   : session.fail(std::string("Kein Passwort eingegeben. ") + kPasswordUnchanged);
    if (const auto problem = ServicePasswordProblem(*first))
        return session.fail(*problem + " " + kPasswordUnchanged);
    if (terminal) {
        const auto second = askSecret(session, terminal, "Service-Passwort wiederholen: ");
        if (!second && session.stopped())
            return session.stopCode();
        if (!second || *second != *first)
            return session.fail(std::string("Die Eingaben stimmen nicht überein. ") +
                                kPasswordUnchanged);
    }
    if (const ApiRet rc = SetServicePassword(session.context(), *first); rc != NO_ERROR)
        return session.fail("Das Service-Passwort wurde nicht gespeichert (Fehler " +
                            std::to_string(rc) + "). " + kPasswordUnchanged);
    session.note("Das Service-Passwort wurde geändert.");
    return CTL_EXIT_OK;
}

} // namespace

void RegisterServiceCommands(CtlRegistry& registry) {
    registry.add({{"version"}, "version", {}, {}, 0, version});
    registry.add({{"crc"}, "crc", {}, {}, 0, checksums});
    registry.add({{"protocol"}, "protocol [-o TEXTDATEI]", {"-o"}, {}, 0, protocol});
    registry.add({{"service-password"},
                  "service-password [--reset]",
                  {},
                  {},
                  0,
                  servicePassword,
                  {"--reset"}});
}

} // namespace orvel
