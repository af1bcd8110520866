/*
 * Tests how serial devices are labelled, listed, locked and read, with temporary directories,
 * pseudo terminals and helper processes in place of hardware. A device path leads to a lock file
 * name, and the lock writes its process id under that name. Opening a port takes the same lock and
 * closing it gives the lock up, while the holder query reads the lock file together with the
 * kernel's list of file locks. Tests that open ports or query holders create a LockDirectory
 * first, so that the locks land in a directory of their own.
 */
#include "link/LinkTestPeer.h"
#include "platform/File.h"
#include "platform/SerialDevices.h"
#include "platform/SerialLock.h"
#include "platform/SerialPort.h"
#include "support/Processes.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <optional>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace orvel {
namespace {

namespace fs = std::filesystem;

TEST(SerialDevices, ReadableNamesOfDevicesById) {
    // The leading "usb-" and the "-if00-port0" tail go, underscores become blanks, and the
    // target's name follows in brackets.
    EXPECT_EQ(SerialByIdLabel("usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0", "ttyUSB0"),
              "FTDI FT232R USB UART A50285BI (ttyUSB0)");
    EXPECT_EQ(
        SerialByIdLabel("usb-Prolific_Technology_Inc._USB-Serial_Controller-if00-port0", "ttyUSB1"),
        "Prolific Technology Inc. USB-Serial Controller (ttyUSB1)");
    EXPECT_EQ(SerialByIdLabel("usb-Arduino_Uno_8573-if00", "ttyACM0"),
              "Arduino Uno 8573 (ttyACM0)");
    // "-portable" merely begins like a port suffix and stays. An empty target name adds no
    // brackets.
    EXPECT_EQ(SerialByIdLabel("pci-WCH_CH38x-portable", ""), "WCH CH38x-portable");
}

TEST(SerialDevices, ListsByIdFirstThenTheTtysInNumberOrder) {
    test::TempDir root("serialdevices");
    const fs::path dev = root.path() / "dev";
    fs::create_directories(dev / "serial" / "by-id");
    // The last four names must not be listed: they have no serial prefix, no number, or something
    // else between prefix and number.
    for (const char* name : {"ttyS10", "ttyS2", "ttyS0", "ttyUSB1", "ttyUSB0", "ttyACM0", "tty0",
                             "ttyS", "ttySx1", "console"})
        root.write((fs::path("dev") / name).string(), "");
    fs::create_directory(dev / "ttyS5"); // a directory is no device
    // A relative target counts from the link's own directory, so two steps up from by-id is dev.
    fs::create_symlink("../../ttyUSB1",
                       dev / "serial" / "by-id" / "usb-FTDI_FT232R_USB_UART_B1-if00-port0");
    fs::create_symlink("../../ttyUSB0", dev / "serial" / "by-id" / "usb-Arduino_Uno_8573-if00");

    const std::string d = dev.string() + "/";
    // The links come in name order, not in the order they were made, and their targets are listed
    // again under their own names. Numbers compare as numbers: as text, ttyS10 would come before
    // ttyS2.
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

/// The lock text of a process as the lock files hold it: ten characters and a line feed.
std::string lockText(pid_t pid) {
    // Ten digits, the line feed and the closing zero need 12 of the 16 bytes. Process 1234 gives
    // six blanks, "1234" and a line feed.
    char text[16];
    std::snprintf(text, sizeof text, "%10d\n", static_cast<int>(pid));
    return text;
}

/// Points the serial port at a lock directory of the test's own for as long as it lives.
class LockDirectory {
public:
    const test::TempDir& dir() const { return dir_; }
    std::string path() const { return dir_.path().string(); }

private:
    // Must stay declared before env_, whose initialiser reads its path. Members are destroyed in
    // reverse, so the variable's guard goes while the directory still exists.
    test::TempDir dir_{"serial-lock"};
    test::ScopedEnv env_{"ORVEL_LOCK_DIR", dir_.path().string()};
};

TEST(SerialLock, NamesTheRealDeviceBelowDev) {
    test::TempDir dir("serial-lock");
    fs::create_symlink("/dev/null", dir.path() / "by-id-link");
    EXPECT_EQ(SerialLockName("/dev/ttyUSB0"), "LCK..ttyUSB0");
    // Everything below /dev goes into the name, with the slash turned into an underscore, so pts/3
    // cannot be mistaken for another device called 3.
    EXPECT_EQ(SerialLockName("/dev/pts/3"), "LCK..pts_3");
    // The link is resolved first: two paths to one device have to meet in the same lock file.
    EXPECT_EQ(SerialLockName((dir.path() / "by-id-link").string()), "LCK..null");
    // A path that does not exist and is not below /dev gives its last part.
    EXPECT_EQ(SerialLockName((dir.path() / "ttyX").string()), "LCK..ttyX");
}

TEST(SerialLock, WritesItsProcessIdAndRemovesTheFileAgain) {
    test::TempDir dir("serial-lock");
    {
        // The inner block ends the lock's life, and the destructor is what removes the file before
        // the check that follows.
        SerialLock lock;
        ASSERT_EQ(lock.acquire("/dev/ttyUSB7", dir.path().string()), NO_ERROR);
        EXPECT_EQ(lock.file(), dir.file("LCK..ttyUSB7"));
        EXPECT_EQ(dir.read("LCK..ttyUSB7"), lockText(::getpid()));
        EXPECT_EQ(dir.entries(), std::vector<std::string>{"LCK..ttyUSB7"}) << "no temporary left";
    }
    EXPECT_TRUE(dir.entries().empty());
}

TEST(SerialLock, ALivingHolderRefusesAndAStaleOrUnreadableLockIsTakenOver) {
    test::RunningProcess holder;
    int binaryPid = holder.pid();
    // The length is passed because the raw bytes of an int may contain zeros, which would end a C
    // string early.
    const std::string binary(reinterpret_cast<const char*>(&binaryPid), sizeof binaryPid);
    struct Case {
        const char* what;
        std::string content;
        bool refused;
    };
    const Case cases[] = {
        {"a running process", lockText(holder.pid()), true},
        {"a running process, binary as older programs write it", binary, true},
        {"a running process, digits without padding", std::to_string(holder.pid()) + "\n", true},
        {"a process that has ended", lockText(test::endedProcessId()), false},
        {"no process id at all", "kaputt\n", false},
        {"an empty file", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh directory for each case, so no lock left by the case before can decide this one.
        test::TempDir dir("serial-lock");
        dir.write("LCK..ttyS0", c.content);
        SerialLock lock;
        const ApiRet rc = lock.acquire("/dev/ttyS0", dir.path().string());
        if (c.refused) {
            EXPECT_EQ(rc, ERROR_SHARING_VIOLATION);
            // Asserted, not expected, because the next lines dereference the owner.
            ASSERT_TRUE(lock.owner());
            EXPECT_EQ(lock.owner()->pid, holder.pid());
            EXPECT_EQ(lock.owner()->file, dir.file("LCK..ttyS0"));
            EXPECT_EQ(dir.read("LCK..ttyS0"), c.content) << "the holder's file stays";
        } else {
            EXPECT_EQ(rc, NO_ERROR);
            EXPECT_EQ(dir.read("LCK..ttyS0"), lockText(::getpid()));
        }
    }
}

TEST(SerialLock, ADirectoryThatCannotTakeLocksIsNoErrorAndAForeignTakeoverIsNotRemoved) {
    test::TempDir dir("serial-lock");
    SerialLock without;
    EXPECT_EQ(without.acquire("/dev/ttyS0", dir.file("missing")), NO_ERROR);
    // An empty file name is how a caller learns that acquire succeeded without leaving a lock
    // file.
    EXPECT_EQ(without.file(), "");
    // A stale lock that cannot be removed (here: a directory in its place) does not keep the
    // device from being used.
    fs::create_directories(dir.path() / "LCK..ttyS1" / "inside");
    // The entry "inside" keeps the directory from being empty, so a plain remove fails on it too.
    SerialLock besideStale;
    EXPECT_EQ(besideStale.acquire("/dev/ttyS1", dir.path().string()), NO_ERROR);
    EXPECT_EQ(besideStale.file(), "");
    EXPECT_TRUE(fs::is_directory(dir.path() / "LCK..ttyS1"));

    SerialLock taken;
    ASSERT_EQ(taken.acquire("/dev/ttyS0", dir.path().string()), NO_ERROR);
    // Another program found the file stale (say, after a restart with a reused id) and took it.
    const std::string other = lockText(::getpid() + 1);
    dir.write("LCK..ttyS0", other);
    // The file now holds an id other than the one this lock wrote, so release has to look at the
    // content before it removes anything.
    taken.release();
    EXPECT_EQ(dir.read("LCK..ttyS0"), other);
}

TEST(SerialPortLock, HeldWhileOpenRefusedWhileAnotherProcessHoldsIt) {
    LockDirectory locks;
    test::PtyPair pty;
    const std::string name = SerialLockName(pty.slavePath());
    {
        SerialPort port;
        ASSERT_EQ(port.open(pty.slavePath()), NO_ERROR);
        EXPECT_EQ(locks.dir().read(name), lockText(::getpid()));
        // The file names this very process, and the second open is still refused: an id of one's
        // own is no licence to share the port.
        SerialPort second;
        EXPECT_EQ(second.open(pty.slavePath()), ERROR_SHARING_VIOLATION);
        EXPECT_EQ(locks.dir().read(name), lockText(::getpid())) << "the refused open keeps it";
        EXPECT_EQ(port.close(), NO_ERROR);
        EXPECT_EQ(locks.dir().read(name), "") << "removed on close";
    }
    test::RunningProcess holder;
    locks.dir().write(name, lockText(holder.pid()));
    SerialPort port;
    EXPECT_EQ(port.open(pty.slavePath()), ERROR_SHARING_VIOLATION);
    // The owner can still be asked for after the failed open, although the port itself stays
    // closed.
    ASSERT_TRUE(port.lockOwner());
    EXPECT_EQ(port.lockOwner()->pid, holder.pid());
    EXPECT_FALSE(port.isOpen());
    EXPECT_EQ(locks.dir().read(name), lockText(holder.pid()));
}

TEST(SerialPortLoss, AHungUpLineIsReportedAsLostAfterWhatArrivedBefore) {
    LockDirectory locks;
    test::PtyPair pty;
    SerialPort port;
    ASSERT_EQ(port.open(pty.slavePath()), NO_ERROR);
    // In canonical mode the terminal would hold "abc" back until a line end arrived.
    ASSERT_EQ(port.setRawMode(), NO_ERROR);
    ASSERT_EQ(::write(pty.master(), "abc", 3), 3);
    std::array<std::uint8_t, 16> buffer{};
    std::size_t got = 0;
    EXPECT_EQ(port.readSome(buffer, got, 2000), NO_ERROR);
    EXPECT_EQ(std::string(buffer.begin(), buffer.begin() + static_cast<long>(got)), "abc")
        << "what has arrived comes at once, without waiting for a full buffer";
    // A timeout without data is NO_ERROR with a count of 0, so callers have to look at the count
    // and at lost() to tell silence from a dead line.
    EXPECT_EQ(port.readSome(buffer, got, 50), NO_ERROR);
    EXPECT_EQ(got, 0u);
    EXPECT_FALSE(port.lost()) << "a quiet line is not a lost one";
    pty.hangUp();
    // Which error comes back is left open; callers can rely on a failure, a count of 0 and lost()
    // being set.
    EXPECT_NE(port.readSome(buffer, got, 2000), NO_ERROR);
    EXPECT_EQ(got, 0u);
    EXPECT_TRUE(port.lost());
    EXPECT_EQ(port.close(), NO_ERROR);
    // Closing a lost port still has to take its lock file away, or the device would look occupied.
    EXPECT_TRUE(locks.dir().entries().empty());
}

TEST(SerialDeviceHolders, LockFileAndFileLockFromTheKernelsList) {
    LockDirectory locks;
    test::TempDir dir("serial-holders");
    const std::string device = dir.write("ttyS0", "");
    SerialDeviceHolder holder = SerialDeviceHolders(device, locks.path());
    EXPECT_FALSE(holder.lockFile);
    EXPECT_FALSE(holder.lockingPid);
    EXPECT_FALSE(holder.held());

    const pid_t stale = test::endedProcessId();
    locks.dir().write(SerialLockName(device), lockText(stale));
    holder = SerialDeviceHolders(device, locks.path());
    // A stale lock file is still reported with its process id, so held() is the question to ask,
    // not whether lockFile is set.
    ASSERT_TRUE(holder.lockFile);
    EXPECT_EQ(holder.lockFile->pid, stale);
    EXPECT_FALSE(holder.held()) << "a stale lock holds nothing";

    File held;
    // Denying all sharing has to leave a lock that the kernel lists. The lock file is still the
    // stale one, so held() turns true through lockingPid alone.
    ASSERT_EQ(held.open(device, {.access = FileAccess::ReadWrite,
                                 .action = FileAction::OpenExisting,
                                 .share = FileShare::DenyReadWrite}),
              NO_ERROR);
    holder = SerialDeviceHolders(device, locks.path());
    EXPECT_EQ(holder.lockingPid, ::getpid());
    EXPECT_TRUE(holder.held());

    // Read from a list of the test's own: a waiter holds nothing, another file is not this one.
    struct stat info {};
    ASSERT_EQ(::stat(device.c_str(), &info), 0);
    char file[64];
    // Builds the key by which the kernel's list names a file: major and minor device number in
    // hex, inode in decimal. Device 8:1 with inode 42 gives "08:01:42".
    std::snprintf(file, sizeof file, "%02x:%02x:%llu", ::major(info.st_dev), ::minor(info.st_dev),
                  static_cast<unsigned long long>(info.st_ino));
    // Process 111 locks another inode and 222 is marked "->" as waiting, which leaves 333.
    const std::string list = dir.write("locks", "1: FLOCK  ADVISORY  WRITE 111 00:00:1 0 EOF\n"
                                                "2: -> FLOCK  ADVISORY  WRITE 222 " +
                                                    std::string(file) +
                                                    " 0 EOF\n"
                                                    "3: POSIX  ADVISORY  WRITE 333 " +
                                                    std::string(file) + " 0 EOF\n");
    // This process still holds its real lock on the file, so getting 333 shows that the given list
    // replaces the kernel's.
    EXPECT_EQ(SerialDeviceHolders(device, locks.path(), list).lockingPid, 333);
}

} // namespace
} // namespace orvel
