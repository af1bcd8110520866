#pragma once
// The two-byte setting of a serial port, as kept in the context and stored in the profile.
//   byte 0: bits 0-6 COM number - 1, bit 7 two stop bits
//   byte 1: bits 0-2 parity, bits 3-6 bit-rate index, bit 7 raise DTR

#include <array>
#include <atomic>
#include <cstddef>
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

/// A port setting as the context keeps it. The interface page changes it on the window thread
/// while a job's worker thread takes its copy when it opens the port, so both bytes live in one
/// atomic word: a copy is always a setting the page stored, never half of an old and half of a
/// new one.
class SharedPortConfig {
public:
    SharedPortConfig() = default;
    SharedPortConfig(const SharedPortConfig&) = delete;
    SharedPortConfig& operator=(const SharedPortConfig&) = delete;

    PortConfig load() const { return unpack(word_.load()); }
    void store(PortConfig config) { word_.store(pack(config)); }
    /// Replaces the bits of mask in byte 0 or 1 by those of value, keeping the others.
    void setBits(std::size_t byte, std::uint8_t mask, std::uint8_t value) {
        const unsigned shift = byte == 0 ? 0u : 8u;
        const auto wordMask = static_cast<std::uint16_t>(mask << shift);
        const auto wordValue = static_cast<std::uint16_t>((value << shift) & wordMask);
        std::uint16_t old = word_.load();
        while (!word_.compare_exchange_weak(
            old, static_cast<std::uint16_t>((old & ~wordMask) | wordValue))) {
        }
    }

private:
    static std::uint16_t pack(PortConfig config) {
        return static_cast<std::uint16_t>(config.bytes[0] | config.bytes[1] << 8);
    }
    static PortConfig unpack(std::uint16_t word) {
        return PortConfig{{static_cast<std::uint8_t>(word), static_cast<std::uint8_t>(word >> 8)}};
    }

    std::atomic<std::uint16_t> word_{0};
};

/// Index 0 talks to the exchange, index 1 receives the charge printout.
inline constexpr std::size_t kConfigPort = 0;
inline constexpr std::size_t kChargePort = 1;

} // namespace orvel
