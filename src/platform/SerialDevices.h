#pragma once
// The serial lines present on this system, as the interface page offers them for a COM number:
// the USB adapters by their stable names under /dev/serial/by-id (shown by a readable name),
// then /dev/ttyUSB*, /dev/ttyACM* and /dev/ttyS*.

#include "platform/ReturnCodes.h"
#include "platform/SerialLock.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvel {

struct SerialDevice {
    /// The device to open.
    std::string path;
    /// What a person reads: the readable name of a device by id, else the path.
    std::string label;

    friend bool operator==(const SerialDevice&, const SerialDevice&) = default;
};

/// The serial devices under root ("/" on a running system; a test gives a directory of its
/// own). Each group is sorted, the tty devices by their number.
std::vector<SerialDevice> ListSerialDevices(const std::filesystem::path& root = "/");

/// The readable name of an entry of /dev/serial/by-id ("usb-FTDI_FT232R_USB_UART_A50285BI-if00-
/// port0" pointing to ttyUSB0 reads "FTDI FT232R USB UART A50285BI (ttyUSB0)").
std::string SerialByIdLabel(std::string_view entryName, std::string_view deviceName);

/// Whether this user may open path for reading and writing, without opening it (an open would
/// move the modem lines): NO_ERROR, or the code the open would fail with.
ApiRet SerialDeviceAccess(const std::string& path);

/// The device a name stands for, links resolved ("/dev/ttyUSB0" for an entry of by-id); the name
/// itself when it is no link or cannot be resolved.
std::string SerialDeviceTarget(const std::string& path);

/// Who else holds a serial device, as far as can be seen without opening it (an open would move
/// the modem lines).
struct SerialDeviceHolder {
    /// The device's lock file (SerialLock), living or stale.
    std::optional<SerialLockOwner> lockFile;
    /// A process with a flock (or another file lock) on the device, from the kernel's list.
    std::optional<pid_t> lockingPid;

    /// A living lock file's process or a file lock stands against an open.
    bool held() const { return (lockFile && lockFile->alive) || lockingPid.has_value(); }
};

/// The holders of path: its lock file in lockDir and the file locks that procLocks (the kernel's
/// list, "/proc/locks") names for the device.
SerialDeviceHolder SerialDeviceHolders(const std::string& path, const std::string& lockDir,
                                       const std::filesystem::path& procLocks = "/proc/locks");

} // namespace orvel
