#pragma once
// The six data transfers between the exchange and the images in the context: read and write the
// configuration, the speed-dial data and the subscriber data. Each runs on a worker of its own,
// owns the port for its whole run and shows every step in the progress dialog. This is the
// worker's side; TransferStart.h has the exchange page's side (start and completion rules).

#include "context/Settings.h"
#include "link/LinkPort.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace orvel {

struct AppContext;
struct DataSet;
struct LinkJob;

// Job tags: the command ids of the exchange page's buttons. The tag comes back with the job's
// completion.
inline constexpr std::uint32_t TAG_READ_CONFIGURATION = 1416;
inline constexpr std::uint32_t TAG_READ_SPEED_DIAL = 1407;
inline constexpr std::uint32_t TAG_READ_SUBSCRIBERS = 1413;
inline constexpr std::uint32_t TAG_WRITE_CONFIGURATION = 1503;
inline constexpr std::uint32_t TAG_WRITE_SPEED_DIAL = 1504;
inline constexpr std::uint32_t TAG_WRITE_SUBSCRIBERS = 1505;

/// One of the six data jobs.
struct TransferKind {
    std::uint32_t tag;
    std::uint32_t jobBit;
    /// LINK_MODE_READ or LINK_MODE_WRITE.
    std::uint8_t sessionMode;
    DataSetKind dataSet;
    bool write;
    /// The progress dialog's title while the job runs.
    std::string_view title;
};

/// The job of a tag; nullptr for a tag that names none.
const TransferKind* FindTransfer(std::uint32_t tag);
/// The job whose progress title this is; nullptr for any other text.
const TransferKind* FindTransferByTitle(std::string_view title);
DataSet& DataSetOf(AppContext& context, DataSetKind kind);
const DataSet& DataSetOf(const AppContext& context, DataSetKind kind);

// Progress texts of the steps every data job has around its blocks.
inline constexpr std::string_view kProgressPortOpened = "Port geöffnet";
inline constexpr std::string_view kProgressConnected = "Verbindung hergestellt";
inline constexpr std::string_view kProgressDisconnected = "Verbindung beendet";
inline constexpr std::string_view kProgressPortClosed = "Port geschlossen";
/// Whether a progress text names one of those steps rather than a block.
bool IsFrameProgressText(std::string_view text);

/// How long one frame read may take after the port has opened, in read rounds of a second.
inline constexpr std::uint32_t kLinkReadSeconds = 5;

struct TransferResult {
    std::uint32_t tag = 0;
    /// Every block of the job went across.
    bool completed = false;
};

/// The worker's part of the data job named by job.tag, for a job entered with LinkBeginJob:
/// takes the port, opens it, connects, moves the blocks between the exchange and the context's
/// image, closes the port and leaves the job (LinkEndJob). Failures have been reported to the
/// job's owner window.
TransferResult RunTransferJob(LinkJob& job, const PortTiming& timing = {});

/// How many blocks the job of tag requests, as far as the images tell now. A configuration read
/// learns of further ports and of exchange B while it runs, so its count grows.
std::size_t PlannedTransferBlocks(std::uint32_t tag, const AppContext& context);

} // namespace orvel
