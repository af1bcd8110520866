#pragma once
// A serial line on a Linux tty: opened for this program alone, set up for raw bytes, read and
// written with time-outs, and handed back with the settings it had when it was opened.

#include "platform/ByteChannel.h"
#include "platform/File.h"
#include "platform/ReturnCodes.h"
#include "platform/SerialLock.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <termios.h>

namespace orvel {

enum class SerialParity : std::uint8_t { None = 0, Odd = 1, Even = 2, Mark = 3, Space = 4 };

// Modem-control masks: a line is raised when its bit is set in the on mask and dropped when its
// bit is clear in the off mask.
inline constexpr std::uint8_t MODEM_DTR = 0x01;
inline constexpr std::uint8_t MODEM_RTS = 0x02;

class SerialPort : public ByteChannel {
public:
    SerialPort() = default;
    ~SerialPort() override;
    SerialPort(const SerialPort&) = delete;
    SerialPort& operator=(const SerialPort&) = delete;

    /// Opens an existing device for reading and writing, without making it the controlling
    /// terminal, and keeps everyone else out: a flock that every open through File honours, and
    /// the tty's exclusive mode against other programs. A device held by someone else gives
    /// ERROR_SHARING_VIOLATION. Anything that is not a character device (a regular file, a
    /// directory, a pipe) gives ERROR_OPEN_FAILED and is left exactly as it was. The tty's
    /// settings are saved for close(). The lock file of the device (SerialLock, in
    /// SerialLockDirectory()) is written first: a living process's lock gives
    /// ERROR_SHARING_VIOLATION too, and lockOwner() names that process.
    ApiRet open(const std::string& path);
    /// Puts back the settings saved by open(), ends the exclusive mode this open started and
    /// closes the device (of a lost device only the latter). Closing a closed port is no error.
    ApiRet close();

    bool isOpen() const { return file_.isOpen(); }
    /// The other process whose lock file refused the last open.
    const std::optional<SerialLockOwner>& lockOwner() const { return lock_.owner(); }
    /// The device has gone away under the open port (a USB adapter pulled, the line hung up):
    /// reads only fail from now on, and the port is to be closed and opened anew.
    bool lost() const { return lost_; }
    /// Whether the device is a terminal whose settings could be saved; the setters below need it.
    bool isTerminal() const { return terminal_; }
    const std::string& path() const { return file_.path(); }

    /// Any rate the driver accepts; rates without a standard constant are passed as a number.
    /// 0 is refused (it would hang the line up).
    ApiRet setBitRate(std::uint32_t bitsPerSecond);
    /// 5 to 8 data bits, 1 or 2 stop bits.
    ApiRet setLineControl(std::uint8_t dataBits, SerialParity parity, std::uint8_t stopBits);
    /// Raises the lines set in onMask, drops those clear in offMask (MODEM_DTR, MODEM_RTS).
    ApiRet setModemControl(std::uint8_t onMask, std::uint8_t offMask);
    /// Bytes pass untouched: no echo, no line editing, no character translation, no flow
    /// control, no modem status needed to receive. Speed and line control stay as they are.
    ApiRet setRawMode();

    /// Drops what has arrived but not been read yet.
    ApiRet discardInput();

    ApiRet read(std::span<std::uint8_t> buffer, std::size_t& received,
                std::uint32_t timeoutMs) override;
    /// Waits at most timeoutMs for the first byte, then takes what has arrived with it, up to
    /// buffer.size(): one call per burst instead of one per byte.
    ApiRet readSome(std::span<std::uint8_t> buffer, std::size_t& received, std::uint32_t timeoutMs);
    ApiRet write(std::span<const std::uint8_t> data, std::size_t& written,
                 std::uint32_t timeoutMs) override;

    /// The descriptor, for what the class does not wrap; -1 when closed.
    int fd() const { return file_.fd(); }

private:
    ApiRet applySettings(const termios& settings);
    ApiRet openLocked(const std::string& path);
    /// The code of a failed read; notes a device that has gone.
    ApiRet readFailed(int error);
    /// A read found the end of the line: on a terminal that means it was hung up.
    bool hungUp();

    SerialLock lock_;
    File file_;
    bool lost_ = false;
    bool terminal_ = false;
    termios saved_{};
    bool modemSaved_ = false;
    int savedModem_ = 0;
    bool wasExclusive_ = false;
};

/// Puts data bits, parity and stop bits into settings; false (settings unchanged) for values the
/// line cannot carry. Some devices drop bits of it again when the settings are applied (a
/// pseudo-terminal keeps 8 data bits and no parity).
bool setLineControlFlags(termios& settings, std::uint8_t dataBits, SerialParity parity,
                         std::uint8_t stopBits);

/// What is wrong with path as a serial device, looked at without opening it.
enum class SerialPathKind : std::uint8_t {
    CharacterDevice, ///< a device that can be a serial line
    Missing,         ///< nothing there (or a directory on the way is missing)
    Directory,
    OtherFile, ///< a regular file, a pipe or a socket: writing frames into it would damage it
    Unknown,   ///< it cannot be looked at (the open then tells why)
};
SerialPathKind serialPathKind(const std::string& path);

/// The name of the group that owns the device at path, when it exists and is no directory (a
/// user who may not open it needs to belong to that group).
std::optional<std::string> deviceGroupName(const std::string& path);

/// The bit rate a tty runs at, as a number of bits per second; 0 when it cannot be read.
std::uint32_t queryBitRate(int fd);

} // namespace orvel
