// orvelctl's look at the serial devices: which are there, which this user may open, and which
// another program holds, without opening any of them.

#include "ctl/CtlCommand.h"
#include "ctl/CtlSession.h"
#include "pages/InterfacePageRules.h"
#include "platform/SerialDevices.h"
#include "platform/SerialLock.h"
#include "platform/SerialPort.h"

#include <string>
#include <vector>

namespace orvel {
namespace {

// The access check decides first. Only a result other than success or denial needs a look at the
// path itself, to tell a missing device from one that fails for another reason.
std::string accessText(const std::string& path) {
    const ApiRet rc = SerialDeviceAccess(path);
    if (rc == NO_ERROR)
        return "Zugriff erlaubt";
    if (rc == ERROR_ACCESS_DENIED) {
        const std::optional<std::string> group = deviceGroupName(path);
        return group ? "kein Zugriff (nur für die Gruppe '" + *group + "')" : "kein Zugriff";
    }
    if (serialPathKind(path) == SerialPathKind::Missing)
        return "nicht vorhanden";
    return "nicht zu öffnen (Fehler " + std::to_string(rc) + ")";
}

// A path that differs from its target shows both, as in "a -> b: Zugriff erlaubt, frei". A held
// device ends in ". " and the holder text in place of ", frei".
std::string deviceLine(const std::string& path, const std::string& lockDir) {
    std::string line = path;
    if (const std::string target = SerialDeviceTarget(path); target != path)
        line += " -> " + target;
    line += ": " + accessText(path);
    const std::string holder = DeviceHolderText(SerialDeviceHolders(path, lockDir));
    line += holder.empty() ? ", frei" : ". " + holder;
    return line;
}

int ports(CtlSession& session, const CtlArguments&) {
    const std::string lockDir = SerialLockDirectory();
    std::vector<std::string> paths;
    // A device given as an option is listed alone and without enumeration, so a wrong path still
    // gets its line, with "nicht vorhanden".
    if (session.options().device) {
        paths.push_back(*session.options().device);
    } else {
        for (const SerialDevice& device : ListSerialDevices())
            paths.push_back(device.path);
    }
    // Only enumeration can leave the list empty. That is no failure: the exit code stays OK.
    if (paths.empty()) {
        session.note("Es sind keine seriellen Schnittstellen vorhanden.");
        return CTL_EXIT_OK;
    }
    for (const std::string& path : paths)
        session.out(deviceLine(path, lockDir));
    return CTL_EXIT_OK;
}

} // namespace

void RegisterPortCommands(CtlRegistry& registry) {
    registry.add({{"ports"}, "ports", {}, {}, 0, ports});
}

} // namespace orvel
