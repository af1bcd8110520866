// One exchange with the simulated exchange over its pseudo-terminal: connect, read a block,
// disconnect. The simulator is the build's vizivuv-sim next to the tests (or the program named
// by ORVEL_VIZIVUV_SIM).

#include "context/AppContext.h"
#include "link/LinkFrames.h"
#include "link/LinkPort.h"
#include "support/ScriptedDialogs.h"
#include "support/SimProcess.h"

#include "LinkTestPeer.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace orvel {
namespace {

TEST(LinkSimulatorTest, ConnectReadBlockDisconnect) {
    const std::string program = test::simulatorProgram();
    ASSERT_TRUE(std::filesystem::exists(program)) << "vizivuv-sim is not built: " << program;
    test::SimProcess simulator;
    ASSERT_FALSE(simulator.config().empty()) << "the simulator named no configuration line";

    test::ScriptedDialogs dialogs;
    test::ScopedEnv com1("ORVEL_COM1", simulator.config());
    AppContext context;
    context.ports[kConfigPort].store({0x00, 0x48}); // COM1, 4800 bit/s
    LinkJob job;
    int ownerWindow = 0;
    job.context = &context;
    job.ownerWindow = &ownerWindow;
    LinkBeginJob(job, LINK_JOB_READ_CONFIGURATION);
    ASSERT_TRUE(LinkAcquire(job));
    job.port = LinkOpenPort(context, kConfigPort, 5);
    ASSERT_TRUE(job.port);

    EXPECT_EQ(LinkConnect(job, LINK_MODE_READ), LINK_OK);
    // The exchange type block, first in any length, then in the length it turned out to have.
    std::array<std::uint8_t, LINK_MAX_DATA> any{};
    std::uint32_t frameLength = 0;
    EXPECT_EQ(LinkReadBlockAny(job, 0x00, 0, any, frameLength), LINK_OK);
    ASSERT_GT(frameLength, LINK_HEADER_SIZE);
    std::vector<std::uint8_t> fixed(frameLength - LINK_HEADER_SIZE);
    EXPECT_EQ(LinkReadBlock(job, 0x00, 0, fixed), LINK_OK);
    EXPECT_TRUE(std::equal(fixed.begin(), fixed.end(), any.begin()));
    EXPECT_EQ(LinkDisconnect(job), LINK_OK);

    LinkClosePort(context, std::move(job.port));
    LinkRelease(job);
    LinkEndJob(job, true);
    EXPECT_TRUE(dialogs.texts().empty());
    EXPECT_EQ(context.linkState.load(), 0u);
}

} // namespace
} // namespace orvel
