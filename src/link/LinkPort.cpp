#include "link/LinkPort.h"

#include "RyWinLib/RyApiError.h"
#include "context/AppContext.h"
#include "context/Settings.h"
#include "link/LinkJob.h"
#include "link/LinkWindows.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>
#include <unistd.h>

namespace orvel {
namespace {

constexpr std::uint32_t kHandoverSliceMs = 500;
constexpr std::uint32_t kHandoverLimitMs = 60000;
constexpr std::uint16_t kOpenErrorHelpId = 4900;
constexpr std::size_t kMaxDevicePath = 4096;
constexpr std::uint32_t kComPortsTried = 9;
constexpr std::uint8_t kDataBits = 8;

// Modem-control steps as on-mask, off-mask pairs.
struct ModemStep {
    std::uint8_t on;
    std::uint8_t off;
};
constexpr ModemStep kDtrRtsOff{0x00, 0xFC};
constexpr ModemStep kDtrOn{MODEM_DTR, 0xFF};
constexpr ModemStep kDtrOff{0x00, 0xFE};
constexpr ModemStep kRtsOn{MODEM_RTS, 0xFF};
constexpr ModemStep kRtsOff{0x00, 0xFD};

// First-start settings: rate index 9 is 4800 bit/s, 11 is 9600 bit/s.
constexpr std::uint8_t kConfigPortDefault = 9 << PortConfig::kRateShift;
constexpr std::uint8_t kChargePortDefault = (11 << PortConfig::kRateShift) | PortConfig::kDtr;

void sleepMs(std::uint32_t ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// Return codes of the line set-up are not looked at: many devices (a pseudo-terminal among
// them) refuse some of the steps, and the line works regardless.
void setModem(SerialPort& serial, ModemStep step) {
    serial.setModemControl(step.on, step.off);
}

// Asks the main window for the port and waits until it is handed over, any job is cancelled or
// the limit has passed. The open goes ahead in every case.
void waitForPort(AppContext& context, std::size_t portIndex, const std::string& path) {
    RequestPortHandover(context, PortHandoverStep::Wanted, portIndex, path);
    for (std::uint32_t waited = 0; waited < kHandoverLimitMs; waited += kHandoverSliceMs) {
        if ((context.linkState.load() & LINK_CANCEL_MASK) != 0)
            return;
        if (context.portEvent.wait(kHandoverSliceMs) == NO_ERROR)
            return;
    }
}

std::string deviceLabel(std::uint32_t comNumber, const std::string& path) {
    return "COM" + std::to_string(comNumber) + " (" + path + ")";
}

// The system text alone ("Der Zugriff wurde verweigert.") does not tell what to change; this is
// the likely cause in the user's terms.
std::string openFailureCause(ApiRet rc, const std::string& path,
                             const std::optional<SerialLockOwner>& lockOwner) {
    switch (serialPathKind(path)) {
    case SerialPathKind::Missing:
        return "Das Gerät " + path + " existiert nicht.";
    case SerialPathKind::Directory:
        return path + " ist ein Verzeichnis und keine serielle Schnittstelle.";
    case SerialPathKind::OtherFile:
        return path +
               " ist keine serielle Schnittstelle (kein zeichenorientiertes Gerät). Es wurde "
               "nichts hineingeschrieben.";
    case SerialPathKind::CharacterDevice:
    case SerialPathKind::Unknown:
        break;
    }
    // The lock file names the holder, which the system's own answer never does.
    if (rc == ERROR_SHARING_VIOLATION && lockOwner && lockOwner->pid != ::getpid())
        return "Das Gerät " + path + " wird vom Prozess " + std::to_string(lockOwner->pid) +
               " benutzt (Sperrdatei " + lockOwner->file + ").";
    if (rc == ERROR_SHARING_VIOLATION)
        return "Das Gerät " + path + " wird von einem anderen Programm benutzt.";
    if (rc == ERROR_ACCESS_DENIED) {
        // On Linux that is nearly always a missing group membership.
        if (const std::optional<std::string> group = deviceGroupName(path))
            return "Das Gerät gehört der Gruppe '" + *group +
                   "'. Wer die Schnittstelle benutzen will, muss Mitglied dieser Gruppe sein "
                   "(unter Debian: dialout).";
    }
    return {};
}

void reportOpenFailure(AppContext& context, ApiRet rc, std::uint32_t comNumber,
                       const std::string& path, const std::optional<SerialLockOwner>& lockOwner) {
    std::string text = RyApiErrorText(rc, "open", deviceLabel(comNumber, path));
    if (const std::string cause = openFailureCause(rc, path, lockOwner); !cause.empty())
        text += "\n\n" + cause;
    RyMessageBox(context.mainWindow, text, LINK_BOX_TITLE, kOpenErrorHelpId, MB_CANCEL | MB_ERROR,
                 rc);
}

void setUpLine(LinkPort& port, const PortConfig& config, std::uint32_t readSeconds) {
    SerialPort& serial = port.serial;
    setModem(serial, kDtrRtsOff);
    serial.setBitRate(config.bitRate());
    serial.setLineControl(kDataBits, static_cast<SerialParity>(config.parity()),
                          config.twoStopBits() ? 2 : 1);
    if (serial.isTerminal()) {
        port.timeoutsValid = true;
        port.readTimeout =
            static_cast<std::uint16_t>(std::min<std::uint32_t>(readSeconds, 0xFFFF / 100) * 100);
        port.writeTimeout = LinkPort::kWriteTimeout;
        serial.setRawMode();
    }
    setModem(serial, kDtrRtsOff);
    setModem(serial, config.dtr() ? kDtrOn : kDtrOff);
    sleepMs(port.timing.lineSettleMs);
    setModem(serial, kRtsOn);
    // The answer to a request of a job that was cancelled may still wait in the line; taken for
    // the answer to this job's connect it would fail the connect. What waits on the logging port
    // is printout that arrived while the line was set up, and that is kept.
    if (port.index != kChargePort)
        serial.discardInput();
}

} // namespace

std::string ComDevicePath(const AppContext& context, std::uint32_t comNumber) {
    const std::string number = std::to_string(comNumber);
    const std::string variable = "ORVEL_COM" + number;
    if (const char* path = std::getenv(variable.c_str()); path && *path)
        return path;
    if (auto path = context.frame.profile->queryText(context.frame.applicationName,
                                                     "ComDevice" + number, kMaxDevicePath))
        return *path;
    return "/dev/ttyS" + std::to_string(comNumber - 1);
}

namespace {
// A channel in place of every device (an exchange in memory), or nothing.
std::atomic<ByteChannel*> channelInUse{nullptr};

std::unique_ptr<LinkPort> openPort(AppContext& context, std::size_t portIndex,
                                   std::uint32_t readSeconds, const PortTiming& timing,
                                   bool report) {
    const PortConfig config = context.ports[portIndex].load();
    const std::uint32_t comNumber = config.comNumber();
    const std::string path = ComDevicePath(context, comNumber);
    waitForPort(context, portIndex, path);
    std::this_thread::yield();

    auto port = std::make_unique<LinkPort>();
    port->timing = timing;
    port->index = portIndex;
    port->device = deviceLabel(comNumber, path);
    port->path = path;
    if (ByteChannel* channel = channelInUse.load()) {
        port->setChannel(channel);
        port->timeoutsValid = true;
        port->readTimeout =
            static_cast<std::uint16_t>(std::min<std::uint32_t>(readSeconds, 0xFFFF / 100) * 100);
        context.startFlags.set(SF_PORT_OPEN);
        return port;
    }
    ApiRet rc = port->serial.open(path);
    // The fax program may still hold the port although it was asked to let go; when it can be
    // told to stop receiving, ask once more.
    if (rc == ERROR_SHARING_VIOLATION &&
        context.fax.has(FaxSettings::kValidBits, FaxSettings::kOffMsgValid)) {
        waitForPort(context, portIndex, path);
        rc = port->serial.open(path);
    }
    if (rc != NO_ERROR) {
        if (report)
            reportOpenFailure(context, rc, comNumber, path, port->serial.lockOwner());
        // Give the port back, so that a fax program told to stop receiving is switched on again.
        RequestPortHandover(context, PortHandoverStep::Released, portIndex, path);
        return nullptr;
    }
    setUpLine(*port, config, readSeconds);
    context.startFlags.set(SF_PORT_OPEN);
    return port;
}

} // namespace

void LinkUseChannel(ByteChannel* channel) {
    channelInUse.store(channel);
}

std::unique_ptr<LinkPort> LinkOpenPort(AppContext& context, std::size_t portIndex,
                                       std::uint32_t readSeconds, const PortTiming& timing) {
    return openPort(context, portIndex, readSeconds, timing, true);
}

std::unique_ptr<LinkPort> LinkOpenPortQuietly(AppContext& context, std::size_t portIndex,
                                              std::uint32_t readSeconds, const PortTiming& timing) {
    return openPort(context, portIndex, readSeconds, timing, false);
}

void LinkClosePort(AppContext& context, std::unique_ptr<LinkPort> port) {
    if (!port)
        return;
    context.startFlags.clear(SF_PORT_OPEN);
    setModem(port->serial, kRtsOff);
    sleepMs(port->timing.lineSettleMs);
    setModem(port->serial, kDtrOff);
    port->serial.close();
    const std::size_t index = port->index;
    const std::string path = port->path;
    port.reset();
    RequestPortHandover(context, PortHandoverStep::Released, index, path);
}

ApiRet LinkRead(LinkJob& job, std::span<std::uint8_t> buffer, std::size_t& received) {
    received = 0;
    if (!job.port)
        return ERROR_INVALID_HANDLE;
    LinkPort& port = *job.port;
    // The first read after an open turns the read time-out into whole rounds of a second.
    if (port.timeoutsValid && port.readTimeout != LinkPort::kRoundTimeout) {
        job.readRounds = port.readTimeout / LinkPort::kRoundTimeout;
        port.readTimeout = LinkPort::kRoundTimeout;
    }
    ApiRet rc = NO_ERROR;
    for (std::uint32_t round = 0;
         rc == NO_ERROR && received < buffer.size() && LinkJobActive(job) && round < job.readRounds;
         ++round) {
        std::size_t got = 0;
        rc = port.channel().read(buffer.subspan(received), got, port.timing.roundMs);
        received += got;
    }
    return rc;
}

ApiRet LinkReadRound(LinkJob& job, std::span<std::uint8_t> buffer, std::size_t& received) {
    received = 0;
    if (!job.port)
        return ERROR_INVALID_HANDLE;
    return job.port->channel().read(buffer, received, job.port->timing.roundMs);
}

std::uint32_t FindOpenableComPort(const AppContext& context) {
    for (std::uint32_t comNumber = 1; comNumber <= kComPortsTried; ++comNumber) {
        SerialPort probe;
        if (probe.open(ComDevicePath(context, comNumber)) == NO_ERROR)
            return comNumber;
    }
    return 1;
}

PortConfig DefaultPortConfig(std::size_t portIndex, std::uint32_t comNumber) {
    PortConfig config;
    config.bytes[0] = static_cast<std::uint8_t>((comNumber - 1) & PortConfig::kPortMask);
    config.bytes[1] = portIndex == kConfigPort ? kConfigPortDefault : kChargePortDefault;
    return config;
}

void SetDefaultPorts(AppContext& context, const MissingPortSettings& missing) {
    if (missing.config)
        context.ports[kConfigPort].store(
            DefaultPortConfig(kConfigPort, FindOpenableComPort(context)));
    if (missing.charge)
        context.ports[kChargePort].store(
            DefaultPortConfig(kChargePort, FindOpenableComPort(context)));
}

} // namespace orvel
