// Cost of an allocate/free pair of a small block in normal mode (the C heap plus the allocator's
// bookkeeping) and in debug mode (whole pages, guard fill and check), side by side.

#include "RyWinLib/RyAlloc.h"

#include <benchmark/benchmark.h>

#include <cstddef>

namespace {

void allocFree(benchmark::State& state, bool debug) {
    // Every round frees what it allocated, so the mode may be chosen anew for each run.
    if (!orvel::RyAllocReset()) {
        state.SkipWithError("blocks are still live");
        return;
    }
    orvel::RySetAllocDebug(debug);
    const auto size = static_cast<std::size_t>(state.range(0));
    for (auto _ : state) {
        void* p = orvel::RyAlloc(nullptr, size);
        benchmark::DoNotOptimize(p);
        orvel::RyFree(&p);
    }
}

void BM_RyAllocFreeNormal(benchmark::State& state) {
    allocFree(state, false);
}

void BM_RyAllocFreeDebug(benchmark::State& state) {
    allocFree(state, true);
}

BENCHMARK(BM_RyAllocFreeNormal)->Arg(16)->Arg(256)->Arg(4000);
BENCHMARK(BM_RyAllocFreeDebug)->Arg(16)->Arg(256)->Arg(4000);

} // namespace
