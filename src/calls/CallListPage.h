#pragma once
// What a call list page offers the jobs that work for it. Jobs run on worker threads and never
// touch the page's window: every list request below runs on the page's own thread (its
// OwnerThread), and a job that needs the answer waits for it at most 120 s. The page implements
// the handlers; jobs call them only through PageRequests.

#include "RyWinLib/OwnerThread.h"
#include "RyWinLib/UserDialogs.h"
#include "calls/CallRecords.h"
#include "calls/CallRows.h"
#include "platform/ReturnCodes.h"
#include "platform/Semaphores.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>

namespace orvel {

/// How long a job waits for its page to answer a request.
inline constexpr std::uint32_t kPageRequestTimeoutMs = 120000;

// Result codes the jobs report to their page.
inline constexpr ApiRet CALLS_DONE = 0;
inline constexpr ApiRet CALLS_CANNOT_OPEN = 5;
inline constexpr ApiRet CALLS_WRITE_FAILED = 6;
/// The user declined to load a suspicious logged-calls file.
inline constexpr ApiRet CALLS_DECLINED = 1000;

class CallListPage {
public:
    virtual ~CallListPage() = default;

    // Fixed for the page's life; any thread may ask.
    virtual CallListKind kind() const = 0;
    /// The page's window: the owner of the jobs' message boxes and of their threads.
    virtual WindowRef window() const = 0;
    /// The thread the handlers below run on; nullptr runs them on the caller's thread.
    virtual OwnerThread* ownerThread() const = 0;
    /// Serialises the jobs that work on the page's files.
    virtual MutexSem& fileMutex() = 0;
    /// Whether the page's jobs are to stop (the program is closing). A load looks between its
    /// batches; the readers and the capture stop through their cancel bit in the link state.
    virtual bool stopRequested() const { return false; }

    // The list requests, always run on the owner thread.

    /// LM_QUERYFILE: the page's record file name.
    virtual std::string queryFile() = 0;
    /// LM_NEXTINDEX: the record number of the last row plus 1, or 0 for an empty list.
    virtual std::uint32_t nextIndex() = 0;
    /// LM_ADDENTRY for each entry, in order: appends a row built from it.
    virtual void addEntries(std::span<const CallEntry> entries) = 0;
    /// LM_LOADDONE: a load or a store read has ended. faulty is the number of faulty records a
    /// load of the logged calls counted (0 otherwise).
    virtual void loadDone(std::uint32_t added, std::uint16_t result, std::uint16_t faulty) = 0;
    /// LM_DELETEDONE: the rows of the selection are gone from the file unless result is not 0.
    virtual void deleteDone(std::unique_ptr<RecordSelection> selection, ApiRet result) = 0;
    /// LM_READDONE: the reader or the capture has ended.
    virtual void readDone() = 0;
    /// LM_SHOWPAGE: turn the notebook to this page.
    virtual void showPage() = 0;
    /// The counts of the last store read, kept for the help text of its result box.
    virtual void storeReadCounts(std::uint32_t newCount, std::uint32_t present) = 0;
};

/// A job's side of the list requests. The requests that wait return the wait's result: NO_ERROR,
/// ERROR_TIMEOUT when the page did not take the request within 120 s (it is then withdrawn), or
/// OWNER_POST_FAILED when the page's thread takes no more requests. Reports do not wait.
class PageRequests {
public:
    explicit PageRequests(CallListPage& page)
        : page_(page) {}

    CallListPage& page() const { return page_; }

    ApiRet queryFile(std::string& name);
    ApiRet nextIndex(std::uint32_t& index);
    ApiRet addEntries(std::span<const CallEntry> entries);
    ApiRet showPage();

    void loadDone(std::uint32_t added, std::uint16_t result, std::uint16_t faulty);
    void deleteDone(std::unique_ptr<RecordSelection> selection, ApiRet result);
    void readDone();
    void storeReadCounts(std::uint32_t newCount, std::uint32_t present);

private:
    ApiRet request(std::function<void()> call);
    void report(std::function<void()> call);

    CallListPage& page_;
};

} // namespace orvel
