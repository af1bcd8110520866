#pragma once
// The simulated exchange as a child process for end-to-end tests: started with options, told
// commands on its standard input (faults, saving its state), and ended with the test. The program
// is the build's vizivuv-sim (or the one named by ORVEL_VIZIVUV_SIM).

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <poll.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace orvel::test {

/// The build directory's root, seen from a test program in <build>/tests.
inline std::filesystem::path buildRoot() {
    return std::filesystem::read_symlink("/proc/self/exe").parent_path().parent_path();
}

inline std::string simulatorProgram() {
    if (const char* path = std::getenv("ORVEL_VIZIVUV_SIM"); path && *path)
        return path;
    return (buildRoot() / "tools" / "vizivuv-sim" / "vizivuv-sim").string();
}

class SimProcess {
public:
    explicit SimProcess(const std::vector<std::string>& options = {}) {
        // A simulator that died must not take the test with it when it is told a command.
        std::signal(SIGPIPE, SIG_IGN);
        int in[2];
        int out[2];
        if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0)
            return;
        const std::string program = simulatorProgram();
        std::vector<std::string> words{program};
        words.insert(words.end(), options.begin(), options.end());
        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(in[0], STDIN_FILENO);
            ::dup2(out[1], STDOUT_FILENO);
            const int null = ::open("/dev/null", O_WRONLY);
            ::dup2(null, STDERR_FILENO);
            std::vector<char*> argv;
            for (std::string& word : words)
                argv.push_back(word.data());
            argv.push_back(nullptr);
            ::execv(program.c_str(), argv.data());
            ::_exit(127);
        }
        ::close(in[0]);
        ::close(out[1]);
        input_ = in[1];
        output_ = out[0];
        config_ = valueOf(readLineStarting("config: "));
        charge_ = valueOf(readLineStarting("charge: "));
    }
    ~SimProcess() {
        if (input_ >= 0)
            ::close(input_);
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
        }
        if (output_ >= 0)
            ::close(output_);
    }
    SimProcess(const SimProcess&) = delete;
    SimProcess& operator=(const SimProcess&) = delete;

    bool running() const { return !config_.empty(); }
    /// The pseudo-terminal of the configuration line.
    const std::string& config() const { return config_; }
    /// The pseudo-terminal of the charge printout line.
    const std::string& charge() const { return charge_; }

    /// Sends one command and returns its answer line ("ok ...", "error: ..." or the status).
    std::string command(const std::string& line) {
        const std::string text = line + "\n";
        if (::write(input_, text.data(), text.size()) != static_cast<ssize_t>(text.size()))
            return "error: not sent";
        for (;;) {
            // A printout nobody received, and one that has left (with --report-printed), are
            // announced on lines of their own.
            const std::string answer = readLine();
            if (answer.rfind("print", 0) != 0)
                return answer;
        }
    }

    /// With --report-printed: how many printout lines have left completely, as far as the
    /// simulator has said so by now (waits up to waitMs for it to say more).
    std::uint64_t printed(int waitMs = 0) {
        for (;;) {
            pollfd entry{output_, POLLIN, 0};
            if (output_ < 0 || ::poll(&entry, 1, waitMs) <= 0)
                break;
            char chunk[4096];
            const ssize_t n = ::read(output_, chunk, sizeof chunk);
            if (n <= 0)
                break;
            buffer_.append(chunk, static_cast<std::size_t>(n));
        }
        noteLines();
        return printed_;
    }

    /// The exchange's memory as its state file holds it: each line's words before the hex data
    /// as key ("a.port 1"), the data as bytes.
    std::map<std::string, std::vector<std::uint8_t>> state(const std::filesystem::path& file) {
        command("save " + file.string());
        std::map<std::string, std::vector<std::uint8_t>> blocks;
        std::ifstream in(file);
        for (std::string line; std::getline(in, line);) {
            const auto cut = line.rfind(' ');
            if (cut == std::string::npos)
                continue;
            const std::string hex = line.substr(cut + 1);
            std::vector<std::uint8_t> bytes;
            for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
                bytes.push_back(
                    static_cast<std::uint8_t>(std::stoul(hex.substr(i, 2), nullptr, 16)));
            blocks[line.substr(0, cut)] = bytes;
        }
        return blocks;
    }

private:
    static std::string valueOf(const std::string& line) {
        const auto colon = line.find(": ");
        return colon == std::string::npos ? std::string() : line.substr(colon + 2);
    }

    std::string readLineStarting(const std::string& prefix) {
        for (;;) {
            const std::string line = readLine();
            if (line.empty() || line.rfind(prefix, 0) == 0)
                return line;
        }
    }

    // One line of the simulator's output, at most ten seconds away; empty when none came.
    std::string readLine() {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        for (;;) {
            const auto end = buffer_.find('\n');
            if (end != std::string::npos) {
                std::string line = buffer_.substr(0, end);
                buffer_.erase(0, end + 1);
                notePrinted(line);
                return line;
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0 || output_ < 0)
                return {};
            pollfd entry{output_, POLLIN, 0};
            if (::poll(&entry, 1, static_cast<int>(left.count())) <= 0)
                continue;
            char chunk[512];
            const ssize_t n = ::read(output_, chunk, sizeof chunk);
            if (n <= 0)
                return {};
            buffer_.append(chunk, static_cast<std::size_t>(n));
        }
    }

    void notePrinted(const std::string& line) {
        if (line.rfind("printed ", 0) == 0)
            printed_ = std::max<std::uint64_t>(printed_, std::stoull(line.substr(8)));
    }
    // Takes the "printed" lines from what has been read, leaving every other line in place.
    void noteLines() {
        std::string kept;
        std::istringstream lines(buffer_);
        const bool whole = !buffer_.empty() && buffer_.back() == '\n';
        for (std::string line; std::getline(lines, line);) {
            if (lines.eof() && !whole) {
                kept += line; // not complete yet
                break;
            }
            if (line.rfind("printed ", 0) == 0)
                notePrinted(line);
            else
                kept += line + "\n";
        }
        buffer_ = kept;
    }

    pid_t pid_ = -1;
    int input_ = -1;
    std::uint64_t printed_ = 0;
    int output_ = -1;
    std::string buffer_;
    std::string config_;
    std::string charge_;
};

} // namespace orvel::test
