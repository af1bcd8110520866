#pragma once
// Frames built by hand from the line's byte tables, a settable clock, and an exchange to talk to.

#include "ExchangeMemory.h"
#include "ProtocolEngine.h"
#include "SimProtocol.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <optional>

namespace orvel::sim::test {

class FakeClock final : public SimClock {
public:
    std::int64_t ms = 0;
    SimDateTime date{1997, 4, 3, 10, 15, 0};

    std::int64_t steadyMs() const override { return ms; }
    SimDateTime localTime() const override { return date; }
};

inline Bytes Request(std::uint8_t command, std::uint8_t argument = 0) {
    return {5, command, 0, 0, argument};
}
inline Bytes WideRequest(std::uint8_t command, std::uint16_t index) {
    return {6,
            command,
            0,
            0,
            static_cast<std::uint8_t>(index & 0xFF),
            static_cast<std::uint8_t>(index >> 8)};
}
inline Bytes Status(std::uint8_t code) {
    return {4, code, 0, 0};
}
inline const Bytes kConnectRead{5, 0x62, 0, 0, 0x45};
inline const Bytes kConnectWrite{5, 0x61, 0, 0, 0x45};
inline const Bytes kRecoveryConnect{5, 0x6E, 0, 0, 0x45};
inline const Bytes kDisconnect{5, 0x63, 0, 0, 0};
inline const Bytes kOk{4, 0x60, 0, 0};

// L, type, checksum over address and data, address, data, then the ten zeros behind every write.
inline Bytes WriteFrame(std::uint8_t type, std::optional<std::uint8_t> address, const Bytes& data) {
    Bytes body;
    if (address) {
        body.push_back(*address);
    }
    body.insert(body.end(), data.begin(), data.end());
    const std::uint16_t checksum = FrameChecksum(body);
    // Built by appending: gcc 12 at -O2 misreads an insert behind a brace-initialised vector as
    // an out-of-bounds copy.
    Bytes frame;
    frame.reserve(4 + body.size() + 10);
    frame.push_back(static_cast<std::uint8_t>(4 + body.size()));
    frame.push_back(type);
    frame.push_back(static_cast<std::uint8_t>(checksum & 0xFF));
    frame.push_back(static_cast<std::uint8_t>(checksum >> 8));
    frame.insert(frame.end(), body.begin(), body.end());
    frame.insert(frame.end(), 10, 0x00);
    return frame;
}

inline Bytes Pattern(std::size_t size, std::uint8_t seed) {
    Bytes data(size);
    for (std::size_t i = 0; i < size; ++i) {
        data[i] = static_cast<std::uint8_t>(seed + 7 * i);
    }
    return data;
}

// Checks a data reply's frame and returns its data; empty with a test failure otherwise.
inline Bytes DataOf(const Bytes& reply) {
    if (reply.size() < 4 || reply[0] != reply.size()) {
        ADD_FAILURE() << "not a whole frame, " << reply.size() << " bytes";
        return {};
    }
    const Bytes data(reply.begin() + 4, reply.end());
    EXPECT_EQ(reply[2] | (reply[3] << 8), FrameChecksum(data)) << "checksum of the data reply";
    return data;
}

// An exchange as delivered, with the protocol engine in front of it.
struct SimExchange {
    explicit SimExchange(const FactorySettings& settings = {})
        : memory(FactoryState(settings, clock.date)) {}

    // Feeds the bytes and returns every reply byte they caused.
    Bytes send(const Bytes& request) {
        engine.receive(request);
        Bytes out;
        for (const OutChunk& chunk : engine.takeOutput()) {
            out.insert(out.end(), chunk.bytes.begin(), chunk.bytes.end());
        }
        return out;
    }

    FakeClock clock;
    ExchangeMemory memory;
    ProtocolEngine engine{memory, clock};
};

} // namespace orvel::sim::test
