#pragma once
// The call-data jobs without a list page, for the command-line tool: a page stand-in that only
// knows its record file answers the jobs' requests on the calling thread.

#include "RyWinLib/UserDialogs.h"
#include "calls/CallNames.h"
#include "calls/CallRecords.h"
#include "calls/CallRows.h"
#include "calls/ChargePrintout.h"
#include "link/LinkPort.h"
#include "platform/ReturnCodes.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace orvel {

struct AppContext;

struct StoreReadOutcome {
    /// Whether the record file could be opened, and so the store was read (as far as the link
    /// allowed).
    bool read = false;
    /// Whether the file holds every record read, on the disk; without it the store was not
    /// emptied.
    bool stored = false;
    /// Whether the line held out until the store's end; without it the store was not emptied.
    bool complete = false;
    std::uint32_t newCount = 0;
    std::uint32_t present = 0;
    /// The report as the result box shows it, without the offer to delete.
    std::string text;
};

/// Reads the charge store (CALLS_1000) or the incoming-call store (CALLS_75) into recordFile
/// without asking anything; with deleteAfter the store is emptied once it has been read. The
/// messages of the line and the file go to owner's boxes (none without an owner).
StoreReadOutcome ReadStoreToFile(AppContext& context, CallListKind kind,
                                 const std::string& recordFile, bool deleteAfter,
                                 WindowRef owner = nullptr, const PortTiming& timing = {});

/// Opens the logged-calls file for appending (creating it if missing) and closes it again: whether
/// a capture can store its calls there. A return code.
ApiRet ProbeCallsFile(const std::string& callsFile);

/// Captures the charge printout into callsFile, calling onCall for each call once it is on the
/// disk, until StopCapture is called (from another thread) or the port cannot be opened at the
/// start; a device that goes away later is waited for (see UnattendedCapture). Nothing is
/// captured into a file that cannot be opened (its return code), and a call that cannot be stored
/// ends the capture (CALLS_WRITE_FAILED); the file access layer has then told the user why.
ApiRet CaptureCalls(AppContext& context, const std::string& callsFile,
                    std::function<void(const CallEntry&)> onCall, const PortTiming& timing = {},
                    const UnattendedCapture& unattended = {});
void StopCapture(AppContext& context);

/// The text table of all records of a record file, as a list page exports it (numbers without
/// speed-dial names unless names are given). ERROR_FILE_NOT_FOUND and the like when the file
/// cannot be read.
ApiRet ExportRecordFile(const std::string& recordFile, CallListKind kind, std::string& table,
                        const SpeedDialNames* names = nullptr);

} // namespace orvel
