/*
 * Keeps the fax settings as one raw byte array and reads or writes each field by its byte offset,
 * so the memory image is also the stored image. Callers pair an offset with the accessor that fits
 * it: value() for the four-byte numbers, text() for the slots, has() for a flag byte and its mask.
 * No accessor checks the offset, so only the constants declared here should be passed.
 */
#pragma once
// The fax program settings: a packed 242-byte block, stored whole under the profile key "Fax".
// Integers are 32-bit little-endian; texts are zero-terminated code page 850 in 61-byte slots.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace orvel {

struct FaxSettings {
    static constexpr std::size_t kSize = 242;
    static constexpr std::size_t kTextSlotSize = 61;

    // Offsets of the fields.
    static constexpr std::size_t kWindowTitle = 0;
    // Compared with the status text read from the fax program: reception is switched off only when
    // they are equal, and on again only when they differ.
    static constexpr std::size_t kWaitingText = 61;
    static constexpr std::size_t kIdleText = 122;
    // Three slots of 61 bytes end at 183. Fourteen numbers of four bytes follow, up to 239, where
    // the three flag bytes begin.
    static constexpr std::size_t kOffMsg = 183;
    static constexpr std::size_t kOffMp1 = 187;
    static constexpr std::size_t kOffMp2 = 191;
    static constexpr std::size_t kOffAnswerMsg = 195;
    static constexpr std::size_t kOffAnswerMp1 = 199;
    static constexpr std::size_t kOffAnswerMp2 = 203;
    // FaxHandover passes this number unscaled to a timer that counts in milliseconds.
    static constexpr std::size_t kOffWaitSeconds = 207;
    static constexpr std::size_t kOnMsg = 211;
    static constexpr std::size_t kOnMp1 = 215;
    static constexpr std::size_t kOnMp2 = 219;
    static constexpr std::size_t kOnAnswerMsg = 223;
    static constexpr std::size_t kOnAnswerMp1 = 227;
    static constexpr std::size_t kOnAnswerMp2 = 231;
    static constexpr std::size_t kOnWaitSeconds = 235;
    static constexpr std::size_t kValidBits = 239;
    static constexpr std::size_t kOptionBits = 240;
    static constexpr std::size_t kTransientBits = 241;

    // Byte 239: which message fields hold a valid hexadecimal number.
    static constexpr std::uint8_t kOffMsgValid = 0x01;
    static constexpr std::uint8_t kOffMp1Valid = 0x02;
    static constexpr std::uint8_t kOffMp2Valid = 0x04;
    static constexpr std::uint8_t kOffAnswerMsgValid = 0x08;
    static constexpr std::uint8_t kOffAnswerMp1Valid = 0x10;
    static constexpr std::uint8_t kOffAnswerMp2Valid = 0x20;
    static constexpr std::uint8_t kOnMsgValid = 0x40;
    // The eight masks so far fill byte 239; the remaining four validity flags continue in byte
    // 240, so has() needs the other flag byte for them.
    static constexpr std::uint8_t kOnMp1Valid = 0x80;
    // Byte 240.
    static constexpr std::uint8_t kOnMp2Valid = 0x01;
    static constexpr std::uint8_t kOnAnswerMsgValid = 0x02;
    static constexpr std::uint8_t kOnAnswerMp1Valid = 0x04;
    static constexpr std::uint8_t kOnAnswerMp2Valid = 0x08;
    static constexpr std::uint8_t kReceptionOffActive = 0x10;
    static constexpr std::uint8_t kReceptionOnActive = 0x20;
    // Masks repeat between the flag bytes: 0x40 means this in byte 240 but kOnMsgValid in byte
    // 239.
    static constexpr std::uint8_t kWaitForOffAnswer = 0x40;
    static constexpr std::uint8_t kWaitForOnAnswer = 0x80;
    // Byte 241.
    static constexpr std::uint8_t kPageRefreshing = 0x01;

    std::array<std::uint8_t, kSize> bytes{};

    std::uint32_t value(std::size_t offset) const {
        // Assembled byte by byte because the offsets are unaligned and the stored order must not
        // depend on the machine. The bytes 2D 10 00 00 give 0x102D.
        return static_cast<std::uint32_t>(bytes[offset]) |
               static_cast<std::uint32_t>(bytes[offset + 1]) << 8 |
               static_cast<std::uint32_t>(bytes[offset + 2]) << 16 |
               static_cast<std::uint32_t>(bytes[offset + 3]) << 24;
    }
    void setValue(std::size_t offset, std::uint32_t v) {
        for (std::size_t i = 0; i < 4; ++i)
            bytes[offset + i] = static_cast<std::uint8_t>(v >> (8 * i));
    }
    /// A text slot up to its terminating zero.
    std::string text(std::size_t offset) const {
        std::string result;
        // Stops after 60 bytes even if the terminating zero is missing, so a damaged block cannot
        // make the read run into the next field.
        for (std::size_t i = offset; i < offset + kTextSlotSize - 1 && bytes[i] != 0; ++i)
            result += static_cast<char>(bytes[i]);
        return result;
    }
    /// Stores at most 60 characters, zero-padded.
    void setText(std::size_t offset, std::string_view text) {
        // Writes the whole slot so that no rest of a longer old text survives. With 70 bytes
        // given, the first 60 are stored and the last byte of the slot stays zero.
        for (std::size_t i = 0; i < kTextSlotSize; ++i)
            bytes[offset + i] =
                i < text.size() && i < kTextSlotSize - 1 ? static_cast<std::uint8_t>(text[i]) : 0;
    }
    bool has(std::size_t flagByte, std::uint8_t bit) const { return (bytes[flagByte] & bit) != 0; }
};

// Any further data member would change the size and break the stored layout.
static_assert(sizeof(FaxSettings) == FaxSettings::kSize,
              "the fax settings are stored byte for byte");

} // namespace orvel
