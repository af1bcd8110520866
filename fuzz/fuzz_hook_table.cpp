// The hook library's shared state as another process may have left it: table and block headers
// written from the input into the segment, then registrations, releases, dispatches of messages
// and their records, and block checks with handles from the input. The table never holds more
// than its size, a registration that succeeds is in it, and a record the dispatcher allocates is
// freed again.

#include "FuzzSupport.h"

#include "RyWinLib/RyHook/HookTable.h"
#include "RyWinLib/RyHook/RyHook.h"
#include "RyWinLib/RyHook/SharedState.h"

#include <cstring>
#include <sys/mman.h>
#include <unistd.h>

using namespace ryhook;
using orvel::fuzz::FuzzInput;
using orvel::fuzz::Require;

namespace {

constexpr std::chrono::milliseconds kWait{100};

SharedState& State() {
    static const std::string name = "/orvel-fuzz-ryhook-" + std::to_string(::getpid());
    static const std::unique_ptr<SharedState> state = [] {
        ::shm_unlink(name.c_str());
        auto opened = SharedState::Open(name, ::getuid());
        Require(opened != nullptr);
        return opened;
    }();
    static const bool removed = (std::atexit([] { ::shm_unlink(name.c_str()); }), true);
    (void)removed;
    return *state;
}

bool Holds(const HookTable& table, uint32_t pid, uint32_t id) {
    for (uint32_t i = 0; i < table.count && i < kTableSize; ++i) {
        if (table.entries[i].hookID == id && table.entries[i].OwnerProcID == pid)
            return true;
    }
    return false;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    SharedState& state = State();
    Segment& segment = *state.segment();
    const auto ownPid = static_cast<uint32_t>(::getpid());
    FuzzInput input(data, size);

    // What another process left: the table and some block headers. The sequence stays even, as
    // after a finished change; the blocks' contents are not looked at by the library.
    const auto tableBytes = input.take(sizeof(HookTable));
    segment.table = HookTable{};
    std::memcpy(&segment.table, tableBytes.data(), tableBytes.size());
    segment.sequence &= ~1u;
    for (Slot& slot : segment.slots) {
        slot.generation = 0;
        slot.size = 0;
        std::memset(slot.holders, 0, sizeof slot.holders);
    }
    for (uint8_t n = input.byte() % 8; n > 0; --n) {
        Slot& slot = segment.slots[input.byte() % kSlotCount];
        slot.generation = input.u32();
        slot.size = input.u32();
        for (uint32_t& holder : slot.holders)
            holder = input.flag() ? ownPid : input.u32();
    }

    const TableOps ops{[] { return true; }, [] {}};
    while (!input.empty()) {
        const uint8_t op = input.byte() % 5;
        const uint32_t id = input.byte() % 4;
        const uint32_t msg = input.byte() % 4;
        const uint32_t pid = input.flag() ? ownPid : input.u32();
        switch (op) {
        case 0: {
            uint32_t rc = 0;
            const uint32_t flags = input.byte() % 8;
            Require(state.WithTable(kWait, [&](HookTable& table) {
                rc = SetHook(table, pid, 0x400001, msg, 0, msg + 1, id, flags, ops);
            }) == RH_NO_ERROR);
            HookTable now;
            Require(state.Snapshot(now));
            Require(now.count <= kTableSize);
            if (rc == RH_NO_ERROR && pid == ownPid)
                Require(Holds(now, pid, id));
            break;
        }
        case 1:
            Require(state.WithTable(kWait, [&](HookTable& table) {
                (void)ReleaseHook(table, pid, id, ops);
            }) == RH_NO_ERROR);
            break;
        case 2: {
            // Blocks of ended processes go with the next change; after it the count is steady.
            Require(state.WithTable(kWait, [](HookTable&) {}) == RH_NO_ERROR);
            HookTable snapshot;
            Require(state.Snapshot(snapshot));
            const uint32_t before = state.BlocksInUse(kWait);
            DispatchOps dispatch;
            dispatch.processId = ownPid;
            dispatch.isWindow = [](const RhHookTyp& entry) { return entry.hwnd % 2 == 1; };
            dispatch.removeStale = [&](const RhHookTyp& entry) {
                state.WithTable(kWait, [&](HookTable& table) { RemoveEntry(table, entry, ops); });
            };
            dispatch.allocRecord = [&](uint32_t* handle) -> RhMsgTyp* {
                void* block = nullptr;
                if (state.Alloc(sizeof(RhMsgTyp), ownPid, ownPid, handle, kWait, &block))
                    return nullptr;
                return static_cast<RhMsgTyp*>(block);
            };
            dispatch.freeRecord = [&](uint32_t handle) { state.Free(handle, ownPid, kWait); };
            dispatch.get = [&](uint32_t handle) {
                return state.Check(handle, ownPid, 1, false, nullptr, kWait);
            };
            dispatch.deliver = [](const RhMsgTyp& record) { return record.mp1; };
            dispatch.send = [&](const RhHookTyp&, uint32_t handle) {
                return state.Check(handle, ownPid, sizeof(RhMsgTyp), true, nullptr, kWait) ==
                               RH_NO_ERROR
                           ? 1u
                           : 0u;
            };
            uint32_t message = msg;
            (void)DispatchSent(snapshot, 0x400003, message, input.u32(), input.u32(), dispatch);
            Require(state.BlocksInUse(kWait) == before);
            break;
        }
        case 3: {
            void* block = nullptr;
            (void)state.Check(input.u32(), pid, input.u16(), input.flag(), &block, kWait);
            (void)state.Free(input.u32(), pid, kWait);
            break;
        }
        default:
            Require(state.WithTable(kWait, [&](HookTable& table) {
                RemoveEntriesOf(
                    table, [&](uint32_t owner) { return owner == pid; }, ops);
                Require(!Holds(table, pid, id));
            }) == RH_NO_ERROR);
            break;
        }
    }
    return 0;
}
