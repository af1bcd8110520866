/*
 * Runs two kinds of jobs against the exchange and decodes the blocks they fetch. A single-block
 * job is complete in itself: it opens the port, connects, reads one block and closes the port. A
 * service session instead keeps its port open between commands, and each later command borrows
 * that port while it holds the port mutex. For both kinds a Start function runs the matching Run
 * function on a worker thread and posts the completion to the window thread. The remaining
 * functions turn version, CRC and protocol blocks into a family, text or file lines.
 */
#include "link/ServiceJobs.h"

#include "context/AppContext.h"
#include "data/FileAccess.h"
#include "data/ImageFields.h"
#include "link/JobThreads.h"
#include "link/LinkFrames.h"
#include "link/LinkJob.h"
#include "link/LinkPort.h"
#include "link/LinkReport.h"
#include "link/LinkWindows.h"
#include "link/TransferJobs.h"

#include <algorithm>
#include <cstdio>

namespace orvel {
namespace {

/// The exchange may take a while to gather a service item; one read waits this many rounds.
constexpr std::uint32_t kSingleBlockReadRounds = 60;

constexpr char kVizivuvLetter = 'E';

constexpr std::uint16_t kWrongAnswerHelpId = 4600;

// Protocol log: a 16-bit entry count, then 16 entries of 7 bytes.
constexpr std::size_t kProtocolCount = 0;
// Entry i starts at 2 + 7 * i, so the sixteenth starts at 107 and the whole log takes 114 bytes.
constexpr std::size_t kProtocolEntries = 2;
constexpr std::size_t kProtocolEntrySize = 7;
constexpr std::size_t kProtocolMaxEntries = 16;
constexpr std::size_t kEntryFunction = 0;
constexpr std::size_t kEntryLine = 2;
constexpr std::size_t kEntryError = 4;
constexpr std::size_t kEntryTask = 6;

// The parameters are unsigned long, so each conversion in format needs the l modifier. Arguments
// the format does not use are ignored, and text beyond 63 characters is cut off.
std::string formatted(const char* format, unsigned long a, unsigned long b = 0, unsigned long c = 0,
                      unsigned long d = 0) {
    char text[64];
    std::snprintf(text, sizeof text, format, a, b, c, d);
    return text;
}

bool isS0Function(std::uint32_t command) {
    return command <= 2 || command == SERVICE_S0_OFF;
}

bool isDisconnect(std::uint32_t command) {
    return command == SERVICE_DISCONNECT || command == SERVICE_DISCONNECT_REFUSED;
}

// Command 16: opens port and session and leaves both open for the commands that follow. The
// port mutex is held only while the session is set up.
std::uint32_t connectSession(LinkJob& session, const PortTiming& timing) {
    AppContext& context = *session.context;
    // The result tells how far the connect got: SERVICE_NOT_DONE when the port mutex was not
    // obtained, LINK_FAILED when the port did not open, otherwise the code of LinkConnect.
    std::uint32_t result = SERVICE_NOT_DONE;
    LinkBeginJob(session, LINK_JOB_SERVICE);
    if (LinkAcquire(session)) {
        session.port = LinkOpenPort(context, kConfigPort, kLinkReadSeconds, timing);
        result = LINK_FAILED;
        if (session.port) {
            result = ReportLinkResult(session, LinkConnect(session, LINK_MODE_READ)).code;
            // Moving the port out leaves session.port empty, which later commands take as no open
            // session.
            if (result != LINK_OK)
                LinkClosePort(context, std::move(session.port));
        }
        LinkRelease(session);
    }
    LinkEndJob(session, false);
    return result;
}

// One command on the open session; the request borrows the session's port.
ServiceResult sendCommand(LinkJob& request, std::uint32_t sessionUsers) {
    // A command that belongs to none of the groups below sends nothing and comes back as
    // SERVICE_NOT_DONE.
    ServiceResult out{SERVICE_NOT_DONE, request.command, request.parameter};
    const auto parameter = static_cast<std::uint8_t>(request.parameter);
    if (isS0Function(request.command)) {
        out.result =
            ReportLinkResult(
                request,
                LinkServiceCommandG(request, static_cast<std::uint8_t>(request.command), parameter))
                .code;
    } else if (request.command == SERVICE_CALL || request.command == SERVICE_TONE) {
        out.result =
            ReportLinkResult(
                request,
                LinkServiceCommand(request, static_cast<std::uint8_t>(request.command), parameter))
                .code;
    } else if (isDisconnect(request.command)) {
        // The returned command tells the caller what became of the disconnect. While the session
        // still has users it stays refused and the port stays open.
        out.command = SERVICE_DISCONNECT_REFUSED;
        if (sessionUsers == 0) {
            out.command = SERVICE_DISCONNECT;
            out.result = ReportLinkResult(request, LinkDisconnect(request)).code;
            // The port is closed even when the disconnect failed. request.port is empty
            // afterwards, and handing it back empties the session's port too.
            LinkClosePort(*request.context, std::move(request.port));
        }
    }
    return out;
}

// The version decides the family and with it the header of every file written, so a reply that
// tells no family is asked for once more before the read counts as failed. The first attempt
// reports nothing: what went wrong then is only worth telling if it happens again.
bool readVersion(LinkJob& job, std::span<std::uint8_t> dest) {
    const WindowRef owner = job.ownerWindow;
    // The family is only looked at when the read succeeded, so an incomplete block is never
    // judged.
    bool read = LinkReadBlock(job, job.command, 0, dest).ok() &&
                FamilyFromVersion(dest) != ExchangeFamily::Unknown;
    if (read || !LinkJobActive(job))
        return read;
    // Whatever is left of a broken reply must not be taken for the start of the next one.
    std::array<std::uint8_t, LINK_FRAME_SIZE> leftover{};
    std::size_t dropped = 0;
    LinkReadRound(job, leftover, dropped);
    if (!ReportLinkResult(job, LinkReadBlock(job, job.command, 0, dest)).ok())
        return false;
    if (FamilyFromVersion(dest) != ExchangeFamily::Unknown)
        return true;
    // Here the second read itself succeeded, so ReportLinkResult had nothing to show and the
    // missing version text needs a box of its own.
    if (owner && LinkJobActive(job))
        RyMessageBox(owner,
                     "Anlage antwortet falsch\n\nDie Anlage hat keinen Versionstext gesendet; "
                     "ob sie eine VIZIVUV oder eine DEVUZI ist, bleibt unbekannt.",
                     LINK_BOX_TITLE, kWrongAnswerHelpId, MB_OK | MB_ERROR);
    return false;
}

} // namespace

// Takes over the job and gives it to completed together with the result. When the thread does not
// start, the job is ended here, completed is not called and the record is freed. The context is
// captured by reference and must outlive the worker.
bool StartSingleBlockJob(std::unique_ptr<LinkJob> job, SingleBlockCompletion completed,
                         const PortTiming& timing) {
    LinkBeginJob(*job, LINK_JOB_SINGLE_BLOCK);
    AppContext& context = *job->context;
    const WindowRef owner = job->ownerWindow;
    // Shared so that the worker's call can be copied; the owner gets the record itself.
    auto record = std::make_shared<std::unique_ptr<LinkJob>>(std::move(job));
    const bool started = StartJobThread(owner, [&context, record, completed, timing] {
        const std::uint32_t result = RunSingleBlockJob(**record, timing);
        PostToWindowThread(context, [record, completed, result] {
            if (completed)
                completed(std::move(*record), result);
        });
    });
    if (!started)
        LinkEndJob(**record, true);
    return started;
}

// Expects LinkBeginJob to have been called for the job, and ends the job itself on every path.
std::uint32_t RunSingleBlockJob(LinkJob& job, const PortTiming& timing) {
    AppContext& context = *job.context;
    bool read = false;
    if (LinkAcquire(job)) {
        job.port = LinkOpenPort(context, kConfigPort, kLinkReadSeconds, timing);
        if (job.port) {
            if (ReportLinkResult(job, LinkConnect(job, LINK_MODE_READ)).ok()) {
                // The longer wait covers the block read only; the usual number of rounds is back
                // before the disconnect.
                job.readRounds = kSingleBlockReadRounds;
                // The parameter is the wanted length, limited to the job's buffer so that a larger
                // value cannot make the span run past it.
                const std::size_t length = std::min<std::size_t>(job.parameter, job.data.size());
                const auto dest = std::span(job.data).first(length);
                read = job.command == SERVICE_BLOCK_VERSION
                           ? readVersion(job, dest)
                           : ReportLinkResult(job, LinkReadBlock(job, job.command, 0, dest)).ok();
                job.readRounds = kLinkReadSeconds;
                if (job.command != SERVICE_BLOCK_PROTOCOL)
                    ReportLinkResult(job, LinkDisconnect(job));
            }
            LinkClosePort(context, std::move(job.port));
        }
        LinkRelease(job);
    }
    // Sampled before the job is ended. Cancelling outranks a finished read: a block that arrived
    // complete still gives SINGLE_BLOCK_CANCELLED.
    const bool cancelled = (context.linkState.load() & linkCancelBit(LINK_JOB_SINGLE_BLOCK)) != 0;
    LinkEndJob(job, true);
    if (cancelled)
        return SINGLE_BLOCK_CANCELLED;
    return read ? SINGLE_BLOCK_OK : SINGLE_BLOCK_FAILED;
}

// Takes the text up to the first zero byte, or the whole block when it holds none.
std::string VersionText(std::span<const std::uint8_t> block) {
    const auto end = std::find(block.begin(), block.end(), std::uint8_t{0});
    return std::string(block.begin(), end);
}

// Only the first byte counts: 'E' means Vizivuv, any other non-zero byte Devuzi. An empty block or
// a leading zero tells no family.
ExchangeFamily FamilyFromVersion(std::span<const std::uint8_t> block) {
    if (block.empty() || block[0] == 0)
        return ExchangeFamily::Unknown;
    return block[0] == kVizivuvLetter ? ExchangeFamily::Vizivuv : ExchangeFamily::Devuzi;
}

// A block without a family leaves the context's family as it was.
bool ApplyVersion(AppContext& context, std::span<const std::uint8_t> block) {
    const ExchangeFamily family = FamilyFromVersion(block);
    if (family == ExchangeFamily::Unknown)
        return false;
    context.setFamily(family);
    return true;
}

// The value is little-endian: the bytes 34 12 give "CRC = 1234". A block shorter than two bytes
// shows 0000.
std::string CrcText(std::span<const std::uint8_t> block) {
    const std::uint16_t value = block.size() >= 2 ? LoadLe16(block.data()) : 0;
    return formatted("CRC = %04lx", value);
}

// This is the count as the exchange sent it, which may be larger than the number of entries the
// log can hold.
std::uint16_t ProtocolEntryCount(const ProtocolLog& log) {
    return LoadLe16(log.data() + kProtocolCount);
}

std::vector<ProtocolEntry> ProtocolEntries(const ProtocolLog& log) {
    // A count of 20 is cut to 16, which keeps the loop inside the log.
    const std::size_t count = std::min<std::size_t>(ProtocolEntryCount(log), kProtocolMaxEntries);
    std::vector<ProtocolEntry> entries(count);
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint8_t* entry = log.data() + kProtocolEntries + i * kProtocolEntrySize;
        entries[i].function = LoadLe16(entry + kEntryFunction);
        entries[i].line = LoadLe16(entry + kEntryLine);
        entries[i].error = LoadLe16(entry + kEntryError);
        entries[i].task = entry[kEntryTask];
    }
    return entries;
}

std::string ProtocolLine(const ProtocolEntry& entry) {
    return formatted("%04lX ; %04lX ; %04lX ; %04lu", entry.task, entry.function, entry.error,
                     entry.line);
}

std::string ProtocolFileText(const ProtocolLog& log) {
    std::string text = "Task ; Fnkt ; Error; Line\n";
    for (const ProtocolEntry& entry : ProtocolEntries(log))
        text += ProtocolLine(entry) + "\n";
    // The extra line breaks leave two empty lines between logs appended to the same file.
    return text + "\n\n";
}

bool AppendProtocolFile(WindowRef owner, const std::string& name, const ProtocolLog& log) {
    const std::string text = ProtocolFileText(log);
    FileHandle file = OpenFile(owner, name, 0, OF_APPEND_RECORDS);
    if (!file)
        return false;
    const bool written =
        WriteFile(file, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()),
                  name, owner);
    // CloseFile stands first so that the file is closed even after a failed write; either failure
    // makes the result false.
    return CloseFile(file, owner) && written;
}

// The worker uses session by reference, so it must live until the command has run. False means
// that no thread was started and completed will not be called.
bool StartServiceJob(LinkJob& session, std::uint32_t command, std::uint32_t parameter,
                     std::uint32_t sessionUsers, ServiceCompletion completed,
                     const PortTiming& timing) {
    AppContext& context = *session.context;
    return StartJobThread(session.ownerWindow, [&context, &session, command, parameter,
                                                sessionUsers, completed, timing] {
        const ServiceResult result =
            RunServiceJob(session, command, parameter, sessionUsers, timing);
        PostToWindowThread(context, [completed, result] {
            if (completed)
                completed(result);
        });
    });
}

ServiceResult RunServiceJob(LinkJob& session, std::uint32_t command, std::uint32_t parameter,
                            std::uint32_t sessionUsers, const PortTiming& timing) {
    if (command == SERVICE_CONNECT)
        return {connectSession(session, timing), command, parameter};

    // The requester may go on: everything this command needs has been handed over.
    session.serviceEvent.post();
    // Each command gets a record of its own, so its number and parameter do not overwrite those in
    // the session.
    LinkJob request;
    request.context = session.context;
    request.ownerWindow = session.ownerWindow;
    request.tag = session.tag;
    request.command = command;
    request.parameter = parameter;
    request.sessionUsers = sessionUsers;
    LinkBeginJob(request, LINK_JOB_SERVICE);

    // Stands when the mutex is not obtained or the session has no port; a disconnect then counts
    // as refused.
    ServiceResult out{SERVICE_NOT_DONE,
                      isDisconnect(command) ? SERVICE_DISCONNECT_REFUSED : command, parameter};
    if (LinkAcquire(request)) {
        // The session's port and read rounds are only touched while the port mutex is held.
        if (session.port) {
            // The port is only lent: it moves to the request for the command and back before the
            // mutex is released, so the next command finds it again.
            request.port = std::move(session.port);
            request.readRounds = session.readRounds;
            out = sendCommand(request, sessionUsers);
            session.port = std::move(request.port);
        }
        LinkRelease(request);
    }
    LinkEndJob(request, false);
    return out;
}

} // namespace orvel
