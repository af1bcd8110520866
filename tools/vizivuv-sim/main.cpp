// vizivuv-sim: a simulated exchange on two pseudo-terminals (or serial devices). The protocol,
// memory and commands live in vizivuv_sim_core; this file only owns the lines, the loop, the
// signals and the console.

#include "ProtocolEngine.h"
#include "SimCommands.h"
#include "SimOptions.h"
#include "SimPacer.h"
#include "StateFile.h"

#include <cerrno>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <deque>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>
#include <vector>

namespace {

using orvel::sim::Bytes;

int gSignalPipe[2] = {-1, -1};

extern "C" void OnStopSignal(int) {
    const int saved = errno;
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = write(gSignalPipe[1], &byte, 1);
    errno = saved;
}

std::int64_t NowUs() {
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void Say(const std::string& text) {
    std::fputs(text.c_str(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

std::string TraceStamp() {
    const auto now = std::chrono::system_clock::now();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() %
        1000;
    std::tm local{};
    localtime_r(&seconds, &local);
    char text[32];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d.%03d", local.tm_hour, local.tm_min,
                  local.tm_sec, static_cast<int>(ms));
    return text;
}

void Trace(const char* line, std::string_view what, std::span<const std::uint8_t> bytes) {
    std::string text = TraceStamp() + " " + line + " " + std::string(what);
    char hex[4];
    for (std::uint8_t b : bytes) {
        std::snprintf(hex, sizeof hex, " %02x", b);
        text += hex;
    }
    std::fprintf(stderr, "%s\n", text.c_str());
}

struct Pending {
    Bytes bytes;
    std::size_t offset = 0;
    std::int64_t dueUs = 0;
    bool printout = false; // a printout line, counted when it has left
};

// One side of the exchange: the configuration line or the charge printout line.
struct Endpoint {
    const char* name = "";
    int fd = -1;
    bool isPty = false;
    std::string path; // the pty's slave or the device
    std::string symlink;
    orvel::sim::SimPacer pacer{0};
    std::deque<Pending> queue;
    std::int64_t lastDueUs = 0;
    bool retryWrite = false;
    bool reportPrinted = false;
    std::uint64_t printed = 0;       // printout lines that have left completely
    std::int64_t lastPrintoutUs = 0; // when the last of them left
};

// A printout line the exchange has made but not yet given to its line.
struct HeldLine {
    Bytes bytes;
    std::int64_t pauseUs = 0; // quiet on the line before it, from the end of the line before
};

// How long a line that came up stays quiet before the exchange prints on it: time for a program
// that opened the line for a session to raise its lines (half a second between DTR and RTS) and
// send its connect request.
constexpr std::int64_t kListenerSettleUs = 1500000;
// How often the loop looks whether held printout may go out.
constexpr int kHeldPrintoutPollMs = 20;

bool SetRaw(int fd, unsigned baud) {
    termios tio{};
    if (tcgetattr(fd, &tio) != 0) {
        return false;
    }
    cfmakeraw(&tio);
    tio.c_cflag |= CLOCAL | CREAD;
    struct Rate {
        unsigned baud;
        speed_t speed;
    };
    static constexpr Rate kRates[] = {
        {110, B110},     {150, B150},     {300, B300},      {600, B600},   {1200, B1200},
        {1800, B1800},   {2400, B2400},   {4800, B4800},    {9600, B9600}, {19200, B19200},
        {38400, B38400}, {57600, B57600}, {115200, B115200}};
    for (const Rate& rate : kRates) {
        if (rate.baud == baud) {
            cfsetispeed(&tio, rate.speed);
            cfsetospeed(&tio, rate.speed);
        }
    }
    return tcsetattr(fd, TCSANOW, &tio) == 0;
}

bool OpenPty(Endpoint& line, std::string& error) {
    line.fd = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    char slave[128];
    if (line.fd < 0 || grantpt(line.fd) != 0 || unlockpt(line.fd) != 0 ||
        ptsname_r(line.fd, slave, sizeof slave) != 0) {
        error = std::string("cannot create a pseudo-terminal: ") + std::strerror(errno);
        return false;
    }
    line.isPty = true;
    line.path = slave;
    // Termios set on the master apply to the slave: no echo, no line editing, 8 bits.
    if (!SetRaw(line.fd, 0)) {
        error = std::string("cannot set raw mode: ") + std::strerror(errno);
        return false;
    }
    fcntl(line.fd, F_SETFL, fcntl(line.fd, F_GETFL) | O_NONBLOCK);
    // Open and close the slave once: from then on the master reports a hang-up while nobody has
    // the slave open, and the loop can drop what it would send into the void, as a real line does.
    const int probe = open(slave, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (probe >= 0) {
        close(probe);
    }
    return true;
}

bool OpenDevice(Endpoint& line, const std::string& device, unsigned baud, std::string& error) {
    line.fd = open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (line.fd < 0) {
        error = "cannot open " + device + ": " + std::strerror(errno);
        return false;
    }
    line.path = device;
    if (!SetRaw(line.fd, baud)) {
        error = "cannot set up " + device + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

bool MakeSymlink(Endpoint& line, const std::string& at, std::string& error) {
    if (at.empty()) {
        return true;
    }
    struct stat info {};
    if (lstat(at.c_str(), &info) == 0) {
        if (!S_ISLNK(info.st_mode)) {
            error = at + " exists and is no symlink; not replacing it";
            return false;
        }
        unlink(at.c_str());
    }
    if (symlink(line.path.c_str(), at.c_str()) != 0) {
        error = "cannot create symlink " + at + ": " + std::strerror(errno);
        return false;
    }
    line.symlink = at;
    return true;
}

void RemoveSymlink(const Endpoint& line) {
    if (line.symlink.empty()) {
        return;
    }
    char target[PATH_MAX];
    const ssize_t n = readlink(line.symlink.c_str(), target, sizeof target - 1);
    if (n > 0 && std::string(target, static_cast<std::size_t>(n)) == line.path) {
        unlink(line.symlink.c_str());
    }
}

// A pty master hangs up while no one has the slave open; an unplugged line has no pty at all.
bool PeerAbsent(const Endpoint& line) {
    if (line.fd < 0) {
        return true;
    }
    if (!line.isPty) {
        return false;
    }
    pollfd p{line.fd, 0, 0};
    return poll(&p, 1, 0) == 1 && (p.revents & POLLHUP) != 0;
}

void DropOutput(Endpoint& line) {
    if (!line.queue.empty()) {
        line.queue.clear();
        if (line.fd >= 0) {
            tcflush(line.fd, TCIOFLUSH);
        }
    }
}

void Enqueue(Endpoint& line, Bytes bytes, std::int64_t delayMs, bool printout = false) {
    const std::int64_t now = NowUs();
    line.lastDueUs = std::max(now, line.lastDueUs) + delayMs * 1000;
    line.queue.push_back(Pending{std::move(bytes), 0, line.lastDueUs, printout});
}

void Flush(Endpoint& line) {
    line.retryWrite = false;
    while (!line.queue.empty()) {
        Pending& front = line.queue.front();
        const std::int64_t now = NowUs();
        if (front.dueUs > now) {
            return;
        }
        const std::size_t left = front.bytes.size() - front.offset;
        const std::size_t count = std::min(left, line.pacer.allowance(now));
        if (count == 0) {
            return;
        }
        const ssize_t n = write(line.fd, front.bytes.data() + front.offset, count);
        if (n < 0) {
            if (errno == EAGAIN || errno == EINTR) {
                line.retryWrite = true;
                return;
            }
            line.queue.clear(); // the peer went away
            return;
        }
        line.pacer.sent(static_cast<std::size_t>(n), now);
        front.offset += static_cast<std::size_t>(n);
        if (front.offset == front.bytes.size()) {
            if (front.printout) {
                line.lastPrintoutUs = now;
                ++line.printed;
                if (line.reportPrinted) {
                    Say("printed " + std::to_string(line.printed));
                }
            }
            line.queue.pop_front();
        }
    }
}

// Milliseconds until the line has something to send.
int WaitMs(const Endpoint& line) {
    if (line.queue.empty()) {
        return INT_MAX;
    }
    if (line.retryWrite) {
        return 5;
    }
    const std::int64_t due = std::max(line.queue.front().dueUs, line.pacer.nextUs());
    const std::int64_t ms = (due - NowUs() + 999) / 1000;
    return static_cast<int>(std::clamp<std::int64_t>(ms, 0, 1000));
}

class Simulator {
public:
    Simulator(const orvel::sim::SimOptions& options, orvel::sim::ExchangeMemory& memory)
        : options_(options)
        , engine_(memory, clock_)
        , context_{memory,
                   engine_,
                   clock_,
                   [this](const std::string& text) { print(text); },
                   options.statePath,
                   [this](const std::string& line, bool present, std::string& error) {
                       return plug(line == "charge" ? charge_ : config_, present, error);
                   },
                   [this](long long ms) { pendingPauseUs_ += ms * 1000; },
                   [this] { return printout_.size(); }} {
        config_.name = "config";
        charge_.name = "charge";
        printoutLine().reportPrinted = options.reportPrinted;
        config_.pacer = orvel::sim::SimPacer(options.baud);
        charge_.pacer = orvel::sim::SimPacer(options.baud);
        if (options.trace) {
            engine_.setTraceSink([](std::string_view what, std::span<const std::uint8_t> bytes) {
                Trace("config", what, bytes);
            });
        }
    }

    bool open(std::string& error) {
        auto openLine = [&](Endpoint& line, const std::string& device, const std::string& link) {
            const bool opened = device.empty() ? OpenPty(line, error)
                                               : OpenDevice(line, device, options_.baud, error);
            return opened && MakeSymlink(line, link, error);
        };
        return openLine(config_, options_.deviceConfig, options_.linkConfig) &&
               openLine(charge_, options_.deviceCharge, options_.linkCharge);
    }

    void announce() const {
        Say(std::string("config: ") + config_.path);
        Say(std::string("charge: ") + charge_.path);
    }

    void run() {
        bool stdinOpen = true;
        std::string pending;
        while (!stop_) {
            std::vector<pollfd> fds{{gSignalPipe[0], POLLIN, 0}};
            const bool configAbsent = PeerAbsent(config_);
            const bool chargeAbsent = PeerAbsent(charge_);
            // Before anything is read, so that what a program says on a line it has just opened
            // counts as said on that opening.
            watchConfigLine(configAbsent);
            if (stdinOpen) {
                fds.push_back({STDIN_FILENO, POLLIN, 0});
            }
            const std::size_t configIndex = fds.size();
            if (!configAbsent) {
                fds.push_back({config_.fd, POLLIN, 0});
            }
            const std::size_t chargeIndex = fds.size();
            if (!chargeAbsent) {
                fds.push_back({charge_.fd, POLLIN, 0});
            }
            if (poll(fds.data(), fds.size(), timeoutMs(configAbsent || chargeAbsent)) < 0 &&
                errno != EINTR) {
                std::perror("vizivuv-sim: poll");
                return;
            }
            if (fds[0].revents != 0) {
                char drain[16];
                [[maybe_unused]] const ssize_t n = read(gSignalPipe[0], drain, sizeof drain);
                stop_ = true;
            }
            if (stdinOpen && (fds[1].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
                stdinOpen = readCommands(pending);
            }
            // A peer that closed the line right after sending still had its bytes heard.
            if (configAbsent || (fds[configIndex].revents & POLLIN) != 0) {
                readConfig();
            }
            if (!chargeAbsent && (fds[chargeIndex].revents & POLLIN) != 0) {
                discardInput(charge_);
            }
            engine_.poll();
            for (orvel::sim::OutChunk& chunk : engine_.takeOutput()) {
                Enqueue(config_, std::move(chunk.bytes), chunk.delayMs);
            }
            for (Endpoint* line : {&config_, &charge_}) {
                if (PeerAbsent(*line)) {
                    DropOutput(*line);
                } else {
                    Flush(*line);
                }
            }
            // A line that has left makes room for the next one at once, not a poll round later.
            for (bool released = releasePrintout(); released;
                 released = printoutLine().queue.empty() && releasePrintout()) {
                Flush(printoutLine());
            }
        }
    }

    void close() {
        for (Endpoint* line : {&config_, &charge_}) {
            RemoveSymlink(*line);
            if (line->fd >= 0) {
                ::close(line->fd);
                line->fd = -1;
            }
        }
    }

private:
    int timeoutMs(bool peerAbsent) const {
        int timeout = std::min(WaitMs(config_), WaitMs(charge_));
        if (!printout_.empty() && printoutLine().queue.empty()) {
            timeout = std::min(timeout, kHeldPrintoutPollMs);
        }
        // A hung-up master cannot be polled for the peer's arrival; look again soon.
        if (peerAbsent) {
            timeout = std::min(timeout, 20);
        }
        if (engine_.framePending()) {
            timeout = std::min(timeout, 100);
        }
        return timeout == INT_MAX ? 1000 : timeout;
    }

    bool readCommands(std::string& pending) {
        char buffer[4096];
        const ssize_t n = read(STDIN_FILENO, buffer, sizeof buffer);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) {
            return true;
        }
        if (n <= 0) {
            return false; // end of input: keep running until a signal ends us
        }
        pending.append(buffer, static_cast<std::size_t>(n));
        for (std::size_t end; (end = pending.find('\n')) != std::string::npos;) {
            const std::string line = pending.substr(0, end);
            pending.erase(0, end + 1);
            const orvel::sim::CommandResult result = orvel::sim::RunCommand(line, context_);
            if (!result.message.empty()) {
                Say(result.message);
            }
            stop_ = stop_ || result.quit;
        }
        if (pending.size() > sizeof buffer) {
            pending.clear(); // no command is that long
        }
        return true;
    }

    void readConfig() {
        std::uint8_t buffer[4096];
        const ssize_t n = read(config_.fd, buffer, sizeof buffer);
        if (n > 0) {
            engine_.receive(std::span(buffer, static_cast<std::size_t>(n)));
        }
    }

    void discardInput(Endpoint& line) {
        std::uint8_t buffer[512];
        const ssize_t n = read(line.fd, buffer, sizeof buffer);
        if (n > 0 && options_.trace) {
            Trace(line.name, "rx (ignored)", std::span(buffer, static_cast<std::size_t>(n)));
        }
    }

    Endpoint& printoutLine() { return options_.printoutOnConfig ? config_ : charge_; }
    const Endpoint& printoutLine() const { return options_.printoutOnConfig ? config_ : charge_; }

    // On its own line the printout goes out as it is made, into the void when nobody listens. On
    // the configuration line the exchange keeps it until the line may carry it (mayPrintOnConfig).
    void print(const std::string& text) {
        const Endpoint& line = printoutLine();
        if (options_.trace) {
            Trace(line.name, "tx " + text.substr(0, text.find('\r')), {});
        }
        if (!options_.printoutOnConfig) {
            if (line.fd < 0) {
                Say("printout not sent: the charge line is unplugged");
                return;
            }
            if (PeerAbsent(line)) {
                Say("printout not sent: nobody listens on the charge line");
                return;
            }
        }
        printout_.push_back(HeldLine{Bytes(text.begin(), text.end()), pendingPauseUs_});
        pendingPauseUs_ = 0;
    }

    // Notes when a program opens the configuration line, and what it had said until then. The
    // line is looked at once a loop round: a close followed by a new opening within the same
    // round (a few milliseconds) looks like one opening.
    void watchConfigLine(bool absent) {
        if (!absent && !configUp_) {
            configUpUs_ = NowUs();
            configBytesAtUp_ = engine_.counters().bytesReceived;
        }
        configUp_ = !absent;
    }

    // The exchange prints on the configuration line only to a listener: from kListenerSettleUs
    // after the line came up, as long as the program has said nothing on it. Once a program speaks
    // (a session), the printout waits until the line has been closed and opened again, so that no
    // line goes to a job that does not read it or into a port that is being closed.
    bool mayPrintOnConfig() const {
        return configUp_ && NowUs() - configUpUs_ >= kListenerSettleUs &&
               engine_.counters().bytesReceived == configBytesAtUp_ &&
               engine_.session() == orvel::sim::Session::None && !engine_.framePending() &&
               config_.queue.empty();
    }

    // Gives held printout lines to their line as far as it may take them now, on the
    // configuration line one at a time. True when a line was given.
    bool releasePrintout() {
        Endpoint& line = printoutLine();
        bool released = false;
        while (!printout_.empty()) {
            if (options_.printoutOnConfig && !mayPrintOnConfig()) {
                break;
            }
            HeldLine& next = printout_.front();
            if (next.pauseUs > 0) {
                if (!line.queue.empty() || NowUs() < line.lastPrintoutUs + next.pauseUs) {
                    break;
                }
                next.pauseUs = 0;
            }
            if (!options_.printoutOnConfig && PeerAbsent(line)) {
                printout_.pop_front(); // the listener went away meanwhile
                continue;
            }
            Enqueue(line, std::move(next.bytes), 0, true);
            printout_.pop_front();
            released = true;
        }
        return released;
    }

    // What a pulled USB adapter does to a listener: its tty hangs up and the name goes away;
    // plugged in again, the name comes back for a new device.
    std::string plug(Endpoint& line, bool present, std::string& error) {
        if (!line.isPty) {
            error = "only a pseudo-terminal line can be unplugged";
            return {};
        }
        if (!present) {
            if (line.fd < 0) {
                error = std::string(line.name) + " is unplugged already";
                return {};
            }
            RemoveSymlink(line);
            DropOutput(line);
            ::close(line.fd);
            line.fd = -1;
            return line.name;
        }
        if (line.fd >= 0) {
            error = std::string(line.name) + " is plugged in";
            return {};
        }
        const std::string link = line.symlink;
        line.symlink.clear();
        if (!OpenPty(line, error) || !MakeSymlink(line, link, error)) {
            return {};
        }
        return std::string(line.name) + " " + line.path;
    }

    const orvel::sim::SimOptions& options_;
    orvel::sim::SystemSimClock clock_;
    orvel::sim::ProtocolEngine engine_;
    orvel::sim::CommandContext context_;
    Endpoint config_;
    Endpoint charge_;
    std::deque<HeldLine> printout_;
    std::int64_t pendingPauseUs_ = 0;
    bool configUp_ = false;
    std::int64_t configUpUs_ = 0;
    std::uint64_t configBytesAtUp_ = 0;
    bool stop_ = false;
};

bool InstallSignals() {
    if (pipe2(gSignalPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        return false;
    }
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
        sigaction(signal, &action, nullptr);
    }
    std::signal(SIGPIPE, SIG_IGN);
    return true;
}

// The memory to start from: the state file if there is one, else a factory state. Options given
// explicitly change a loaded state too.
bool PrepareMemory(const orvel::sim::SimOptions& options, orvel::sim::ExchangeMemory& memory) {
    using namespace orvel::sim;
    const SystemSimClock clock;
    FactorySettings factory;
    factory.family = options.family.value_or(Family::Vizivuv);
    factory.modelA = options.modelA.value_or(182);
    factory.modelB = options.modelB.value_or(180);
    factory.cascade = options.cascade;
    memory = FactoryState(factory, clock.localTime());
    struct stat info {};
    if (options.statePath.empty() ||
        (stat(options.statePath.c_str(), &info) != 0 && errno == ENOENT)) {
        return true;
    }
    std::string error;
    if (!LoadStateFile(options.statePath, memory, error)) {
        std::fprintf(stderr, "vizivuv-sim: %s\n", error.c_str());
        return false;
    }
    if (options.modelA) {
        memory.a.portCount = PortCountOfModel(*options.modelA);
    }
    if (options.modelB) {
        memory.b.portCount = PortCountOfModel(*options.modelB);
    }
    if (options.family || options.modelA) {
        memory.versionText = DefaultVersionText(
            options.family.value_or(FamilyOfVersionText(memory.versionText)), memory.a.portCount);
    }
    if (options.cascade) {
        memory.setNetworked(true);
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    orvel::sim::SimOptions options;
    std::string error;
    if (!orvel::sim::ParseOptions(std::vector<std::string>(argv + 1, argv + argc), options,
                                  error)) {
        std::fprintf(stderr, "vizivuv-sim: %s\n%s", error.c_str(),
                     orvel::sim::OptionsUsage().c_str());
        return 2;
    }
    if (options.help) {
        std::printf("%s\n%s\n", orvel::sim::OptionsUsage().c_str(),
                    orvel::sim::CommandHelp().c_str());
        return 0;
    }
    orvel::sim::ExchangeMemory memory;
    if (!PrepareMemory(options, memory)) {
        return 2;
    }
    if (!InstallSignals()) {
        std::perror("vizivuv-sim: pipe");
        return 1;
    }
    Simulator simulator(options, memory);
    if (!simulator.open(error)) {
        std::fprintf(stderr, "vizivuv-sim: %s\n", error.c_str());
        simulator.close();
        return 1;
    }
    simulator.announce();
    simulator.run();
    int status = 0;
    if (options.saveOnExit) {
        if (orvel::sim::SaveStateFile(options.statePath, memory, error)) {
            Say("ok saved " + options.statePath);
        } else {
            std::fprintf(stderr, "vizivuv-sim: %s\n", error.c_str());
            status = 1;
        }
    }
    simulator.close();
    return status;
}
