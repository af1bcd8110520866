// What a user waits for after "sortieren" on a full speed-dial list: the sort of all 200 records
// in one of the three orders, then the index the call lists look names up in, built anew. The
// records come in a shuffled order and in the reverse of the wanted one (the most swaps).

#include "context/AppContext.h"
#include "data/SpeedDialIndex.h"
#include "pages/SpeedDialRules.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <numeric>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace orvel;

constexpr const char* kFirstNames[] = {"Anna", "Jürgen", "Zoe", "Bernd", "Öznur", "Max", "Ute"};
constexpr const char* kLastNames[] = {"Müller", "Schulz", "Adler",  "Özdemir",
                                      "Weiß",   "Bauer",  "Ärmann", "Zander"};

enum class Input { Shuffled = 0, Reversed = 1 };

/// A full list: every record with a number of 11 to 17 digits and a first and last name.
std::vector<std::uint8_t> fullList(SpeedDialSort order, Input input) {
    std::vector<std::uint8_t> image(kKwzImageSize, 0);
    const KwzImage kwz(image);
    std::mt19937 random(18);
    for (std::size_t n = 0; n < kSpeedDialCount; ++n) {
        std::string number = "0";
        const std::size_t digits = 10 + random() % 7;
        while (number.size() < digits)
            number.push_back(static_cast<char>('0' + random() % 10));
        kwz.setNumber(n, number);
        kwz.setNameUtf8(n, std::string(kFirstNames[random() % std::size(kFirstNames)]) + ' ' +
                               kLastNames[random() % std::size(kLastNames)] + ' ' +
                               std::to_string(n));
    }
    SpeedDialRecords all(kSpeedDialCount);
    std::iota(all.begin(), all.end(), std::size_t{0});
    if (input == Input::Reversed) {
        SortSpeedDial(kwz, all, order);
        for (std::size_t i = 0; i < kSpeedDialCount / 2; ++i) {
            const std::size_t j = kSpeedDialCount - 1 - i;
            std::swap_ranges(kwz.numberSlot(i).begin(), kwz.numberSlot(i).end(),
                             kwz.numberSlot(j).begin());
            std::swap_ranges(kwz.nameSlot(i).begin(), kwz.nameSlot(i).end(),
                             kwz.nameSlot(j).begin());
        }
    }
    return image;
}

void BM_SortAndIndexFullList(benchmark::State& state) {
    const auto order = static_cast<SpeedDialSort>(state.range(0));
    const std::vector<std::uint8_t> list = fullList(order, static_cast<Input>(state.range(1)));
    AppContext context;
    context.speedDial.setSource(DataSet::kSourceFile);
    SpeedDialRecords all(kSpeedDialCount);
    std::iota(all.begin(), all.end(), std::size_t{0});
    for (auto _ : state) {
        state.PauseTiming();
        context.speedDial.content = list;
        state.ResumeTiming();
        const KwzImage kwz(context.speedDial.content);
        benchmark::DoNotOptimize(SortSpeedDial(kwz, all, order));
        SpeedDialNamesChanged(context);
        benchmark::DoNotOptimize(context.speedDialIndex.count);
    }
}

void BM_IndexFullList(benchmark::State& state) {
    AppContext context;
    context.speedDial.content = fullList(SpeedDialSort::Number, Input::Shuffled);
    context.speedDial.reference = context.speedDial.content;
    for (auto _ : state) {
        IndexSpeedDial(context);
        benchmark::DoNotOptimize(context.speedDialIndex.count);
    }
}

} // namespace

// Order (0 number, 1 name, 2 last name) × input (0 shuffled, 1 reversed).
BENCHMARK(BM_SortAndIndexFullList)
    ->ArgsProduct({{0, 1, 2}, {0, 1}})
    ->ArgNames({"order", "reversed"})
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_IndexFullList)->Unit(benchmark::kMicrosecond);
