#pragma once
// Test fixtures for the link: a pseudo-terminal pair whose slave stands in for a COM port, a
// scripted exchange on its master side, and a window thread that works off handed-over calls.

#include "RyWinLib/OwnerThread.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <fcntl.h>
#include <future>
#include <mutex>
#include <optional>
#include <poll.h>
#include <stdexcept>
#include <string>
#include <termios.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace orvel::test {

using Bytes = std::vector<std::uint8_t>;

inline Bytes operator+(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

inline Bytes zeros(std::size_t n) {
    return Bytes(n, 0);
}

/// The exchange's checksum, written out here so that the replies do not rely on the code under
/// test.
inline std::uint16_t peerChecksum(const Bytes& bytes) {
    unsigned sum = 0;
    for (std::uint8_t b : bytes)
        sum = (((sum >> 1) | (sum << 15)) + b) & 0xFFFF;
    return static_cast<std::uint16_t>(sum);
}

/// A data frame as the exchange sends it: length, code, checksum of the data, data.
inline Bytes dataFrame(std::uint8_t code, const Bytes& data) {
    const std::uint16_t sum = peerChecksum(data);
    return Bytes{static_cast<std::uint8_t>(data.size() + 4), code,
                 static_cast<std::uint8_t>(sum & 0xFF), static_cast<std::uint8_t>(sum >> 8)} +
           data;
}

inline Bytes status(std::uint8_t code) {
    return {0x04, code, 0x00, 0x00};
}

/// A pseudo-terminal pair; the slave's path is what the program opens as its COM port.
class PtyPair {
public:
    PtyPair() {
        master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
        if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0)
            throw std::runtime_error("no pseudo-terminal");
        slavePath_ = ::ptsname(master_);
    }
    ~PtyPair() { hangUp(); }
    PtyPair(const PtyPair&) = delete;
    PtyPair& operator=(const PtyPair&) = delete;

    /// Closes the master, as a pulled USB adapter goes: the slave's holder sees the line hang up.
    void hangUp() {
        if (master_ >= 0)
            ::close(master_);
        master_ = -1;
    }

    int master() const { return master_; }
    const std::string& slavePath() const { return slavePath_; }
    /// The slave's settings, as seen from the master.
    termios settings() const {
        termios t{};
        ::tcgetattr(master_, &t);
        return t;
    }
    /// Drops whatever is still on its way in either direction.
    void flush() const {
        ::tcflush(master_, TCIOFLUSH);
        std::uint8_t scratch[256];
        while (::read(master_, scratch, sizeof scratch) > 0) {
        }
    }

private:
    int master_ = -1;
    std::string slavePath_;
};

/// The exchange's side of the line: records every byte the program sends and answers each
/// expected request with its reply once the request has arrived in full. An empty reply is
/// silence. After the script it goes on recording.
class ScriptedPeer {
public:
    struct Step {
        Bytes request;
        Bytes reply;
        /// Pause before each reply byte, to make a frame trickle in.
        int byteGapMs = 0;
    };

    ScriptedPeer(const PtyPair& pty, std::vector<Step> steps)
        : fd_(pty.master())
        , steps_(std::move(steps))
        , thread_([this] { run(); }) {}
    ~ScriptedPeer() { stop(); }
    ScriptedPeer(const ScriptedPeer&) = delete;
    ScriptedPeer& operator=(const ScriptedPeer&) = delete;

    void stop() {
        stopping_ = true;
        if (thread_.joinable())
            thread_.join();
    }
    /// Everything the program has sent so far.
    Bytes received() const {
        std::lock_guard lock(mutex_);
        return received_;
    }
    /// What the program has sent once at least count bytes have come (or a second has passed).
    Bytes receivedAtLeast(std::size_t count) const {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(1);
        while (received().size() < count && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        return received();
    }
    /// All requests of the script, in a row.
    Bytes expectedRequests() const {
        Bytes all;
        for (const Step& step : steps_)
            all = all + step.request;
        return all;
    }

private:
    void run() {
        std::size_t next = 0;
        std::size_t due = steps_.empty() ? 0 : steps_[0].request.size();
        while (!stopping_) {
            pollfd entry{fd_, POLLIN, 0};
            ::poll(&entry, 1, 5);
            std::uint8_t chunk[512];
            const ssize_t n = ::read(fd_, chunk, sizeof chunk);
            // Without an open slave the master reports a hang-up at once; do not spin on it.
            if (n < 0 && errno != EAGAIN)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            std::size_t have = 0;
            {
                std::lock_guard lock(mutex_);
                if (n > 0)
                    received_.insert(received_.end(), chunk, chunk + n);
                have = received_.size();
            }
            while (next < steps_.size() && have >= due && !stopping_) {
                reply(steps_[next]);
                if (++next < steps_.size())
                    due += steps_[next].request.size();
            }
        }
    }

    void reply(const Step& step) {
        if (step.byteGapMs == 0) {
            writeAll(step.reply.data(), step.reply.size());
            return;
        }
        for (const std::uint8_t byte : step.reply) {
            std::this_thread::sleep_for(std::chrono::milliseconds(step.byteGapMs));
            if (stopping_)
                return;
            writeAll(&byte, 1);
        }
    }

    void writeAll(const std::uint8_t* data, std::size_t size) {
        while (size > 0 && !stopping_) {
            const ssize_t n = ::write(fd_, data, size);
            if (n > 0) {
                data += n;
                size -= static_cast<std::size_t>(n);
            } else {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        }
    }

    int fd_;
    std::vector<Step> steps_;
    std::atomic<bool> stopping_{false};
    mutable std::mutex mutex_;
    Bytes received_;
    std::thread thread_;
};

/// A thread that plays the window thread: it works off the calls handed to its executor.
class TestWindowThread {
public:
    TestWindowThread() {
        std::promise<void> started;
        auto running = started.get_future();
        thread_ = std::thread([this, &started] {
            executor_.runPending(); // makes this thread the owner
            started.set_value();
            while (!stopping_)
                executor_.runOne(10);
        });
        running.wait();
    }
    ~TestWindowThread() {
        stopping_ = true;
        thread_.join();
    }
    TestWindowThread(const TestWindowThread&) = delete;
    TestWindowThread& operator=(const TestWindowThread&) = delete;

    OwnerThread* executor() { return &executor_; }
    /// Returns once the calls handed over so far have run.
    void settle() {
        executor_.postAndWait([] {}, 10000);
    }
    std::thread::id id() const { return thread_.get_id(); }

private:
    QueueOwnerThread executor_;
    std::atomic<bool> stopping_{false};
    std::thread thread_;
};

/// Sets an environment variable for the lifetime of the object.
class ScopedEnv {
public:
    ScopedEnv(std::string name, const std::string& value)
        : name_(std::move(name)) {
        if (const char* old = std::getenv(name_.c_str()))
            old_ = old;
        ::setenv(name_.c_str(), value.c_str(), 1);
    }
    ~ScopedEnv() {
        if (old_)
            ::setenv(name_.c_str(), old_->c_str(), 1);
        else
            ::unsetenv(name_.c_str());
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::string name_;
    std::optional<std::string> old_;
};

} // namespace orvel::test
