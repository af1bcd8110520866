// The frame receiver and the operations built on it, against an exchange whose every answer the
// fuzzer makes up: connects, block reads of fixed and any length, block writes, the service
// commands and their echoes, each result reported as the program reports it. A block read that
// succeeds returns the data of a frame that came over the line, with its checksum right.

#include "FuzzChannel.h"
#include "FuzzDialogs.h"

#include "context/AppContext.h"
#include "link/LinkFrames.h"
#include "link/LinkPort.h"
#include "link/LinkReport.h"

using namespace orvel;
using orvel::fuzz::FuzzInput;
using orvel::fuzz::Require;

namespace {

/// Whether data follows a header that announces it and carries its checksum somewhere in line.
bool CameAsFrame(const std::vector<std::uint8_t>& line, std::span<const std::uint8_t> data) {
    if (line.size() < data.size() + LINK_HEADER_SIZE)
        return false;
    const std::uint16_t sum = LinkChecksum(data, 0);
    for (std::size_t at = 0; at + LINK_HEADER_SIZE + data.size() <= line.size(); ++at) {
        const std::uint8_t* header = line.data() + at;
        if (header[LINK_FRAME_LENGTH] == data.size() + LINK_HEADER_SIZE &&
            (header[LINK_FRAME_CHECKSUM] | (header[LINK_FRAME_CHECKSUM + 1] << 8)) == sum &&
            std::equal(data.begin(), data.end(), header + LINK_HEADER_SIZE))
            return true;
    }
    return false;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::InstallQuietDialogs();
    FuzzInput input(data, size);
    AppContext context;
    fuzz::FuzzChannel channel(input);
    int ownerWindow = 0;
    LinkJob job;
    job.context = &context;
    job.ownerWindow = &ownerWindow;
    job.port = std::make_unique<LinkPort>();
    job.port->device = "COM1 (fuzz)";
    job.port->setChannel(&channel);

    for (int operations = 0; operations < 16 && !input.empty(); ++operations) {
        context.linkState.clear(~std::uint32_t{0});
        job.readRounds = 1 + input.byte() % 4;
        const std::uint8_t op = input.byte() % 8;
        const std::uint8_t type = input.byte();
        LinkResult result;
        switch (op) {
        case 0:
            result = LinkConnect(job, input.flag() ? LINK_MODE_READ : LINK_MODE_WRITE);
            break;
        case 1: {
            std::vector<std::uint8_t> dest(1 + input.byte() % LINK_MAX_DATA, 0xEE);
            const std::uint32_t index =
                input.flag() ? input.byte() : input.u16() | LINK_INDEX_TWO_BYTES;
            result = LinkReadBlock(job, type, index, dest);
            if (result.ok() && type != LINK_BLOCK_VERSION)
                Require(CameAsFrame(channel.handedOut(), dest));
            break;
        }
        case 2: {
            std::vector<std::uint8_t> dest(LINK_MAX_DATA, 0xEE);
            std::uint32_t frameLength = 0;
            result = LinkReadBlockAny(job, type, input.byte(), dest, frameLength);
            if (result.ok()) {
                Require(frameLength >= LINK_HEADER_SIZE && frameLength <= LINK_FRAME_SIZE);
                Require(CameAsFrame(channel.handedOut(),
                                    std::span(dest).first(frameLength - LINK_HEADER_SIZE)));
            }
            break;
        }
        case 3: {
            const std::vector<std::uint8_t> block = input.piece();
            const std::uint32_t address = input.flag() ? input.byte() : LINK_ADDRESS_NONE;
            result = LinkWriteBlock(job, type, address, block);
            break;
        }
        case 4:
            result = LinkServiceCommand(job, input.flag() ? LINK_SERVICE_CALL : LINK_SERVICE_TONE,
                                        input.byte());
            break;
        case 5:
            result = LinkServiceCommandG(job, input.byte(), input.byte());
            break;
        case 6: {
            LinkFrame frame{};
            result = LinkReceiveFrame(job, frame, input.flag() ? 0 : input.byte());
            break;
        }
        default:
            result = LinkDisconnect(job);
            break;
        }
        (void)ReportLinkResult(job, result);
    }
    return 0;
}
