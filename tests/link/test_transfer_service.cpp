// The single-block job and the service session against the simulated exchange: the version text
// and the family it tells, the checksums, the protocol log (after which the exchange ends the
// session itself), and a service session that stays open until its last user leaves.

#include "link/LinkFrames.h"
#include "link/LinkJob.h"
#include "link/ServiceJobs.h"

#include "TransferFixture.h"

#include <future>

namespace orvel {
namespace {

using test::TransferFixture;

class ServiceJobsTest : public TransferFixture {
protected:
    // A wait that times out returns this default: failed, and no job. Callers therefore check
    // result or job before they touch job->data.
    struct Item {
        std::uint32_t result = SINGLE_BLOCK_FAILED;
        std::unique_ptr<LinkJob> job;
    };

    // Runs one block through StartSingleBlockJob and waits for its callback. The wait blocks this
    // thread, so the callback has to come from another one.
    Item readItem(std::uint32_t blockType, std::uint32_t length) {
        auto job = std::make_unique<LinkJob>();
        job->context = &context;
        job->ownerWindow = &pageWindow;
        job->tag = blockType;
        job->command = blockType;
        job->parameter = length;
        // Shared between this method and the callback: if the wait gives up after 60 seconds, a
        // late callback still finds a living promise to fill.
        auto done = std::make_shared<std::promise<Item>>();
        auto arrived = done->get_future();
        EXPECT_TRUE(StartSingleBlockJob(
            std::move(job),
            [done](std::unique_ptr<LinkJob> record, std::uint32_t result) {
                done->set_value(Item{result, std::move(record)});
            },
            kTiming));
        if (arrived.wait_for(std::chrono::seconds(60)) != std::future_status::ready)
            return {};
        return arrived.get();
    }

    // The session belongs to the caller and carries the open port from one command to the next, so
    // it must outlive them all. users is how many others still use it, which decides whether a
    // disconnect goes through.
    ServiceResult command(LinkJob& session, std::uint32_t command, std::uint32_t parameter,
                          std::uint32_t users) {
        auto done = std::make_shared<std::promise<ServiceResult>>();
        auto arrived = done->get_future();
        EXPECT_TRUE(StartServiceJob(
            session, command, parameter, users,
            [done](const ServiceResult& result) { done->set_value(result); }, kTiming));
        if (arrived.wait_for(std::chrono::seconds(60)) != std::future_status::ready)
            return {};
        return arrived.get();
    }
};

TEST_F(ServiceJobsTest, VersionTellsTheFamilyAndItsHeaderTexts) {
    struct Case {
        const char* option;
        ExchangeFamily family;
        const char* header;
    };
    const Case cases[] = {
        {"vizivuv", ExchangeFamily::Vizivuv, "Daten Konfigurator VIZIVUV 18x V1.4"},
        {"devuzi", ExchangeFamily::Devuzi, "Daten Konfigurator DEVUZI IS-x V1.4"},
    };
    // The simulator is started anew for each family while the context stays, so the second pass
    // also shows that a known family is replaced.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.option);
        ASSERT_TRUE(startSimulator({"--family", c.option}))
            << "vizivuv-sim is not built or did not start";
        const Item item = readItem(SERVICE_BLOCK_VERSION, SERVICE_VERSION_LENGTH);
        ASSERT_EQ(item.result, SINGLE_BLOCK_OK) << ::testing::PrintToString(dialogs.texts());
        ApplyVersion(context, item.job->data);
        EXPECT_EQ(context.family(), c.family);
        EXPECT_EQ(context.configuration.headerText, c.header);
        EXPECT_FALSE(VersionText(item.job->data).empty());
        EXPECT_EQ(context.linkState.load(), 0u);
    }
    EXPECT_TRUE(dialogs.texts().empty());
}

// The family decides the header of every file saved, so it is never guessed: a reply that tells
// none is asked for once more, and a second one fails the read with its reason.
TEST_F(ServiceJobsTest, VersionThatTellsNoFamilyIsAskedForOnceMoreAndNeverGuessed) {
    struct Case {
        const char* fault;
        std::uint32_t result;
        std::vector<std::string> boxes;
    };
    // A single fault is made good by asking again and shows no box. Two status errors use up both
    // requests, and four bad checksums are too many as well; then one box gives the reason.
    const Case cases[] = {
        {"fault status 6a", SINGLE_BLOCK_OK, {}},
        {"fault checksum", SINGLE_BLOCK_OK, {}},
        {"fault status 6a 2", SINGLE_BLOCK_FAILED, {"Anlage meldet Kommandofehler"}},
        {"fault checksum 4", SINGLE_BLOCK_FAILED, {"CRC-Fehler beim Daten lesen"}},
    };
    ASSERT_TRUE(startSimulator()) << "vizivuv-sim is not built or did not start";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fault);
        dialogs.clear();
        // Forgets the family the previous row found: a failed read must leave it Unknown, and a
        // leftover value would blur that check.
        context.setFamily(ExchangeFamily::Unknown);
        // The reply must begin with ok: a fault command that was not understood would leave the
        // read undisturbed and the row without meaning.
        ASSERT_EQ(sim->command(c.fault).rfind("ok", 0), 0u);
        const Item item = readItem(SERVICE_BLOCK_VERSION, SERVICE_VERSION_LENGTH);
        sim->command("fault clear");
        EXPECT_EQ(item.result, c.result);
        EXPECT_EQ(dialogs.texts(), c.boxes);
        // The record comes back after a failed read as well, and ApplyVersion must then turn its
        // data down instead of setting a family.
        ASSERT_TRUE(item.job);
        EXPECT_EQ(ApplyVersion(context, item.job->data), c.result == SINGLE_BLOCK_OK);
        EXPECT_EQ(context.family(),
                  c.result == SINGLE_BLOCK_OK ? ExchangeFamily::Vizivuv : ExchangeFamily::Unknown);
    }
}

TEST_F(ServiceJobsTest, ChecksumsAndProtocolLog) {
    ASSERT_TRUE(startSimulator()) << "vizivuv-sim is not built or did not start";
    const auto state = sim->state(dir.file("service.state"));

    const Item eprom = readItem(SERVICE_BLOCK_EPROM_CRC, SERVICE_CRC_LENGTH);
    ASSERT_EQ(eprom.result, SINGLE_BLOCK_OK);
    const auto checksum = state.at("eprom-checksum");
    ASSERT_EQ(checksum.size(), 2u);
    char expected[16];
    // Two lower-case hex digits per byte: 0x0a and 0x40 would give "CRC = 0a40", which with its
    // terminator takes 11 of the 16 characters.
    std::snprintf(expected, sizeof expected, "CRC = %02x%02x", checksum[0], checksum[1]);
    EXPECT_EQ(CrcText(eprom.job->data), expected);

    const Item log = readItem(SERVICE_BLOCK_PROTOCOL, SERVICE_PROTOCOL_LENGTH);
    ASSERT_EQ(log.result, SINGLE_BLOCK_OK);
    ProtocolLog bytes{};
    std::copy_n(log.job->data.begin(), bytes.size(), bytes.begin());
    EXPECT_EQ(std::vector<std::uint8_t>(bytes.begin(), bytes.end()), state.at("protocol-log"));
    EXPECT_EQ(ProtocolEntries(bytes).size(), ProtocolEntryCount(bytes));
    EXPECT_GT(ProtocolEntryCount(bytes), 0u);
    // The exchange ends the session after the log: a disconnect would have been refused.
    const std::string status = sim->command("status");
    EXPECT_NE(status.find("session=none"), std::string::npos) << status;
    EXPECT_NE(status.find("refused=0"), std::string::npos) << status;
    EXPECT_TRUE(dialogs.texts().empty());
}

TEST_F(ServiceJobsTest, FailedReadAndCancelledReadAreTold) {
    ASSERT_TRUE(startSimulator()) << "vizivuv-sim is not built or did not start";
    // The same single fault that the version read gets over makes this one fail: the checksum read
    // does not ask a second time.
    sim->command("fault status 6a");
    const Item failed = readItem(SERVICE_BLOCK_EPROM_CRC, SERVICE_CRC_LENGTH);
    EXPECT_EQ(failed.result, SINGLE_BLOCK_FAILED);
    EXPECT_EQ(dialogs.texts(), std::vector<std::string>{"Anlage meldet Kommandofehler"});

    // The cancel bit is set before the job starts. The job must report it as its result and clear
    // it, or the next read would be cancelled too.
    context.linkState.set(linkCancelBit(LINK_JOB_SINGLE_BLOCK));
    const Item cancelled = readItem(SERVICE_BLOCK_EPROM_CRC, SERVICE_CRC_LENGTH);
    EXPECT_EQ(cancelled.result, SINGLE_BLOCK_CANCELLED);
    EXPECT_EQ(context.linkState.load(), 0u);
}

TEST_F(ServiceJobsTest, SessionStaysOpenUntilItsLastUserLeaves) {
    ASSERT_TRUE(startSimulator()) << "vizivuv-sim is not built or did not start";
    // One record serves all the commands: connecting puts the port into it, and it stays there
    // until a disconnect succeeds.
    LinkJob session;
    session.context = &context;
    session.ownerWindow = &pageWindow;

    EXPECT_EQ(command(session, SERVICE_CONNECT, 0, 0).result, LINK_OK);
    ASSERT_TRUE(session.port);

    // 0x80 + 3 is 0x83. commandWord puts it into the upper 16 bits, above the command, and the
    // simulator reports the same value in hex as call=83.
    const ServiceResult call = command(session, SERVICE_CALL, 0x80 + 3, 1);
    EXPECT_EQ(call.result, LINK_OK);
    EXPECT_EQ(call.commandWord(), SERVICE_CALL | (0x83u << 16));
    // Parameter 1 means the second port, as it counts from 0: the middle one of the three s0
    // values becomes 02, the number of the command, and the other two read ff.
    EXPECT_EQ(command(session, 2, 1, 1).result, LINK_OK) << "S0 test loop on port 2";
    const std::string status = sim->command("status");
    EXPECT_NE(status.find("call=83"), std::string::npos) << status;
    EXPECT_NE(status.find("s0=ff,02,ff"), std::string::npos) << status;

    // The last argument decides: with 1 user left the command comes back as
    // SERVICE_DISCONNECT_REFUSED and the port stays open; with 0 the same call closes it.
    const ServiceResult refused = command(session, SERVICE_DISCONNECT, 0, 1);
    EXPECT_EQ(refused.command, SERVICE_DISCONNECT_REFUSED);
    EXPECT_EQ(refused.result, SERVICE_NOT_DONE);
    EXPECT_TRUE(session.port) << "another window still uses the session";

    const ServiceResult closed = command(session, SERVICE_DISCONNECT, 0, 0);
    EXPECT_EQ(closed.command, SERVICE_DISCONNECT);
    EXPECT_EQ(closed.result, LINK_OK);
    EXPECT_FALSE(session.port);
    EXPECT_FALSE(context.startFlags.test(SF_PORT_OPEN));

    EXPECT_EQ(command(session, SERVICE_TONE, 1, 0).result, SERVICE_NOT_DONE)
        << "no session any more";
    EXPECT_TRUE(dialogs.texts().empty());
}

} // namespace
} // namespace orvel
