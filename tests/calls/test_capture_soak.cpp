// The capture on a port it shares with configuration reads, under a printout that runs on while
// the reads borrow the port: every line printed is in the calls file exactly once, and both reads
// go through. The long run of the same soak is a benchmark (bench_capture).

#include "support/CaptureSoak.h"
#include "support/SimProcess.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace orvel {
namespace {

TEST(CaptureSoak, TwoConfigurationReadsBorrowTheSharedPortAndNoLineIsLostOrStoredTwice) {
    ASSERT_TRUE(std::filesystem::exists(test::simulatorProgram()))
        << "vizivuv-sim is not built: " << test::simulatorProgram();
    test::TempDir dir("capture-soak");
    test::CaptureSoakPlan plan;
    plan.lines = 1500;
    plan.burst = 300;
    plan.readsAfter = {400, 1000};

    const test::CaptureSoakResult result = test::RunCaptureSoak(plan, dir);

    EXPECT_EQ(result.failure, "");
    EXPECT_EQ(result.readsCompleted, 2u);
    EXPECT_EQ(result.lost, 0u);
    EXPECT_EQ(result.surplus, 0u);
    EXPECT_EQ(result.stored, plan.lines);
    EXPECT_EQ(result.counted, plan.lines);
}

} // namespace
} // namespace orvel
