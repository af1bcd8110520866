// Helper of the shared-memory tests: another process of the same user on the segment.
//   ryhook_shm_helper SEGMENT hold N   registers N entries and a block, then holds the mutex
//                                      until it is killed ("ready" once it holds it)

#include "RyWinLib/RyHook/SharedState.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include <unistd.h>

using namespace ryhook;

int main(int argc, char** argv) {
    if (argc != 4 || std::string(argv[2]) != "hold")
        return 2;
    auto state = SharedState::Open(argv[1], ::geteuid());
    if (!state)
        return 3;
    const auto pid = static_cast<uint32_t>(::getpid());
    const TableOps ops{[] { return true; }, [] {}};
    const auto count = static_cast<uint32_t>(std::atoi(argv[3]));
    for (uint32_t id = 1; id <= count; ++id) {
        state->WithTable(kOwnerWait, [&](HookTable& table) {
            SetHook(table, pid, 0x500000 + id, 0x70, 0, 0x1028, id, 0, ops);
        });
    }
    uint32_t block = 0;
    if (state->Alloc(16, pid, 0, &block) != RH_NO_ERROR)
        return 4;
    state->WithTable(kOwnerWait, [](HookTable&) {
        std::puts("ready");
        std::fflush(stdout);
        for (;;)
            ::pause();
    });
    return 0;
}
