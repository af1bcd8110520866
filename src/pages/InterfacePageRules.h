#pragma once
// What the serial-interface page ("Sch~nittstelle") decides without windows: the items of its
// combo boxes, which item a port setting selects, what a choice stores, and the devices it
// offers for a COM number on this system.

#include "context/PortConfig.h"
#include "platform/ReturnCodes.h"
#include "platform/SerialDevices.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace orvel {

// Controls of the interface page, column "Konfiguration" and column "Gebühren".
inline constexpr std::array<int, 2> ID_PORT_COM = {1601, 1604};
inline constexpr std::array<int, 2> ID_PORT_STOP_BITS = {910, 1605};
inline constexpr std::array<int, 2> ID_PORT_PARITY = {913, 1606};
inline constexpr std::array<int, 2> ID_PORT_RATE = {1602, 1607};
inline constexpr std::array<int, 2> ID_PORT_DTR = {1603, 1608};
/// The device of the column's COM number on this system, and the hint below it.
inline constexpr std::array<int, 2> ID_PORT_DEVICE = {1611, 1612};
inline constexpr std::array<int, 2> ID_PORT_DEVICE_HINT = {1613, 1614};

/// The combo boxes of a column; each stores its item index into bits of the setting.
enum class PortField : std::uint8_t { Com, StopBits, Parity, Rate };

/// The items of a combo box: "COM1".."COM9"; "1", "2"; "keine", "Odd", "Even", "Mark",
/// "Space"; the bit rates up to the one before the table's terminating 0.
std::vector<std::string> PortFieldItems(PortField field);

/// The item a setting selects: the index the field holds.
int PortFieldIndex(const PortConfig& config, PortField field);

/// The byte and bits that a field's index goes to.
struct PortFieldBits {
    std::size_t byte;
    std::uint8_t mask;
    unsigned shift;
};
PortFieldBits PortFieldPlace(PortField field);

/// The setting with the field set to index, every other bit kept.
PortConfig StorePortField(PortConfig config, PortField field, int index);

/// The profile key of the device of COM comNumber: "ComDevice<n>".
std::string ComDeviceKey(std::uint32_t comNumber);

/// The hint under a device the program may not open (German), empty when there is none: on
/// Linux a user reaches a serial line through the group that owns it (dialout on Debian).
std::string DeviceAccessHint(ApiRet rc, const std::string& path, const std::string& owningGroup);

/// What stands against opening the device, in the user's words: empty when nothing does. A stale
/// lock file is told too, with the note that an open takes it over.
std::string DeviceHolderText(const SerialDeviceHolder& holder);

/// The device list's note behind a device's name: "kein Zugriff" when this user may not open it
/// (access is SerialDeviceAccess's code), "belegt" while another program holds it, else empty.
std::string DeviceListNote(ApiRet access, const SerialDeviceHolder& holder);

} // namespace orvel
