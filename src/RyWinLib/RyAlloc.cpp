#include "RyWinLib/RyAlloc.h"

#include "RyWinLib/RyText.h"
#include "RyWinLib/UserDialogs.h"
#include "platform/PageMemory.h"
#include "platform/Process.h"
#include "platform/Semaphores.h"

#include <algorithm>
#include <atomic>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <mutex>
#include <new>
#include <random>
#include <string>
#include <unordered_set>
#include <vector>

namespace orvel {
namespace {

// A debug block is whole pages: this header, then the caller's bytes, then the guard bytes
// repeated up to the last byte of the last page.
constexpr std::size_t GUARD_SIZE = 8;
constexpr std::size_t HEADER_GUARD_OFFSET = 0;
constexpr std::size_t HEADER_REQUESTED_OFFSET = 8; // 32-bit size the caller asked for
constexpr std::size_t HEADER_REAL_OFFSET = 12;     // 32-bit size of the page allocation
constexpr std::size_t HEADER_SIZE = 16;
// The guard byte for a position is picked by the position modulo 8; with a header of whole
// guard lengths it does not matter whether positions count from the header or the caller.
static_assert(HEADER_SIZE % GUARD_SIZE == 0);

/// Pointer values up to this one are taken for "no block": small offsets from a null pointer.
constexpr std::uintptr_t LARGEST_NULL_POINTER = 16;
constexpr unsigned char NEW_BYTE = 0xFF;
constexpr std::uint32_t ALLOCATOR_MUTEX_TIMEOUT_MS = 60000;

constexpr std::uint32_t BEEP_MS = 50;
constexpr std::uint32_t INVALID_POINTER_BEEPS_HZ[] = {1000, 1500, 2000, 2500};
constexpr std::uint32_t CHECK_BEEP_FIRST_HZ = 1000;
constexpr std::uint32_t CHECK_BEEP_LAST_HZ = 4500;
constexpr std::uint32_t CHECK_BEEP_STEP_HZ = 500;

constexpr int NORMAL_OUT_OF_MEMORY_EXIT = 1;
constexpr int DEBUG_OUT_OF_MEMORY_EXIT = 1000;

constexpr const char* CHECK_NAME = "_RyFreeDebug";
constexpr const char* UNKNOWN_SIZE = "???????";

struct AllocatorState {
    std::mutex modeLock;
    std::atomic<bool> modeFixed{false};
    std::atomic<bool> debug{false};
    std::atomic<bool> showErrors{true};

    // Normal mode: the live heap blocks. Only a pointer found here is handed to realloc or free,
    // since the C heap aborts or corrupts itself on anything else.
    std::mutex heapLock;
    std::unordered_set<void*> heapBlocks;

    // Debug mode: everything below sem is guarded by sem.
    std::mutex semCreation;
    std::atomic<MutexSem*> sem{nullptr};
    std::vector<std::uintptr_t> blocks; // caller addresses of the live blocks, ascending
    std::mt19937 random{std::random_device{}()};
};

AllocatorState& state() {
    // Never destroyed: threads may still free memory while the process runs its exit handlers.
    static auto* instance = new AllocatorState;
    return *instance;
}

const std::string& programTitle() {
    static const std::string title = programFileName();
    return title;
}

std::uintptr_t addressOf(const void* p) {
    return reinterpret_cast<std::uintptr_t>(p);
}

unsigned char* bytesAt(std::uintptr_t address) {
    return reinterpret_cast<unsigned char*>(address);
}

unsigned long asULong(std::uint64_t value) {
    return static_cast<unsigned long>(value);
}

// ---- mode ----------------------------------------------------------------------------------

/// Fixes the mode for the run at the first allocation and tells whether it is debug mode.
bool fixMode() {
    AllocatorState& st = state();
    if (!st.modeFixed.load(std::memory_order_acquire)) {
        std::lock_guard guard(st.modeLock);
        st.modeFixed.store(true, std::memory_order_release);
    }
    return st.debug.load(std::memory_order_acquire);
}

// ---- normal mode ---------------------------------------------------------------------------

[[noreturn]] void normalOutOfMemory(std::size_t size) {
    RyMessageBox(nullptr,
                 RyFormat("Es konnte kein weiterer Speicher allokiert werden.\nDas Programm wird "
                          "beendet.\nEs sollten %lu Byte allokiert werden.",
                          asULong(size)),
                 "", 0, MB_OK | MB_ERROR);
    exitProcess(NORMAL_OUT_OF_MEMORY_EXIT);
}

/// Takes p out of the live heap blocks; false when it is not one of them.
bool claimHeapBlock(void* p) {
    AllocatorState& st = state();
    std::lock_guard guard(st.heapLock);
    return st.heapBlocks.erase(p) == 1;
}

void adoptHeapBlock(void* block, std::size_t size) {
    AllocatorState& st = state();
    try {
        std::lock_guard guard(st.heapLock);
        st.heapBlocks.insert(block);
    } catch (const std::bad_alloc&) {
        std::free(block);
        normalOutOfMemory(size);
    }
}

void* normalAlloc(void* p, std::size_t size) {
    if (p && !claimHeapBlock(p)) {
        if (size == 0)
            return nullptr;
        for (const std::uint32_t hz : INVALID_POINTER_BEEPS_HZ)
            RyBeep(hz, BEEP_MS);
        p = nullptr;
    }
    if (size == 0) {
        std::free(p);
        return nullptr;
    }
    void* block = p ? std::realloc(p, size) : std::malloc(size);
    if (!block) {
        if (p)
            adoptHeapBlock(p, size);
        normalOutOfMemory(size);
    }
    adoptHeapBlock(block, size);
    return block;
}

void normalFree(void* p) {
    if (claimHeapBlock(p))
        std::free(p);
}

// ---- debug mode: the allocator mutex -------------------------------------------------------

/// Holds the allocator mutex for a scope. The first debug allocation creates it already owned,
/// so nobody can take it between its creation and the first request.
class AllocatorLock {
public:
    AllocatorLock() {
        AllocatorState& st = state();
        MutexSem* sem = st.sem.load(std::memory_order_acquire);
        if (!sem) {
            std::lock_guard guard(st.semCreation);
            sem = st.sem.load(std::memory_order_acquire);
            if (!sem) {
                held_ = new MutexSem(true);
                st.sem.store(held_, std::memory_order_release);
                return;
            }
        }
        if (sem->request(ALLOCATOR_MUTEX_TIMEOUT_MS) == NO_ERROR)
            held_ = sem;
    }
    ~AllocatorLock() {
        if (held_)
            held_->release();
    }
    AllocatorLock(const AllocatorLock&) = delete;
    AllocatorLock& operator=(const AllocatorLock&) = delete;

    /// False when the mutex could not be had within the time-out; the caller must not touch the
    /// block list then.
    bool held() const { return held_ != nullptr; }

private:
    MutexSem* held_ = nullptr;
};

void closeAllocatorMutex() {
    AllocatorState& st = state();
    std::lock_guard guard(st.semCreation);
    delete st.sem.exchange(nullptr, std::memory_order_acq_rel);
}

// ---- debug mode: the block list (under the allocator mutex) --------------------------------

bool isListed(std::uintptr_t caller) {
    const auto& blocks = state().blocks;
    return std::binary_search(blocks.begin(), blocks.end(), caller);
}

void insertBlock(std::uintptr_t caller) {
    auto& blocks = state().blocks;
    const auto it = std::lower_bound(blocks.begin(), blocks.end(), caller);
    if (it == blocks.end() || *it != caller)
        blocks.insert(it, caller);
}

bool removeBlock(std::uintptr_t caller) {
    auto& blocks = state().blocks;
    const auto it = std::lower_bound(blocks.begin(), blocks.end(), caller);
    if (it == blocks.end() || *it != caller)
        return false;
    blocks.erase(it);
    return true;
}

// ---- debug mode: blocks --------------------------------------------------------------------

unsigned char* headerOf(std::uintptr_t caller) {
    return bytesAt(caller - HEADER_SIZE);
}

std::uint32_t readField(const unsigned char* header, std::size_t offset) {
    std::uint32_t value = 0;
    std::memcpy(&value, header + offset, sizeof value);
    return value;
}

void writeField(unsigned char* header, std::size_t offset, std::uint64_t value) {
    const auto field = static_cast<std::uint32_t>(value);
    std::memcpy(header + offset, &field, sizeof field);
}

/// Header plus caller bytes rounded up to whole pages; 0 for size 0. Sizes too large to round
/// give the largest page multiple, which no allocation can satisfy.
std::size_t realSizeFor(std::size_t size) {
    if (size == 0)
        return 0;
    constexpr std::size_t largest = std::numeric_limits<std::size_t>::max() / MEMORY_PAGE_SIZE;
    if (size > (largest - 1) * MEMORY_PAGE_SIZE - HEADER_SIZE)
        return largest * MEMORY_PAGE_SIZE;
    return (size + HEADER_SIZE + MEMORY_PAGE_SIZE - 1) / MEMORY_PAGE_SIZE * MEMORY_PAGE_SIZE;
}

/// Caller offsets [from, to) get the block's guard bytes.
void fillGuard(std::uintptr_t caller, std::size_t from, std::size_t to) {
    const unsigned char* guard = headerOf(caller) + HEADER_GUARD_OFFSET;
    unsigned char* bytes = bytesAt(caller);
    for (std::size_t i = from; i < to; ++i)
        bytes[i] = guard[i % GUARD_SIZE];
}

void fillNew(std::uintptr_t caller, std::size_t from, std::size_t to) {
    if (to > from)
        std::memset(bytesAt(caller) + from, NEW_BYTE, to - from);
}

/// What a call has to tell the user once it has let go of the allocator mutex. A box waits for
/// the user, and the window that shows it may itself need the allocator meanwhile.
struct Pending {
    std::vector<std::string> checkReports;
    bool outOfMemory = false;
    std::size_t requested = 0;
    std::size_t real = 0;
    std::uint32_t available = 0;
};

/// Makes a new block of real bytes for size caller bytes, or returns 0 and notes the shortage.
std::uintptr_t allocateBlock(std::size_t size, std::size_t real, Pending& pending) {
    const std::uint32_t available = availableVirtualMemory();
    void* base = nullptr;
    if (available < real || allocPages(&base, real) != NO_ERROR) {
        pending.outOfMemory = true;
        pending.requested = size;
        pending.real = real;
        pending.available = available;
        return 0;
    }
    auto* header = static_cast<unsigned char*>(base);
    for (std::size_t i = 0; i < GUARD_SIZE; ++i)
        header[HEADER_GUARD_OFFSET + i] = static_cast<unsigned char>(state().random() >> 24);
    writeField(header, HEADER_REQUESTED_OFFSET, size);
    writeField(header, HEADER_REAL_OFFSET, real);
    return addressOf(header) + HEADER_SIZE;
}

/// What the allocation behind a block says about its header. The stored sizes steer copies and
/// checks, so they count only where the allocation really is that large.
struct BlockExtent {
    ApiRet rc = NO_ERROR;
    std::uint32_t flags = 0;
    std::size_t region = 0; // bytes from the header to the end of the allocation
    bool readable = false;
    std::uint32_t requested = 0;
    std::uint32_t real = 0;
    bool intact = false;
};

BlockExtent examineBlock(std::uintptr_t caller) {
    BlockExtent extent;
    const unsigned char* header = headerOf(caller);
    extent.rc =
        queryMemory(header, std::numeric_limits<std::size_t>::max(), extent.flags, extent.region);
    extent.readable =
        extent.rc == NO_ERROR && (extent.flags & PAG_READ) && (extent.flags & PAG_COMMIT);
    if (!extent.readable)
        return extent;
    extent.requested = readField(header, HEADER_REQUESTED_OFFSET);
    extent.real = readField(header, HEADER_REAL_OFFSET);
    extent.intact = extent.region == extent.real && extent.real >= HEADER_SIZE &&
                    extent.requested <= extent.real - HEADER_SIZE;
    return extent;
}

std::string checkReportHead(std::uintptr_t caller, const std::string& requested,
                            const std::string& real) {
    return RyFormat("Bei '%s' wurde ein Fehler festgestellt.\nSpeicherdaten - Adresse : "
                    "0x%08lX\n     angeforderte Größe : %s\n        wirkliche Größe : %s\n",
                    CHECK_NAME, asULong(caller), requested.c_str(), real.c_str());
}

/// The report for a block, or an empty text when its guard bytes and header are as made.
std::string checkBlock(std::uintptr_t caller) {
    const BlockExtent extent = examineBlock(caller);
    if (extent.rc != NO_ERROR)
        return checkReportHead(caller, UNKNOWN_SIZE, UNKNOWN_SIZE) +
               RyFormat("Die Funktion 'DosQueryMem' gab folgenden Fehlercode zurück: RC = %lu",
                        asULong(extent.rc));
    if (!extent.intact)
        return checkReportHead(caller, UNKNOWN_SIZE, UNKNOWN_SIZE) +
               RyFormat("Die Speicheradresse 0x%08lX enthält keinen gültigen Speicher,\nFlags "
                        "= 0x%08lX, Seitengröße = %lu.",
                        asULong(addressOf(headerOf(caller))), asULong(extent.flags),
                        asULong(extent.region));

    const unsigned char* guard = headerOf(caller) + HEADER_GUARD_OFFSET;
    const unsigned char* bytes = bytesAt(caller);
    const std::size_t end = extent.real - HEADER_SIZE;
    std::size_t mismatches = 0;
    std::size_t firstOffset = 0;
    for (std::size_t i = extent.requested; i < end; ++i) {
        if (bytes[i] != guard[i % GUARD_SIZE] && mismatches++ == 0)
            firstOffset = i;
    }
    if (mismatches == 0)
        return {};
    return checkReportHead(caller, std::to_string(extent.requested), std::to_string(extent.real)) +
           RyFormat("Es wurde unerlaubter Speicher mit %lu Bytes überschrieben, erster Offset = "
                    "%ld = 0x%08lX",
                    asULong(mismatches), static_cast<long>(firstOffset), asULong(firstOffset));
}

/// Checks a block that is no longer listed and gives its pages back whatever the check found.
void checkAndRelease(std::uintptr_t caller, Pending& pending) {
    std::string report = checkBlock(caller);
    if (!report.empty())
        pending.checkReports.push_back(std::move(report));
    freePages(headerOf(caller));
}

// ---- debug mode: telling the user ----------------------------------------------------------

void showCheckReports(const Pending& pending) {
    AllocatorState& st = state();
    for (const std::string& report : pending.checkReports) {
        for (std::uint32_t hz = CHECK_BEEP_FIRST_HZ; hz <= CHECK_BEEP_LAST_HZ;
             hz += CHECK_BEEP_STEP_HZ)
            RyBeep(hz, BEEP_MS);
        if (!st.showErrors.load())
            continue;
        const std::uint32_t answer = RyMessageBox(nullptr, report + "\n\nWeitere Fehler anzeigen?",
                                                  programTitle(), 0, MB_YESNOCANCEL | MB_ERROR);
        if (answer == MBID_NO)
            st.showErrors.store(false);
    }
}

void askOutOfMemory(const Pending& pending) {
    const std::uint32_t answer = RyMessageBox(
        nullptr,
        RyFormat("Es konnte kein weiterer Speicher angefordert werden.\nangeforderter Speicher  "
                 "   = %lu Byte\nzu allokierender Speicher  = %lu Byte\nfreier virtueller "
                 "Speicher = %lu Byte\n\nProgramm beenden?",
                 asULong(pending.requested), asULong(pending.real), asULong(pending.available)),
        programTitle(), 0, MB_YESNOCANCEL | MB_ERROR);
    if (answer == MBID_YES)
        exitProcess(DEBUG_OUT_OF_MEMORY_EXIT);
}

// ---- debug mode: the operations (under the allocator mutex) --------------------------------

std::uintptr_t newBlock(std::size_t size, Pending& pending) {
    const std::size_t real = realSizeFor(size);
    const std::uintptr_t block = allocateBlock(size, real, pending);
    if (!block)
        return 0;
    fillNew(block, 0, size);
    fillGuard(block, size, real - HEADER_SIZE);
    insertBlock(block);
    return block;
}

std::uintptr_t resizeBlock(std::uintptr_t caller, std::size_t size, Pending& pending) {
    const std::size_t real = realSizeFor(size);
    const BlockExtent extent = examineBlock(caller);
    const std::size_t capacity =
        extent.readable && extent.region > HEADER_SIZE ? extent.region - HEADER_SIZE : 0;
    const std::size_t oldRequested = std::min<std::size_t>(extent.requested, capacity);

    if (extent.intact && extent.real == real) {
        // Bytes given up when shrinking become guard bytes again, so a later write to them is
        // caught like any other overrun.
        fillNew(caller, oldRequested, size);
        writeField(headerOf(caller), HEADER_REQUESTED_OFFSET, size);
        fillGuard(caller, size, real - HEADER_SIZE);
        return caller;
    }

    const std::uintptr_t moved = allocateBlock(size, real, pending);
    if (!moved)
        return 0; // the old block stays as it is, as realloc leaves it
    std::memcpy(bytesAt(moved), bytesAt(caller), std::min(oldRequested, size));
    removeBlock(caller);
    checkAndRelease(caller, pending);
    fillNew(moved, oldRequested, size);
    fillGuard(moved, size, real - HEADER_SIZE);
    insertBlock(moved);
    return moved;
}

std::uintptr_t debugAllocLocked(std::uintptr_t caller, std::size_t size, Pending& pending) {
    // Only a listed block has a header of ours in front of it; any other pointer is taken for
    // none, since reading in front of it could fault or find someone else's data.
    if (caller != 0 && isListed(caller)) {
        if (size != 0)
            return resizeBlock(caller, size, pending);
        removeBlock(caller);
        checkAndRelease(caller, pending);
        return 0;
    }
    return size == 0 ? 0 : newBlock(size, pending);
}

void* debugAlloc(void* p, std::size_t size) {
    Pending pending;
    std::uintptr_t result = 0;
    {
        AllocatorLock lock;
        if (!lock.held())
            return nullptr;
        result = debugAllocLocked(addressOf(p), size, pending);
    }
    showCheckReports(pending);
    if (pending.outOfMemory)
        askOutOfMemory(pending);
    return bytesAt(result);
}

void debugFree(void* p) {
    Pending pending;
    {
        AllocatorLock lock;
        if (!lock.held())
            return; // left listed: better reported as a leak than freed unguarded
        if (removeBlock(addressOf(p)))
            checkAndRelease(addressOf(p), pending);
    }
    showCheckReports(pending);
}

// ---- debug mode: the leak report -----------------------------------------------------------

std::string leakText(std::uintptr_t caller, std::size_t others) {
    const unsigned char* header = headerOf(caller);
    std::string text = RyFormat("Angeforderte Größe %lu\nwirkliche Größe    %lu\nAdresse     "
                                "       %08lX",
                                asULong(readField(header, HEADER_REQUESTED_OFFSET)),
                                asULong(readField(header, HEADER_REAL_OFFSET)), asULong(caller));
    if (others > 0) {
        const bool one = others == 1;
        text += RyFormat("\n\nEs %s noch %lu nicht freigegebene%s Speicherobjekt%s "
                         "vorhanden\nWeiter anzeigen?",
                         one ? "ist" : "sind", asULong(others), one ? "s" : "", one ? "" : "e");
    }
    return text;
}

void reportLeaks() {
    AllocatorState& st = state();
    std::size_t count = 0;
    {
        AllocatorLock lock;
        if (!lock.held())
            return;
        count = st.blocks.size();
    }
    if (count == 0)
        return;
    std::uint32_t answer =
        RyMessageBox(nullptr,
                     RyFormat("Das Programm hat %lu Speicherobjekt(e) nicht freigegeben\n\nDie "
                              "Daten zu den Speicherobjekten anzeigen?",
                              asULong(count)),
                     programTitle(), 0, MB_YESNO | MB_ERROR | MB_MOVEABLE);
    for (;;) {
        std::uintptr_t block = 0;
        std::string text;
        std::size_t others = 0;
        {
            AllocatorLock lock;
            if (!lock.held() || st.blocks.empty())
                return;
            block = st.blocks.front();
            st.blocks.erase(st.blocks.begin());
            others = st.blocks.size();
            if (answer == MBID_YES)
                text = leakText(block, others);
        }
        if (!text.empty())
            answer = RyMessageBox(nullptr, text, programTitle(), 0,
                                  (others > 0 ? MB_YESNO : MB_OK) | MB_MOVEABLE);
        Pending pending;
        {
            AllocatorLock lock;
            checkAndRelease(block, pending);
        }
        showCheckReports(pending);
    }
}

} // namespace

void* RyAlloc(void* p, std::size_t size) {
    if (addressOf(p) <= LARGEST_NULL_POINTER)
        p = nullptr;
    return fixMode() ? debugAlloc(p, size) : normalAlloc(p, size);
}

void RyFree(void** p) {
    if (!p)
        return;
    void* block = *p;
    *p = nullptr;
    if (addressOf(block) <= LARGEST_NULL_POINTER)
        return;
    if (state().debug.load(std::memory_order_acquire))
        debugFree(block);
    else
        normalFree(block);
}

void RyLeakReport() {
    AllocatorState& st = state();
    if (st.debug.load() && st.sem.load())
        reportLeaks();
    closeAllocatorMutex();
}

void RySetAllocDebug(bool on) {
    AllocatorState& st = state();
    std::lock_guard guard(st.modeLock);
    if (!st.modeFixed.load())
        st.debug.store(on, std::memory_order_release);
}

bool RyAllocDebug() {
    return state().debug.load(std::memory_order_acquire);
}

bool RyAllocReset() {
    AllocatorState& st = state();
    std::lock_guard guard(st.modeLock);
    {
        std::lock_guard heap(st.heapLock);
        if (!st.heapBlocks.empty())
            return false;
    }
    if (st.sem.load()) {
        AllocatorLock lock;
        if (!lock.held() || !st.blocks.empty())
            return false;
    }
    st.modeFixed.store(false, std::memory_order_release);
    st.showErrors.store(true);
    return true;
}

} // namespace orvel
