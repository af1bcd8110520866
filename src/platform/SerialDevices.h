#pragma once
// The serial lines present on this system, as the interface page offers them for a COM number:
// the USB adapters by their stable names under /dev/serial/by-id (shown by a readable name),
// then /dev/ttyUSB*, /dev/ttyACM* and /dev/ttyS*.

#include "platform/ReturnCodes.h"

#include <filesystem>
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

} // namespace orvel
