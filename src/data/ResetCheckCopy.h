#pragma once
// The parts of the configuration that need an exchange reset when they change, as last read from
// or written to the exchange. Until then its bytes are 0xFF, so the first write always asks.

#include <array>
#include <cstdint>

namespace orvel {

struct ResetCheckCopy {
    static constexpr std::size_t kConnectionRecordsSize = 6 * 195;
    static constexpr std::size_t kOtherBytesSize = 12;

    /// The six connection records.
    std::array<std::uint8_t, kConnectionRecordsSize> connectionRecords{};
    /// The first 9 bytes of exchange A's number assignment, the operating mode and both stored
    /// connection counts.
    std::array<std::uint8_t, kOtherBytesSize> otherBytes{};
    /// The low two bits of exchange A's charge flags.
    std::uint32_t chargeMode = 0;

    void clear() {
        connectionRecords.fill(0xFF);
        otherBytes.fill(0xFF);
        chargeMode = 0;
    }
};

} // namespace orvel
