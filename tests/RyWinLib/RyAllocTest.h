#pragma once
// The fixture of the allocator tests: the mode chosen afresh for each test, no block left behind,
// and the beeps the allocator sounded.

#include "RyWinLib/RyAlloc.h"
#include "support/ScriptedDialogs.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace orvel::test {

class RyAllocTest : public ::testing::Test {
protected:
    explicit RyAllocTest(bool debug)
        : debug_(debug) {}

    void SetUp() override {
        ASSERT_TRUE(RyAllocReset());
        RySetAllocDebug(debug_);
    }
    void TearDown() override { EXPECT_TRUE(RyAllocReset()) << "the test left blocks behind"; }

    /// Every beep lasts 50 ms; their frequencies in order.
    std::vector<std::uint32_t> beepFrequencies() const {
        std::vector<std::uint32_t> result;
        for (const auto& beep : dialogs.beeps()) {
            EXPECT_EQ(beep.durationMs, 50u);
            result.push_back(beep.frequencyHz);
        }
        return result;
    }

    ScriptedDialogs dialogs;

private:
    bool debug_;
};

} // namespace orvel::test
