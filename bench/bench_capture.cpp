// The unattended capture under load, two runs:
// BM_CaptureBurst: vizivuv-sim --baud 115200 prints 10,000 charge lines back to back (its "burst"
// command), and the capture of the command-line tool stores them, each synced before it counts.
// Reported:
//   lines        the lines the capture counted
//   lost         the lines printed but never counted (the aim: 0)
//   cpu_us/line  the process's CPU time (user and system, every thread) per line counted
//   wire_s       what 10,000 lines take on the line at 115200 bit/s
// BM_CaptureSoakSharedPort: a few minutes of printout (30,000 lines in bursts of 3,000 with six
// seconds of quiet after each) on the configuration line, which the capture shares with two
// configuration reads that borrow it while bursts are under way. Reported:
//   lines        the records in the calls file
//   lost         the lines printed but not in the file (the aim: 0)
//   twice        records of a line already in the file, or of none printed (the aim: 0)
//   reads        the configuration reads that went through (2)
//   soak_s       from the first line printed to the last one counted
// The simulator is the build's tools/vizivuv-sim/vizivuv-sim or the one ORVEL_VIZIVUV_SIM names.

#include "../tests/support/CaptureSoak.h"
#include "../tests/support/SimProcess.h"
#include "../tests/support/TempDir.h"
#include "calls/CallCommands.h"
#include "context/AppContext.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/resource.h>
#include <thread>

namespace {

constexpr unsigned kLines = 10000;
constexpr unsigned kBaud = 115200;
constexpr double kBitsPerByte = 10.0;
/// "G  11 | 16.12.26, 17:49  1                  1 | 0,12 DM" and CR LF, give or take a digit.
constexpr double kLineBytes = 57.0;
/// Ten times the line's own time: a capture that falls that far behind has lost.
constexpr auto kLimit =
    std::chrono::seconds(static_cast<int>(10 * kLines * kLineBytes * kBitsPerByte / kBaud));

double cpuSeconds() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& t) {
        return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
    };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

void BM_CaptureBurst(benchmark::State& state) {
    const std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                      ("orvel-bench-capture-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const std::string callsFile = (dir / "gespraeche.dat").string();
    for (auto _ : state) {
        state.PauseTiming();
        std::filesystem::remove(callsFile);
        orvel::test::SimProcess sim({"--baud", std::to_string(kBaud)});
        if (!sim.running()) {
            state.SkipWithError("vizivuv-sim did not start");
            break;
        }
        ::setenv("ORVEL_COM2", sim.charge().c_str(), 1);
        orvel::AppContext context;
        context.ports[orvel::kChargePort].store({0x01, 0x58}); // COM2
        std::atomic<unsigned> counted{0};
        std::atomic<bool> ended{false};
        orvel::ApiRet result = orvel::NO_ERROR;
        std::thread capture([&] {
            result = orvel::CaptureCalls(context, callsFile,
                                         [&](const orvel::CallEntry&) { ++counted; });
            ended = true;
        });
        // Listening: the port is open and set up.
        const auto opened = std::chrono::steady_clock::now();
        while (!context.startFlags.test(orvel::SF_PORT_OPEN) &&
               std::chrono::steady_clock::now() - opened < std::chrono::seconds(10))
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        const double cpuBefore = cpuSeconds();
        state.ResumeTiming();

        sim.command("burst " + std::to_string(kLines));
        const auto started = std::chrono::steady_clock::now();
        while (counted < kLines && !ended && std::chrono::steady_clock::now() - started < kLimit)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));

        state.PauseTiming();
        const double cpu = cpuSeconds() - cpuBefore;
        orvel::StopCapture(context);
        capture.join();
        const unsigned lines = counted;
        state.counters["lines"] = lines;
        state.counters["lost"] = kLines - lines;
        state.counters["cpu_us/line"] = lines > 0 ? cpu * 1e6 / lines : 0.0;
        state.counters["wire_s"] = kLines * kLineBytes * kBitsPerByte / kBaud;
        if (result != orvel::NO_ERROR)
            state.SkipWithError(("the capture ended with " + std::to_string(result)).c_str());
        state.ResumeTiming();
    }
    std::filesystem::remove_all(dir);
}

void BM_CaptureSoakSharedPort(benchmark::State& state) {
    orvel::test::CaptureSoakPlan plan;
    plan.lines = 30000;
    plan.burst = 3000;
    plan.readsAfter = {8000, 20000};
    for (auto _ : state) {
        const orvel::test::TempDir dir("bench-capture-soak");
        const orvel::test::CaptureSoakResult result = orvel::test::RunCaptureSoak(plan, dir);
        state.counters["lines"] = result.stored;
        state.counters["lost"] = result.lost;
        state.counters["twice"] = result.surplus;
        state.counters["reads"] = result.readsCompleted;
        state.counters["soak_s"] = result.seconds;
        if (!result.failure.empty())
            state.SkipWithError(result.failure.c_str());
    }
}

} // namespace

BENCHMARK(BM_CaptureBurst)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_CaptureSoakSharedPort)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();
