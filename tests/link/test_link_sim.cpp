// One exchange with the simulated exchange over its pseudo-terminal: connect, read a block,
// disconnect. The simulator is the build's vizivuv-sim next to the tests (or the program named
// by ORVEL_VIZIVUV_SIM).

#include "app/AppContext.h"
#include "link/LinkFrames.h"
#include "link/LinkPort.h"
#include "support/ScriptedDialogs.h"

#include "LinkTestPeer.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace orvel {
namespace {

std::string simulatorPath() {
    if (const char* path = std::getenv("ORVEL_VIZIVUV_SIM"); path && *path)
        return path;
    const auto tests = std::filesystem::read_symlink("/proc/self/exe").parent_path();
    return (tests.parent_path() / "tools" / "vizivuv-sim" / "vizivuv-sim").string();
}

/// The simulator as a child process; config() is the pseudo-terminal of its configuration line.
class Simulator {
public:
    explicit Simulator(const std::string& program) {
        int out[2];
        if (::pipe(out) != 0)
            return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(out[1], STDOUT_FILENO);
            const int null = ::open("/dev/null", O_RDONLY);
            ::dup2(null, STDIN_FILENO);
            ::close(out[0]);
            ::execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(out[1]);
        output_ = out[0];
        readConfigLine();
    }
    ~Simulator() {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
        }
        if (output_ >= 0)
            ::close(output_);
    }
    Simulator(const Simulator&) = delete;
    Simulator& operator=(const Simulator&) = delete;

    const std::string& config() const { return config_; }

private:
    // Reads the announcement lines until "config: <path>" (ten seconds at most).
    void readConfigLine() {
        const std::string prefix = "config: ";
        std::string text;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < deadline) {
            pollfd entry{output_, POLLIN, 0};
            if (::poll(&entry, 1, 100) <= 0)
                continue;
            char chunk[256];
            const ssize_t n = ::read(output_, chunk, sizeof chunk);
            if (n <= 0)
                return;
            text.append(chunk, static_cast<std::size_t>(n));
            const auto start = text.find(prefix);
            const auto end = start == std::string::npos ? start : text.find('\n', start);
            if (end != std::string::npos) {
                config_ = text.substr(start + prefix.size(), end - start - prefix.size());
                return;
            }
        }
    }

    pid_t pid_ = -1;
    int output_ = -1;
    std::string config_;
};

TEST(LinkSimulatorTest, ConnectReadBlockDisconnect) {
    const std::string program = simulatorPath();
    if (!std::filesystem::exists(program))
        GTEST_SKIP() << "vizivuv-sim is not built: " << program;
    Simulator simulator(program);
    ASSERT_FALSE(simulator.config().empty()) << "the simulator named no configuration line";

    test::ScriptedDialogs dialogs;
    test::ScopedEnv com1("ORVEL_COM1", simulator.config());
    AppContext context;
    context.ports[kConfigPort].bytes = {0x00, 0x48}; // COM1, 4800 bit/s
    LinkJob job;
    int ownerWindow = 0;
    job.context = &context;
    job.ownerWindow = &ownerWindow;
    LinkBeginJob(job, LINK_JOB_READ_CONFIGURATION);
    ASSERT_TRUE(LinkAcquire(job));
    job.port = LinkOpenPort(context, kConfigPort, 5);
    ASSERT_TRUE(job.port);

    EXPECT_EQ(LinkConnect(job, LINK_MODE_READ, job.ownerWindow), LINK_OK);
    // The exchange type block, first in any length, then in the length it turned out to have.
    std::array<std::uint8_t, LINK_MAX_DATA> any{};
    std::uint32_t frameLength = 0;
    EXPECT_EQ(LinkReadBlockAny(job, 0x00, 0, any, frameLength), LINK_OK);
    ASSERT_GT(frameLength, LINK_HEADER_SIZE);
    std::vector<std::uint8_t> fixed(frameLength - LINK_HEADER_SIZE);
    EXPECT_EQ(LinkReadBlock(job, 0x00, 0, fixed), LINK_OK);
    EXPECT_TRUE(std::equal(fixed.begin(), fixed.end(), any.begin()));
    EXPECT_EQ(LinkDisconnect(job, job.ownerWindow), LINK_OK);

    LinkClosePort(context, std::move(job.port));
    LinkRelease(job);
    LinkEndJob(job, true);
    EXPECT_TRUE(dialogs.texts().empty());
    EXPECT_EQ(context.linkState.load(), 0u);
}

} // namespace
} // namespace orvel
