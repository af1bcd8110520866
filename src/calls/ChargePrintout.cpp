#include "calls/ChargePrintout.h"

#include "context/AppContext.h"
#include "data/FileAccess.h"
#include "link/JobThreads.h"
#include "link/LinkJob.h"
#include "platform/File.h"
#include "platform/Threads.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <limits>
#include <thread>
#include <vector>

namespace orvel {
namespace {

using SteadyClock = std::chrono::steady_clock;

// The printout's layout, relative to the first "|".
constexpr std::size_t kTypeBeforeBar = 6;
constexpr std::size_t kDateAfterBar = 2;
constexpr std::size_t kNumberAfterDate = 17;
constexpr std::string_view kPrivatePrefix = "- Priv";
constexpr std::uint32_t kPfennigPerMark = 100;

// The capture's timing.
constexpr std::uint32_t kSharedPortPauseMs = 1500;
constexpr std::uint32_t kFirstTimeoutPauseMs = 500;
constexpr std::uint32_t kYieldPollMs = 500;
constexpr std::uint32_t kIdleReadsToClose = 2;
constexpr int kAppendAttempts = 5;
constexpr std::uint32_t kAppendPauseMs = 1000;
constexpr int kTimeCriticalLevel = 31;
constexpr std::uint8_t kLineFeed = 0x0A;
constexpr std::uint8_t kFirstPrintable = 0x20;
/// Bytes taken from the port at once: a line and a half of the printout.
constexpr std::size_t kReadChunk = 128;

void sleepMs(std::uint32_t ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

std::size_t skipBlanks(const std::string& line, std::size_t pos) {
    while (pos < line.size() && line[pos] == ' ')
        ++pos;
    return pos;
}

std::size_t nextDigit(const std::string& line, std::size_t pos) {
    while (pos < line.size() && !isDigit(line[pos]))
        ++pos;
    return pos < line.size() ? pos : std::string::npos;
}

// The subscriber in front of the first "|": a run of digits, else 255.
std::uint32_t readSubscriber(const std::string& line, std::size_t& pos) {
    if (pos >= line.size() || !isDigit(line[pos]))
        return kNoSubscriber;
    std::uint64_t value = 0;
    for (; pos < line.size() && isDigit(line[pos]); ++pos)
        value = std::min<std::uint64_t>(value * 10 + static_cast<unsigned>(line[pos] - '0'),
                                        std::numeric_limits<std::uint32_t>::max());
    return static_cast<std::uint32_t>(value);
}

// The number column; pos moves behind a digit run only.
std::string readNumber(const std::string& line, std::size_t& pos) {
    if (pos < line.size() && isDigit(line[pos])) {
        const std::size_t start = pos;
        while (pos < line.size() && static_cast<unsigned char>(line[pos]) > kFirstPrintable)
            ++pos;
        return line.substr(start, std::min(pos - start, kNumberTextMax));
    }
    if (line.compare(pos, kPrivatePrefix.size(), kPrivatePrefix) == 0)
        return std::string(kPrivateNumberText);
    return {};
}

// The decimal number whose digits start at pos, at most maxDigits of them; pos moves behind
// them. None when it does not fit 32 bits.
std::optional<std::uint32_t> readUnsigned(const std::string& line, std::size_t& pos,
                                          std::size_t maxDigits = std::string::npos) {
    std::uint64_t value = 0;
    for (std::size_t digits = 0; pos < line.size() && isDigit(line[pos]) && digits < maxDigits;
         ++pos, ++digits) {
        value = value * 10 + static_cast<unsigned>(line[pos] - '0');
        if (value > std::numeric_limits<std::uint32_t>::max())
            return std::nullopt;
    }
    return static_cast<std::uint32_t>(value);
}

// Units, then behind the next "|" the amount "m,pp": one decimal digit counts as tenths. Searches
// that find nothing, and numbers too large to keep, drop the line.
bool readCharges(const std::string& line, std::size_t pos, CallEntry& entry) {
    std::size_t at = nextDigit(line, pos);
    if (at == std::string::npos)
        return false;
    const std::optional<std::uint32_t> units = readUnsigned(line, at);
    if (!units)
        return false;
    entry.value = *units;
    const std::size_t bar = line.find('|', at);
    at = bar == std::string::npos ? bar : nextDigit(line, bar);
    if (at == std::string::npos)
        return false;
    const std::optional<std::uint32_t> marks = readUnsigned(line, at);
    if (!marks)
        return false;
    if (at >= line.size() || line[at] != ',' || at + 1 >= line.size() || !isDigit(line[at + 1]))
        return true; // no pfennig part: no amount
    const std::size_t fraction = ++at;
    const std::uint32_t pfennig = *readUnsigned(line, at, 2) * (at - fraction == 1 ? 10 : 1);
    const std::uint64_t amount = std::uint64_t{*marks} * kPfennigPerMark + pfennig;
    if (amount > std::numeric_limits<std::uint32_t>::max())
        return false;
    entry.amount = static_cast<std::uint32_t>(amount);
    return true;
}

bool parseLine(const std::string& line, CallEntry& entry) {
    const std::size_t bar = line.find('|');
    if (bar == std::string::npos || bar < kTypeBeforeBar)
        return false;
    entry.type = line[bar - kTypeBeforeBar];
    std::size_t pos = skipBlanks(line, bar - kTypeBeforeBar + 1);
    entry.subscriber = readSubscriber(line, pos);
    const std::size_t dateBar = line.find('|', pos);
    if (dateBar == std::string::npos || dateBar + kDateAfterBar > line.size())
        return false;
    const std::size_t date = dateBar + kDateAfterBar;
    unsigned short day = 0, month = 0, year = 0, hour = 0, minute = 0;
    if (std::sscanf(line.c_str() + date, "%2hu.%2hu.%2hu, %hu:%2hu", &day, &month, &year, &hour,
                    &minute) < 5)
        return false;
    entry.day = day;
    entry.month = month;
    entry.year = year;
    entry.hour = hour;
    entry.minute = minute;
    if (date + kNumberAfterDate > line.size())
        return false;
    pos = skipBlanks(line, date + kNumberAfterDate);
    entry.setNumberText(readNumber(line, pos));
    return pos >= line.size() || readCharges(line, pos, entry);
}

// ---------------------------------------------------------------------------------------------
// Capture

struct CaptureState {
    PrintoutLineRing ring;
    bool firstTimeout = true;
    UnstoredCall unstored = UnstoredCall::Show;
    /// A call could not be stored and the capture is to end.
    bool storeFailed = false;
    const UnattendedCapture* unattended = nullptr;
    /// Unattended: the calls written but not yet synced, and when they must be on the disk.
    std::vector<CallEntry> unsynced;
    SteadyClock::time_point syncDue{};
    /// Unattended: the device went away under the open port; it is looked for until it is back.
    bool lost = false;
};

// The window thread answers the page requests; while a call is stored it should not keep the
// capture waiting. Only the program's first thread is the window thread; where the requests run
// elsewhere (on the capture's own thread) nothing changes.
void setWindowThreadPriority(PageRequests& requests, PriorityClass priorityClass, int level) {
    OwnerThread* owner = requests.page().ownerThread();
    if (!owner)
        return;
    owner->post([priorityClass, level] {
        if (isFirstThread())
            setThreadPriority(priorityClass, level);
    });
}

// Silent attempts first: another job of the page may hold the file for a moment. Where an
// unstored call ends the capture, the last attempt tells the user why.
FileHandle openForAppend(const std::string& name, WindowRef owner, UnstoredCall unstored) {
    for (int attempt = 0; attempt < kAppendAttempts; ++attempt) {
        if (attempt > 0)
            sleepMs(kAppendPauseMs);
        if (FileHandle file = OpenFile(nullptr, name, 0, OF_SILENT | OF_APPEND | OF_WRITE))
            return file;
    }
    if (unstored == UnstoredCall::StopCapture)
        return OpenFile(owner, name, 0, OF_APPEND | OF_WRITE);
    return {};
}

// Appends the 46 bytes of the call. A write that fails is taken back, so that no broken record
// shifts the calls stored after it.
bool appendCall(FileHandle& file, const CallEntry& entry, const std::string& name,
                WindowRef owner) {
    std::uint64_t end = 0;
    const bool sized = file.file().size(end) == NO_ERROR;
    const auto bytes = entry.toBytes();
    if (WriteFile(file, bytes, name, owner))
        return true;
    if (sized)
        file.file().setSize(end);
    return false;
}

bool writeCall(const CallEntry& entry, const std::string& name, WindowRef owner,
               UnstoredCall unstored) {
    FileHandle file = openForAppend(name, owner, unstored);
    if (!file)
        return false;
    const bool written = appendCall(file, entry, name, owner);
    // Opened silently, so a close that loses the data is reported here.
    if (const ApiRet rc = file.file().close(); rc != NO_ERROR) {
        if (written)
            ReportFileError(owner, rc, "DosWrite", name, kFileErrorHelpId, MB_CANCEL);
        return false;
    }
    return written;
}

// Puts the calls written since the last sync on the disk, and only then tells the page of them:
// a call the page has counted survives a crash. The result of the last page request.
ApiRet syncCalls(PageRequests& requests, CaptureState& state) {
    if (state.unsynced.empty())
        return NO_ERROR;
    CallListPage& page = requests.page();
    std::string name;
    ApiRet rc = requests.queryFile(name);
    if (rc == NO_ERROR) {
        MutexSemLock lock(page.fileMutex(), SEM_INDEFINITE_WAIT);
        File file;
        rc = file.open(name, {.access = FileAccess::Write,
                              .action = FileAction::OpenExisting,
                              .share = FileShare::DenyNone});
        if (rc == NO_ERROR)
            rc = file.flush();
        if (const ApiRet closed = file.close(); rc == NO_ERROR)
            rc = closed;
    }
    if (rc != NO_ERROR) {
        ReportFileError(page.window(), rc, "DosResetBuffer", name, kFileErrorHelpId, MB_CANCEL);
        if (state.unstored == UnstoredCall::StopCapture) {
            state.unsynced.clear();
            state.storeFailed = true;
            return CALLS_WRITE_FAILED;
        }
    }
    ApiRet result = NO_ERROR;
    for (CallEntry& entry : state.unsynced) {
        requests.nextIndex(entry.recordNumber);
        result = requests.addEntries({&entry, 1});
    }
    state.unsynced.clear();
    return result;
}

// Appends the call to the logged-calls file and shows it; the result is the page's answer to
// the entry. A call that cannot be stored is shown all the same, unless it ends the capture.
ApiRet storeCall(PageRequests& requests, CallEntry entry, CaptureState& state) {
    CallListPage& page = requests.page();
    setWindowThreadPriority(requests, PriorityClass::TimeCritical, kTimeCriticalLevel);
    entry.marker = CallEntry::kCapturedMarker;
    entry.recordNumber = 0;
    std::string name;
    const ApiRet queried = requests.queryFile(name);
    bool stored = false;
    {
        MutexSemLock lock(page.fileMutex(), SEM_INDEFINITE_WAIT);
        if (queried == NO_ERROR && !name.empty())
            stored = writeCall(entry, name, page.window(), state.unstored);
    }
    if (!stored && state.unstored == UnstoredCall::StopCapture) {
        setWindowThreadPriority(requests, PriorityClass::Regular, 0);
        state.storeFailed = true;
        return CALLS_WRITE_FAILED;
    }
    if (state.unattended) {
        setWindowThreadPriority(requests, PriorityClass::Regular, 0);
        if (state.unsynced.empty())
            state.syncDue =
                SteadyClock::now() + std::chrono::milliseconds(state.unattended->syncMs);
        state.unsynced.push_back(entry);
        return SteadyClock::now() >= state.syncDue ? syncCalls(requests, state) : NO_ERROR;
    }
    requests.nextIndex(entry.recordNumber);
    const ApiRet result = requests.addEntries({&entry, 1});
    setWindowThreadPriority(requests, PriorityClass::Regular, 0);
    return result;
}

// Listens until a page request goes unanswered or two reads in a row found nothing while the job
// is stopped or (after its first pause) while another job has borrowed the shared port. An
// unattended capture also ends it when the device has gone away.
void listen(LinkJob& job, PageRequests& requests, CaptureState& state) {
    AppContext& context = *job.context;
    LinkPort& port = *job.port;
    std::uint32_t idle = 0;
    ApiRet result = NO_ERROR;
    state.ring.reset();
    std::array<std::uint8_t, kReadChunk> chunk{};
    while (result == NO_ERROR && idle < kIdleReadsToClose) {
        // Calls waiting for their sync shorten the wait, and such a wait is no idle round; once
        // due, the sync comes first, also while bytes keep arriving that make no call.
        std::uint32_t waitMs = port.timing.roundMs;
        bool syncWait = false;
        if (!state.unsynced.empty()) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                                  state.syncDue - SteadyClock::now())
                                  .count();
            if (left <= 0) {
                result = syncCalls(requests, state);
                continue;
            }
            if (left < waitMs) {
                waitMs = static_cast<std::uint32_t>(left);
                syncWait = true;
            }
        }
        std::size_t got = 0;
        const ApiRet rc = port.serial.readSome(chunk, got, waitMs);
        if (got == 0) {
            if (rc != NO_ERROR && state.unattended && port.serial.lost()) {
                state.lost = true;
                break;
            }
            if (syncWait && rc == NO_ERROR)
                continue;
            // A line that reports errors at once must not turn this into a busy loop.
            if (rc != NO_ERROR)
                sleepMs(port.timing.roundMs);
            const bool borrowed = (context.linkState.load() & LINK_SHARED_PORT_BORROWED) != 0;
            if (!LinkJobActive(job) || (borrowed && !state.firstTimeout))
                ++idle;
            if (state.firstTimeout) {
                sleepMs(kFirstTimeoutPauseMs);
                state.firstTimeout = false;
            }
            continue;
        }
        idle = 0;
        for (std::size_t i = 0; i < got && result == NO_ERROR; ++i) {
            CallEntry entry;
            if (const auto line = state.ring.feed(chunk[i]); line && ParseChargeLine(*line, entry))
                result = storeCall(requests, entry, state);
        }
    }
    // Nothing the port gave stays unsynced while the port is closed or looked for.
    if (state.unattended)
        syncCalls(requests, state);
}

// Waits, an interval at a time, until the device that went away can be opened again. Empty when
// the capture was stopped meanwhile.
std::unique_ptr<LinkPort> reopenLostPort(LinkJob& job, CaptureState& state,
                                         const PortTiming& timing) {
    while (LinkJobActive(job)) {
        for (std::uint32_t waited = 0; waited < state.unattended->retryMs && LinkJobActive(job);
             waited += kYieldPollMs)
            sleepMs(std::min(kYieldPollMs, state.unattended->retryMs - waited));
        if (!LinkJobActive(job))
            break;
        if (std::unique_ptr<LinkPort> port =
                LinkOpenPortQuietly(*job.context, kChargePort, 1, timing))
            return port;
    }
    return nullptr;
}

void notify(const CaptureState& state, const std::string& text) {
    if (state.unattended->notice)
        state.unattended->notice(text);
}

void listenOnce(LinkJob& job, PageRequests& requests, CaptureState& state, const PortTiming& timing,
                bool& openFailed) {
    AppContext& context = *job.context;
    const bool shared = LinkPortsShared(context);
    if (shared && !LinkAcquire(job))
        return;
    if (shared)
        sleepMs(kSharedPortPauseMs);
    const bool wasLost = state.lost;
    job.port = wasLost ? reopenLostPort(job, state, timing)
                       : LinkOpenPort(context, kChargePort, 1, timing);
    setThreadPriority(PriorityClass::TimeCritical, kTimeCriticalLevel);
    if (job.port) {
        if (wasLost) {
            state.lost = false;
            notify(state, "Das Gerät " + job.port->device +
                              " ist wieder geöffnet; die Aufzeichnung geht weiter.");
        }
        listen(job, requests, state);
        if (state.lost)
            notify(state, "Das Gerät " + job.port->device +
                              " ist nicht mehr erreichbar; es wird wieder geöffnet, sobald es "
                              "zurück ist.");
        LinkClosePort(context, std::move(job.port));
    } else if (!wasLost) {
        openFailed = true;
    }
    setThreadPriority(PriorityClass::Regular, 0);
    if (shared)
        LinkRelease(job);
}

} // namespace

std::optional<std::string> PrintoutLineRing::feed(std::uint8_t c) {
    if (c == kLineFeed) {
        std::string line(count_, ' ');
        for (std::size_t i = 0; i < count_; ++i)
            line[i] = ring_[(write_ + kSize - count_ + i) % kSize];
        count_ = 0;
        return line;
    }
    if (c >= kFirstPrintable) {
        ring_[write_] = static_cast<char>(c);
        write_ = (write_ + 1) % kSize;
        count_ = std::min(count_ + 1, kSize);
    }
    return std::nullopt;
}

void PrintoutLineRing::reset() {
    write_ = 0;
    count_ = 0;
}

bool ParseChargeLine(std::string_view line, CallEntry& entry) {
    CallEntry parsed;
    parsed.marker = CallEntry::kCapturedMarker;
    // sscanf needs the terminator a view does not promise.
    if (!parseLine(std::string(line), parsed))
        return false;
    entry = parsed;
    return true;
}

bool LogCharges(CallListPage& page, AppContext& context, const PortTiming& timing,
                UnstoredCall unstored, const UnattendedCapture* unattended) {
    PageRequests requests(page);
    LinkJob job;
    job.context = &context;
    LinkBeginJob(job, LINK_JOB_CHARGE_LOGGING);
    CaptureState state;
    state.unstored = unstored;
    state.unattended = unattended;
    bool openFailed = false;
    while (LinkJobActive(job) && !openFailed && !state.storeFailed) {
        listenOnce(job, requests, state, timing, openFailed);
        // Another job has the shared port, or some port is open: wait until it is free again.
        while (LinkJobActive(job) && !state.lost &&
               ((context.linkState.load() & LINK_SHARED_PORT_BORROWED) != 0 ||
                context.startFlags.test(SF_PORT_OPEN)))
            sleepMs(kYieldPollMs);
    }
    LinkEndJob(job, true);
    requests.readDone();
    return !state.storeFailed;
}

bool StartLogCharges(CallListPage& page, AppContext& context) {
    std::function<void()> job = [&page, &context] { LogCharges(page, context); };
    if (StartJobThread(page.window(), "LogCharges", job))
        return true;
    PageRequests(page).readDone();
    return false;
}

} // namespace orvel
