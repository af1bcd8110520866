#include "platform/SerialDevices.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace orvel {
namespace {

namespace fs = std::filesystem;

TEST(SerialDevices, ReadableNamesOfDevicesById) {
    EXPECT_EQ(SerialByIdLabel("usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0", "ttyUSB0"),
              "FTDI FT232R USB UART A50285BI (ttyUSB0)");
    EXPECT_EQ(
        SerialByIdLabel("usb-Prolific_Technology_Inc._USB-Serial_Controller-if00-port0", "ttyUSB1"),
        "Prolific Technology Inc. USB-Serial Controller (ttyUSB1)");
    EXPECT_EQ(SerialByIdLabel("usb-Arduino_Uno_8573-if00", "ttyACM0"),
              "Arduino Uno 8573 (ttyACM0)");
    EXPECT_EQ(SerialByIdLabel("pci-WCH_CH38x-portable", ""), "WCH CH38x-portable");
}

TEST(SerialDevices, ListsByIdFirstThenTheTtysInNumberOrder) {
    test::TempDir root("serialdevices");
    const fs::path dev = root.path() / "dev";
    fs::create_directories(dev / "serial" / "by-id");
    for (const char* name : {"ttyS10", "ttyS2", "ttyS0", "ttyUSB1", "ttyUSB0", "ttyACM0", "tty0",
                             "ttyS", "ttySx1", "console"})
        root.write((fs::path("dev") / name).string(), "");
    fs::create_directory(dev / "ttyS5"); // a directory is no device
    fs::create_symlink("../../ttyUSB1",
                       dev / "serial" / "by-id" / "usb-FTDI_FT232R_USB_UART_B1-if00-port0");
    fs::create_symlink("../../ttyUSB0", dev / "serial" / "by-id" / "usb-Arduino_Uno_8573-if00");

    const std::string d = dev.string() + "/";
    const std::vector<SerialDevice> expected = {
        {d + "serial/by-id/usb-Arduino_Uno_8573-if00", "Arduino Uno 8573 (ttyUSB0)"},
        {d + "serial/by-id/usb-FTDI_FT232R_USB_UART_B1-if00-port0",
         "FTDI FT232R USB UART B1 (ttyUSB1)"},
        {d + "ttyUSB0", d + "ttyUSB0"},
        {d + "ttyUSB1", d + "ttyUSB1"},
        {d + "ttyACM0", d + "ttyACM0"},
        {d + "ttyS0", d + "ttyS0"},
        {d + "ttyS2", d + "ttyS2"},
        {d + "ttyS10", d + "ttyS10"},
    };
    EXPECT_EQ(ListSerialDevices(root.path()), expected);
}

TEST(SerialDevices, NothingUnderARootWithoutDevices) {
    test::TempDir root("serialdevices");
    EXPECT_TRUE(ListSerialDevices(root.path()).empty());
    EXPECT_EQ(SerialDeviceAccess(root.file("missing")), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(SerialDeviceAccess(root.write("present", "")), NO_ERROR);
}

} // namespace
} // namespace orvel
