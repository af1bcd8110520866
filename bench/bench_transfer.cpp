// How close a configuration read and write of a cascade come to what the line itself takes.
//
// The program talks to vizivuv-sim --baud 4800 through a relay that counts every byte on the
// line and holds the program's own bytes to the same 4800 bit/s the simulator keeps for its
// replies, so that both directions cost what they would on a real line. Reported per job:
//   seconds    the measured time of the job, from its start to its completion
//   wire_s     every byte on the line x 10 bits / 4800 bit/s
//   waits_s    the pauses the protocol prescribes (the line settling on open and on close)
//   overhead_% the time beyond wire and waits, relative to them (the aim: below 5 %)
// The simulator is the build's tools/vizivuv-sim/vizivuv-sim or the one ORVEL_VIZIVUV_SIM names.

#include "context/AppContext.h"
#include "data/DataSet.h"
#include "link/JobThreads.h"
#include "link/LinkWindows.h"
#include "link/TransferStart.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <deque>
#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <mutex>
#include <poll.h>
#include <string>
#include <sys/wait.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

constexpr unsigned kBaud = 4800;
constexpr double kBitsPerByte = 10.0;
/// The line settles for this long after it is raised and before it is dropped.
constexpr orvel::PortTiming kTiming{};

std::string simulatorProgram() {
    if (const char* path = std::getenv("ORVEL_VIZIVUV_SIM"); path && *path)
        return path;
    const auto build = std::filesystem::read_symlink("/proc/self/exe").parent_path().parent_path();
    return (build / "tools" / "vizivuv-sim" / "vizivuv-sim").string();
}

void makeRaw(int fd) {
    termios settings{};
    if (::tcgetattr(fd, &settings) == 0) {
        ::cfmakeraw(&settings);
        ::tcsetattr(fd, TCSANOW, &settings);
    }
}

/// vizivuv-sim as a child; config() is its configuration line.
class Simulator {
public:
    explicit Simulator(const std::vector<std::string>& options) {
        int out[2];
        if (::pipe(out) != 0)
            return;
        const std::string program = simulatorProgram();
        std::vector<std::string> words{program};
        words.insert(words.end(), options.begin(), options.end());
        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(out[1], STDOUT_FILENO);
            std::vector<char*> argv;
            for (std::string& word : words)
                argv.push_back(word.data());
            argv.push_back(nullptr);
            ::execv(program.c_str(), argv.data());
            ::_exit(127);
        }
        ::close(out[1]);
        std::string text;
        char chunk[256];
        const auto deadline = Clock::now() + std::chrono::seconds(10);
        while (Clock::now() < deadline && text.find("charge: ") == std::string::npos) {
            pollfd entry{out[0], POLLIN, 0};
            if (::poll(&entry, 1, 100) <= 0)
                continue;
            const ssize_t n = ::read(out[0], chunk, sizeof chunk);
            if (n <= 0)
                break;
            text.append(chunk, static_cast<std::size_t>(n));
        }
        output_ = out[0];
        const auto start = text.find("config: ");
        if (start != std::string::npos)
            config_ = text.substr(start + 8, text.find('\n', start) - start - 8);
    }
    ~Simulator() {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
        }
        if (output_ >= 0)
            ::close(output_);
    }
    const std::string& config() const { return config_; }

private:
    pid_t pid_ = -1;
    int output_ = -1;
    std::string config_;
};

/// The line between the program and the simulator: a pseudo-terminal the program opens as its
/// COM port, relayed to the simulator's line byte by byte at the line's speed, counting bytes.
class PacedRelay {
public:
    explicit PacedRelay(const std::string& simulatorLine) {
        master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
        if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0)
            return;
        programLine_ = ::ptsname(master_);
        makeRaw(master_);
        simulator_ = ::open(simulatorLine.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        if (simulator_ < 0)
            return;
        makeRaw(simulator_);
        thread_ = std::thread([this] { run(); });
    }
    ~PacedRelay() {
        stopping_ = true;
        if (thread_.joinable())
            thread_.join();
        if (simulator_ >= 0)
            ::close(simulator_);
        if (master_ >= 0)
            ::close(master_);
    }

    bool ready() const { return thread_.joinable(); }
    const std::string& programLine() const { return programLine_; }
    std::uint64_t bytes() const { return bytes_.load(); }
    void resetCount() { bytes_ = 0; }

private:
    void run() {
        const auto byteTime = std::chrono::duration_cast<Clock::duration>(
            std::chrono::duration<double>(kBitsPerByte / kBaud));
        std::deque<std::uint8_t> toSimulator;
        // When the byte on the line now started; it arrives one byte time later.
        Clock::time_point lineFree = Clock::now();
        std::uint8_t chunk[512];
        while (!stopping_) {
            int timeoutMs = 20;
            if (!toSimulator.empty()) {
                const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(
                    lineFree + byteTime - Clock::now());
                timeoutMs = static_cast<int>(std::clamp<long long>(wait.count(), 0, 20));
            }
            pollfd fds[2] = {{master_, POLLIN, 0}, {simulator_, POLLIN, 0}};
            ::poll(fds, 2, timeoutMs);
            // Without the program on the line the master hangs up; wait for the next open.
            if ((fds[0].revents & POLLHUP) != 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            if ((fds[0].revents & POLLIN) != 0) {
                const ssize_t n = ::read(master_, chunk, sizeof chunk);
                if (n > 0) {
                    if (toSimulator.empty())
                        lineFree = std::max(lineFree, Clock::now());
                    toSimulator.insert(toSimulator.end(), chunk, chunk + n);
                }
            }
            if ((fds[1].revents & POLLIN) != 0) {
                // The simulator keeps the line's speed for its own bytes.
                const ssize_t n = ::read(simulator_, chunk, sizeof chunk);
                if (n > 0) {
                    bytes_ += static_cast<std::uint64_t>(n);
                    writeAll(master_, chunk, static_cast<std::size_t>(n));
                }
            }
            while (!toSimulator.empty() && lineFree + byteTime <= Clock::now()) {
                const std::uint8_t byte = toSimulator.front();
                toSimulator.pop_front();
                writeAll(simulator_, &byte, 1);
                ++bytes_;
                lineFree += byteTime;
            }
        }
    }

    static void writeAll(int fd, const std::uint8_t* data, std::size_t size) {
        while (size > 0) {
            const ssize_t n = ::write(fd, data, size);
            if (n > 0) {
                data += n;
                size -= static_cast<std::size_t>(n);
            } else if (n < 0 && errno != EAGAIN) {
                return;
            }
        }
    }

    int master_ = -1;
    int simulator_ = -1;
    std::string programLine_;
    std::atomic<bool> stopping_{false};
    std::atomic<std::uint64_t> bytes_{0};
    std::thread thread_;
};

/// A cascade of two three-port exchanges behind the paced line, and the program's context.
struct Rig {
    Simulator simulator{{"--baud", std::to_string(kBaud), "--cascade", "--model-b", "182"}};
    std::unique_ptr<PacedRelay> relay;
    orvel::AppContext context;
    int pageWindow = 0;

    Rig() {
        if (simulator.config().empty())
            return;
        relay = std::make_unique<PacedRelay>(simulator.config());
        ::setenv("ORVEL_COM1", relay->programLine().c_str(), 1);
        context.ports[orvel::kConfigPort].store({0x00, 0x48}); // COM1, 4800 bit/s
        context.ports[orvel::kChargePort].store({0x01, 0x58}); // COM2
        // The family is known, so that a read is the read alone.
        context.setFamily(orvel::ExchangeFamily::Vizivuv);
    }
    bool ready() const { return relay && relay->ready(); }

    /// Runs one job as the exchange page does; true when it completed.
    bool transfer(std::uint32_t tag) {
        std::mutex mutex;
        std::condition_variable ended;
        bool idle = false;
        bool completed = false;
        orvel::TransferHooks hooks;
        hooks.owner = &pageWindow;
        hooks.timing = kTiming;
        hooks.completed = [&](const orvel::TransferResult& result) {
            orvel::CompleteTransfer(context, result.tag);
            std::lock_guard lock(mutex);
            completed = result.completed;
            idle = true;
            ended.notify_all();
        };
        if (!orvel::StartTransfer(context, tag, hooks))
            return false;
        std::unique_lock lock(mutex);
        ended.wait(lock, [&] { return idle; });
        lock.unlock();
        orvel::JoinJobThreads(10000);
        return completed;
    }
};

Rig& rig() {
    static Rig instance;
    return instance;
}

void measure(benchmark::State& state, std::uint32_t tag) {
    Rig& line = rig();
    if (!line.ready()) {
        state.SkipWithError("vizivuv-sim is not built or did not start");
        return;
    }
    // A write needs a configuration the exchange already has, so that no reset question comes.
    if (tag == orvel::TAG_WRITE_CONFIGURATION &&
        line.context.configuration.source() != orvel::DataSet::kSourceExchange &&
        !line.transfer(orvel::TAG_READ_CONFIGURATION)) {
        state.SkipWithError("the configuration could not be read");
        return;
    }
    double seconds = 0;
    double wire = 0;
    for (auto _ : state) {
        line.relay->resetCount();
        const auto start = Clock::now();
        const bool completed = line.transfer(tag);
        const std::chrono::duration<double> elapsed = Clock::now() - start;
        if (!completed) {
            state.SkipWithError("the job did not complete");
            return;
        }
        seconds = elapsed.count();
        wire = static_cast<double>(line.relay->bytes()) * kBitsPerByte / kBaud;
        state.SetIterationTime(seconds);
    }
    const double waits = 2 * kTiming.lineSettleMs / 1000.0;
    state.counters["bytes"] = static_cast<double>(line.relay->bytes());
    state.counters["wire_s"] = wire;
    state.counters["waits_s"] = waits;
    state.counters["overhead_%"] = (seconds - wire - waits) / (wire + waits) * 100.0;
}

void BM_ReadCascadeConfiguration(benchmark::State& state) {
    measure(state, orvel::TAG_READ_CONFIGURATION);
}
void BM_WriteCascadeConfiguration(benchmark::State& state) {
    measure(state, orvel::TAG_WRITE_CONFIGURATION);
}

BENCHMARK(BM_ReadCascadeConfiguration)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(3)
    ->Unit(benchmark::kSecond);
BENCHMARK(BM_WriteCascadeConfiguration)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(3)
    ->Unit(benchmark::kSecond);

} // namespace
