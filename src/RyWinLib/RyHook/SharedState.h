#pragma once
// The state every process of one user shares: the registration table and a pool of fixed-size
// blocks, in one POSIX shared-memory segment guarded by a robust process-shared mutex. Blocks
// are named by 32-bit handles (slot index and generation); no address ever leaves a process.

#include "RyWinLib/RyHook/HookTable.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include <pthread.h>
#include <sys/types.h>

namespace ryhook {

inline constexpr uint32_t kSlotCount = 64;
inline constexpr uint32_t kSlotSize = 4096;
inline constexpr uint32_t kSlotHolders = 8;
inline constexpr uint32_t kSegmentMagic = 0x4b4f4852; // "RHOK"
inline constexpr uint32_t kSegmentVersion = 1;

/// How long the library waits for the mutex: callers of the owner's side and the exit path, and
/// the dispatcher, which runs inside another program's message processing.
inline constexpr std::chrono::milliseconds kOwnerWait{10000};
inline constexpr std::chrono::milliseconds kDispatchWait{200};

struct Slot {
    uint32_t generation;            ///< bumped at every allocation; part of the handle
    uint32_t size;                  ///< 0 = free
    uint32_t holders[kSlotHolders]; ///< processes that may use the block; 0 = none
    alignas(16) unsigned char data[kSlotSize];
};

struct Segment {
    uint32_t magic;
    uint32_t version;
    uint32_t segmentSize;
    uint32_t sequence; ///< odd while the table changes; read and written atomically
    pthread_mutex_t mutex;
    HookTable table; ///< read word by word atomically, changed under the mutex
    Slot slots[kSlotCount];
};

/// "/orvel-ryhook-<uid>"; ORVEL_RYHOOK_SEGMENT names another one (the tests use their own).
std::string DefaultSegmentName();

/// True when no process has the id (a process of another user counts as alive).
bool ProcessGone(uint32_t pid);

class SharedState {
public:
    /// Creates the segment with mode 0600, or opens it and checks its owner (`expectedOwner`),
    /// mode, size and magic. nullptr and `error` (RH_ERR_SHARED_STATE) when it is refused.
    static std::unique_ptr<SharedState> Open(const std::string& name, uid_t expectedOwner,
                                             uint32_t* error = nullptr);
    ~SharedState();
    SharedState(const SharedState&) = delete;
    SharedState& operator=(const SharedState&) = delete;

    /// Runs `change` on a copy of the table under the mutex and publishes what it changed
    /// through the sequence counter. Entries and blocks of processes that have ended are reaped
    /// first. RH_ERR_TIMEOUT when the mutex is not had within `wait`.
    uint32_t WithTable(std::chrono::milliseconds wait,
                       const std::function<void(HookTable&)>& change);

    /// A consistent copy of the table without the mutex; when writers keep it busy, a copy taken
    /// under the mutex with a short wait. False when neither could be had.
    bool Snapshot(HookTable& out);

    /// A zero-filled block of `size` bytes, held by `pid` and meant also for `forPid`.
    uint32_t Alloc(uint32_t size, uint32_t pid, uint32_t forPid, uint32_t* handle,
                   std::chrono::milliseconds wait = kOwnerWait, void** data = nullptr);
    /// Lets `forPid` hold a block that `pid` holds (a record sent to its owner).
    uint32_t Grant(uint32_t handle, uint32_t pid, uint32_t forPid,
                   std::chrono::milliseconds wait = kOwnerWait);
    /// 0 when `handle` names an allocated block of this generation, at least `size` bytes
    /// (exactly, with `exactSize`), that `pid` holds; else RH_ERR_INVALID_ADDRESS or
    /// RH_ERR_INVALID_ACCESS. `data` receives the block in this process.
    uint32_t Check(uint32_t handle, uint32_t pid, uint32_t size, bool exactSize,
                   void** data = nullptr, std::chrono::milliseconds wait = kOwnerWait);
    /// Ends `pid`'s hold on the block; the block is free when nobody holds it any more.
    uint32_t Free(uint32_t handle, uint32_t pid, std::chrono::milliseconds wait = kOwnerWait);

    /// Ends every hold of `pid` (a process that unloads the library).
    void FreeAllOf(uint32_t pid, std::chrono::milliseconds wait = kOwnerWait);

    /// The number of blocks in use (for tests and diagnostics).
    uint32_t BlocksInUse(std::chrono::milliseconds wait = kOwnerWait);

    Segment* segment() const { return segment_; }

private:
    explicit SharedState(Segment* segment);
    class Lock;
    void ReapLocked();

    Segment* segment_;
};

} // namespace ryhook
