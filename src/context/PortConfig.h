#pragma once
// The two-byte setting of a serial port, as kept in the context and stored in the profile.
//   byte 0: bits 0-6 COM number - 1, bit 7 two stop bits
//   byte 1: bits 0-2 parity, bits 3-6 bit-rate index, bit 7 raise DTR

#include <array>
#include <cstdint>

namespace orvel {

enum class Parity : std::uint8_t { None = 0, Odd = 1, Even = 2, Mark = 3, Space = 4 };

inline constexpr std::array<std::uint32_t, 16> kBitRates = {
    110, 150, 300, 600, 1200, 1800, 2000, 2400, 3600, 4800, 7200, 9600, 19200, 38400, 57600, 0};

struct PortConfig {
    static constexpr std::uint8_t kPortMask = 0x7F;
    static constexpr std::uint8_t kTwoStopBits = 0x80;
    static constexpr std::uint8_t kParityMask = 0x07;
    static constexpr std::uint8_t kRateShift = 3;
    static constexpr std::uint8_t kRateMask = 0x78;
    static constexpr std::uint8_t kDtr = 0x80;

    std::array<std::uint8_t, 2> bytes{};

    /// 1 for COM1.
    std::uint32_t comNumber() const { return (bytes[0] & kPortMask) + 1u; }
    bool twoStopBits() const { return (bytes[0] & kTwoStopBits) != 0; }
    Parity parity() const { return static_cast<Parity>(bytes[1] & kParityMask); }
    std::uint8_t bitRateIndex() const { return (bytes[1] & kRateMask) >> kRateShift; }
    std::uint32_t bitRate() const { return kBitRates[bitRateIndex()]; }
    bool dtr() const { return (bytes[1] & kDtr) != 0; }

    friend bool operator==(const PortConfig&, const PortConfig&) = default;
};

/// Index 0 talks to the exchange, index 1 receives the charge printout.
inline constexpr std::size_t kConfigPort = 0;
inline constexpr std::size_t kChargePort = 1;

} // namespace orvel
