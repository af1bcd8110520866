// The vizivuv-sim program itself: started on its pseudo-terminals, talked to with raw bytes,
// commanded on its standard input, and ended by signals. Every wait is bounded and the process
// is killed when a test ends.

#include "SimTestSupport.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <poll.h>
#include <random>
#include <string>
#include <sys/wait.h>
#include <termios.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace orvel::sim::test {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// The default limit for one wait. A call made of several reads, such as Port::frame, can take
// longer, because each receive starts its own deadline.
constexpr int kWaitMs = 3000;

int MsLeft(Clock::time_point deadline) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    // A passed deadline gives 0, not a negative number: poll takes a negative timeout as "wait for
    // ever". With 0 it still reports input that has already arrived.
    return static_cast<int>(std::max<std::int64_t>(0, left.count()));
}

// Owns one run of the program, with pipes on its standard input and output. The constructor
// returns after reading the two lines that name the terminals, so a test can open config and
// charge at once.
class SimProcess {
public:
    explicit SimProcess(const std::vector<std::string>& args) {
        int input[2];
        int output[2];
        // Close-on-exec keeps the original pipe ends out of the program. The copies dup2 makes do
        // not inherit the flag, so descriptors 0 and 1 survive the exec.
        if (pipe2(input, O_CLOEXEC) != 0 || pipe2(output, O_CLOEXEC) != 0) {
            ADD_FAILURE() << "pipe";
            return;
        }
        pid_ = fork();
        if (pid_ == 0) {
            dup2(input[0], STDIN_FILENO);
            dup2(output[1], STDOUT_FILENO);
            const int null = open("/dev/null", O_WRONLY);
            dup2(null, STDERR_FILENO);
            std::vector<char*> argv{const_cast<char*>(VIZIVUV_SIM_EXECUTABLE)};
            for (const std::string& arg : args) {
                argv.push_back(const_cast<char*>(arg.c_str()));
            }
            argv.push_back(nullptr);
            execv(argv[0], argv.data());
            // Reached only when execv fails. The child must leave at once without running the test
            // program's exit handlers; the parent then reads end of file and the "config: " check
            // fails.
            _exit(127);
        }
        close(input[0]);
        // The parent gives up its copy of the write end, otherwise a program that died would never
        // show as end of file in readLine.
        close(output[1]);
        stdin_ = input[1];
        stdout_ = output[0];
        // The order matters: the config line is expected first, then the charge line.
        config = valueOf(readLine(), "config: ");
        charge = valueOf(readLine(), "charge: ");
    }

    ~SimProcess() {
        if (pid_ > 0) {
            // SIGKILL cannot be caught, so nothing the program does on a normal exit happens here.
            // A test that needs the orderly end calls stop first, which leaves pid_ at -1 and
            // skips this step.
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        close(stdin_);
        close(stdout_);
    }

    // One line of the program's standard output, or "" when none came in time.
    std::string readLine() {
        const auto deadline = Clock::now() + std::chrono::milliseconds(kWaitMs);
        for (;;) {
            // One read can bring several lines, or part of one. What follows the newline stays in
            // buffered_ for the next call, and the loop looks there before it polls.
            if (const std::size_t end = buffered_.find('\n'); end != std::string::npos) {
                const std::string line = buffered_.substr(0, end);
                buffered_.erase(0, end + 1);
                return line;
            }
            pollfd p{stdout_, POLLIN, 0};
            if (poll(&p, 1, MsLeft(deadline)) <= 0) {
                return "";
            }
            char chunk[512];
            const ssize_t n = read(stdout_, chunk, sizeof chunk);
            if (n <= 0) {
                return "";
            }
            buffered_.append(chunk, static_cast<std::size_t>(n));
        }
    }

    // Returns just the first line of the answer. When a command prints more, the test must fetch
    // the rest with readLine, or the next ask would take it for its own answer.
    std::string ask(const std::string& command) {
        const std::string line = command + "\n";
        EXPECT_EQ(write(stdin_, line.data(), line.size()), static_cast<ssize_t>(line.size()));
        return readLine();
    }

    // Sends the signal and waits for the end; the exit status, or -1 when it did not end.
    int stop(int signal) {
        kill(pid_, signal);
        // 300 rounds of 10 ms make up the 3000 ms limit. WNOHANG keeps waitpid from blocking on a
        // program that ignores the signal.
        for (int i = 0; i < kWaitMs / 10; ++i) {
            int status = 0;
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                // The child is reaped and its number may be reused, so the destructor must no
                // longer signal it.
                pid_ = -1;
                // Death by a signal is reported as 128 plus its number, as shells do, so it cannot
                // be mistaken for exit status 0.
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            usleep(10000);
        }
        return -1;
    }

    std::string config;
    std::string charge;

private:
    static std::string valueOf(const std::string& line, const std::string& key) {
        // rfind with position 0 matches only at the start of the line. An empty line from a
        // timeout fails here, and the value returned is "".
        EXPECT_EQ(line.rfind(key, 0), 0U) << line;
        return line.size() > key.size() ? line.substr(key.size()) : "";
    }

    pid_t pid_ = -1;
    int stdin_ = -1;
    int stdout_ = -1;
    std::string buffered_;
};

// The program's end of a line, opened raw as a serial port would be.
class Port {
public:
    explicit Port(const std::string& path)
        : fd_(open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC)) {
        termios tio{};
        if (fd_ < 0 || tcgetattr(fd_, &tio) != 0) {
            ADD_FAILURE() << "cannot open " << path;
            return;
        }
        // Raw mode turns off echo, line editing and the translation of special characters, which
        // would otherwise alter binary frames or send them back.
        cfmakeraw(&tio);
        tcsetattr(fd_, TCSANOW, &tio);
    }
    ~Port() { close(fd_); }

    void send(const Bytes& bytes) {
        EXPECT_EQ(write(fd_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }

    // Up to count bytes, waiting at most waitMs for them.
    Bytes receive(std::size_t count, int waitMs = kWaitMs) {
        const auto deadline = Clock::now() + std::chrono::milliseconds(waitMs);
        Bytes bytes;
        while (bytes.size() < count) {
            pollfd p{fd_, POLLIN, 0};
            if (poll(&p, 1, MsLeft(deadline)) <= 0) {
                break;
            }
            std::uint8_t chunk[512];
            // Never reads more than was asked for, so the bytes of a following frame or line stay
            // in the terminal for the next call.
            const ssize_t n = read(fd_, chunk, std::min(sizeof chunk, count - bytes.size()));
            if (n <= 0) {
                break;
            }
            bytes.insert(bytes.end(), chunk, chunk + n);
        }
        return bytes;
    }

    // A whole frame: its length byte, then the rest.
    Bytes frame() {
        Bytes bytes = receive(1);
        // The length byte counts itself: a value of 120 means 119 more bytes. With 0 or 1 there is
        // nothing further to read.
        if (bytes.size() == 1 && bytes[0] > 1) {
            const Bytes rest = receive(bytes[0] - 1U);
            bytes.insert(bytes.end(), rest.begin(), rest.end());
        }
        return bytes;
    }

    Bytes ask(const Bytes& request) {
        send(request);
        return frame();
    }

    // Reads byte by byte so that nothing of the next line is taken. The "\r\n" stays in the
    // result; after a timeout or at 200 characters the text comes back as it stands.
    std::string line() {
        std::string text;
        while (text.size() < 200 && (text.size() < 2 || text.substr(text.size() - 2) != "\r\n")) {
            const Bytes byte = receive(1);
            if (byte.empty()) {
                break;
            }
            text += static_cast<char>(byte[0]);
        }
        return text;
    }

    // Reads until the line has been quiet for a while; returns how many bytes came.
    std::size_t drain() {
        std::size_t count = 0;
        // Each round collects for at most 300 ms or 4096 bytes; the loop ends at the first round
        // that brings nothing.
        for (Bytes chunk; !(chunk = receive(4096, 300)).empty();) {
            count += chunk.size();
        }
        return count;
    }

private:
    int fd_ = -1;
};

// Puts 255 zero bytes before the connect request. A length byte can announce at most 255 bytes, so
// the fill is enough to complete a frame left half sent.
Bytes WithFill(const Bytes& connect) {
    Bytes bytes(255, 0);
    bytes.insert(bytes.end(), connect.begin(), connect.end());
    return bytes;
}

// A fresh directory for each instance, removed with its contents at the end. mkdtemp writes the
// unique name into the string it is given, hence the modifiable local.
class TempDir {
public:
    TempDir() {
        std::string pattern = (fs::temp_directory_path() / "vizivuv-sim-pty-XXXXXX").string();
        path_ = mkdtemp(pattern.data());
    }
    ~TempDir() { fs::remove_all(path_); }
    fs::path operator/(const std::string& name) const { return path_ / name; }

private:
    fs::path path_;
};

TEST(SimProgram, TalksOnItsPtysAndPrintsPlacedCalls) {
    SimProcess sim({});
    Port config(sim.config);
    ASSERT_EQ(config.ask(WithFill(kConnectRead)), kOk);
    const Bytes connection = config.ask(Request(0x00, 0));
    ASSERT_EQ(connection.size(), 120U);
    EXPECT_EQ(connection[4], 3) << "a 182 has three ports";
    ASSERT_EQ(config.ask(kDisconnect), kOk);

    ASSERT_EQ(config.ask(WithFill(kConnectWrite)), kOk);
    EXPECT_EQ(config.ask(WriteFrame(0x2A, {}, Pattern(112, 3))), kOk);
    ASSERT_EQ(config.ask(kDisconnect), kOk);
    // The pattern is read back in a new session, so it must have outlived the one that wrote it.
    ASSERT_EQ(config.ask(WithFill(kConnectRead)), kOk);
    EXPECT_EQ(DataOf(config.ask(Request(0x0A))), Pattern(112, 3));

    // Nobody listens on the charge line yet: the line is lost, the record is kept.
    EXPECT_EQ(sim.ask("call 11 110 1"), "printout not sent: nobody listens on the charge line");
    // The same command printed a second line. It has to be consumed here, before the next ask.
    EXPECT_EQ(sim.readLine().rfind("ok call G  11 | ", 0), 0U);

    Port charge(sim.charge);
    const std::string answer = sim.ask("call 12 0301234567 3");
    EXPECT_EQ(answer.rfind("ok call G  12 | ", 0), 0U) << answer;
    const std::string line = charge.line();
    EXPECT_EQ(line.rfind("G  12 | ", 0), 0U) << line;
    const std::string tail = "0301234567         3 | 0,36 DM\r\n";
    // Guards the subtraction below, which is unsigned and would wrap for a line shorter than the
    // tail.
    ASSERT_GT(line.size(), tail.size());
    EXPECT_EQ(line.substr(line.size() - tail.size()), tail);

    // Both calls are the newest records of the charge store.
    std::vector<Bytes> records;
    for (std::uint16_t index = 0;; index += 4) {
        const Bytes data = DataOf(config.ask(WideRequest(0x0D, index)));
        // Cuts the answer into 23-byte records and ignores a shorter remainder. The walk ends at
        // the first answer without data; the limit of 1000 stops it if none comes.
        for (std::size_t at = 0; at + 23 <= data.size(); at += 23) {
            records.emplace_back(data.begin() + static_cast<std::ptrdiff_t>(at),
                                 data.begin() + static_cast<std::ptrdiff_t>(at + 23));
        }
        if (data.empty() || index > 1000) {
            break;
        }
    }
    ASSERT_GE(records.size(), 2U);
    EXPECT_EQ(records[records.size() - 2][6], 0x11);
    // The 36 matches the 0,36 DM printed above. The dialled number is packed two digits to a byte:
    // 0301234567 fills five bytes, 03 01 23 45 67, and the sixth is 0xFF.
    EXPECT_EQ(records.back()[0], 36);
    EXPECT_EQ(records.back()[6], 0x12);
    EXPECT_EQ(Bytes(records.back().begin() + 11, records.back().begin() + 17),
              (Bytes{0x03, 0x01, 0x23, 0x45, 0x67, 0xFF}));

    EXPECT_NE(sim.ask("status").find("session=read"), std::string::npos);
    EXPECT_EQ(sim.ask("quit"), "ok quit");
    // After quit this mainly collects the exit status. The child has not been waited for, so its
    // process number is still its own even if it has already ended.
    EXPECT_EQ(sim.stop(SIGTERM), 0);
}

// The number a numbered printout line carries (a burst's or a stream's).
std::string NumberOf(const std::string& line) {
    constexpr std::size_t kNumberAt = 25; // 17 places after the date, which starts behind "| "
    if (line.size() <= kNumberAt) {
        return "";
    }
    // Without a following space, find returns npos and the count stays huge, so substr runs to the
    // end of the line.
    return line.substr(kNumberAt, line.find(' ', kNumberAt) - kNumberAt);
}

TEST(SimProgram, PrintoutOnTheConfigurationLineWaitsForAListenerAndForTheSessionToEnd) {
    SimProcess sim({"--printout-on", "config"});
    // Nobody listens yet: the exchange keeps the lines.
    EXPECT_EQ(sim.ask("burst 2"), "ok burst 2");
    EXPECT_NE(sim.ask("status").find(" printout-held=2"), std::string::npos);
    {
        Port listener(sim.config);
        EXPECT_EQ(NumberOf(listener.line()), "1");
        EXPECT_EQ(NumberOf(listener.line()), "2");
    }
    // A job that speaks as soon as it has opened the line gets its replies and nothing else, in
    // its session and after it, as long as it keeps the line open.
    {
        Port job(sim.config);
        ASSERT_EQ(job.ask(WithFill(kConnectRead)), kOk);
        EXPECT_EQ(sim.ask("burst 3 10"), "ok burst 3");
        EXPECT_EQ(job.ask(Request(0x00, 0)).size(), 120U);
        ASSERT_EQ(job.ask(kDisconnect), kOk);
        // A full second of silence after the disconnect: the three burst lines must stay held
        // while the job keeps the line open.
        EXPECT_EQ(job.receive(1, 1000), Bytes{});
        EXPECT_NE(sim.ask("status").find(" printout-held=3"), std::string::npos);
    }
    // The next listener gets them, in order; a stream keeps its quiet stretches. (The line is
    // looked at every few milliseconds: a close and a new opening in the same instant would look
    // like one opening.)
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    Port listener(sim.config);
    for (const char* number : {"10", "11", "12"}) {
        EXPECT_EQ(NumberOf(listener.line()), number);
    }
    // Four lines in groups of two, 800 ms apart, numbered from 20: 20 and 21, the pause, then 22
    // and 23.
    EXPECT_EQ(sim.ask("stream 4 2 800 20"), "ok stream 4");
    EXPECT_EQ(NumberOf(listener.line()), "20");
    EXPECT_EQ(NumberOf(listener.line()), "21");
    const auto quietFrom = Clock::now();
    EXPECT_EQ(NumberOf(listener.line()), "22");
    EXPECT_GE(Clock::now() - quietFrom, std::chrono::milliseconds(700));
    EXPECT_EQ(NumberOf(listener.line()), "23");
    EXPECT_NE(sim.ask("status").find(" printout-held=0"), std::string::npos);
}

TEST(SimProgram, ConsoleFaultsReachTheLine) {
    SimProcess sim({});
    Port config(sim.config);
    EXPECT_EQ(sim.ask("fault ignore-connect"), "ok fault ignore-connect armed");
    config.send(WithFill(kConnectRead));
    EXPECT_EQ(config.receive(4, 300), Bytes{});
    // The next connect is answered without any command to disarm the fault, so it swallowed just
    // one request.
    EXPECT_EQ(config.ask(kRecoveryConnect), kOk);

    EXPECT_EQ(sim.ask("fault garbage"), "ok fault garbage armed");
    config.send(Request(0x41));
    // Exactly three bytes are taken, so that frame() starts on the length byte of the real reply
    // behind them.
    EXPECT_EQ(config.receive(3), Bytes(kGarbageBytes.begin(), kGarbageBytes.end()));
    EXPECT_EQ(DataOf(config.frame()).size(), 2U);
}

TEST(SimProgram, GarbageFromThePeerIsSurvivedAndAFillResynchronises) {
    SimProcess sim({});
    Port config(sim.config);
    // A fixed seed gives the same bytes on every run, so a failure can be repeated.
    std::mt19937 random(7);
    Bytes garbage(4096);
    for (auto& b : garbage) {
        b = static_cast<std::uint8_t>(random());
    }
    config.send(garbage);
    config.send(Bytes(255, 0)); // completes whatever frame the garbage began
    // Discards whatever replies the garbage drew; otherwise the connect below would read one of
    // them as its answer.
    config.drain();
    EXPECT_EQ(config.ask(kConnectRead), kOk);
    EXPECT_EQ(config.ask(kDisconnect), kOk);
}

TEST(SimProgram, StateSurvivesARestartAndOptionsChangeTheHardware) {
    TempDir dir;
    const std::string state = (dir / "exchange.state").string();
    {
        SimProcess sim({"--state", state, "--save-on-exit"});
        Port config(sim.config);
        ASSERT_EQ(config.ask(WithFill(kConnectWrite)), kOk);
        ASSERT_EQ(config.ask(WriteFrame(0x2A, {}, Pattern(112, 8))), kOk);
        ASSERT_EQ(config.ask(kDisconnect), kOk);
        // The program must end by SIGTERM to save its state, and before the second process starts
        // and reads the file.
        EXPECT_EQ(sim.stop(SIGTERM), 0);
    }
    ASSERT_TRUE(fs::exists(state));
    SimProcess sim({"--state", state, "--model", "180"});
    Port config(sim.config);
    ASSERT_EQ(config.ask(WithFill(kConnectRead)), kOk);
    // The stored data comes from the state file, while the port count and version below follow the
    // --model option of this run.
    EXPECT_EQ(DataOf(config.ask(Request(0x0A))), Pattern(112, 8));
    EXPECT_EQ(config.ask(Request(0x00, 0)).at(4), 1) << "a 180 has one port";
    const Bytes version = DataOf(config.ask(Request(0x40)));
    EXPECT_EQ(std::string(version.begin(), version.end()).rfind("E180", 0), 0U);
}

TEST(SimProgram, SymlinksNameTheLinesWhileItRuns) {
    TempDir dir;
    const fs::path configLink = dir / "config";
    const fs::path chargeLink = dir / "charge";
    SimProcess sim({"--link-config", configLink.string(), "--link-charge", chargeLink.string()});
    ASSERT_TRUE(fs::is_symlink(configLink));
    EXPECT_EQ(fs::read_symlink(configLink).string(), sim.config);
    EXPECT_EQ(fs::read_symlink(chargeLink).string(), sim.charge);
    {
        Port config(configLink.string());
        EXPECT_EQ(config.ask(WithFill(kConnectRead)), kOk);
    }
    EXPECT_EQ(sim.stop(SIGINT), 0);
    // symlink_status looks at the link itself. A plain exists would follow it and report a
    // leftover link to a vanished terminal as absent.
    EXPECT_FALSE(fs::exists(fs::symlink_status(configLink)));
    EXPECT_FALSE(fs::exists(fs::symlink_status(chargeLink)));
}

TEST(SimProgram, RefusesAStateFileItCannotRead) {
    TempDir dir;
    // A directory stands where the state file should be, which cannot be read as a file whatever
    // rights the test runs with.
    fs::create_directory(dir / "state");
    const std::string command = std::string(VIZIVUV_SIM_EXECUTABLE) + " --state " +
                                (dir / "state").string() + " </dev/null >/dev/null 2>&1";
    // Run through the shell because SimProcess would wait for terminal names. system returns a
    // wait status, so the exit code has to be unpacked; 2 also differs from the shell's 127 for a
    // missing program.
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 2);
}

} // namespace
} // namespace orvel::sim::test
