#pragma once
// One running transfer job and the bookkeeping that lets several jobs share the serial port:
// their bits in LinkState, cancellation, and the port mutex.

#include "RyWinLib/UserDialogs.h"
#include "context/LinkState.h"
#include "platform/Semaphores.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string_view>

namespace orvel {

struct AppContext;
class LinkPort;

/// The title of the link's message boxes.
inline constexpr std::string_view LINK_BOX_TITLE = "Vizivuv - Konfig";

/// The most data bytes one frame carries (255 less the 4-byte header).
inline constexpr std::size_t LINK_MAX_DATA = 251;

/// One record per running job, created by whoever starts the job and passed to every link
/// operation. Not copyable: it owns the open port.
struct LinkJob {
    LinkJob();
    ~LinkJob();
    LinkJob(const LinkJob&) = delete;
    LinkJob& operator=(const LinkJob&) = delete;

    AppContext* context = nullptr;
    /// Receives error boxes, progress and the completion; nullptr reports nothing.
    WindowRef ownerWindow = nullptr;
    /// Handed back with the completion.
    std::uint32_t tag = 0;
    /// Block type or command of the single-block and the service job.
    std::uint32_t command = 0;
    /// Parameter or length of the same jobs.
    std::uint32_t parameter = 0;
    /// Service job: how many service windows use the open session.
    std::uint32_t sessionUsers = 0;
    /// The open port; empty while the port is not open.
    std::unique_ptr<LinkPort> port;
    /// How many read rounds of about a second one read may use.
    std::uint32_t readRounds = 0;
    /// This job's bit in LinkState.
    std::uint32_t jobBit = 0;

    /// Service job: posted when a service window has a command for it.
    EventSem serviceEvent;
    /// Single-block job: the block that was read.
    std::array<std::uint8_t, LINK_MAX_DATA> data{};
};

/// Enters the job: clears the no-answer bit, sets the job's running bit and stores it in the
/// job, counts single-block jobs, and marks the shared port as borrowed when the link port is the
/// charge-logging port and the job is not the logger.
void LinkBeginJob(LinkJob& job, std::uint32_t jobBit);
/// Leaves the job (for single-block jobs: the last one leaves). The running bit is cleared when
/// the job is still active or clearIfCancelled is set; a cancelled job ended without it leaves its
/// bit for the canceller to see. Read jobs end with clearIfCancelled set, write jobs and the
/// service job without.
void LinkEndJob(LinkJob& job, bool clearIfCancelled);
/// False when the job runs and its cancel bit or the no-answer bit is set.
bool LinkJobActive(const LinkJob& job);
void LinkClearCancel(LinkJob& job);
/// Takes the port mutex in 60-second waits for as long as the job is active. True when the
/// mutex is held and the job is active; a job cancelled meanwhile gets false and holds nothing.
bool LinkAcquire(LinkJob& job);
void LinkRelease(LinkJob& job);

/// Whether the link port and the charge-logging port are the same COM port.
bool LinkPortsShared(const AppContext& context);

} // namespace orvel
