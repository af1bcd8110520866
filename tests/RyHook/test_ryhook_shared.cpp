// The per-user segment: who may open it, what a process that dies with the mutex leaves behind,
// and which handles are honoured.

#include "RyWinLib/RyHook/SharedState.h"

#include "HelperProcess.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace ryhook;
using ryhook::test::HelperProcess;

namespace {

// The callbacks SetHook asks for: the first always answers true, the second does nothing.
const TableOps kTableOps{[] { return true; }, [] {}};

class SharedStateTest : public ::testing::Test {
protected:
    // Process id and counter give each test its own segment name, also when test programs run side
    // by side. The unlink removes what an earlier run with the same process id may have left.
    SharedStateTest() {
        static int counter = 0;
        name = "/orvel-ryhook-test-" + std::to_string(::getpid()) + "-" + std::to_string(++counter);
        ::shm_unlink(name.c_str());
    }
    ~SharedStateTest() override { ::shm_unlink(name.c_str()); }

    std::unique_ptr<SharedState> Open(uid_t owner = ::geteuid()) {
        return SharedState::Open(name, owner);
    }
    /// A segment made by somebody else, as it is found.
    void Plant(mode_t mode, off_t size) {
        // O_EXCL makes this fail if the name is still taken, so the caller unlinks it first.
        const int fd = ::shm_open(name.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
        ASSERT_GE(fd, 0);
        // The mode is set separately because the umask can take bits away from the one given to
        // shm_open.
        ASSERT_EQ(::fchmod(fd, mode), 0);
        // The new bytes are all zero, which is what the "no magic" case relies on: only the
        // content is wrong there.
        ASSERT_EQ(::ftruncate(fd, size), 0);
        ::close(fd);
    }
    // Gives the locking error if the table could not be had, since the callback's result then
    // means nothing; otherwise SetHook's own result. Each id gets its own window number, 0x400001
    // for id 1.
    static uint32_t Register(SharedState& state, uint32_t pid, uint32_t id) {
        uint32_t result = 0;
        const uint32_t locked = state.WithTable(kOwnerWait, [&](HookTable& table) {
            result = SetHook(table, pid, 0x400000 + id, 0x70, 0, 0x1028, id, 0, kTableOps);
        });
        return locked != RH_NO_ERROR ? locked : result;
    }

    std::string name;
};

TEST_F(SharedStateTest, SegmentIsMadeForItsUserOnlyAndOpenedAgain) {
    auto first = Open();
    ASSERT_TRUE(first);
    const int fd = ::shm_open(name.c_str(), O_RDONLY, 0);
    ASSERT_GE(fd, 0);
    struct stat info {};
    ASSERT_EQ(::fstat(fd, &info), 0);
    ::close(fd);
    // The mask drops the file type and keeps the permission and special bits, so a stray setuid or
    // sticky bit would fail as well.
    EXPECT_EQ(info.st_mode & 07777, 0600u);
    EXPECT_EQ(info.st_uid, ::geteuid());
    EXPECT_EQ(info.st_size, static_cast<off_t>(sizeof(Segment)));

    ASSERT_EQ(Register(*first, 100, 1), RH_NO_ERROR);
    // The second opening must join the existing segment and not reset it: the entry made through
    // the first has to be visible.
    auto second = Open();
    ASSERT_TRUE(second);
    HookTable table;
    ASSERT_TRUE(second->Snapshot(table));
    EXPECT_EQ(table.count, 1u);
    EXPECT_EQ(table.entries[0].OwnerProcID, 100u);
}

TEST_F(SharedStateTest, ForeignOrDamagedSegmentsAreRefused) {
    struct Case {
        const char* name;
        mode_t mode;
        off_t size;
        bool otherOwner;
    };
    const Case cases[] = {
        {"readable by others", 0644, static_cast<off_t>(sizeof(Segment)), false},
        {"writable by the group", 0620, static_cast<off_t>(sizeof(Segment)), false},
        {"another owner", 0600, static_cast<off_t>(sizeof(Segment)), true},
        {"wrong size", 0600, 4096, false},
        {"no magic", 0600, static_cast<off_t>(sizeof(Segment)), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ::shm_unlink(name.c_str());
        Plant(c.mode, c.size);
        uint32_t error = 0;
        // Asking for a different owner makes the test's own segment a foreign one, so no second
        // user account is needed.
        EXPECT_FALSE(SharedState::Open(name, c.otherOwner ? ::geteuid() + 1 : ::geteuid(), &error));
        EXPECT_EQ(error, RH_ERR_SHARED_STATE);
    }
}

TEST_F(SharedStateTest, ProcessKilledWhileHoldingTheMutexIsRepairedAway) {
    auto state = Open();
    ASSERT_TRUE(state);
    const auto ownPid = static_cast<uint32_t>(::getpid());
    ASSERT_EQ(Register(*state, ownPid, 1), RH_NO_ERROR);

    HelperProcess helper({RYHOOK_SHM_HELPER, name, "hold", "3"});
    // The helper prints this from inside its WithTable callback, so from here on it holds the
    // mutex.
    ASSERT_EQ(helper.ReadLine(), "ready");
    HookTable table;
    ASSERT_TRUE(state->Snapshot(table)); // readers go on while the mutex is held
    // The test's own entry plus the helper's three.
    EXPECT_EQ(table.count, 4u);
    // The helper does have a block by now; 0 is what the call gives when it cannot get the mutex
    // within 50 ms.
    EXPECT_EQ(state->BlocksInUse(std::chrono::milliseconds(50)), 0u) << "the mutex is held";
    // Kill also reaps the helper, so its process id is gone before the repair starts.
    helper.Kill();

    // As if it had died in the middle of a change.
    Segment& segment = *state->segment();
    // An odd sequence marks a change under way, and the count no longer matches the four entries.
    // The next Snapshot has to repair both.
    segment.sequence |= 1;
    segment.table.count = 99;

    ASSERT_TRUE(state->Snapshot(table));
    // Of the four entries only the one of the living process stays.
    ASSERT_EQ(table.count, 1u);
    EXPECT_EQ(table.entries[0].OwnerProcID, ownPid);
    EXPECT_EQ(segment.sequence & 1, 0u);
    EXPECT_EQ(state->BlocksInUse(), 0u);
    // A further registration shows that the mutex can be taken again after its holder died.
    EXPECT_EQ(Register(*state, ownPid, 2), RH_NO_ERROR);
}

TEST_F(SharedStateTest, HandlesAreHonouredOnlyForTheirBlockGenerationSizeAndProcess) {
    auto state = Open();
    ASSERT_TRUE(state);
    constexpr uint32_t kMaker = 100, kReceiver = 200, kStranger = 300;
    uint32_t block = 0;
    void* data = nullptr;
    // Both processes hold the block from the start. Their ids are plain numbers here; no such
    // processes need to run.
    ASSERT_EQ(state->Alloc(40, kMaker, kReceiver, &block, kOwnerWait, &data), RH_NO_ERROR);
    ASSERT_NE(data, nullptr);
    std::memcpy(data, "hallo", 6);

    void* seen = nullptr;
    EXPECT_EQ(state->Check(block, kReceiver, 40, true, &seen), RH_NO_ERROR);
    EXPECT_EQ(seen, data);
    // Without the exact flag any size up to the block's 40 bytes will do; with it the size must be
    // 40, which is why 32 is refused below.
    EXPECT_EQ(state->Check(block, kMaker, 6, false), RH_NO_ERROR);

    struct Case {
        const char* name;
        uint32_t handle;
        uint32_t pid;
        uint32_t size;
        bool exact;
        uint32_t expected;
    };
    // A handle carries the slot index, counted from 1, in its low byte and the generation above
    // it. Adding 0x100 therefore keeps the slot and changes only the generation, while masking
    // with ~0xff and putting in another index does the reverse.
    const Case refused[] = {
        {"another process", block, kStranger, 40, true, RH_ERR_INVALID_ACCESS},
        {"a record of another size", block, kReceiver, 32, true, RH_ERR_INVALID_ADDRESS},
        {"more than the block", block, kReceiver, 41, false, RH_ERR_INVALID_ADDRESS},
        {"another generation", block + 0x100, kReceiver, 40, true, RH_ERR_INVALID_ADDRESS},
        {"slot index 0", block & ~0xffu, kReceiver, 40, true, RH_ERR_INVALID_ADDRESS},
        {"slot index past the pool", (block & ~0xffu) | (kSlotCount + 1), kReceiver, 40, true,
         RH_ERR_INVALID_ADDRESS},
        {"a free slot", (block & ~0xffu) | 7, kReceiver, 40, true, RH_ERR_INVALID_ADDRESS},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(c.name);
        // Starts out non-null, so the test sees that a refused check clears the pointer.
        void* none = &seen;
        EXPECT_EQ(state->Check(c.handle, c.pid, c.size, c.exact, &none), c.expected);
        EXPECT_EQ(none, nullptr);
    }
    EXPECT_EQ(state->Free(block, kStranger), RH_ERR_INVALID_ACCESS);
    // A process without a hold on the block cannot grant itself one.
    EXPECT_EQ(state->Grant(block, kStranger, kStranger), RH_ERR_INVALID_ACCESS);

    // The block stays while anybody holds it, and its handle dies with it.
    EXPECT_EQ(state->Free(block, kMaker), RH_NO_ERROR);
    // The two errors differ: the block still lives for the receiver, so the maker merely lacks
    // access. After the last Free the handle names nothing and is an invalid address.
    EXPECT_EQ(state->Check(block, kMaker, 40, true), RH_ERR_INVALID_ACCESS);
    EXPECT_EQ(state->Check(block, kReceiver, 40, true), RH_NO_ERROR);
    EXPECT_EQ(state->Free(block, kReceiver), RH_NO_ERROR);
    EXPECT_EQ(state->Check(block, kReceiver, 40, true), RH_ERR_INVALID_ADDRESS);
    EXPECT_EQ(state->Free(block, kReceiver), RH_ERR_INVALID_ADDRESS);

    uint32_t again = 0;
    ASSERT_EQ(state->Alloc(40, kMaker, kReceiver, &again), RH_NO_ERROR);
    EXPECT_EQ(again & 0xff, block & 0xff) << "the same slot, in a new generation";
    EXPECT_NE(again, block);
    // The old handle must not reach the new block, though slot, size and holders are the same.
    EXPECT_EQ(state->Check(block, kReceiver, 40, true), RH_ERR_INVALID_ADDRESS);

    EXPECT_EQ(state->Alloc(kSlotSize + 1, kMaker, 0, &again), RH_ERR_NOT_ENOUGH_MEMORY);
    EXPECT_EQ(again, 0u);
}

TEST_F(SharedStateTest, BlocksOfEndedProcessesComeBackWhenThePoolIsFull) {
    auto state = Open();
    ASSERT_TRUE(state);
    // A child that ends at once and is reaped gives a process id that no longer belongs to a
    // running process.
    const pid_t ended = ::fork();
    if (ended == 0)
        ::_exit(0);
    ::waitpid(ended, nullptr, 0);
    uint32_t block = 0;
    for (uint32_t i = 0; i < kSlotCount; ++i)
        ASSERT_EQ(state->Alloc(8, static_cast<uint32_t>(ended), 0, &block), RH_NO_ERROR);
    // Every slot is taken by now, so this succeeds only if the ended process's blocks are taken
    // back.
    EXPECT_EQ(state->Alloc(8, static_cast<uint32_t>(::getpid()), 0, &block), RH_NO_ERROR);
    // Just the new block is left: all the dead ones were freed, not only the one slot needed.
    EXPECT_EQ(state->BlocksInUse(), 1u);
}

TEST_F(SharedStateTest, SnapshotsNeverMixTwoVersionsOfTheTable) {
    auto state = Open();
    ASSERT_TRUE(state);
    std::atomic<bool> stop{false};
    // Every version of the table has all its words equal to one number.
    std::thread writer([&] {
        // Versions start at 1 and are written without a pause, so that snapshots often meet a
        // change in progress.
        for (uint32_t version = 1; !stop.load(); ++version) {
            state->WithTable(kOwnerWait, [version](HookTable& table) {
                table.count = kTableSize;
                for (RhHookTyp& entry : table.entries)
                    entry =
                        RhHookTyp{version, version, version, version, version, version, version};
            });
        }
    });
    int checked = 0;
    // The second limit ends the loop if snapshots hardly ever succeed; the count checked at the
    // end then fails instead of the test hanging.
    for (long i = 0; checked < 20000 && i < 100000000; ++i) {
        HookTable table;
        // The table is empty until the writer's first round, and a snapshot may fail; neither says
        // anything about mixing.
        if (!state->Snapshot(table) || table.count == 0)
            continue;
        // The first word sets the expected version. A copy taken across a change would show, say,
        // 5 in the first entries and 6 in later ones.
        const uint32_t version = table.entries[0].hookID;
        for (const RhHookTyp& entry : table.entries) {
            const uint32_t words[] = {entry.hookID,      entry.OwnerProcID, entry.msg,
                                      entry.QueryProcID, entry.msgSend,     entry.hwnd,
                                      entry.Flags};
            for (uint32_t word : words)
                ASSERT_EQ(word, version);
        }
        ++checked;
    }
    // The writer loops until it sees this, so it has to be set before the join.
    stop = true;
    writer.join();
    EXPECT_EQ(checked, 20000);
}

} // namespace
