// Whole jobs of the link against an exchange whose every answer the fuzzer makes up: the reads
// and writes of the three data sets, the reads of the two stores merged into a record file (with
// and without the delete afterwards) and the single-block service reads. The data sets keep their
// sizes, a record file stays a whole number of records, the store is emptied only after a read
// that stored everything, and the service texts are UTF-8.

#include "FuzzChannel.h"
#include "FuzzDialogs.h"

#include "calls/CallsTestSupport.h"
#include "calls/StoreReader.h"
#include "context/AppContext.h"
#include "data/DataFiles.h"
#include "link/JobThreads.h"
#include "link/LinkFrames.h"
#include "link/LinkJob.h"
#include "link/ServiceJobs.h"
#include "link/TransferJobs.h"

#include <filesystem>
#include <unistd.h>

using namespace orvel;
using orvel::fuzz::FuzzInput;
using orvel::fuzz::Require;
using orvel::fuzz::ValidUtf8;

namespace {

constexpr PortTiming kTiming{.roundMs = 0, .lineSettleMs = 0};

/// Whether a write session was opened: the only one a store read opens is the delete's.
bool WriteSessionOpened(const std::vector<std::uint8_t>& written) {
    const std::uint8_t connect[] = {0x05, LINK_MODE_WRITE, 0x00, 0x00};
    return std::search(written.begin(), written.end(), std::begin(connect), std::end(connect)) !=
           written.end();
}

void RunTransfer(AppContext& context, std::uint32_t tag) {
    const TransferKind* kind = FindTransfer(tag);
    DataSet& dataSet = DataSetOf(context, kind->dataSet);
    const std::size_t size = dataSet.content.size();
    LinkJob job;
    job.context = &context;
    job.tag = tag;
    LinkBeginJob(job, kind->jobBit);
    const TransferResult result = RunTransferJob(job, kTiming);
    Require(dataSet.content.size() == size);
    if (result.completed && !kind->write)
        Require(dataSet.source() == DataSet::kSourceExchange);
}

void RunStoreRead(AppContext& context, FuzzInput& input, const fuzz::FuzzChannel& channel) {
    const bool charges = input.flag();
    const CallListKind kind = charges ? CallListKind::CALLS_1000 : CallListKind::CALLS_75;
    if (input.flag()) {
        context.startFlags.set(charges ? SF_READ_CHARGES : SF_READ_INCOMING);
        context.startFlags.set(SF_NO_DIALOG);
        context.startFlags.set(charges ? SF_DELETE_CHARGES : SF_DELETE_INCOMING);
    }
    const std::vector<std::uint8_t> before = input.piece();
    const std::string path =
        fuzz::Scratch().write("store.dat", std::string(before.begin(), before.end()));
    test::RecordingPage page(kind, path);
    const StoreReadEnd end =
        charges ? ReadCharges(page, context, kTiming) : ReadIncoming(page, context, kTiming);
    Require(std::filesystem::file_size(path) % FileRecordSize(kind) == 0 ||
            std::filesystem::file_size(path) == before.size());
    if (WriteSessionOpened(channel.written()))
        Require(static_cast<bool>(end));
    ::unlink(path.c_str());
}

void RunSingleBlock(AppContext& context, FuzzInput& input) {
    static constexpr std::pair<std::uint32_t, std::uint32_t> kItems[] = {
        {SERVICE_BLOCK_VERSION, SERVICE_VERSION_LENGTH},
        {SERVICE_BLOCK_EPROM_CRC, SERVICE_CRC_LENGTH},
        {SERVICE_BLOCK_EEPROM_CRC, SERVICE_CRC_LENGTH},
        {SERVICE_BLOCK_PROTOCOL, SERVICE_PROTOCOL_LENGTH}};
    const auto [command, length] = kItems[input.byte() % 4];
    LinkJob job;
    job.context = &context;
    job.command = command;
    job.parameter = length;
    LinkBeginJob(job, LINK_JOB_SINGLE_BLOCK);
    if (RunSingleBlockJob(job, kTiming) != SINGLE_BLOCK_OK)
        return;
    const auto block = std::span(job.data).first(length);
    if (command == SERVICE_BLOCK_PROTOCOL) {
        ProtocolLog log{};
        std::copy(block.begin(), block.end(), log.begin());
        Require(ValidUtf8(ProtocolFileText(log)));
    } else if (command == SERVICE_BLOCK_VERSION) {
        (void)ApplyVersion(context, block);
    } else {
        Require(ValidUtf8(CrcText(block)));
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::InstallQuietDialogs();
    FuzzInput input(data, size);
    fuzz::FuzzChannel channel(input);
    LinkUseChannel(&channel);

    AppContext context;
    context.ports[kConfigPort].store({0x00, 0x48});
    const std::uint8_t job = input.byte() % 9;
    // Subscriber data are read and written for the subscribers a configuration has.
    if (job == 2 || job == 5 || input.flag()) {
        NewConfiguration(context.configuration);
        for (std::uint8_t patches = input.byte() % 8; patches > 0; --patches)
            context.configuration.content[input.u16() % kCfgImageSize] = input.byte();
    }
    if (job == 4)
        NewSpeedDial(context.speedDial);
    if (job == 5)
        NewSubscriberData(context.subscribers, context.configuration, input.flag());
    static constexpr std::uint32_t kTags[] = {TAG_READ_CONFIGURATION, TAG_READ_SPEED_DIAL,
                                              TAG_READ_SUBSCRIBERS,   TAG_WRITE_CONFIGURATION,
                                              TAG_WRITE_SPEED_DIAL,   TAG_WRITE_SUBSCRIBERS};
    if (job < 6)
        RunTransfer(context, kTags[job]);
    else if (job < 8)
        RunStoreRead(context, input, channel);
    else
        RunSingleBlock(context, input);
    Require(JoinJobThreads(10000));
    LinkUseChannel(nullptr);
    return 0;
}
