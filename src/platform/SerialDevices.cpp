#include "platform/SerialDevices.h"

#include "platform/Errors.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <system_error>
#include <unistd.h>

namespace orvel {
namespace {

namespace fs = std::filesystem;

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

} // namespace orvel
