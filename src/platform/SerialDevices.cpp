/*
 * Lists serial ports for a person to choose from and answers questions about a chosen one: whether
 * it may be opened, which device a link leads to, and who holds it. The list starts with the by-id
 * links under readable labels, followed by the numbered tty entries. A missing folder simply adds
 * no entries, and a link that cannot be resolved falls back to its own path.
 */
#include "platform/SerialDevices.h"

#include "platform/Errors.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <system_error>
#include <unistd.h>

namespace orvel {
namespace {

namespace fs = std::filesystem;

// The order here is the order of the groups in the list. Digits and nothing else must follow the
// prefix, so ttyS0 fits while ttyS and ttySX0 do not.
constexpr std::string_view kTtyPrefixes[] = {"ttyUSB", "ttyACM", "ttyS"};
constexpr std::string_view kBusPrefixes[] = {"usb-", "pci-", "platform-"};

bool startsWith(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

bool allDigits(std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
        return std::isdigit(static_cast<unsigned char>(c)) != 0;
    });
}

/// Cuts "-if<nn>" and "-port<n>" from the end of a by-id name: they tell the interface of the
/// adapter, which a person does not choose by.
std::string_view withoutInterface(std::string_view name) {
    // The port is cut first because it stands behind the interface: Cable_42-if00-port0 becomes
    // Cable_42-if00 and then Cable_42. The offsets 5 and 3 are the lengths of the markers.
    if (const auto port = name.rfind("-port");
        port != std::string_view::npos && allDigits(name.substr(port + 5)))
        name = name.substr(0, port);
    if (const auto interface = name.rfind("-if");
        interface != std::string_view::npos && allDigits(name.substr(interface + 3)))
        name = name.substr(0, interface);
    return name;
}

std::vector<SerialDevice> byId(const fs::path& dir) {
    std::vector<SerialDevice> devices;
    std::error_code error;
    for (const fs::directory_entry& entry : fs::directory_iterator(dir, error)) {
        const std::string name = entry.path().filename().string();
        std::string device;
        // A link to ../../ttyUSB0 contributes its last part, ttyUSB0, to the label. An entry that
        // is not a link keeps an empty device name and gets no brackets.
        if (entry.is_symlink(error))
            device = fs::read_symlink(entry.path(), error).filename().string();
        devices.push_back({entry.path().string(), SerialByIdLabel(name, device)});
    }
    std::sort(devices.begin(), devices.end(),
              [](const SerialDevice& a, const SerialDevice& b) { return a.label < b.label; });
    return devices;
}

std::vector<SerialDevice> ttys(const fs::path& dir, std::string_view prefix) {
    std::vector<std::pair<unsigned long, std::string>> found;
    std::error_code error;
    for (const fs::directory_entry& entry : fs::directory_iterator(dir, error)) {
        const std::string name = entry.path().filename().string();
        if (!startsWith(name, prefix) || !allDigits(std::string_view(name).substr(prefix.size())))
            continue;
        if (entry.is_directory(error))
            continue;
        // The number comes first in the pair so that the sort is numeric: ttyS2 comes before
        // ttyS10, which a sort by path would reverse.
        found.emplace_back(std::stoul(name.substr(prefix.size())), entry.path().string());
    }
    std::sort(found.begin(), found.end());
    std::vector<SerialDevice> devices;
    for (auto& [number, path] : found)
        devices.push_back({path, path});
    return devices;
}

} // namespace

std::string SerialByIdLabel(std::string_view entryName, std::string_view deviceName) {
    std::string_view name = entryName;
    for (const std::string_view bus : kBusPrefixes) {
        if (startsWith(name, bus)) {
            name.remove_prefix(bus.size());
            break;
        }
    }
    // For example, usb-Serial_Cable_42-if00-port0 with the device ttyUSB0 ends up as "Serial Cable
    // 42 (ttyUSB0)".
    std::string label(withoutInterface(name));
    std::replace(label.begin(), label.end(), '_', ' ');
    if (!deviceName.empty())
        label += " (" + std::string(deviceName) + ")";
    return label;
}

std::vector<SerialDevice> ListSerialDevices(const fs::path& root) {
    const fs::path dev = root / "dev";
    std::vector<SerialDevice> devices = byId(dev / "serial" / "by-id");
    for (const std::string_view prefix : kTtyPrefixes) {
        std::vector<SerialDevice> group = ttys(dev, prefix);
        devices.insert(devices.end(), group.begin(), group.end());
    }
    return devices;
}

ApiRet SerialDeviceAccess(const std::string& path) {
    if (::access(path.c_str(), R_OK | W_OK) == 0)
        return NO_ERROR;
    return apiRetFromPathErrno(errno, path, ErrnoOp::Open);
}

std::string SerialDeviceTarget(const std::string& path) {
    std::error_code error;
    if (!fs::is_symlink(path, error))
        return path;
    // canonical follows a whole chain of links and needs the target to exist; for a dangling link
    // the path comes back unchanged.
    const fs::path target = fs::canonical(path, error);
    return error ? path : target.string();
}

SerialDeviceHolder SerialDeviceHolders(const std::string& path, const std::string& lockDir,
                                       const fs::path& procLocks) {
    SerialDeviceHolder holder;
    holder.lockFile = ReadSerialLock(lockDir, path);
    struct stat info {};
    // stat follows links, so a by-id path is matched by the inode of the device node itself. If it
    // fails, the lock file result read above is still returned.
    if (::stat(path.c_str(), &info) != 0)
        return holder;
    // "1: FLOCK  ADVISORY  WRITE 1234 00:05:87 0 EOF": the file by its file system's device
    // numbers (hex) and inode. Waiters ("1: -> FLOCK ...") hold nothing yet.
    std::ifstream locks(procLocks);
    for (std::string line; std::getline(locks, line);) {
        std::istringstream fields(line);
        std::string number, type, mode, access, file;
        long pid = 0;
        if (!(fields >> number >> type) || type == "->")
            continue;
        if (!(fields >> mode >> access >> pid >> file))
            continue;
        unsigned major = 0, minor = 0;
        unsigned long long inode = 0;
        // The device numbers are read as hex and the inode as decimal: fd:01:87 gives 253, 1 and
        // 87.
        if (std::sscanf(file.c_str(), "%x:%x:%llu", &major, &minor, &inode) != 3)
            continue;
        // st_dev is the file system that holds the node, which is what the lock table lists;
        // st_rdev, the device's own number, would not match.
        if (major == ::major(info.st_dev) && minor == ::minor(info.st_dev) &&
            inode == info.st_ino) {
            holder.lockingPid = static_cast<pid_t>(pid);
            break;
        }
    }
    return holder;
}

} // namespace orvel
