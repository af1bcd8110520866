/*
 * Hands a job's calls over to the thread that owns the page. Questions go through request(), which
 * waits for the page and returns the wait's result; end-of-job reports go through report(), which
 * posts and returns at once. A page without an owner thread gets both run directly on the caller's
 * thread.
 */
#include "calls/CallListPage.h"

namespace orvel {

ApiRet PageRequests::request(std::function<void()> call) {
    OwnerThread* owner = page_.ownerThread();
    if (!owner) {
        call();
        return NO_ERROR;
    }
    return owner->postAndWait(std::move(call), kPageRequestTimeoutMs);
}

void PageRequests::report(std::function<void()> call) {
    OwnerThread* owner = page_.ownerThread();
    if (!owner) {
        call();
        return;
    }
    // A page whose thread takes no more calls is going away; there is nobody left to tell.
    owner->post(std::move(call));
}

ApiRet PageRequests::queryFile(std::string& name) {
    std::string answer;
    // The answer lands in a local first, so the caller's name keeps its old value when the wait
    // fails.
    const ApiRet rc = request([this, &answer] { answer = page_.queryFile(); });
    if (rc == NO_ERROR)
        name = std::move(answer);
    return rc;
}

ApiRet PageRequests::nextIndex(std::uint32_t& index) {
    std::uint32_t answer = 0;
    const ApiRet rc = request([this, &answer] { answer = page_.nextIndex(); });
    if (rc == NO_ERROR)
        index = answer;
    return rc;
}

ApiRet PageRequests::addEntries(std::span<const CallEntry> entries) {
    // The entries are not copied: the span points into the caller's memory, which stays valid
    // because request() returns only after the wait.
    return request([this, entries] { page_.addEntries(entries); });
}

ApiRet PageRequests::showPage() {
    return request([this] { page_.showPage(); });
}

void PageRequests::loadDone(std::uint32_t added, std::uint16_t result, std::uint16_t faulty) {
    // Captures the page pointer and plain values, not this: the posted call may run after the
    // PageRequests object is gone.
    report([page = &page_, added, result, faulty] { page->loadDone(added, result, faulty); });
}

void PageRequests::deleteDone(std::unique_ptr<RecordSelection> selection, ApiRet result) {
    // std::function needs a copyable callable; the selection travels in a shared owner.
    auto shared = std::make_shared<std::unique_ptr<RecordSelection>>(std::move(selection));
    report([page = &page_, shared, result] { page->deleteDone(std::move(*shared), result); });
}

void PageRequests::readDone() {
    report([page = &page_] { page->readDone(); });
}

void PageRequests::storeReadCounts(std::uint32_t newCount, std::uint32_t present) {
    report([page = &page_, newCount, present] { page->storeReadCounts(newCount, present); });
}

} // namespace orvel
