#include "link/LinkFrames.h"

#include "RyWinLib/RyApiError.h"
#include "context/AppContext.h"
#include "link/LinkPort.h"
#include "link/LinkWindows.h"

#include <algorithm>

namespace orvel {
namespace {

// Help panels of the link's messages.
constexpr std::uint16_t kHelpSend = 4000;
constexpr std::uint16_t kHelpRead = 4100;
constexpr std::uint16_t kHelpLength = 4300;
constexpr std::uint16_t kHelpStatus = 4400;
constexpr std::uint16_t kHelpNoAnswer = 4500;
constexpr std::uint16_t kHelpWrongEcho = 4600;
constexpr std::uint16_t kHelpDosWrite = 5000;
constexpr std::uint16_t kHelpDosRead = 5100;

constexpr std::size_t kFillSize = 255;
/// Zero bytes behind a written block; its length byte does not count them.
constexpr std::size_t kWriteTrailer = 10;
constexpr std::size_t kRecoveryDiscard = 64;
constexpr std::size_t kWrongEchoDiscard = 235;
constexpr std::size_t kEchoSize = 5;

constexpr std::uint8_t kConnectTrailer = 0x45;
constexpr std::uint8_t kRecoveryConnect = 0x6E;
constexpr std::uint8_t kDisconnect = 0x63;

constexpr std::string_view kNoAnswer = "Anlage antwortet nicht";

struct StatusText {
    std::uint8_t code;
    std::string_view text;
};

constexpr StatusText kStatusTexts[] = {
    {0x60, "unerwartetes OK von Anlage"},   {0x69, "Anlage meldet CRC-Fehler"},
    {0x6A, "Anlage meldet Kommandofehler"}, {0x6B, "Anlage meldet PRIO_CHANGED"},
    {0x6C, "Anlage meldet V24-Fehler"},     {0x6D, "Anlage meldet Anlagendaten??"},
};

// Boxes go only to a window, and only for a job that still runs: a cancelled job reports
// nothing of its own.
bool reports(const LinkJob& job, WindowRef errWnd) {
    return errWnd != nullptr && LinkJobActive(job);
}

void showError(WindowRef window, std::string_view text, std::uint16_t helpId) {
    RyMessageBox(window, text, LINK_BOX_TITLE, helpId, MB_OK | MB_ERROR);
}

std::uint16_t frameChecksum(const LinkFrame& frame) {
    return static_cast<std::uint16_t>(frame[LINK_FRAME_CHECKSUM] | frame[LINK_FRAME_CHECKSUM + 1]
                                                                       << 8);
}

void showLengthError(WindowRef window, std::uint32_t expected, std::uint32_t received) {
    showError(window,
              "falsche Datenlänge beim Daten lesen\n\nerwartete Länge = " +
                  std::to_string(expected) + ", empfangene Länge " + std::to_string(received),
              kHelpLength);
}

LinkResult readFailed(LinkJob& job, WindowRef errWnd, ApiRet rc) {
    if (reports(job, errWnd)) {
        if (rc != NO_ERROR)
            RyApiError(errWnd, rc, LINK_BOX_TITLE, "DosRead", {}, kHelpDosRead);
        else
            showError(errWnd, "Fehler beim Daten lesen", kHelpRead);
    }
    return LINK_FAILED;
}

// Reads exactly part.size() bytes within the read rounds; rc receives the read's code.
bool readExactly(LinkJob& job, std::span<std::uint8_t> part, ApiRet& rc) {
    std::size_t got = 0;
    rc = LinkRead(job, part, got);
    return rc == NO_ERROR && got == part.size();
}

LinkResult waitAck(LinkJob& job, WindowRef errWnd, std::string_view noAnswerText) {
    LinkFrame frame{};
    const LinkResult result = LinkReceiveFrame(job, frame, LINK_STATUS_SIZE, nullptr);
    if (result == LINK_OK)
        return frame[LINK_FRAME_CODE] == LINK_STATUS_OK ? LINK_OK : LINK_FAILED;
    if (!reports(job, errWnd))
        return LINK_FAILED;
    if (result == LINK_BAD_LENGTH) {
        // Something answers, but not in frames: the user needs to hear that rather than
        // nothing at all.
        showLengthError(errWnd, LINK_STATUS_SIZE, frame[LINK_FRAME_LENGTH]);
    } else {
        job.context->linkState.set(LINK_NO_ANSWER);
        showError(errWnd, noAnswerText, kHelpNoAnswer);
    }
    return LINK_FAILED;
}

LinkResult sendConnect(LinkJob& job, std::uint8_t command, WindowRef errWnd,
                       std::string_view noAnswerText = kNoAnswer) {
    const std::uint8_t request[] = {5, command, 0, 0, kConnectTrailer};
    if (LinkSend(job, request, errWnd) != LINK_OK)
        return LINK_FAILED;
    return waitAck(job, errWnd, noAnswerText);
}

// After three silent connect attempts the likeliest cause is the wrong port or no exchange on
// it at all, so the message names the device.
std::string noExchangeText(const LinkJob& job) {
    std::string text(kNoAnswer);
    if (job.port && !job.port->device.empty())
        text += "\n\nAn " + job.port->device +
                " meldet sich keine Anlage. Prüfen Sie, ob die Anlage an dieser Schnittstelle "
                "angeschlossen und eingeschaltet ist.";
    return text;
}

enum class BlockReply : std::uint8_t { Taken, WrongChecksum, Failed };

// Sends one block request and takes its reply into dest; result receives the link result.
BlockReply requestBlock(LinkJob& job, std::uint32_t blockType, std::uint32_t index, bool anyLength,
                        std::span<std::uint8_t> dest, std::uint32_t* frameLength,
                        LinkResult& result) {
    std::uint8_t request[6] = {
        5, static_cast<std::uint8_t>(blockType), 0,
        0, static_cast<std::uint8_t>(index),     static_cast<std::uint8_t>(index >> 8)};
    std::size_t requestSize = 5;
    if (index > 0xFF) {
        request[LINK_FRAME_LENGTH] = 6;
        requestSize = 6;
    }
    result = LINK_FAILED;
    if (LinkSend(job, std::span(request, requestSize), job.ownerWindow) != LINK_OK)
        return BlockReply::Failed;

    LinkFrame frame{};
    const bool acceptAny = anyLength || blockType == LINK_BLOCK_VERSION;
    const std::uint32_t expected =
        acceptAny ? 0 : static_cast<std::uint32_t>(dest.size() + LINK_HEADER_SIZE);
    result = LinkReceiveFrame(job, frame, expected, job.ownerWindow);
    if (result != LINK_OK)
        return BlockReply::Failed;
    const std::size_t frameSize = frame[LINK_FRAME_LENGTH];
    // A version without a single byte of text is no version: it is the exchange's status
    // reply, which the any-length form would otherwise take for an empty text.
    if (!anyLength && blockType == LINK_BLOCK_VERSION && frameSize == LINK_STATUS_SIZE) {
        if (reports(job, job.ownerWindow))
            showError(job.ownerWindow, LinkStatusText(frame[LINK_FRAME_CODE]), kHelpStatus);
        result = LINK_PBX_ERROR;
        return BlockReply::Failed;
    }
    const auto data = std::span(frame).subspan(LINK_FRAME_DATA, frameSize - LINK_HEADER_SIZE);
    if (LinkChecksum(data, 0) != frameChecksum(frame)) {
        result = LINK_FAILED;
        return BlockReply::WrongChecksum;
    }
    // The fixed form copies dest.size() bytes; a shorter version text leaves zeros.
    const std::size_t copied = std::min(anyLength ? data.size() : LINK_MAX_DATA, dest.size());
    std::copy_n(frame.begin() + LINK_FRAME_DATA, copied, dest.begin());
    std::fill(dest.begin() + static_cast<std::ptrdiff_t>(copied), dest.end(), 0);
    if (frameLength)
        *frameLength = static_cast<std::uint32_t>(frameSize);
    return BlockReply::Taken;
}

LinkResult readBlock(LinkJob& job, std::uint32_t blockType, std::uint32_t index, bool anyLength,
                     std::span<std::uint8_t> dest, std::uint32_t* frameLength,
                     std::string_view progressText) {
    if (!progressText.empty())
        ShowProgress(progressText, job, false);

    LinkResult result = LINK_FAILED;
    BlockReply reply = requestBlock(job, blockType, index, anyLength, dest, frameLength, result);
    // A whole frame with a wrong checksum was damaged on the line; asking once more costs one
    // frame and spares the user a failed transfer.
    if (reply == BlockReply::WrongChecksum && LinkJobActive(job))
        reply = requestBlock(job, blockType, index, anyLength, dest, frameLength, result);
    if (reply == BlockReply::WrongChecksum && reports(job, job.ownerWindow))
        showError(job.ownerWindow, "CRC-Fehler beim Daten lesen", kHelpStatus);
    return LinkJobActive(job) ? result : LINK_CANCELLED;
}

// Receives a service echo and checks it against the command and its parameter.
LinkResult checkEcho(LinkJob& job, std::uint8_t command, std::uint8_t parameter) {
    LinkFrame frame{};
    if (const LinkResult result = LinkReceiveFrame(job, frame, kEchoSize, job.ownerWindow))
        return result;
    if (frameChecksum(frame) == parameter && frame[LINK_FRAME_CODE] == command &&
        frame[LINK_FRAME_DATA] == parameter)
        return LINK_OK;
    // Whatever else the exchange has to say belongs to the wrong answer; one read drops it.
    std::array<std::uint8_t, kWrongEchoDiscard> discard{};
    std::size_t got = 0;
    if (job.port)
        job.port->serial.read(discard, got, job.port->timing.roundMs);
    if (reports(job, job.ownerWindow))
        showError(job.ownerWindow, "Anlage antwortet falsch", kHelpWrongEcho);
    return LINK_ABORTED;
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

std::string_view LinkStatusText(std::uint8_t code) {
    for (const StatusText& entry : kStatusTexts) {
        if (entry.code == code)
            return entry.text;
    }
    return "unbekannte Antwort von Anlage";
}

LinkResult LinkSend(LinkJob& job, std::span<const std::uint8_t> bytes, WindowRef errWnd) {
    std::size_t written = 0;
    const ApiRet rc = job.port ? job.port->serial.write(bytes, written, job.port->writeTimeoutMs())
                               : ERROR_INVALID_HANDLE;
    if (rc == NO_ERROR && written == bytes.size())
        return LINK_OK;
    if (reports(job, errWnd)) {
        if (rc != NO_ERROR)
            RyApiError(errWnd, rc, LINK_BOX_TITLE, "DosWrite", {}, kHelpDosWrite);
        else
            showError(errWnd, "Fehler beim Daten senden", kHelpSend);
    }
    return LINK_FAILED;
}

LinkResult LinkReceiveFrame(LinkJob& job, LinkFrame& buffer, std::uint32_t expected,
                            WindowRef errWnd, std::uint32_t* length) {
    buffer.fill(0);
    ApiRet rc = NO_ERROR;
    if (!readExactly(job, std::span(buffer).first(1), rc))
        return readFailed(job, errWnd, rc);
    if (!LinkJobActive(job))
        return LINK_ABORTED;

    const std::uint32_t frameSize = buffer[LINK_FRAME_LENGTH];
    // A length below the header's cannot be a frame; taking it as "any" would read backwards.
    if (expected == 0 && frameSize >= LINK_HEADER_SIZE)
        expected = frameSize;
    if (length)
        *length = expected;

    if (frameSize == expected && frameSize >= LINK_HEADER_SIZE) {
        if (readExactly(job, std::span(buffer).subspan(1, frameSize - 1), rc))
            return LINK_OK;
        return readFailed(job, errWnd, rc);
    }
    if (frameSize == LINK_STATUS_SIZE) {
        readExactly(job, std::span(buffer).subspan(1, LINK_STATUS_SIZE - 1), rc);
        if (reports(job, errWnd))
            showError(errWnd, LinkStatusText(buffer[LINK_FRAME_CODE]), kHelpStatus);
        return LINK_PBX_ERROR;
    }
    if (reports(job, errWnd))
        showLengthError(errWnd, expected, frameSize);
    return LINK_BAD_LENGTH;
}

LinkResult LinkSendFill(LinkJob& job, WindowRef errWnd) {
    static constexpr std::array<std::uint8_t, kFillSize> kFill{};
    return LinkSend(job, kFill, errWnd);
}

LinkResult LinkWaitAck(LinkJob& job, WindowRef errWnd) {
    return waitAck(job, errWnd, kNoAnswer);
}

LinkResult LinkConnect(LinkJob& job, std::uint8_t mode, WindowRef errWnd) {
    if (LinkSendFill(job, errWnd) != LINK_OK)
        return LINK_FAILED;
    if (sendConnect(job, mode, nullptr) == LINK_OK)
        return LINK_OK;

    // The exchange may be in the middle of something: drop what it still sends and ask it to
    // start over.
    LinkSendFill(job, nullptr);
    std::array<std::uint8_t, kRecoveryDiscard> discard{};
    std::size_t discarded = 0;
    LinkRead(job, discard, discarded);
    if (sendConnect(job, kRecoveryConnect, nullptr) == LINK_OK)
        return LINK_OK;

    LinkSendFill(job, nullptr);
    return sendConnect(job, mode, job.ownerWindow, noExchangeText(job)) == LINK_OK ? LINK_OK
                                                                                   : LINK_FAILED;
}

LinkResult LinkDisconnect(LinkJob& job, WindowRef errWnd) {
    const std::uint8_t request[] = {5, kDisconnect, 0, 0, 0};
    if (LinkSend(job, request, errWnd) != LINK_OK)
        return LINK_FAILED;
    return LinkWaitAck(job, errWnd);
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

    LinkResult result = LINK_FAILED;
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
        const WindowRef owner = job.ownerWindow;
        if (LinkSend(job, std::span(header).first(LINK_HEADER_SIZE + addressSize), owner) ==
                LINK_OK &&
            LinkSend(job, data, owner) == LINK_OK && LinkSend(job, kTrailer, owner) == LINK_OK &&
            LinkWaitAck(job, owner) == LINK_OK)
            result = LINK_OK;
    }
    return LinkJobActive(job) ? result : LINK_CANCELLED;
}

LinkResult LinkServiceCommand(LinkJob& job, std::uint8_t command, std::uint8_t parameter) {
    const std::uint8_t request[] = {5, command, 0, 0, parameter};
    if (const LinkResult result = LinkSend(job, request, job.ownerWindow))
        return result;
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
    if (const LinkResult result = LinkSend(job, request, job.ownerWindow))
        return result;
    return checkEcho(job, LINK_SERVICE_S0, function);
}

} // namespace orvel
