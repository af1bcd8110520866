#pragma once
// The link's shared word of running, cancel and stop bits, guarded by the state mutex.

#include "platform/Semaphores.h"

#include <cstdint>

namespace orvel {

struct LinkState {
    MutexSem mutex;
    std::uint32_t bits = 0;
};

} // namespace orvel
