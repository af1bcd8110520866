/*
 * Maps one named shared-memory segment and works on its two parts, the registration table and the
 * block pool. Open() creates the segment or waits until its creator has marked it ready.
 * Afterwards the methods change the table and the slots' bookkeeping under the mutex that Lock
 * takes, building table changes in a private copy and publishing them through the sequence
 * counter. Snapshot() can thus read the table without the mutex and takes it only when its
 * attempts fail. Leftovers of ended processes are cleared before a table change, after a holder
 * died, and when no block is free.
 */
#include "RyWinLib/RyHook/SharedState.h"

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <thread>
#include <type_traits>

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ryhook {

static_assert(std::is_standard_layout_v<HookTable> && sizeof(HookTable) % sizeof(uint32_t) == 0);
static_assert(kSlotCount < 256, "the slot index takes the low byte of a handle");

namespace {

constexpr size_t kTableWords = sizeof(HookTable) / sizeof(uint32_t);
constexpr uint32_t kGenerationMask = 0xffffff;

// The slot index is stored plus one, so the low byte of a handle is never 0 and 0 can mean no
// block. Slot 2 in generation 5 gives 0x503.
uint32_t MakeHandle(uint32_t index, uint32_t generation) {
    return (generation << 8) | (index + 1);
}

uint32_t* TableWords(HookTable& table) {
    return reinterpret_cast<uint32_t*>(&table);
}

std::atomic_ref<uint32_t> Word(uint32_t& word) {
    return std::atomic_ref<uint32_t>(word);
}

// Each word is read whole, but words from before and after a change can mix. The caller needs the
// mutex, or must compare the sequence counter around the copy as Snapshot() does.
void CopyTableOut(Segment& segment, HookTable& out) {
    uint32_t* from = TableWords(segment.table);
    uint32_t* to = TableWords(out);
    for (size_t i = 0; i < kTableWords; ++i)
        to[i] = Word(from[i]).load(std::memory_order_relaxed);
}

/// Writes the changed table between two steps of the sequence counter, so that a reader without
/// the mutex sees either the old or the new table, never a mixture.
void PublishTable(Segment& segment, const HookTable& table) {
    auto sequence = Word(segment.sequence);
    // Setting the low bit turns 6 into 7, and keeps a 7 that a dead writer left behind as it is;
    // either way the change ends on 8.
    const uint32_t start = sequence.load(std::memory_order_relaxed) | 1;
    sequence.store(start, std::memory_order_relaxed);
    // The fence keeps the odd count ahead of the table words: a reader that picked up a new word
    // sees a changed count when it looks again.
    std::atomic_thread_fence(std::memory_order_release);
    uint32_t* to = TableWords(segment.table);
    const auto* from = reinterpret_cast<const uint32_t*>(&table);
    for (size_t i = 0; i < kTableWords; ++i)
        Word(to[i]).store(from[i], std::memory_order_relaxed);
    sequence.store(start + 1, std::memory_order_release);
}

bool HoldsBlock(const Slot& slot, uint32_t pid) {
    for (uint32_t holder : slot.holders) {
        if (holder != 0 && holder == pid)
            return true;
    }
    return false;
}

bool AddHolder(Slot& slot, uint32_t pid) {
    // These cases succeed without using up an entry, so false means that all eight entries belong
    // to other processes.
    if (pid == 0 || HoldsBlock(slot, pid))
        return true;
    for (uint32_t& holder : slot.holders) {
        if (holder == 0) {
            holder = pid;
            return true;
        }
    }
    return false;
}

void ReleaseSlotIfUnheld(Slot& slot) {
    for (uint32_t holder : slot.holders) {
        if (holder != 0)
            return;
    }
    slot.size = 0;
}

/// The slot a handle names, when its index is in range; its generation is checked by the caller.
Slot* SlotOf(Segment& segment, uint32_t handle) {
    const uint32_t index = handle & 0xff;
    if (index == 0 || index > kSlotCount)
        return nullptr;
    return &segment.slots[index - 1];
}

uint32_t CheckLocked(Segment& segment, uint32_t handle, uint32_t pid, uint32_t size, bool exactSize,
                     Slot** found) {
    Slot* slot = SlotOf(segment, handle);
    // A handle kept past the end of its block fails here: after slot 2 is given out again in
    // generation 6, 0x503 still names the slot but no longer its generation.
    if (!slot || slot->size == 0 || (handle >> 8) != slot->generation)
        return RH_ERR_INVALID_ADDRESS;
    // With size 0 and no exactSize each allocated block passes, which Grant() and Free() rely on.
    if (exactSize ? slot->size != size : slot->size < size)
        return RH_ERR_INVALID_ADDRESS;
    if (!HoldsBlock(*slot, pid))
        return RH_ERR_INVALID_ACCESS;
    *found = slot;
    return RH_NO_ERROR;
}

void ReapSlotsLocked(Segment& segment) {
    for (Slot& slot : segment.slots) {
        if (slot.size == 0)
            continue;
        for (uint32_t& holder : slot.holders) {
            if (holder != 0 && ProcessGone(holder))
                holder = 0;
        }
        ReleaseSlotIfUnheld(slot);
    }
}

} // namespace

std::string DefaultSegmentName() {
    if (const char* name = std::getenv("ORVEL_RYHOOK_SEGMENT"); name && name[0] == '/')
        return name;
    return "/orvel-ryhook-" + std::to_string(::geteuid());
}

bool ProcessGone(uint32_t pid) {
    // kill() with pid 0 would address the caller's own process group and succeed, so 0 is settled
    // first. Signal 0 delivers nothing and only tests; EPERM still means that the process exists.
    if (pid == 0)
        return true;
    return ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
}

// The mutex with a bounded wait. A holder that ended in the middle of a change may have left a
// half-written table and an odd sequence: the repair rewrites the table whole, without the dead
// process's entries, before the mutex is marked consistent again.
class SharedState::Lock {
public:
    Lock(SharedState& state, std::chrono::milliseconds wait)
        : mutex_(state.segment_->mutex) {
        timespec deadline{};
        ::clock_gettime(CLOCK_MONOTONIC, &deadline);
        // tv_nsec must stay below one second or the lock call fails: 200 ms added to 900000000 ns
        // makes 1100000000, which becomes one more second and 100000000 ns.
        const auto total = std::chrono::nanoseconds(wait).count() + deadline.tv_nsec;
        deadline.tv_sec += static_cast<time_t>(total / 1000000000);
        deadline.tv_nsec = static_cast<long>(total % 1000000000);
        const int rc = ::pthread_mutex_clocklock(&mutex_, CLOCK_MONOTONIC, &deadline);
        // EOWNERDEAD also hands over the mutex. Unlocking it without pthread_mutex_consistent()
        // would make it unusable for everyone, hence the repair first and the mark after it.
        locked_ = rc == 0 || rc == EOWNERDEAD;
        if (rc == EOWNERDEAD) {
            state.ReapLocked();
            ::pthread_mutex_consistent(&mutex_);
        }
    }
    ~Lock() {
        if (locked_)
            ::pthread_mutex_unlock(&mutex_);
    }
    Lock(const Lock&) = delete;
    Lock& operator=(const Lock&) = delete;

    bool locked() const { return locked_; }

private:
    pthread_mutex_t& mutex_;
    bool locked_ = false;
};

SharedState::SharedState(Segment* segment)
    : segment_(segment) {}

// Only this process's mapping goes; the named segment stays for the others.
SharedState::~SharedState() {
    ::munmap(segment_, sizeof(Segment));
}

std::unique_ptr<SharedState> SharedState::Open(const std::string& name, uid_t expectedOwner,
                                               uint32_t* error) {
    if (error)
        *error = RH_ERR_SHARED_STATE;
    bool created = true;
    int fd = ::shm_open(name.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
    if (fd < 0 && errno == EEXIST) {
        created = false;
        fd = ::shm_open(name.c_str(), O_RDWR, 0);
    }
    if (fd < 0)
        return nullptr;

    // The mode is set before the size, because openers wait for a non-zero size and then demand
    // exactly 0600.
    if (created) {
        // The umask must not loosen or tighten the mode; the size is set before anybody can map.
        if (::fchmod(fd, 0600) != 0 || ::ftruncate(fd, sizeof(Segment)) != 0) {
            ::close(fd);
            ::shm_unlink(name.c_str());
            return nullptr;
        }
    } else {
        // Another process of this user creates it right now: its size comes a moment later.
        struct stat info {};
        for (int attempt = 0;; ++attempt) {
            if (::fstat(fd, &info) != 0) {
                ::close(fd);
                return nullptr;
            }
            if (info.st_size != 0 || attempt == 100)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        // The size must match before mapping, as touching pages beyond the end of the object
        // raises SIGBUS.
        if (info.st_uid != expectedOwner || (info.st_mode & 07777) != 0600 ||
            !S_ISREG(info.st_mode) || info.st_size != static_cast<off_t>(sizeof(Segment))) {
            ::close(fd);
            return nullptr;
        }
    }

    void* address = ::mmap(nullptr, sizeof(Segment), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    ::close(fd);
    // A creator that fails takes the name away again, or later processes would find a segment that
    // never becomes ready.
    if (address == MAP_FAILED) {
        if (created)
            ::shm_unlink(name.c_str());
        return nullptr;
    }
    auto* segment = static_cast<Segment*>(address);

    if (created) {
        pthread_mutexattr_t attributes;
        ::pthread_mutexattr_init(&attributes);
        ::pthread_mutexattr_setpshared(&attributes, PTHREAD_PROCESS_SHARED);
        ::pthread_mutexattr_setrobust(&attributes, PTHREAD_MUTEX_ROBUST);
        const int rc = ::pthread_mutex_init(&segment->mutex, &attributes);
        ::pthread_mutexattr_destroy(&attributes);
        if (rc != 0) {
            ::munmap(address, sizeof(Segment));
            ::shm_unlink(name.c_str());
            return nullptr;
        }
        segment->version = kSegmentVersion;
        segment->segmentSize = sizeof(Segment);
        // The magic comes last: it tells the others that the segment is ready.
        Word(segment->magic).store(kSegmentMagic, std::memory_order_release);
    } else {
        bool ready = false;
        for (int attempt = 0; attempt < 100 && !ready; ++attempt) {
            // The acquire load pairs with the creator's release store: whoever sees the magic also
            // sees the version, the size and the finished mutex.
            ready = Word(segment->magic).load(std::memory_order_acquire) == kSegmentMagic;
            if (!ready)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        if (!ready || segment->version != kSegmentVersion ||
            segment->segmentSize != sizeof(Segment)) {
            ::munmap(address, sizeof(Segment));
            return nullptr;
        }
    }
    if (error)
        *error = RH_NO_ERROR;
    return std::unique_ptr<SharedState>(new SharedState(segment));
}

void SharedState::ReapLocked() {
    HookTable table;
    CopyTableOut(*segment_, table);
    if (table.count > kTableSize)
        table.count = kTableSize;
    // Removing the last entry turns the dispatching off: nothing else is to be done for it.
    const TableOps none{[] { return true; }, [] {}};
    RemoveEntriesOf(table, ProcessGone, none);
    // The odd count matters even when the table is unchanged: a writer that died just before its
    // last step leaves complete words, yet readers would keep avoiding the table until the count
    // is even again.
    if (std::memcmp(&table, &segment_->table, sizeof table) != 0 ||
        (Word(segment_->sequence).load(std::memory_order_relaxed) & 1) != 0)
        PublishTable(*segment_, table);
    ReapSlotsLocked(*segment_);
}

uint32_t SharedState::WithTable(std::chrono::milliseconds wait,
                                const std::function<void(HookTable&)>& change) {
    Lock lock(*this, wait);
    if (!lock.locked())
        return RH_ERR_TIMEOUT;
    ReapLocked();
    HookTable table;
    CopyTableOut(*segment_, table);
    // The callback runs with the mutex held, and the mutex is not recursive: a call from it to
    // another locking method would wait for itself until its timeout.
    change(table);
    if (std::memcmp(&table, &segment_->table, sizeof table) != 0)
        PublishTable(*segment_, table);
    return RH_NO_ERROR;
}

bool SharedState::Snapshot(HookTable& out) {
    auto sequence = Word(segment_->sequence);
    for (int attempt = 0; attempt < 64; ++attempt) {
        const uint32_t before = sequence.load(std::memory_order_acquire);
        if ((before & 1) == 0) {
            CopyTableOut(*segment_, out);
            // The fence keeps the second look at the counter behind the word loads. If the copy
            // took in words of a writer that started after 8 was read, the second look finds 9 or
            // more and the copy is dropped.
            std::atomic_thread_fence(std::memory_order_acquire);
            if (sequence.load(std::memory_order_relaxed) == before)
                return true;
        }
        std::this_thread::yield();
    }
    // Writers keep the table busy, or one died in the middle of a change.
    Lock lock(*this, kDispatchWait);
    // The output may hold a mixed copy from a failed attempt, so it must not be used after false.
    if (!lock.locked())
        return false;
    CopyTableOut(*segment_, out);
    return true;
}

uint32_t SharedState::Alloc(uint32_t size, uint32_t pid, uint32_t forPid, uint32_t* handle,
                            std::chrono::milliseconds wait, void** data) {
    *handle = 0;
    if (data)
        *data = nullptr;
    if (size == 0)
        return RH_ERR_INVALID_PARAMETER;
    if (size > kSlotSize)
        return RH_ERR_NOT_ENOUGH_MEMORY;
    Lock lock(*this, wait);
    if (!lock.locked())
        return RH_ERR_TIMEOUT;
    for (int pass = 0; pass < 2; ++pass) {
        for (uint32_t index = 0; index < kSlotCount; ++index) {
            Slot& slot = segment_->slots[index];
            if (slot.size != 0)
                continue;
            // The generation has 24 bits and skips 0: 0xffffff is followed by 1.
            slot.generation = (slot.generation + 1) & kGenerationMask;
            if (slot.generation == 0)
                slot.generation = 1;
            std::memset(slot.holders, 0, sizeof slot.holders);
            std::memset(slot.data, 0, sizeof slot.data);
            slot.holders[0] = pid;
            // The entries were just cleared, so there is room and the result needs no test.
            AddHolder(slot, forPid);
            slot.size = size;
            *handle = MakeHandle(index, slot.generation);
            if (data)
                *data = slot.data;
            return RH_NO_ERROR;
        }
        // Blocks of processes that ended come back before the pool counts as full.
        ReapSlotsLocked(*segment_);
    }
    return RH_ERR_NOT_ENOUGH_MEMORY;
}

uint32_t SharedState::Grant(uint32_t handle, uint32_t pid, uint32_t forPid,
                            std::chrono::milliseconds wait) {
    Lock lock(*this, wait);
    if (!lock.locked())
        return RH_ERR_TIMEOUT;
    Slot* slot = nullptr;
    if (const uint32_t rc = CheckLocked(*segment_, handle, pid, 0, false, &slot))
        return rc;
    return AddHolder(*slot, forPid) ? RH_NO_ERROR : RH_ERR_NOT_ENOUGH_MEMORY;
}

uint32_t SharedState::Check(uint32_t handle, uint32_t pid, uint32_t size, bool exactSize,
                            void** data, std::chrono::milliseconds wait) {
    if (data)
        *data = nullptr;
    Lock lock(*this, wait);
    if (!lock.locked())
        return RH_ERR_TIMEOUT;
    Slot* slot = nullptr;
    const uint32_t rc = CheckLocked(*segment_, handle, pid, size, exactSize, &slot);
    // The pointer outlives the lock. It names this block only until the last holder frees it,
    // after which Alloc() may clear the slot and give it out again.
    if (rc == RH_NO_ERROR && data)
        *data = slot->data;
    return rc;
}

uint32_t SharedState::Free(uint32_t handle, uint32_t pid, std::chrono::milliseconds wait) {
    Lock lock(*this, wait);
    if (!lock.locked())
        return RH_ERR_TIMEOUT;
    Slot* slot = nullptr;
    if (const uint32_t rc = CheckLocked(*segment_, handle, pid, 0, false, &slot))
        return rc;
    // Other holders keep the block. A second Free() by the same process then fails with
    // RH_ERR_INVALID_ACCESS, or with RH_ERR_INVALID_ADDRESS when the slot became free.
    for (uint32_t& holder : slot->holders) {
        if (holder == pid)
            holder = 0;
    }
    ReleaseSlotIfUnheld(*slot);
    return RH_NO_ERROR;
}

void SharedState::FreeAllOf(uint32_t pid, std::chrono::milliseconds wait) {
    Lock lock(*this, wait);
    if (!lock.locked())
        return;
    for (Slot& slot : segment_->slots) {
        if (slot.size == 0)
            continue;
        for (uint32_t& holder : slot.holders) {
            if (holder == pid)
                holder = 0;
        }
        ReleaseSlotIfUnheld(slot);
    }
}

// The count itself reaps nothing, so blocks of ended processes are included until another call
// clears them; 0 can also mean that the mutex was not had in time.
uint32_t SharedState::BlocksInUse(std::chrono::milliseconds wait) {
    Lock lock(*this, wait);
    if (!lock.locked())
        return 0;
    uint32_t used = 0;
    for (const Slot& slot : segment_->slots)
        used += slot.size != 0 ? 1 : 0;
    return used;
}

} // namespace ryhook
