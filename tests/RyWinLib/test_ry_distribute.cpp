#include "RyWinLib/RyDistribute.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace orvel {
namespace {

struct DistributeCase {
    std::string name;
    std::vector<RySizeEntry> entries;
    int total;
    std::vector<int> sizes;
};

// Names the row in test listings instead of dumping its bytes.
void PrintTo(const DistributeCase& row, std::ostream* out) {
    *out << row.name;
}

std::vector<int> distribute(std::vector<RySizeEntry> entries, int total) {
    RyDistributeSizes(entries, total);
    std::vector<int> sizes;
    for (const RySizeEntry& entry : entries)
        sizes.push_back(entry.size);
    return sizes;
}

RySizeEntry weight(std::uint16_t value) {
    return {RYSIZE_WEIGHT, value};
}
RySizeEntry fixed(std::uint16_t value) {
    return {RYSIZE_FIXED, value};
}
constexpr RySizeEntry kEqual{RYSIZE_EQUAL, 0};

class DistributeTest : public testing::TestWithParam<DistributeCase> {};

TEST_P(DistributeTest, SharesTheLength) {
    const DistributeCase& c = GetParam();
    EXPECT_EQ(distribute(c.entries, c.total), c.sizes);
}

// Totals are what a matrix shares: its width less the two frame pixels.
INSTANTIATE_TEST_SUITE_P(
    Table, DistributeTest,
    testing::Values(
        DistributeCase{"WeightsIn202",
                       {weight(40), weight(60), weight(80), weight(20)},
                       200,
                       {40, 60, 80, 20}},
        DistributeCase{"WeightsIn402",
                       {weight(40), weight(60), weight(80), weight(20)},
                       400,
                       {80, 120, 160, 40}},
        DistributeCase{"FixedAndTwoEqualIn152", {fixed(50), kEqual, kEqual}, 150, {50, 50, 50}},
        DistributeCase{"ThreeEqualIn101", {kEqual, kEqual, kEqual}, 101, {34, 34, 33}},
        // Mode 3 shares like mode 0; the rounding pixel goes to the first entries, fixed or not.
        DistributeCase{
            "ModeThreeAndRounding", {fixed(10), {RYSIZE_EQUAL3, 7}, kEqual}, 15, {11, 2, 2}},
        DistributeCase{
            "WeightsLeaveRoundingPixels", {weight(1), weight(1), weight(1)}, 10, {4, 3, 3}},
        // Faults that a zero count, a zero weight sum or an overflowing fixed part must not cause.
        DistributeCase{"FixedOnlyNoWeights", {fixed(30), fixed(20)}, 100, {31, 21}},
        DistributeCase{
            "ZeroWeightsBesideFixed", {fixed(30), weight(0), weight(0)}, 100, {31, 1, 1}},
        DistributeCase{
            "FixedOverflowLeavesZero", {fixed(120), kEqual, weight(5)}, 100, {120, 0, 0}},
        DistributeCase{"AllZeroWeightsShareEqually", {weight(0), weight(0)}, 9, {5, 4}},
        DistributeCase{"NegativeTotalGivesNothing", {kEqual, kEqual}, -4, {0, 0}},
        DistributeCase{"NoEntries", {}, 100, {}}),
    [](const testing::TestParamInfo<DistributeCase>& row) { return row.param.name; });

} // namespace
} // namespace orvel
