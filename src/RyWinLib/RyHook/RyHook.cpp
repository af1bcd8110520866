// The library's exports: the table and the blocks in the per-user segment, the dispatcher over
// X11. Everything a process keeps for itself (the mapping, its X connection, the records it has
// opened) stays in that process.

#include "RyWinLib/RyHook/RyHook.h"
#include "RyWinLib/RyHook/HookTable.h"
#include "RyWinLib/RyHook/SharedState.h"
#include "RyWinLib/RyHook/X11Transport.h"

#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>

#include <unistd.h>

namespace ryhook {
namespace {

uint32_t ProcessId() {
    return static_cast<uint32_t>(::getpid());
}

class Process {
public:
    static Process& Get() {
        static Process process;
        return process;
    }

    /// The segment, opened at the first use and again after a refusal.
    SharedState* State() {
        std::lock_guard lock(mutex_);
        if (!state_)
            state_ = SharedState::Open(DefaultSegmentName(), ::geteuid());
        return state_.get();
    }

    /// This process's X connection; a child of a fork makes its own.
    X11Transport* X11() {
        std::lock_guard lock(mutex_);
        if (x11_ && x11Pid_ != ProcessId()) {
            x11_->Abandon();
            x11_.reset();
        }
        if (!x11_) {
            x11_ = X11Transport::Connect();
            x11Pid_ = ProcessId();
        }
        return x11_.get();
    }

    void SetDelivery(RhDeliverFn deliver, void* context) {
        std::lock_guard lock(mutex_);
        deliver_ = deliver;
        deliverContext_ = context;
    }
    uint32_t Deliver(const RhMsgTyp& record) {
        RhDeliverFn deliver = nullptr;
        void* context = nullptr;
        {
            std::lock_guard lock(mutex_);
            deliver = deliver_;
            context = deliverContext_;
        }
        return deliver ? deliver(context, record.hwnd, record.msg, record.mp1, record.mp2) : 0;
    }

    void RememberRecord(const void* record, uint32_t handle) {
        std::lock_guard lock(mutex_);
        openRecords_[record] = handle;
    }
    uint32_t ForgetRecord(const void* record) {
        std::lock_guard lock(mutex_);
        const auto found = openRecords_.find(record);
        if (found == openRecords_.end())
            return 0;
        const uint32_t handle = found->second;
        openRecords_.erase(found);
        return handle;
    }

    /// Registered once per process, whatever the registrations and releases returned: a
    /// process's entries and blocks go when it unloads the library or ends.
    void RegisterCleanUp() {
        std::call_once(cleanUpOnce_, [] { std::atexit(CleanUp); });
    }

private:
    static void CleanUp() {
        SharedState* state = Get().State();
        if (!state)
            return;
        const uint32_t pid = ProcessId();
        const TableOps ops{[] { return true; }, [] {}};
        state->WithTable(kOwnerWait, [&](HookTable& table) {
            RemoveEntriesOf(
                table, [pid](uint32_t owner) { return owner == pid; }, ops);
        });
        state->FreeAllOf(pid);
    }

    std::mutex mutex_;
    std::unique_ptr<SharedState> state_;
    std::unique_ptr<X11Transport> x11_;
    uint32_t x11Pid_ = 0;
    RhDeliverFn deliver_ = nullptr;
    void* deliverContext_ = nullptr;
    std::map<const void*, uint32_t> openRecords_;
    std::once_flag cleanUpOnce_;
};

// The dispatching is "installed" while the table has entries; installing needs this process's
// way to the windows of the others.
TableOps OwnerTableOps(bool reachable) {
    return TableOps{[reachable] { return reachable; }, [] {}};
}

uint32_t RunDispatcher(uint32_t typ, uint32_t hwnd, uint32_t& msg, uint32_t mp1, uint32_t mp2) {
    Process& process = Process::Get();
    SharedState* state = process.State();
    if (!state)
        return 0;
    HookTable snapshot;
    if (!state->Snapshot(snapshot))
        return 0;

    DispatchOps ops;
    ops.processId = ProcessId();
    ops.isWindow = [&process](const RhHookTyp& entry) {
        // Without a connection nothing can be told about the window: the entry stays.
        X11Transport* x11 = process.X11();
        return !x11 || x11->IsWindow(entry.hwnd, entry.OwnerProcID);
    };
    ops.removeStale = [state](const RhHookTyp& entry) {
        const TableOps none{[] { return true; }, [] {}};
        state->WithTable(kDispatchWait,
                         [&entry, &none](HookTable& table) { RemoveEntry(table, entry, none); });
    };
    ops.allocRecord = [state](uint32_t* handle) -> RhMsgTyp* {
        void* data = nullptr;
        state->Alloc(sizeof(RhMsgTyp), ProcessId(), 0, handle, kDispatchWait, &data);
        return static_cast<RhMsgTyp*>(data);
    };
    ops.freeRecord = [state](uint32_t handle) { state->Free(handle, ProcessId(), kDispatchWait); };
    ops.get = [state](uint32_t handle) {
        return state->Check(handle, ProcessId(), 0, false, nullptr, kDispatchWait);
    };
    ops.deliver = [&process](const RhMsgTyp& record) { return process.Deliver(record); };
    ops.send = [&process, state](const RhHookTyp& entry, uint32_t handle) -> uint32_t {
        X11Transport* x11 = process.X11();
        if (!x11)
            return 0;
        // From here the record is the owner's too, until the owner frees it.
        if (state->Grant(handle, ProcessId(), entry.OwnerProcID, kDispatchWait) != RH_NO_ERROR)
            return 0;
        return x11->Send(entry.hwnd, entry.msgSend, handle, entry.hookID, kSendWait);
    };
    if (typ == RH_TYP_SENT)
        return DispatchSent(snapshot, hwnd, msg, mp1, mp2, ops);
    return Dispatch(snapshot, typ, hwnd, msg, mp1, mp2, ops);
}

} // namespace
} // namespace ryhook

using namespace ryhook;

extern "C" {

uint32_t RhSetHook(uint32_t hwnd, uint32_t msg, uint32_t QueryProcID, uint32_t msgSend, uint32_t ID,
                   uint32_t Flags) {
    if (ID == 0 || hwnd == 0 || msg == msgSend)
        return RH_ERR_INVALID_PARAMETER;
    Process& process = Process::Get();
    SharedState* state = process.State();
    if (!state)
        return RH_ERR_SHARED_STATE;
    // The connection is made before the mutex is taken: nobody waits for a slow display.
    const bool reachable = process.X11() != nullptr;
    const TableOps ops = OwnerTableOps(reachable);
    uint32_t result = RH_NO_ERROR;
    const uint32_t locked = state->WithTable(kOwnerWait, [&](HookTable& table) {
        result = SetHook(table, ProcessId(), hwnd, msg, QueryProcID, msgSend, ID, Flags, ops);
    });
    if (locked != RH_NO_ERROR)
        return locked;
    process.RegisterCleanUp();
    return result;
}

uint32_t RhReleaseHook(uint32_t /*hwnd*/, uint32_t ID, uint32_t /*Flag*/) {
    // The library's own removals of entries never come through here, so every call is an
    // outside one: the caller's entry with this ID, whatever window is passed.
    SharedState* state = Process::Get().State();
    if (!state)
        return RH_ERR_NOT_FOUND;
    const TableOps ops = OwnerTableOps(true);
    uint32_t result = RH_ERR_NOT_FOUND;
    const uint32_t locked = state->WithTable(
        kOwnerWait, [&](HookTable& table) { result = ReleaseHook(table, ProcessId(), ID, ops); });
    return locked != RH_NO_ERROR ? locked : result;
}

PRhMsgTyp RhOpenHookData(uint32_t mp1) {
    SharedState* state = Process::Get().State();
    if (!state)
        return nullptr;
    void* data = nullptr;
    if (state->Check(mp1, ProcessId(), sizeof(RhMsgTyp), true, &data) != RH_NO_ERROR)
        return nullptr;
    Process::Get().RememberRecord(data, mp1);
    return static_cast<PRhMsgTyp>(data);
}

void RhFreeHookData(PRhMsgTyp pMsg) {
    if (!pMsg)
        return;
    const uint32_t handle = Process::Get().ForgetRecord(pMsg);
    // A record caught in the owner's own process was freed by its dispatcher already.
    if (handle == 0 || pMsg->ProcID == pMsg->OwnerProcID)
        return;
    if (SharedState* state = Process::Get().State())
        state->Free(handle, ProcessId());
}

uint32_t RhDispatchPosted(uint32_t hwnd, uint32_t msg, uint32_t mp1, uint32_t mp2) {
    return RunDispatcher(RH_TYP_POSTED, hwnd, msg, mp1, mp2);
}

uint32_t RhDispatchSent(uint32_t hwnd, uint32_t* msg, uint32_t mp1, uint32_t mp2) {
    return msg ? RunDispatcher(RH_TYP_SENT, hwnd, *msg, mp1, mp2) : 0;
}

void RhSetDelivery(RhDeliverFn deliver, void* context) {
    Process::Get().SetDelivery(deliver, context);
}

uint32_t RhAllocShared(uint32_t size, uint32_t forProcID, uint32_t* handle) {
    if (!handle)
        return RH_ERR_INVALID_PARAMETER;
    *handle = 0;
    SharedState* state = Process::Get().State();
    if (!state)
        return RH_ERR_SHARED_STATE;
    const uint32_t rc = state->Alloc(size, ProcessId(), forProcID, handle);
    if (rc == RH_NO_ERROR)
        Process::Get().RegisterCleanUp();
    return rc;
}

void* RhGetShared(uint32_t handle, uint32_t size) {
    SharedState* state = Process::Get().State();
    void* data = nullptr;
    if (!state || state->Check(handle, ProcessId(), size, false, &data) != RH_NO_ERROR)
        return nullptr;
    return data;
}

uint32_t RhFreeShared(uint32_t handle) {
    SharedState* state = Process::Get().State();
    return state ? state->Free(handle, ProcessId()) : RH_ERR_SHARED_STATE;
}

} // extern "C"
