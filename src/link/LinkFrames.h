#pragma once
// The frame protocol with the exchange. Every frame starts with its total length L (at most
// 255, header included), then a command or reply code, a 16-bit checksum (low byte first) and
// L - 4 bytes of address and data:
//   offset 0  L
//   offset 1  command / reply code
//   offset 2  checksum, little-endian; 0 in plain requests
//   offset 4  address or index bytes, then data
// Every operation takes the job first and runs on the job's worker thread. The operations show
// nothing: their result tells what happened, and the job hands it to ReportLinkResult.

#include "link/LinkJob.h"
#include "link/LinkResult.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace orvel {

inline constexpr std::size_t LINK_FRAME_SIZE = 255;
using LinkFrame = std::array<std::uint8_t, LINK_FRAME_SIZE>;

inline constexpr std::size_t LINK_FRAME_LENGTH = 0;
inline constexpr std::size_t LINK_FRAME_CODE = 1;
inline constexpr std::size_t LINK_FRAME_CHECKSUM = 2;
inline constexpr std::size_t LINK_FRAME_DATA = 4;
inline constexpr std::size_t LINK_HEADER_SIZE = 4;
/// A status reply: 04, code, two bytes that carry nothing.
inline constexpr std::size_t LINK_STATUS_SIZE = 4;
inline constexpr std::uint8_t LINK_STATUS_OK = 0x60;

// Session modes of LinkConnect.
inline constexpr std::uint8_t LINK_MODE_READ = 0x62;  // 'b'
inline constexpr std::uint8_t LINK_MODE_WRITE = 0x61; // 'a'

/// The block whose fixed-length read accepts a frame of any length (the version text).
inline constexpr std::uint32_t LINK_BLOCK_VERSION = 0x40;
/// Set in the index of LinkReadBlockAny to send a small index in the two-byte form.
inline constexpr std::uint32_t LINK_INDEX_TWO_BYTES = 0x10000;

// Address forms of LinkWriteBlock, in the high 16 bits of the address.
inline constexpr std::uint32_t LINK_ADDRESS_ONE_BYTE = 0x00000000;
inline constexpr std::uint32_t LINK_ADDRESS_TWO_BYTES = 0x00020000;
inline constexpr std::uint32_t LINK_ADDRESS_NONE = 0xFFFFFFFF;

// Service commands.
inline constexpr std::uint8_t LINK_SERVICE_CALL = 0x44;
inline constexpr std::uint8_t LINK_SERVICE_TONE = 0x45;
inline constexpr std::uint8_t LINK_SERVICE_S0 = 0x47; // 'G'

/// The 16-bit checksum the exchange uses (its texts call it "CRC"): for each byte, rotate the sum
/// right by one bit, then add the byte. No bytes give initial unchanged.
std::uint16_t LinkChecksum(std::span<const std::uint8_t> bytes, std::uint16_t initial);

/// One write of all bytes on the job's port; LINK_OK or LINK_FAILED.
LinkResult LinkSend(LinkJob& job, std::span<const std::uint8_t> bytes);
/// Receives one frame into buffer. expected 0 accepts any length of at least the header. A frame
/// of another length is read to its end (as far as one read round brings it), so that its rest
/// is not taken for the next frame. LINK_OK, LINK_PBX_ERROR, LINK_FAILED, LINK_BAD_LENGTH or
/// LINK_ABORTED.
LinkResult LinkReceiveFrame(LinkJob& job, LinkFrame& buffer, std::uint32_t expected);
/// The 255 zero bytes sent before each connect attempt.
LinkResult LinkSendFill(LinkJob& job);
/// Receives a status reply; LINK_OK only for the OK code. Silence is LinkFailure::NoAnswer.
LinkResult LinkWaitAck(LinkJob& job);
/// Opens a session (LINK_MODE_READ or LINK_MODE_WRITE) in up to three attempts; only the last
/// attempt's failure is returned (silence then is LinkFailure::NoExchange).
LinkResult LinkConnect(LinkJob& job, std::uint8_t mode);
LinkResult LinkDisconnect(LinkJob& job);

/// Reads one block of exactly dest.size() data bytes (any length for LINK_BLOCK_VERSION, whose
/// missing bytes read as 0). An empty progressText shows nothing.
LinkResult LinkReadBlock(LinkJob& job, std::uint32_t blockType, std::uint32_t index,
                         std::span<std::uint8_t> dest, std::string_view progressText = {});
/// Reads one block of whatever length the exchange sends: frameLength receives L, the L - 4 data
/// bytes go to dest (as far as it holds them; LINK_MAX_DATA always suffices).
LinkResult LinkReadBlockAny(LinkJob& job, std::uint32_t blockType, std::uint32_t index,
                            std::span<std::uint8_t> dest, std::uint32_t& frameLength,
                            std::string_view progressText = {});
/// Writes one block and waits for OK. The high 16 bits of address choose one address byte (0),
/// two (2) or none (anything else). LINK_OK, LINK_FAILED or LINK_CANCELLED; a block that does not
/// fit in one frame is LINK_FAILED without sending anything.
LinkResult LinkWriteBlock(LinkJob& job, std::uint32_t blockType, std::uint32_t address,
                          std::span<const std::uint8_t> data, std::string_view progressText = {});

/// A service command with one parameter (LINK_SERVICE_CALL, LINK_SERVICE_TONE), checked
/// against the exchange's echo; a wrong echo is LINK_ABORTED.
LinkResult LinkServiceCommand(LinkJob& job, std::uint8_t command, std::uint8_t parameter);
/// The S0 test command with a function and its value, checked against the echo.
LinkResult LinkServiceCommandG(LinkJob& job, std::uint8_t function, std::uint8_t value);

} // namespace orvel
