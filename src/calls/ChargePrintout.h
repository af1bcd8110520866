#pragma once
// The exchange's charge printout: one line per call on the charge-logging port, e.g.
//   G  12 | 03.04.97, 10:15  0301234567         3 | 0,36 DM
// The capture listens on the port for as long as it runs, turns each line into a CallEntry,
// appends it to the logged-calls file and shows it on the page. When the logging port is also
// the link port, it gives the port up while another job uses it.

#include "calls/CallListPage.h"
#include "calls/CallRecords.h"
#include "link/LinkPort.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace orvel {

struct AppContext;

/// Assembles printout lines from the characters received: a line ends with a line feed and
/// holds at most the last 80 printable characters before it. Control characters other than the
/// line feed are dropped.
class PrintoutLineRing {
public:
    static constexpr std::size_t kSize = 80;

    /// The completed line when c is a line feed.
    std::optional<std::string> feed(std::uint8_t c);
    void reset();

private:
    std::array<char, kSize> ring_{};
    std::size_t write_ = 0;
    /// Printable characters since the last line feed (at most kSize count).
    std::size_t count_ = 0;
};

/// Reads a printout line into entry (marker 1, record number 0). False for a line that is not
/// laid out as a call line; such lines are dropped. A number longer than 15 characters keeps
/// its first 15.
bool ParseChargeLine(std::string_view line, CallEntry& entry);

/// What the capture does with a call it could not append to the logged-calls file.
enum class UnstoredCall {
    /// Shows it all the same and listens on: the list page shows the call and the file's message.
    Show,
    /// Ends the capture: nobody watches a list that would show the call.
    StopCapture,
};

/// How a capture that nobody watches keeps going (the command-line tool under a service manager).
struct UnattendedCapture {
    /// A device that goes away under the open port (a USB adapter pulled, the line hung up) is
    /// closed, reported once and looked for again at this interval until it can be opened; the
    /// capture then goes on.
    std::uint32_t retryMs = 1000;
    /// A call counts (the page is told of it) only once it is on the disk: the file is synced at
    /// most this long after the first call not yet synced, and whenever the capture stops or
    /// loses its port.
    std::uint32_t syncMs = 1000;
    /// Told that the device went away and that it is back, each once per loss.
    std::function<void(const std::string&)> notice;
};

/// Captures the printout until the page's kind is set in the link state (CALLS_LOG), the port
/// cannot be opened at the start or, with UnstoredCall::StopCapture, a call cannot be stored (the
/// file access layer has told the user). False in that last case. Without unattended, a port
/// that fails is opened again at once and a failed open ends the capture.
bool LogCharges(CallListPage& page, AppContext& context, const PortTiming& timing = {},
                UnstoredCall unstored = UnstoredCall::Show,
                const UnattendedCapture* unattended = nullptr);

bool StartLogCharges(CallListPage& page, AppContext& context);

} // namespace orvel
