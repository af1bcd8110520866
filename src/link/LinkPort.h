#pragma once
// The serial port to the exchange: opened for one job after the main window has handed it over,
// set up from the port's PortConfig, read in rounds of about a second, and handed back with the
// tty's settings restored.

#include "context/PortConfig.h"
#include "platform/ByteChannel.h"
#include "platform/ReturnCodes.h"
#include "platform/SerialPort.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

namespace orvel {

struct AppContext;
struct LinkJob;
struct MissingPortSettings;

/// Lengths of the line's waits. Tests shorten them; the program keeps the defaults.
struct PortTiming {
    /// One read round.
    std::uint32_t roundMs = 1000;
    /// The pause between setting DTR and raising RTS, and between dropping RTS and DTR.
    std::uint32_t lineSettleMs = 500;
};

/// An open port of one job.
class LinkPort {
public:
    /// The read time-out that makes one read one round, in hundredths of a second.
    static constexpr std::uint16_t kRoundTimeout = 100;
    /// Write time-out, in hundredths of a second.
    static constexpr std::uint16_t kWriteTimeout = 500;

    SerialPort serial;
    PortTiming timing;
    std::size_t index = 0;
    /// "COM<n> (<device path>)", for messages about this port.
    std::string device;
    /// The device's path, which tells the main window whether the fax program shares it.
    std::string path;
    /// The device's time-outs could be set up (the device is a terminal). Only then does the
    /// first read take its rounds from the read time-out.
    bool timeoutsValid = false;
    /// Hundredths of a second: readSeconds x 100 after the open, kRoundTimeout once the first
    /// read has turned it into read rounds.
    std::uint16_t readTimeout = 0;
    std::uint16_t writeTimeout = kWriteTimeout;

    std::uint32_t writeTimeoutMs() const { return writeTimeout * 10u; }

    /// Where the frames go and come from: the serial line, unless another channel was put in
    /// its place (a test's exchange in memory).
    ByteChannel& channel() { return channel_ ? *channel_ : serial; }
    /// channel must outlive the port; nullptr goes back to the serial line.
    void setChannel(ByteChannel* channel) { channel_ = channel; }

private:
    ByteChannel* channel_ = nullptr;
};

/// The device of "COM<n>": the environment variable ORVEL_COM<n>, else the profile text
/// "ComDevice<n>", else /dev/ttyS<n-1>.
std::string ComDevicePath(const AppContext& context, std::uint32_t comNumber);

/// Waits for the main window's hand-over, opens and sets up the port of portIndex. readSeconds
/// is how long one frame read may take. A failed open has been reported to the user and gives
/// an empty pointer.
std::unique_ptr<LinkPort> LinkOpenPort(AppContext& context, std::size_t portIndex,
                                       std::uint32_t readSeconds, const PortTiming& timing = {});

/// LinkOpenPort without a message: a capture that waits for its device to come back tries again
/// and again, and says once itself that it waits.
std::unique_ptr<LinkPort> LinkOpenPortQuietly(AppContext& context, std::size_t portIndex,
                                              std::uint32_t readSeconds,
                                              const PortTiming& timing = {});

/// Puts channel in place of the device of every port opened from now on, as a terminal that
/// answers at once (an exchange in memory); nullptr goes back to the devices. Set it before any
/// job starts; channel must outlive the jobs.
void LinkUseChannel(ByteChannel* channel);

/// Drops the lines, restores the tty, closes it and hands the port back to the main window.
void LinkClosePort(AppContext& context, std::unique_ptr<LinkPort> port);

/// Reads up to buffer.size() bytes in at most the job's read rounds, stopping early when the job
/// is no longer active. Returns the code of the last read; received tells how much arrived.
ApiRet LinkRead(LinkJob& job, std::span<std::uint8_t> buffer, std::size_t& received);
/// One read round on the job's port: whatever of buffer arrives within it.
ApiRet LinkReadRound(LinkJob& job, std::span<std::uint8_t> buffer, std::size_t& received);

/// The first of COM1 to COM9 that can be opened (it is closed again), else 1.
std::uint32_t FindOpenableComPort(const AppContext& context);

/// The first-start settings of a port on COM comNumber: index 0 one stop bit, no parity,
/// 4800 bit/s, DTR off; index 1 the same at 9600 bit/s with DTR on.
PortConfig DefaultPortConfig(std::size_t portIndex, std::uint32_t comNumber);

/// Fills the port settings the profile did not hold, each on the first COM port that opens.
void SetDefaultPorts(AppContext& context, const MissingPortSettings& missing);

} // namespace orvel
