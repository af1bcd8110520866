/*
 * Builds the exchange's reply frames as byte vectors; data frames and echoes carry a checksum,
 * status frames leave those two bytes zero.
 */
#include "SimProtocol.h"

#include <algorithm>

namespace orvel::sim {

std::uint16_t FrameChecksum(std::span<const std::uint8_t> bytes, std::uint16_t initial) {
    std::uint16_t sum = initial;
    for (std::uint8_t byte : bytes) {
        // The casts keep the sum at 16 bits, so a carry out of the top is dropped. Bytes 01 02
        // give 0001, rotated to 8000, then 8002.
        sum = static_cast<std::uint16_t>((sum >> 1) | ((sum & 1U) << 15));
        sum = static_cast<std::uint16_t>(sum + byte);
    }
    return sum;
}

Bytes StatusFrame(std::uint8_t code) {
    return Bytes{kStatusFrameSize, code, 0x00, 0x00};
}

Bytes DataFrame(std::uint8_t blockType, std::span<const std::uint8_t> data) {
    // Cut to 251 bytes, so that the whole frame is at most 255 and its size fits the length byte.
    const auto payload = data.first(std::min(data.size(), kMaxFrameData));
    Bytes frame(kFrameHeaderSize + payload.size());
    frame[kFrameLengthOffset] = static_cast<std::uint8_t>(frame.size());
    frame[kFrameCommandOffset] = blockType;
    WriteLe16(frame, kFrameChecksumOffset, FrameChecksum(payload));
    std::copy(payload.begin(), payload.end(), frame.begin() + kFrameHeaderSize);
    return frame;
}

Bytes ServiceEcho(std::uint8_t command, std::uint8_t parameter) {
    Bytes frame{kServiceEchoSize, command, 0, 0, parameter};
    // From a start of 0, the checksum of a single byte is that byte.
    WriteLe16(frame, kFrameChecksumOffset, parameter);
    return frame;
}

// The caller guarantees that offset + 1 lies inside the span.
std::uint16_t ReadLe16(std::span<const std::uint8_t> bytes, std::size_t offset) {
    return static_cast<std::uint16_t>(bytes[offset] | (bytes[offset + 1] << 8));
}

void WriteLe16(std::span<std::uint8_t> bytes, std::size_t offset, std::uint16_t value) {
    bytes[offset] = static_cast<std::uint8_t>(value & 0xFFU);
    bytes[offset + 1] = static_cast<std::uint8_t>(value >> 8);
}

} // namespace orvel::sim
