// The registration table's rules and the dispatcher, with the processes, windows, blocks and
// sends played by the test.

#include "RyWinLib/RyHook/HookTable.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <vector>

using namespace ryhook;

namespace {

// The two ids need not belong to running processes: the table functions take the process id as an
// argument, so plain numbers can play separate owners.
constexpr uint32_t kOwnPid = 100;
constexpr uint32_t kOtherPid = 200;

// Each test runs on a fresh fixture object, so it starts with an empty table and zero counters.
// The callbacks count how often the table asks for the hook to be installed or taken down.
class HookTableTest : public ::testing::Test {
protected:
    HookTableTest() {
        // The callback reads installWorks at call time, so a test can let one installation fail
        // and the next succeed on the same table.
        ops.install = [this] {
            ++installs;
            return installWorks;
        };
        ops.uninstall = [this] { ++uninstalls; };
    }

    // The defaults form a valid registration, so a test spells out only what matters to it. The id
    // comes first here, unlike in SetHook, and the query process is fixed at 0.
    uint32_t Set(uint32_t id, uint32_t msg = 0x70, uint32_t pid = kOwnPid, uint32_t hwnd = 0x400001,
                 uint32_t msgSend = 0x1028, uint32_t flags = 0, bool* appended = nullptr) {
        return SetHook(table, pid, hwnd, msg, 0, msgSend, id, flags, ops, appended);
    }
    // Reads only the first count slots and keeps their order, so one comparison checks both which
    // entries exist and where they stand.
    std::vector<uint32_t> Ids() const {
        std::vector<uint32_t> ids;
        for (uint32_t i = 0; i < table.count; ++i)
            ids.push_back(table.entries[i].hookID);
        return ids;
    }

    HookTable table;
    TableOps ops;
    bool installWorks = true;
    int installs = 0;
    int uninstalls = 0;
};

TEST_F(HookTableTest, EntryLayoutsArePinned) {
    // Seven 4-byte fields give 28 bytes and ten give 40, which leaves no room for padding.
    // Programs built separately exchange these structures, so a moved field would be misread on
    // the other side.
    static_assert(sizeof(RhHookTyp) == 28 && sizeof(RhMsgTyp) == 40);
    EXPECT_EQ(offsetof(RhHookTyp, hookID), 0u);
    EXPECT_EQ(offsetof(RhHookTyp, OwnerProcID), 4u);
    EXPECT_EQ(offsetof(RhHookTyp, msg), 8u);
    EXPECT_EQ(offsetof(RhHookTyp, QueryProcID), 12u);
    EXPECT_EQ(offsetof(RhHookTyp, msgSend), 16u);
    EXPECT_EQ(offsetof(RhHookTyp, hwnd), 20u);
    EXPECT_EQ(offsetof(RhHookTyp, Flags), 24u);
    EXPECT_EQ(offsetof(RhMsgTyp, hwnd), 0u);
    EXPECT_EQ(offsetof(RhMsgTyp, msg), 4u);
    EXPECT_EQ(offsetof(RhMsgTyp, mp1), 8u);
    EXPECT_EQ(offsetof(RhMsgTyp, mp2), 12u);
    EXPECT_EQ(offsetof(RhMsgTyp, mrc), 16u);
    EXPECT_EQ(offsetof(RhMsgTyp, Typ), 20u);
    EXPECT_EQ(offsetof(RhMsgTyp, ProcID), 24u);
    EXPECT_EQ(offsetof(RhMsgTyp, OwnerProcID), 28u);
    EXPECT_EQ(offsetof(RhMsgTyp, rcGet1), 32u);
    EXPECT_EQ(offsetof(RhMsgTyp, rcGet2), 36u);
}

TEST_F(HookTableTest, InvalidArgumentsChangeNothing) {
    ASSERT_EQ(Set(1), RH_NO_ERROR);
    // The byte copy covers the whole table, unused slots included, so the later memcmp also
    // catches a write beyond the counted entries.
    const HookTable before = table;
    struct Case {
        uint32_t id, hwnd, msg, msgSend;
    };
    // Each case breaks one rule while the rest stays valid: id 0, window 0, and a watched message
    // equal to the one sent to the owner (0x1028 for both).
    for (const Case& c : {Case{0, 0x400001, 0x70, 0x1028}, Case{2, 0, 0x70, 0x1028},
                          Case{2, 0x400001, 0x1028, 0x1028}}) {
        EXPECT_EQ(SetHook(table, kOwnPid, c.hwnd, c.msg, 0, c.msgSend, c.id, 0, ops),
                  RH_ERR_INVALID_PARAMETER);
        EXPECT_EQ(std::memcmp(&before, &table, sizeof table), 0);
    }
    EXPECT_EQ(installs, 1);
}

TEST_F(HookTableTest, SameIdReplacesInPlaceAndAnotherProcessGetsItsOwnEntry) {
    ASSERT_EQ(Set(1), RH_NO_ERROR);
    ASSERT_EQ(Set(2), RH_NO_ERROR);
    // Starts as true so that the false expected below can only come from SetHook writing it.
    bool appended = true;
    EXPECT_EQ(Set(1, 0x74, kOwnPid, 0x400002, 0x1029, RH_GET_MP1, &appended), RH_NO_ERROR);
    EXPECT_FALSE(appended);
    EXPECT_EQ(Ids(), (std::vector<uint32_t>{1, 2}));
    const RhHookTyp& replaced = table.entries[0];
    EXPECT_EQ(replaced.msg, 0x74u);
    EXPECT_EQ(replaced.hwnd, 0x400002u);
    EXPECT_EQ(replaced.msgSend, 0x1029u);
    EXPECT_EQ(replaced.Flags, RH_GET_MP1);

    // An entry is identified by owner process and id together. Id 1 from the other process
    // therefore matches nothing and goes to the end, giving 1, 2, 1.
    EXPECT_EQ(Set(1, 0x70, kOtherPid, 0x600001, 0x1028, 0, &appended), RH_NO_ERROR);
    EXPECT_TRUE(appended);
    EXPECT_EQ(Ids(), (std::vector<uint32_t>{1, 2, 1}));
    EXPECT_EQ(table.entries[2].OwnerProcID, kOtherPid);
}

TEST_F(HookTableTest, FullTableRefusesEvenAReplacement) {
    for (uint32_t id = 1; id <= kTableSize; ++id)
        ASSERT_EQ(Set(id), RH_NO_ERROR);
    const HookTable before = table;
    EXPECT_EQ(Set(kTableSize + 1), RH_ERR_TABLE_FULL);
    // Id 5 is already present and would need no new slot, yet the full table is refused first. An
    // owner must release an entry before it can change one in a full table.
    EXPECT_EQ(Set(5, 0x74), RH_ERR_TABLE_FULL);
    EXPECT_EQ(std::memcmp(&before, &table, sizeof table), 0);
}

TEST_F(HookTableTest, ReleaseKeepsTheOrderAndTheLastOneUninstalls) {
    for (uint32_t id = 1; id <= 5; ++id)
        ASSERT_EQ(Set(id), RH_NO_ERROR);
    EXPECT_EQ(installs, 1);
    // Id 3 exists, but under kOwnPid, so a release from another process finds nothing and leaves
    // it alone.
    EXPECT_EQ(ReleaseHook(table, kOtherPid, 3, ops), RH_ERR_NOT_FOUND);
    EXPECT_EQ(ReleaseHook(table, kOwnPid, 3, ops), RH_NO_ERROR);
    EXPECT_EQ(Ids(), (std::vector<uint32_t>{1, 2, 4, 5}));
    EXPECT_EQ(ReleaseHook(table, kOwnPid, 3, ops), RH_ERR_NOT_FOUND);
    // Takes the first, the last and then the front entry of what remains: 1 2 4 5 becomes 2 4 5,
    // then 2 4, then 4. One entry is left, so the hook must still be installed.
    for (uint32_t id : {1u, 5u, 2u})
        ASSERT_EQ(ReleaseHook(table, kOwnPid, id, ops), RH_NO_ERROR);
    EXPECT_EQ(uninstalls, 0);
    ASSERT_EQ(ReleaseHook(table, kOwnPid, 4, ops), RH_NO_ERROR);
    EXPECT_EQ(uninstalls, 1);
    EXPECT_EQ(table.installed, 0u);

    // The emptied table installs again on its next registration, which brings the count to 2.
    EXPECT_EQ(Set(7), RH_NO_ERROR);
    EXPECT_EQ(installs, 2);
    EXPECT_EQ(table.installed, 1u);
}

TEST_F(HookTableTest, FailedInstallationLeavesNoEntryAndIsTriedAgain) {
    installWorks = false;
    EXPECT_EQ(Set(1), RH_ERR_SETHOOK);
    EXPECT_EQ(table.count, 0u);
    EXPECT_EQ(table.installed, 0u);
    installWorks = true;
    EXPECT_EQ(Set(2), RH_NO_ERROR);
    // One failed attempt plus one successful one. A failure must not be remembered as installed,
    // or the second registration would never reach the callback.
    EXPECT_EQ(installs, 2);
    EXPECT_EQ(Ids(), (std::vector<uint32_t>{2}));
}

TEST_F(HookTableTest, EntriesOfEndedProcessesGoAndTheOthersKeepTheirOrder) {
    ASSERT_EQ(Set(1, 0x70, kOwnPid), RH_NO_ERROR);
    ASSERT_EQ(Set(2, 0x70, kOtherPid), RH_NO_ERROR);
    ASSERT_EQ(Set(3, 0x70, kOwnPid), RH_NO_ERROR);
    ASSERT_EQ(Set(4, 0x70, kOtherPid), RH_NO_ERROR);
    // The predicate answers whether a process has ended, and the return value is the number of
    // entries removed. Owners alternate here, so both gaps must close without swapping 1 and 3.
    EXPECT_EQ(RemoveEntriesOf(
                  table, [](uint32_t pid) { return pid == kOtherPid; }, ops),
              2u);
    EXPECT_EQ(Ids(), (std::vector<uint32_t>{1, 3}));
    EXPECT_EQ(RemoveEntriesOf(
                  table, [](uint32_t) { return true; }, ops),
              2u);
    // Two passes but one uninstall: the first left entries behind, and only the second emptied the
    // table.
    EXPECT_EQ(uninstalls, 1);
}

// The dispatcher against a recording double of everything around it.
class DispatchTest : public ::testing::Test {
protected:
    static constexpr uint32_t kHandle = 0x4201;
    static constexpr uint32_t kCatcherPid = 300;

    DispatchTest() {
        // Entries are written straight into the table here, so the flag that a registration would
        // set has to be set by hand. With 0 the dispatcher ignores every entry.
        table.installed = 1;
        ops.processId = kCatcherPid;
        ops.isWindow = [this](const RhHookTyp& entry) {
            for (uint32_t gone : goneWindows) {
                if (entry.hwnd == gone)
                    return false;
            }
            return true;
        };
        // Only notes the id; the entry stays in the table. The dispatcher therefore has to step
        // past a stale entry on its own.
        ops.removeStale = [this](const RhHookTyp& entry) { removed.push_back(entry.hookID); };
        // The handle is filled in even when the allocation fails, so success can be told only from
        // the returned pointer.
        ops.allocRecord = [this](uint32_t* handle) -> RhMsgTyp* {
            ++allocations;
            *handle = kHandle;
            if (!allocWorks)
                return nullptr;
            std::memset(&record, 0xee, sizeof record); // the dispatcher must clear it
            return &record;
        };
        ops.freeRecord = [this](uint32_t handle) { freed.push_back(handle); };
        // Block 0 fails while badBlock is 0, so tests that use the get flags pass nonzero values
        // such as 0x11 and 0x22.
        ops.get = [this](uint32_t mp) { return mp == badBlock ? RH_ERR_INVALID_ADDRESS : 0u; };
        ops.deliver = [this](const RhMsgTyp& delivered) {
            deliveries.push_back(delivered);
            return 77u;
        };
        // Copies the record at the moment of sending. All matches share one record, so a pointer
        // would show only its last state.
        ops.send = [this](const RhHookTyp& entry, uint32_t handle) {
            EXPECT_EQ(handle, kHandle);
            sends.push_back({entry.hookID, record});
            return answer;
        };
    }

    // Bypasses SetHook and its checks: duplicates and invalid values go in as given, and the
    // caller must stay within the table's size.
    void Add(uint32_t id, uint32_t msg, uint32_t flags = 0, uint32_t msgSend = 0x2026,
             uint32_t hwnd = 0x400001, uint32_t queryPid = 0, uint32_t owner = 100) {
        table.entries[table.count++] = RhHookTyp{id, owner, msg, queryPid, msgSend, hwnd, flags};
    }
    uint32_t Posted(uint32_t msg, uint32_t mp1 = 0x11, uint32_t mp2 = 0x22) {
        return Dispatch(table, RH_TYP_POSTED, 0x800001, msg, mp1, mp2, ops);
    }

    struct Sent {
        uint32_t hookID;
        RhMsgTyp record;
    };

    HookTable table;
    DispatchOps ops;
    RhMsgTyp record{};
    bool allocWorks = true;
    uint32_t answer = 0;
    uint32_t badBlock = 0;
    int allocations = 0;
    std::vector<uint32_t> goneWindows;
    std::vector<uint32_t> removed;
    std::vector<uint32_t> freed;
    std::vector<RhMsgTyp> deliveries;
    std::vector<Sent> sends;
};

TEST_F(DispatchTest, WithoutAMatchNothingIsAllocatedOrSent) {
    Add(1, 0x70);
    // Query process 555 differs from the dispatcher's own id 300, so this entry must not match
    // even though its message does.
    Add(2, 0x74, 0, 0x2026, 0x400001, 555);
    EXPECT_EQ(Posted(0x71), 0u);
    EXPECT_EQ(Posted(0x74), 0u); // watched in another process only
    table.installed = 0;
    EXPECT_EQ(Posted(0x70), 0u);
    EXPECT_EQ(allocations, 0);
    EXPECT_TRUE(sends.empty());
    EXPECT_TRUE(freed.empty());
}

TEST_F(DispatchTest, MatchesAreToldInTableOrderWithOneRecord) {
    Add(5, 0x70, 0, 0x1028, 0x400001, 0, 100);
    // Query process 0 in the entry above matches in any process, while this one names the
    // dispatcher's process. Both match, and their answers add up: 2 + 2 = 4.
    Add(6, 0x70, 0, 0x1029, 0x400002, kCatcherPid, 101);
    answer = 2;
    EXPECT_EQ(Posted(0x70), 4u);
    ASSERT_EQ(sends.size(), 2u);
    EXPECT_EQ(sends[0].hookID, 5u);
    EXPECT_EQ(sends[1].hookID, 6u);
    const RhMsgTyp& first = sends[0].record;
    EXPECT_EQ(first.hwnd, 0x800001u);
    EXPECT_EQ(first.msg, 0x70u);
    EXPECT_EQ(first.mp1, 0x11u);
    EXPECT_EQ(first.mp2, 0x22u);
    EXPECT_EQ(first.Typ, RH_TYP_POSTED);
    EXPECT_EQ(first.mrc, 0u);
    EXPECT_EQ(first.ProcID, kCatcherPid);
    EXPECT_EQ(first.OwnerProcID, 100u);
    // The allocator filled the record with 0xee, so zeros here show it was cleared before use.
    EXPECT_EQ(first.rcGet1 | first.rcGet2, 0u);
    EXPECT_EQ(sends[1].record.OwnerProcID, 101u);
    EXPECT_EQ(allocations, 1);
    EXPECT_EQ(freed, (std::vector<uint32_t>{kHandle}));
}

TEST_F(DispatchTest, AStaleEntryIsRemovedAndTheOneBehindItIsStillServed) {
    Add(1, 0x70, 0, 0x1028, 0x400001);
    Add(2, 0x70, 0, 0x1028, 0x400002);
    Add(3, 0x70, 0, 0x1028, 0x400003);
    goneWindows = {0x400001, 0x400002};
    // Stale entries add nothing to the result, and the live third entry answers 0.
    EXPECT_EQ(Posted(0x70), 0u);
    EXPECT_EQ(removed, (std::vector<uint32_t>{1, 2}));
    ASSERT_EQ(sends.size(), 1u);
    EXPECT_EQ(sends[0].hookID, 3u);
}

TEST_F(DispatchTest, NoRecordLetsTheMessagePass) {
    Add(1, 0x70, RH_RESEND);
    allocWorks = false;
    // Even with RH_RESEND set nothing is delivered or sent, and the result 0 lets the message
    // continue on its normal way.
    EXPECT_EQ(Posted(0x70), 0u);
    EXPECT_TRUE(sends.empty());
    EXPECT_TRUE(deliveries.empty());
}

TEST_F(DispatchTest, ResendRules) {
    struct Case {
        const char* name;
        uint32_t typ;
        uint32_t flags;
        uint32_t badBlock;
        bool delivered;
        uint32_t result; // with the owner answering 0
    };
    // A delivery adds 1 to the owner's answer of 0, so the original is dropped after it was
    // handled. In the fourth case mp2 is the bad block 0x22, and the get error itself becomes the
    // result.
    const Case cases[] = {
        {"posted, both blocks got", RH_TYP_POSTED, RH_RESEND | RH_GET_MP1 | RH_GET_MP2, 0, true, 1},
        {"posted, no blocks", RH_TYP_POSTED, RH_RESEND, 0, true, 1},
        {"sent messages are never delivered again", RH_TYP_SENT, RH_RESEND | RH_GET_MP2, 0, false,
         0},
        {"a failed get stops the delivery and drops", RH_TYP_POSTED, RH_RESEND | RH_GET_MP2, 0x22,
         false, RH_ERR_INVALID_ADDRESS},
        {"a failed get without delivery", RH_TYP_POSTED, RH_GET_MP1, 0x11, false,
         RH_ERR_INVALID_ADDRESS},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one fixture, so the table and the recordings are emptied to keep each
        // entry in slot 0 and each count at one.
        table.count = 0;
        deliveries.clear();
        sends.clear();
        badBlock = c.badBlock;
        Add(1, 0x70, c.flags);
        EXPECT_EQ(Dispatch(table, c.typ, 0x800001, 0x70, 0x11, 0x22, ops), c.result);
        ASSERT_EQ(deliveries.size(), c.delivered ? 1u : 0u);
        ASSERT_EQ(sends.size(), 1u); // the owner is told in every case
        const RhMsgTyp& told = sends[0].record;
        // The value 77 comes from the deliver callback, so finding it in the sent record proves
        // that delivery happens before the owner is told.
        EXPECT_EQ(told.mrc, c.delivered ? 77u : 0u);
        EXPECT_EQ(told.rcGet1, c.badBlock == 0x11 ? RH_ERR_INVALID_ADDRESS : 0u);
        EXPECT_EQ(told.rcGet2, c.badBlock == 0x22 ? RH_ERR_INVALID_ADDRESS : 0u);
        if (c.delivered) {
            EXPECT_EQ(deliveries[0].hwnd, 0x800001u);
            EXPECT_EQ(deliveries[0].mp1, 0x11u);
        }
    }
}

TEST_F(DispatchTest, AnEntryWithoutNotificationOrFlagsChangesNothing) {
    // A msgSend of 0 means the owner wants no notification, so the match ends without a send.
    Add(1, 0x70, 0, 0);
    EXPECT_EQ(Posted(0x70), 0u);
    EXPECT_TRUE(sends.empty());
    EXPECT_TRUE(deliveries.empty());
}

TEST_F(DispatchTest, AnswerOneDropsAPostedMessageAndNullsASentOne) {
    Add(1, 0x74);
    answer = 1;
    EXPECT_EQ(Posted(0x74), 1u);

    uint32_t msg = 0x74;
    // DispatchSent takes the message by reference. An answer of 1 turns 0x74 into 0, since a sent
    // message cannot be taken out of a queue.
    EXPECT_EQ(DispatchSent(table, 0x800001, msg, 0, 0, ops), 1u);
    EXPECT_EQ(msg, 0u);
    EXPECT_EQ(sends.back().record.Typ, RH_TYP_SENT);

    answer = 0;
    // The previous call set msg to 0, so it is restored before checking that an answer of 0 leaves
    // it alone.
    msg = 0x74;
    EXPECT_EQ(DispatchSent(table, 0x800001, msg, 0, 0, ops), 0u);
    EXPECT_EQ(msg, 0x74u);
}

} // namespace
