#pragma once
// What a frame operation came to: the numeric code callers compare, and what exactly went wrong,
// so that the job can tell the user afterwards.

#include "platform/ReturnCodes.h"

#include <cstdint>

namespace orvel {

using LinkCode = std::uint32_t;
inline constexpr LinkCode LINK_OK = 0;
/// The exchange sent a status code instead of data.
inline constexpr LinkCode LINK_PBX_ERROR = 1;
/// Write or read failed or timed out, negative status, wrong checksum, no answer.
inline constexpr LinkCode LINK_FAILED = 2;
/// A frame of another length than expected arrived.
inline constexpr LinkCode LINK_BAD_LENGTH = 3;
/// The job was cancelled (or the exchange stopped answering) while the block was in progress.
inline constexpr LinkCode LINK_CANCELLED = 5;
/// Frame abandoned: cancelled after its length byte arrived, or a service echo did not match.
inline constexpr LinkCode LINK_ABORTED = 10;

enum class LinkFailure : std::uint8_t {
    None,
    /// A write failed (system holds the call's code) or did not get everything out in time.
    Send,
    /// A read failed (system) or a frame broke off.
    Read,
    /// No acknowledgement came.
    NoAnswer,
    /// The last of the connect attempts went unanswered too.
    NoExchange,
    /// A frame arrived twice with a wrong checksum.
    Checksum,
    /// A frame of another length than expected (expected, received).
    WrongLength,
    /// The exchange sent status instead of data.
    Status,
    /// The exchange acknowledged with another status than OK (status).
    Refused,
    /// A block that does not fit in one frame; nothing was sent.
    TooLarge,
    /// A service echo that does not match its command.
    WrongEcho,
    /// The job was stopped while the operation ran.
    Cancelled,
};

struct LinkResult {
    LinkCode code = LINK_OK;
    LinkFailure kind = LinkFailure::None;
    ApiRet system = NO_ERROR;
    std::uint8_t status = 0;
    std::uint16_t expected = 0;
    std::uint16_t received = 0;

    bool ok() const { return code == LINK_OK; }

    friend bool operator==(const LinkResult& result, LinkCode other) {
        return result.code == other;
    }
};

inline LinkResult LinkFailed(LinkCode code, LinkFailure kind) {
    return {.code = code, .kind = kind};
}

} // namespace orvel
