#include "platform/SerialLock.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <unistd.h>

namespace orvel {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kDevPrefix = "/dev/";
constexpr std::size_t kLockTextMax = 64;
/// Ten digits and a line feed.
constexpr int kPidWidth = 10;

std::string lockPath(const std::string& lockDir, const std::string& devicePath) {
    return (fs::path(lockDir) / SerialLockName(devicePath)).string();
}

bool processAlive(pid_t pid) {
    if (pid <= 0)
        return false;
    // EPERM: it runs under another user, which is just as much a holder.
    return ::kill(pid, 0) == 0 || errno == EPERM;
}

// The text form, with blanks before the digits; older programs wrote the id as a binary int.
pid_t parsePid(const char* text, std::size_t size) {
    std::size_t pos = 0;
    while (pos < size && text[pos] == ' ')
        ++pos;
    if (pos < size && text[pos] >= '0' && text[pos] <= '9') {
        long value = 0;
        for (; pos < size && text[pos] >= '0' && text[pos] <= '9'; ++pos)
            value = std::min<long>(value * 10 + (text[pos] - '0'), 1L << 30);
        return static_cast<pid_t>(value);
    }
    if (size == sizeof(int)) {
        int value = 0;
        std::memcpy(&value, text, sizeof value);
        return value;
    }
    return 0;
}

bool writeAll(int fd, const char* text, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, text, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        text += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

} // namespace

std::string SerialLockDirectory() {
    if (const char* dir = std::getenv("ORVEL_LOCK_DIR"); dir && *dir)
        return dir;
    return "/run/lock";
}

std::string SerialLockName(const std::string& devicePath) {
    std::error_code error;
    fs::path real = fs::weakly_canonical(devicePath, error);
    if (error)
        real = devicePath;
    std::string name = real.string();
    if (name.starts_with(kDevPrefix))
        name.erase(0, kDevPrefix.size());
    else
        name = real.filename().string();
    std::replace(name.begin(), name.end(), '/', '_');
    return "LCK.." + name;
}

std::optional<SerialLockOwner> ReadSerialLock(const std::string& lockDir,
                                              const std::string& devicePath) {
    const std::string file = lockPath(lockDir, devicePath);
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return std::nullopt;
    char text[kLockTextMax];
    ssize_t n = 0;
    do
        n = ::read(fd, text, sizeof text);
    while (n < 0 && errno == EINTR);
    ::close(fd);
    SerialLockOwner owner;
    owner.file = file;
    owner.pid = n > 0 ? parsePid(text, static_cast<std::size_t>(n)) : 0;
    owner.alive = processAlive(owner.pid);
    return owner;
}

SerialLock::~SerialLock() {
    release();
}

ApiRet SerialLock::acquire(const std::string& devicePath, const std::string& lockDir) {
    release();
    owner_.reset();
    static std::atomic<unsigned> serial{0};
    const std::string name = lockPath(lockDir, devicePath);
    char text[kPidWidth + 2];
    std::snprintf(text, sizeof text, "%*d\n", kPidWidth, static_cast<int>(::getpid()));
    // A stale file is removed once; finding a lock again after that means another program was
    // quicker.
    for (int attempt = 0; attempt < 2; ++attempt) {
        // Written in full under a name of its own and then linked: no other program ever reads
        // a half-written lock.
        const std::string temp = (fs::path(lockDir) / ("LTMP." + std::to_string(::getpid()) + "." +
                                                       std::to_string(serial++)))
                                     .string();
        const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd < 0) {
            // No right to write lock files here: the line is used without one, but a living
            // holder's lock is still honoured.
            if (auto found = ReadSerialLock(lockDir, devicePath); found && found->alive) {
                owner_ = found;
                return ERROR_SHARING_VIOLATION;
            }
            return NO_ERROR;
        }
        const bool written = writeAll(fd, text, kPidWidth + 1);
        ::close(fd);
        const int linked = written ? ::link(temp.c_str(), name.c_str()) : -1;
        const int linkError = errno;
        ::unlink(temp.c_str());
        if (linked == 0) {
            file_ = name;
            return NO_ERROR;
        }
        if (!written || linkError != EEXIST)
            return NO_ERROR; // a file system without links or a full disk: go on without
        std::optional<SerialLockOwner> found = ReadSerialLock(lockDir, devicePath);
        if (found && found->alive) {
            owner_ = std::move(found);
            return ERROR_SHARING_VIOLATION;
        }
        // A stale file this process may not remove (another user's, in a sticky directory) is
        // as good as a directory it may not write in.
        if (::unlink(name.c_str()) != 0 && errno != ENOENT)
            return NO_ERROR;
    }
    owner_ = ReadSerialLock(lockDir, devicePath);
    return ERROR_SHARING_VIOLATION;
}

void SerialLock::release() {
    if (file_.empty())
        return;
    // Only this process's own file: after a takeover by someone else it is theirs.
    const int fd = ::open(file_.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd >= 0) {
        char text[kLockTextMax];
        const ssize_t n = ::read(fd, text, sizeof text);
        ::close(fd);
        if (n > 0 && parsePid(text, static_cast<std::size_t>(n)) == ::getpid())
            ::unlink(file_.c_str());
    }
    file_.clear();
}

} // namespace orvel
