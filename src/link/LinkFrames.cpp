#include "link/LinkFrames.h"

#include "link/LinkPort.h"
#include "link/LinkWindows.h"

#include <algorithm>

namespace orvel {
namespace {

constexpr std::size_t kFillSize = 255;
/// Zero bytes behind a written block; its length byte does not count them.
constexpr std::size_t kWriteTrailer = 10;
constexpr std::size_t kRecoveryDiscard = 64;
constexpr std::size_t kWrongEchoDiscard = 235;
constexpr std::size_t kEchoSize = 5;

constexpr std::uint8_t kConnectTrailer = 0x45;
constexpr std::uint8_t kRecoveryConnect = 0x6E;
constexpr std::uint8_t kDisconnect = 0x63;

std::uint16_t frameChecksum(const LinkFrame& frame) {
    return static_cast<std::uint16_t>(frame[LINK_FRAME_CHECKSUM] | frame[LINK_FRAME_CHECKSUM + 1]
                                                                       << 8);
}

LinkResult readFailed(ApiRet rc) {
    LinkResult result = LinkFailed(LINK_FAILED, LinkFailure::Read);
    result.system = rc;
    return result;
}

LinkResult cancelled(LinkCode code) {
    return LinkFailed(code, LinkFailure::Cancelled);
}

// Reads exactly part.size() bytes within the read rounds; rc receives the read's code.
bool readExactly(LinkJob& job, std::span<std::uint8_t> part, ApiRet& rc) {
    std::size_t got = 0;
    rc = LinkRead(job, part, got);
    return rc == NO_ERROR && got == part.size();
}

// The rest of a frame of the wrong length would otherwise be read as the start of the next
// reply. One round bounds the wait: what has not come by then is no longer part of this frame.
void drainFrame(LinkJob& job, std::size_t frameSize) {
    if (frameSize <= 1)
        return;
    LinkFrame rest{};
    std::size_t got = 0;
    LinkReadRound(job, std::span(rest).first(frameSize - 1), got);
}

LinkResult waitAck(LinkJob& job, LinkFailure silence) {
    LinkFrame frame{};
    LinkResult result = LinkReceiveFrame(job, frame, LINK_STATUS_SIZE);
    if (result.ok()) {
        if (frame[LINK_FRAME_CODE] == LINK_STATUS_OK)
            return result;
        result = LinkFailed(LINK_FAILED, LinkFailure::Refused);
        result.status = frame[LINK_FRAME_CODE];
        return result;
    }
    result.code = LINK_FAILED;
    // Something that answers, but not in frames, is worth naming rather than calling it
    // silence.
    if (result.kind != LinkFailure::WrongLength)
        result.kind = silence;
    return result;
}

LinkResult sendConnect(LinkJob& job, std::uint8_t command,
                       LinkFailure silence = LinkFailure::NoAnswer) {
    const std::uint8_t request[] = {5, command, 0, 0, kConnectTrailer};
    if (LinkResult sent = LinkSend(job, request); !sent.ok())
        return sent;
    return waitAck(job, silence);
}

// Sends one block request and takes its reply into dest. checksumWrong tells a frame that
// arrived whole but damaged.
// The exchange's error statuses (CRC error up to "Anlagendaten??"); an OK is no error here.
bool isErrorStatus(std::uint8_t code) {
    return code >= 0x69 && code <= 0x6D;
}

LinkResult requestBlock(LinkJob& job, std::uint32_t blockType, std::uint32_t index, bool anyLength,
                        std::span<std::uint8_t> dest, std::uint32_t* frameLength,
                        bool& checksumWrong) {
    checksumWrong = false;
    std::uint8_t request[6] = {
        5, static_cast<std::uint8_t>(blockType), 0,
        0, static_cast<std::uint8_t>(index),     static_cast<std::uint8_t>(index >> 8)};
    std::size_t requestSize = 5;
    if (index > 0xFF) {
        request[LINK_FRAME_LENGTH] = 6;
        requestSize = 6;
    }
    if (LinkResult sent = LinkSend(job, std::span(request, requestSize)); !sent.ok())
        return sent;

    LinkFrame frame{};
    const bool acceptAny = anyLength || blockType == LINK_BLOCK_VERSION;
    const std::uint32_t expected =
        acceptAny ? 0 : static_cast<std::uint32_t>(dest.size() + LINK_HEADER_SIZE);
    if (LinkResult received = LinkReceiveFrame(job, frame, expected); !received.ok())
        return received;
    const std::size_t frameSize = frame[LINK_FRAME_LENGTH];
    // A version without a single byte of text is no version: it is the exchange's status
    // reply, which the any-length form would otherwise take for an empty text.
    if (!anyLength && blockType == LINK_BLOCK_VERSION && frameSize == LINK_STATUS_SIZE) {
        LinkResult result = LinkFailed(LINK_PBX_ERROR, LinkFailure::Status);
        result.status = frame[LINK_FRAME_CODE];
        return result;
    }
    // The any-length form takes an empty frame for "no more records", whatever its second byte.
    // An error status there is the exchange refusing the request: taken for the end of a store,
    // it would let the store be emptied with records nobody has read.
    if (anyLength && frameSize == LINK_STATUS_SIZE && isErrorStatus(frame[LINK_FRAME_CODE]) &&
        frame[LINK_FRAME_CODE] != blockType) {
        LinkResult result = LinkFailed(LINK_PBX_ERROR, LinkFailure::Status);
        result.status = frame[LINK_FRAME_CODE];
        return result;
    }
    const auto data = std::span(frame).subspan(LINK_FRAME_DATA, frameSize - LINK_HEADER_SIZE);
    if (LinkChecksum(data, 0) != frameChecksum(frame)) {
        checksumWrong = true;
        return LinkFailed(LINK_FAILED, LinkFailure::Checksum);
    }
    // The fixed form copies dest.size() bytes; a shorter version text leaves zeros.
    const std::size_t copied = std::min(anyLength ? data.size() : LINK_MAX_DATA, dest.size());
    std::copy_n(frame.begin() + LINK_FRAME_DATA, copied, dest.begin());
    std::fill(dest.begin() + static_cast<std::ptrdiff_t>(copied), dest.end(), 0);
    if (frameLength)
        *frameLength = static_cast<std::uint32_t>(frameSize);
    return {};
}

LinkResult readBlock(LinkJob& job, std::uint32_t blockType, std::uint32_t index, bool anyLength,
                     std::span<std::uint8_t> dest, std::uint32_t* frameLength,
                     std::string_view progressText) {
    if (!progressText.empty())
        ShowProgress(progressText, job, false);

    bool checksumWrong = false;
    LinkResult result =
        requestBlock(job, blockType, index, anyLength, dest, frameLength, checksumWrong);
    // A whole frame with a wrong checksum was damaged on the line; asking once more costs one
    // frame and spares the user a failed transfer.
    if (checksumWrong && LinkJobActive(job))
        result = requestBlock(job, blockType, index, anyLength, dest, frameLength, checksumWrong);
    return LinkJobActive(job) ? result : cancelled(LINK_CANCELLED);
}

// Receives a service echo and checks it against the command and its parameter.
LinkResult checkEcho(LinkJob& job, std::uint8_t command, std::uint8_t parameter) {
    LinkFrame frame{};
    if (LinkResult received = LinkReceiveFrame(job, frame, kEchoSize); !received.ok())
        return received;
    if (frameChecksum(frame) == parameter && frame[LINK_FRAME_CODE] == command &&
        frame[LINK_FRAME_DATA] == parameter)
        return {};
    // Whatever else the exchange has to say belongs to the wrong answer; one read drops it.
    std::array<std::uint8_t, kWrongEchoDiscard> discard{};
    std::size_t got = 0;
    LinkReadRound(job, discard, got);
    return LinkFailed(LINK_ABORTED, LinkFailure::WrongEcho);
}

} // namespace

std::uint16_t LinkChecksum(std::span<const std::uint8_t> bytes, std::uint16_t initial) {
    std::uint16_t sum = initial;
    for (const std::uint8_t byte : bytes) {
        sum = static_cast<std::uint16_t>((sum >> 1) | (sum << 15));
        sum = static_cast<std::uint16_t>(sum + byte);
    }
    return sum;
}

LinkResult LinkSend(LinkJob& job, std::span<const std::uint8_t> bytes) {
    std::size_t written = 0;
    const ApiRet rc = job.port
                          ? job.port->channel().write(bytes, written, job.port->writeTimeoutMs())
                          : ERROR_INVALID_HANDLE;
    if (rc == NO_ERROR && written == bytes.size())
        return {};
    LinkResult result = LinkFailed(LINK_FAILED, LinkFailure::Send);
    result.system = rc;
    return result;
}

LinkResult LinkReceiveFrame(LinkJob& job, LinkFrame& buffer, std::uint32_t expected) {
    buffer.fill(0);
    ApiRet rc = NO_ERROR;
    if (!readExactly(job, std::span(buffer).first(1), rc))
        return readFailed(rc);
    if (!LinkJobActive(job))
        return cancelled(LINK_ABORTED);

    const std::uint32_t frameSize = buffer[LINK_FRAME_LENGTH];
    // A length below the header's cannot be a frame; taking it as "any" would read backwards.
    if (expected == 0 && frameSize >= LINK_HEADER_SIZE)
        expected = frameSize;

    if (frameSize == expected && frameSize >= LINK_HEADER_SIZE) {
        if (readExactly(job, std::span(buffer).subspan(1, frameSize - 1), rc))
            return {};
        return readFailed(rc);
    }
    if (frameSize == LINK_STATUS_SIZE) {
        readExactly(job, std::span(buffer).subspan(1, LINK_STATUS_SIZE - 1), rc);
        LinkResult result = LinkFailed(LINK_PBX_ERROR, LinkFailure::Status);
        result.status = buffer[LINK_FRAME_CODE];
        return result;
    }
    drainFrame(job, frameSize);
    LinkResult result = LinkFailed(LINK_BAD_LENGTH, LinkFailure::WrongLength);
    result.expected = static_cast<std::uint16_t>(expected);
    result.received = static_cast<std::uint16_t>(frameSize);
    return result;
}

LinkResult LinkSendFill(LinkJob& job) {
    static constexpr std::array<std::uint8_t, kFillSize> kFill{};
    return LinkSend(job, kFill);
}

LinkResult LinkWaitAck(LinkJob& job) {
    return waitAck(job, LinkFailure::NoAnswer);
}

LinkResult LinkConnect(LinkJob& job, std::uint8_t mode) {
    if (LinkResult filled = LinkSendFill(job); !filled.ok())
        return filled;
    if (sendConnect(job, mode).ok())
        return {};

    // The exchange may be in the middle of something: drop what it still sends and ask it to
    // start over.
    LinkSendFill(job);
    std::array<std::uint8_t, kRecoveryDiscard> discard{};
    std::size_t discarded = 0;
    LinkRead(job, discard, discarded);
    if (sendConnect(job, kRecoveryConnect).ok())
        return {};

    LinkSendFill(job);
    LinkResult last = sendConnect(job, mode, LinkFailure::NoExchange);
    if (!last.ok())
        last.code = LINK_FAILED;
    return last;
}

LinkResult LinkDisconnect(LinkJob& job) {
    const std::uint8_t request[] = {5, kDisconnect, 0, 0, 0};
    if (LinkResult sent = LinkSend(job, request); !sent.ok())
        return sent;
    return LinkWaitAck(job);
}

LinkResult LinkReadBlock(LinkJob& job, std::uint32_t blockType, std::uint32_t index,
                         std::span<std::uint8_t> dest, std::string_view progressText) {
    return readBlock(job, blockType, index, false, dest, nullptr, progressText);
}

LinkResult LinkReadBlockAny(LinkJob& job, std::uint32_t blockType, std::uint32_t index,
                            std::span<std::uint8_t> dest, std::uint32_t& frameLength,
                            std::string_view progressText) {
    return readBlock(job, blockType, index, true, dest, &frameLength, progressText);
}

LinkResult LinkWriteBlock(LinkJob& job, std::uint32_t blockType, std::uint32_t address,
                          std::span<const std::uint8_t> data, std::string_view progressText) {
    if (!progressText.empty())
        ShowProgress(progressText, job, false);

    std::array<std::uint8_t, 2> addressBytes = {static_cast<std::uint8_t>(address),
                                                static_cast<std::uint8_t>(address >> 8)};
    std::size_t addressSize = 0;
    if ((address >> 16) == (LINK_ADDRESS_ONE_BYTE >> 16))
        addressSize = 1;
    else if ((address >> 16) == (LINK_ADDRESS_TWO_BYTES >> 16))
        addressSize = 2;
    const auto addressPart = std::span(addressBytes).first(addressSize);

    LinkResult result = LinkFailed(LINK_FAILED, LinkFailure::TooLarge);
    const std::size_t frameSize = LINK_HEADER_SIZE + addressSize + data.size();
    if (frameSize <= LINK_FRAME_SIZE) {
        const std::uint16_t checksum = LinkChecksum(data, LinkChecksum(addressPart, 0));
        std::array<std::uint8_t, LINK_HEADER_SIZE + 2> header = {
            static_cast<std::uint8_t>(frameSize),
            static_cast<std::uint8_t>(blockType),
            static_cast<std::uint8_t>(checksum),
            static_cast<std::uint8_t>(checksum >> 8),
            addressBytes[0],
            addressBytes[1]};
        static constexpr std::array<std::uint8_t, kWriteTrailer> kTrailer{};
        result = LinkSend(job, std::span(header).first(LINK_HEADER_SIZE + addressSize));
        if (result.ok())
            result = LinkSend(job, data);
        if (result.ok())
            result = LinkSend(job, kTrailer);
        if (result.ok())
            result = LinkWaitAck(job);
    }
    return LinkJobActive(job) ? result : cancelled(LINK_CANCELLED);
}

LinkResult LinkServiceCommand(LinkJob& job, std::uint8_t command, std::uint8_t parameter) {
    const std::uint8_t request[] = {5, command, 0, 0, parameter};
    if (LinkResult sent = LinkSend(job, request); !sent.ok())
        return sent;
    return checkEcho(job, command, parameter);
}

LinkResult LinkServiceCommandG(LinkJob& job, std::uint8_t function, std::uint8_t value) {
    const std::uint8_t payload[] = {function, value};
    const std::uint16_t checksum = LinkChecksum(payload, 0);
    std::array<std::uint8_t, 6 + kWriteTrailer> request{};
    request[LINK_FRAME_LENGTH] = 6;
    request[LINK_FRAME_CODE] = LINK_SERVICE_S0;
    request[LINK_FRAME_CHECKSUM] = static_cast<std::uint8_t>(checksum);
    request[LINK_FRAME_CHECKSUM + 1] = static_cast<std::uint8_t>(checksum >> 8);
    request[LINK_FRAME_DATA] = function;
    request[LINK_FRAME_DATA + 1] = value;
    if (LinkResult sent = LinkSend(job, request); !sent.ok())
        return sent;
    return checkEcho(job, LINK_SERVICE_S0, function);
}

} // namespace orvel
