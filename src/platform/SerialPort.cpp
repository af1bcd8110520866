#include "platform/SerialPort.h"

#include "platform/Errors.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

// The kernel's settings record with a free bit rate. glibc's <termios.h> has no such record, and
// the kernel's own header clashes with it, so it is declared here by its kernel name (the ioctl
// numbers below refer to it by that name).
struct termios2 {
    tcflag_t c_iflag;
    tcflag_t c_oflag;
    tcflag_t c_cflag;
    tcflag_t c_lflag;
    cc_t c_line;
    cc_t c_cc[19];
    speed_t c_ispeed;
    speed_t c_ospeed;
};

namespace orvel {
namespace {

using Clock = std::chrono::steady_clock;

/// How soon a read looks again at a device that reports end of file.
constexpr int kRecheckMs = 10;

struct RateConstant {
    std::uint32_t rate;
    speed_t constant;
};

constexpr RateConstant kRateConstants[] = {
    {50, B50},       {75, B75},         {110, B110},       {134, B134},     {150, B150},
    {200, B200},     {300, B300},       {600, B600},       {1200, B1200},   {1800, B1800},
    {2400, B2400},   {4800, B4800},     {9600, B9600},     {19200, B19200}, {38400, B38400},
    {57600, B57600}, {115200, B115200}, {230400, B230400},
};

// "Take the rate from c_ispeed/c_ospeed" in the rate field of the control flags.
constexpr tcflag_t kRateAsNumber = CBAUDEX;

ApiRet lastError(ErrnoOp op = ErrnoOp::Other) {
    return apiRetFromErrno(errno, op);
}

int remainingMs(Clock::time_point deadline) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

// Waits until fd is ready for events or the deadline passes; false on time-out. Errors and
// hang-ups count as ready, so that the following read or write reports them.
bool waitReady(int fd, short events, Clock::time_point deadline) {
    for (;;) {
        pollfd entry{fd, events, 0};
        const int n = ::poll(&entry, 1, remainingMs(deadline));
        if (n > 0)
            return true;
        if (n == 0)
            return false;
        if (errno != EINTR)
            return true;
    }
}

ApiRet setRateAsNumber(int fd, std::uint32_t rate) {
    termios2 settings{};
    if (::ioctl(fd, TCGETS2, &settings) != 0)
        return lastError();
    settings.c_cflag = (settings.c_cflag & ~CBAUD) | kRateAsNumber;
    settings.c_ispeed = rate;
    settings.c_ospeed = rate;
    return ::ioctl(fd, TCSETS2, &settings) == 0 ? NO_ERROR : lastError();
}

} // namespace

std::uint32_t queryBitRate(int fd) {
    termios2 settings{};
    return ::ioctl(fd, TCGETS2, &settings) == 0 ? settings.c_ospeed : 0;
}

SerialPort::~SerialPort() {
    close();
}

ApiRet SerialPort::open(const std::string& path) {
    close();
    lost_ = false;
    if (const ApiRet rc = lock_.acquire(path, SerialLockDirectory()))
        return rc;
    const ApiRet rc = openLocked(path);
    if (rc != NO_ERROR)
        lock_.release();
    return rc;
}

ApiRet SerialPort::openLocked(const std::string& path) {
    // A regular file given as the device would take the fill and the frames as its new
    // contents; it is refused before anything is opened for writing.
    if (const SerialPathKind kind = serialPathKind(path);
        kind == SerialPathKind::Directory || kind == SerialPathKind::OtherFile)
        return ERROR_OPEN_FAILED;
    File device;
    if (const ApiRet rc = device.open(path, {.access = FileAccess::ReadWrite,
                                             .action = FileAction::OpenExisting,
                                             .share = FileShare::DenyReadWrite}))
        return rc;
    const int fd = device.fd();
    // Looked at again on the open descriptor: the path may have been replaced in between.
    struct stat info {};
    if (::fstat(fd, &info) != 0)
        return lastError(ErrnoOp::Open);
    if (!S_ISCHR(info.st_mode))
        return ERROR_OPEN_FAILED;
    // Reads and writes wait in poll() with a time-out, never in the call itself.
    const int status = ::fcntl(fd, F_GETFL);
    if (status < 0 || ::fcntl(fd, F_SETFL, status | O_NONBLOCK) != 0)
        return lastError(ErrnoOp::Open);

    terminal_ = ::tcgetattr(fd, &saved_) == 0;
    modemSaved_ = terminal_ && ::ioctl(fd, TIOCMGET, &savedModem_) == 0;
    if (terminal_) {
        int exclusive = 0;
        wasExclusive_ = ::ioctl(fd, TIOCGEXCL, &exclusive) == 0 && exclusive != 0;
        ::ioctl(fd, TIOCEXCL);
    }
    file_ = std::move(device);
    return NO_ERROR;
}

ApiRet SerialPort::close() {
    if (!file_.isOpen())
        return NO_ERROR;
    ApiRet rc = NO_ERROR;
    // A device that has gone has no settings left to put back.
    if (terminal_ && !lost_) {
        const int fd = file_.fd();
        if (::tcsetattr(fd, TCSANOW, &saved_) != 0)
            rc = lastError();
        // With HUPCL the close drops the lines anyway; without it they stay as they are after
        // the close, so they are put back as they were found.
        if (modemSaved_ && (saved_.c_cflag & HUPCL) == 0) {
            const int lines = TIOCM_DTR | TIOCM_RTS;
            const int raise = savedModem_ & lines;
            const int lower = ~savedModem_ & lines;
            if (raise != 0)
                ::ioctl(fd, TIOCMBIS, &raise);
            if (lower != 0)
                ::ioctl(fd, TIOCMBIC, &lower);
        }
        if (!wasExclusive_)
            ::ioctl(fd, TIOCNXCL);
    }
    terminal_ = false;
    modemSaved_ = false;
    wasExclusive_ = false;
    const ApiRet closed = file_.close();
    lock_.release();
    return rc != NO_ERROR ? rc : closed;
}

ApiRet SerialPort::applySettings(const termios& settings) {
    return ::tcsetattr(file_.fd(), TCSANOW, &settings) == 0 ? NO_ERROR : lastError();
}

ApiRet SerialPort::setBitRate(std::uint32_t bitsPerSecond) {
    if (!file_.isOpen())
        return ERROR_INVALID_HANDLE;
    if (bitsPerSecond == 0)
        return ERROR_INVALID_PARAMETER;
    termios settings{};
    if (::tcgetattr(file_.fd(), &settings) != 0)
        return lastError();
    for (const RateConstant& entry : kRateConstants) {
        if (entry.rate != bitsPerSecond)
            continue;
        if (::cfsetispeed(&settings, entry.constant) != 0 ||
            ::cfsetospeed(&settings, entry.constant) != 0)
            return lastError();
        return applySettings(settings);
    }
    return setRateAsNumber(file_.fd(), bitsPerSecond);
}

ApiRet SerialPort::setLineControl(std::uint8_t dataBits, SerialParity parity,
                                  std::uint8_t stopBits) {
    if (!file_.isOpen())
        return ERROR_INVALID_HANDLE;
    termios settings{};
    if (::tcgetattr(file_.fd(), &settings) != 0)
        return lastError();
    if (!setLineControlFlags(settings, dataBits, parity, stopBits))
        return ERROR_INVALID_PARAMETER;
    return applySettings(settings);
}

ApiRet SerialPort::setModemControl(std::uint8_t onMask, std::uint8_t offMask) {
    if (!file_.isOpen())
        return ERROR_INVALID_HANDLE;
    int raise = 0;
    int lower = 0;
    if ((onMask & MODEM_DTR) != 0)
        raise |= TIOCM_DTR;
    if ((onMask & MODEM_RTS) != 0)
        raise |= TIOCM_RTS;
    if ((offMask & MODEM_DTR) == 0)
        lower |= TIOCM_DTR;
    if ((offMask & MODEM_RTS) == 0)
        lower |= TIOCM_RTS;
    if (raise != 0 && ::ioctl(file_.fd(), TIOCMBIS, &raise) != 0)
        return lastError();
    if (lower != 0 && ::ioctl(file_.fd(), TIOCMBIC, &lower) != 0)
        return lastError();
    return NO_ERROR;
}

ApiRet SerialPort::setRawMode() {
    if (!file_.isOpen())
        return ERROR_INVALID_HANDLE;
    termios settings{};
    if (::tcgetattr(file_.fd(), &settings) != 0)
        return lastError();
    settings.c_iflag &=
        ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON |
                               IXOFF | IXANY | INPCK | IUCLC | IMAXBEL);
    settings.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    settings.c_lflag &=
        ~static_cast<tcflag_t>(ECHO | ECHOE | ECHOK | ECHONL | ICANON | ISIG | IEXTEN | TOSTOP);
    settings.c_cflag &= ~static_cast<tcflag_t>(CRTSCTS);
    settings.c_cflag |= CLOCAL | CREAD;
    // One byte satisfies a read, and the descriptor is non-blocking, so an empty line answers
    // "try again" and the wait happens in poll() with the caller's time-out.
    settings.c_cc[VMIN] = 1;
    settings.c_cc[VTIME] = 0;
    return applySettings(settings);
}

ApiRet SerialPort::discardInput() {
    if (!file_.isOpen())
        return ERROR_INVALID_HANDLE;
    if (!terminal_)
        return NO_ERROR;
    return ::tcflush(file_.fd(), TCIFLUSH) == 0 ? NO_ERROR : lastError();
}

ApiRet SerialPort::read(std::span<std::uint8_t> buffer, std::size_t& received,
                        std::uint32_t timeoutMs) {
    received = 0;
    if (!file_.isOpen())
        return ERROR_INVALID_HANDLE;
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (received < buffer.size()) {
        const ssize_t n = ::read(file_.fd(), buffer.data() + received, buffer.size() - received);
        if (n > 0) {
            received += static_cast<std::size_t>(n);
            continue;
        }
        if (n == 0) {
            if (hungUp())
                return readFailed(EIO);
            // End of file: poll() would report it as readable at once, so look again a little
            // later.
            const int left = remainingMs(deadline);
            if (left == 0)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(std::min(left, kRecheckMs)));
            continue;
        }
        if (errno == EINTR)
            continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK)
            return readFailed(errno);
        if (!waitReady(file_.fd(), POLLIN, deadline))
            break;
    }
    return NO_ERROR;
}

ApiRet SerialPort::readSome(std::span<std::uint8_t> buffer, std::size_t& received,
                            std::uint32_t timeoutMs) {
    received = 0;
    if (buffer.empty())
        return NO_ERROR;
    if (const ApiRet rc = read(buffer.first(1), received, timeoutMs);
        rc != NO_ERROR || received == 0)
        return rc;
    for (;;) {
        const ssize_t n = ::read(file_.fd(), buffer.data() + received, buffer.size() - received);
        if (n > 0) {
            received += static_cast<std::size_t>(n);
            if (received == buffer.size())
                return NO_ERROR;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        // Nothing more now, or the end of the line: the next call tells.
        return NO_ERROR;
    }
}

bool SerialPort::hungUp() {
    termios settings{};
    return terminal_ && ::tcgetattr(file_.fd(), &settings) != 0 && errno == EIO;
}

ApiRet SerialPort::readFailed(int error) {
    if (error == EIO || error == ENODEV || error == ENXIO)
        lost_ = true;
    return apiRetFromErrno(error, ErrnoOp::Read);
}

ApiRet SerialPort::write(std::span<const std::uint8_t> data, std::size_t& written,
                         std::uint32_t timeoutMs) {
    written = 0;
    if (!file_.isOpen())
        return ERROR_INVALID_HANDLE;
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (written < data.size()) {
        const ssize_t n = ::write(file_.fd(), data.data() + written, data.size() - written);
        if (n > 0) {
            written += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)
            return lastError(ErrnoOp::Write);
        if (!waitReady(file_.fd(), POLLOUT, deadline))
            break;
    }
    return NO_ERROR;
}

bool setLineControlFlags(termios& settings, std::uint8_t dataBits, SerialParity parity,
                         std::uint8_t stopBits) {
    static constexpr std::array<tcflag_t, 4> kSizes = {CS5, CS6, CS7, CS8};
    if (dataBits < 5 || dataBits > 8 || (stopBits != 1 && stopBits != 2) ||
        parity > SerialParity::Space)
        return false;
    settings.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB);
    settings.c_cflag |= kSizes[dataBits - 5u];
    switch (parity) {
    case SerialParity::None:
        break;
    case SerialParity::Odd:
        settings.c_cflag |= PARENB | PARODD;
        break;
    case SerialParity::Even:
        settings.c_cflag |= PARENB;
        break;
    case SerialParity::Mark: // stick parity: the bit is always 1
        settings.c_cflag |= PARENB | CMSPAR | PARODD;
        break;
    case SerialParity::Space: // stick parity: the bit is always 0
        settings.c_cflag |= PARENB | CMSPAR;
        break;
    }
    if (stopBits == 2)
        settings.c_cflag |= CSTOPB;
    return true;
}

SerialPathKind serialPathKind(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0)
        return errno == ENOENT || errno == ENOTDIR ? SerialPathKind::Missing
                                                   : SerialPathKind::Unknown;
    if (S_ISDIR(info.st_mode))
        return SerialPathKind::Directory;
    return S_ISCHR(info.st_mode) ? SerialPathKind::CharacterDevice : SerialPathKind::OtherFile;
}

std::optional<std::string> deviceGroupName(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0 || S_ISDIR(info.st_mode))
        return std::nullopt;
    std::vector<char> scratch(4096);
    group entry{};
    group* found = nullptr;
    while (::getgrgid_r(info.st_gid, &entry, scratch.data(), scratch.size(), &found) == ERANGE)
        scratch.resize(scratch.size() * 2);
    if (found && found->gr_name)
        return std::string(found->gr_name);
    return std::to_string(info.st_gid);
}

} // namespace orvel
