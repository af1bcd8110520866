#pragma once
// The registration table's rules and the dispatcher, free of processes, windows and shared
// memory: everything they need from outside comes in as operations, so both can be tested
// without a display.

#include "RyWinLib/RyHook/RyHook.h"

#include <cstdint>
#include <functional>

namespace ryhook {

inline constexpr uint32_t kTableSize = 20;

/// The registrations; entries 0 to count-1 are in use and kept dense.
struct HookTable {
    uint32_t count = 0;
    uint32_t installed = 0; ///< 1 while the dispatchers of the cooperating programs are active
    RhHookTyp entries[kTableSize] = {};
};

/// What the table rules need from outside. install() turns the dispatching on for everybody and
/// may fail; uninstall() turns it off.
struct TableOps {
    std::function<bool()> install;
    std::function<void()> uninstall;
};

/// A registration of `callerPid`. `appended` is set when a new entry was made, whatever the result.
uint32_t SetHook(HookTable& table, uint32_t callerPid, uint32_t hwnd, uint32_t msg,
                 uint32_t queryProcId, uint32_t msgSend, uint32_t id, uint32_t flags,
                 const TableOps& ops, bool* appended = nullptr);

/// Removes the caller's first entry with `id` (the window is not compared): 0 or RH_ERR_NOT_FOUND.
uint32_t ReleaseHook(HookTable& table, uint32_t callerPid, uint32_t id, const TableOps& ops);

/// Removes the entry that is exactly `entry` (a stale one seen in a snapshot), if it is still
/// there; false when somebody changed or removed it in the meantime.
bool RemoveEntry(HookTable& table, const RhHookTyp& entry, const TableOps& ops);

/// Removes every entry of the processes for which `gone` holds; returns how many.
uint32_t RemoveEntriesOf(HookTable& table, const std::function<bool(uint32_t pid)>& gone,
                         const TableOps& ops);

/// What the dispatcher needs from outside.
struct DispatchOps {
    uint32_t processId = 0;
    /// The owner window exists and belongs to the entry's owner process.
    std::function<bool(const RhHookTyp&)> isWindow;
    /// Takes a stale entry out of the shared table (under its lock, with a short wait).
    std::function<void(const RhHookTyp&)> removeStale;
    /// A zero-filled record and its handle; nullptr when none can be had.
    std::function<RhMsgTyp*(uint32_t* handle)> allocRecord;
    /// Ends the catching process's hold on the record.
    std::function<void(uint32_t handle)> freeRecord;
    /// Gives this process access to a shared block named by a message parameter: 0 or an error.
    std::function<uint32_t(uint32_t handle)> get;
    /// Delivers the hooked message synchronously to its own target (RH_RESEND); its answer.
    std::function<uint32_t(const RhMsgTyp&)> deliver;
    /// Sends the record to the entry's owner window and returns the answer; 0 when none came.
    std::function<uint32_t(const RhHookTyp&, uint32_t recordHandle)> send;
};

/// Runs one message through a consistent snapshot of the table; non-zero makes it disappear.
/// `typ` is RH_TYP_POSTED or RH_TYP_SENT.
uint32_t Dispatch(const HookTable& snapshot, uint32_t typ, uint32_t hwnd, uint32_t msg,
                  uint32_t mp1, uint32_t mp2, const DispatchOps& ops);

/// A sent message: on a non-zero result `msg` becomes 0, and the target receives the null
/// message in its place.
uint32_t DispatchSent(const HookTable& snapshot, uint32_t hwnd, uint32_t& msg, uint32_t mp1,
                      uint32_t mp2, const DispatchOps& ops);

} // namespace ryhook
