#pragma once
// The building blocks every exchange image is made of: little-endian numbers, NUL-terminated
// texts in fixed-size slots, BCD bytes and subscriber masks, and a view type that names the
// fields of a block without copying it. Views are like std::span: cheap to copy, and a view
// over mutable bytes can change them through const member functions.

#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>

namespace orvel {

/// The sizes of the three images, which are also the sizes of their files.
inline constexpr std::uint32_t kCfgImageSize = 2135;
inline constexpr std::uint32_t kKwzImageSize = 13060;
inline constexpr std::uint32_t kTlnImageSize = 7440;

/// One system has exchange A and, in the networked mode, exchange B. Most blocks exist once per
/// exchange.
enum class Exchange : std::uint8_t { A = 0, B = 1 };
inline constexpr std::size_t kExchangeCount = 2;

/// The letter lists and items show for an exchange.
constexpr char ExchangeLetter(Exchange exchange) {
    return exchange == Exchange::A ? 'A' : 'B';
}

/// The 30 subscriber slots of one exchange, in a fixed order.
using SubscriberIndex = std::uint32_t;
inline constexpr SubscriberIndex kSubscriberCount = 30;
inline constexpr SubscriberIndex kAnalogCount = 8; ///< 0..7: a/b ports
inline constexpr SubscriberIndex kDoorIntercom1 = 8;
inline constexpr SubscriberIndex kDoorIntercom2 = 9;
inline constexpr SubscriberIndex kPort2GroupCall = 10; ///< then 11..19: ISDN subscribers of port 2
inline constexpr SubscriberIndex kPort3GroupCall = 20; ///< then 21..29: ISDN subscribers of port 3
inline constexpr SubscriberIndex kIsdnPerPort = 9;

/// Whether bit k of a subscriber mask is set; indices 32 and above count as not set.
constexpr bool MaskHas(std::uint32_t mask, SubscriberIndex k) {
    return k < 32 && ((mask >> k) & 1u) != 0;
}
/// The mask with bit k set or cleared (indices 32 and above change nothing).
constexpr std::uint32_t MaskWith(std::uint32_t mask, SubscriberIndex k, bool on) {
    if (k >= 32)
        return mask;
    return on ? (mask | (1u << k)) : (mask & ~(1u << k));
}

/// A BCD byte of this value holds no value; it reads as 255.
inline constexpr std::uint8_t kBcdNoValue = 0xAA;
inline constexpr std::uint8_t kBcdNoValueNumber = 255;

/// Two decimal digits, high nibble first; 0xAA gives 255.
constexpr std::uint8_t BcdToNumber(std::uint8_t bcd) {
    if (bcd == kBcdNoValue)
        return kBcdNoValueNumber;
    return static_cast<std::uint8_t>((bcd >> 4) * 10 + (bcd & 0x0F));
}
/// 0..99 as two BCD digits.
constexpr std::uint8_t NumberToBcd(unsigned value) {
    return static_cast<std::uint8_t>((value / 10) * 16 + value % 10);
}

constexpr std::uint16_t LoadLe16(const std::uint8_t* p) {
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}
constexpr std::uint32_t LoadLe32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}
constexpr void StoreLe16(std::uint8_t* p, std::uint16_t value) {
    p[0] = static_cast<std::uint8_t>(value);
    p[1] = static_cast<std::uint8_t>(value >> 8);
}
constexpr void StoreLe32(std::uint8_t* p, std::uint32_t value) {
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

/// The text of a slot: up to its NUL, and never more than size - 1 characters, because the last
/// byte of a slot belongs to the terminator even where a damaged image lacks it.
std::string SlotText(std::span<const std::uint8_t> slot);
/// Stores text (cut to size - 1 characters) and fills the rest of the slot with zeros, so equal
/// texts always give equal bytes.
void SetSlotText(std::span<std::uint8_t> slot, std::string_view text);
/// Sets every byte after the slot's text (as SlotText reads it) to 0.
void NormaliseSlot(std::span<std::uint8_t> slot);

/// Texts in the images are code page 850; these convert a slot from and to UTF-8. Characters the
/// code page lacks become '?'.
std::string SlotTextUtf8(std::span<const std::uint8_t> slot);
void SetSlotTextUtf8(std::span<std::uint8_t> slot, std::string_view utf8);

/// The parts a view of a block is made of. B is std::uint8_t for a view that may change the
/// bytes and const std::uint8_t for one that only reads them.
template <typename B, std::size_t N>
class ByteView {
    static_assert(std::is_same_v<std::remove_const_t<B>, std::uint8_t>);

public:
    static constexpr std::size_t kSize = N;

    /// The bytes must hold at least the block; a shorter buffer is a programming error.
    explicit ByteView(std::span<B> bytes)
        : data_(bytes.data()) {
        if (bytes.size() < N)
            throw std::length_error("image view over a buffer that is too small");
    }
    /// A read-only view of the same bytes.
    template <typename Other>
    requires(std::is_const_v<B> && !std::is_const_v<Other>)
        ByteView(const ByteView<Other, N>& other)
        : data_(other.bytes().data()) {}

    std::span<B, N> bytes() const { return std::span<B, N>(data_, N); }

protected:
    static constexpr bool kMutable = !std::is_const_v<B>;

    std::span<B> part(std::size_t offset, std::size_t size) const {
        if (offset + size > N)
            throw std::out_of_range("field outside its block");
        return {data_ + offset, size};
    }
    std::uint8_t u8(std::size_t offset) const { return part(offset, 1)[0]; }
    void setU8(std::size_t offset, std::uint8_t value) const requires kMutable {
        part(offset, 1)[0] = value;
    }
    std::uint16_t u16(std::size_t offset) const { return LoadLe16(part(offset, 2).data()); }
    void setU16(std::size_t offset, std::uint16_t value) const requires kMutable {
        StoreLe16(part(offset, 2).data(), value);
    }
    std::uint32_t u32(std::size_t offset) const { return LoadLe32(part(offset, 4).data()); }
    void setU32(std::size_t offset, std::uint32_t value) const requires kMutable {
        StoreLe32(part(offset, 4).data(), value);
    }
    /// Changes only the bits of mask.
    void setBits(std::size_t offset, std::uint8_t mask,
                 std::uint8_t value) const requires kMutable {
        setU8(offset, static_cast<std::uint8_t>((u8(offset) & ~mask) | (value & mask)));
    }
    std::string text(std::size_t offset, std::size_t size) const {
        return SlotText(part(offset, size));
    }
    void setText(std::size_t offset, std::size_t size,
                 std::string_view value) const requires kMutable {
        SetSlotText(part(offset, size), value);
    }
    std::string textUtf8(std::size_t offset, std::size_t size) const {
        return SlotTextUtf8(part(offset, size));
    }
    void setTextUtf8(std::size_t offset, std::size_t size,
                     std::string_view value) const requires kMutable {
        SetSlotTextUtf8(part(offset, size), value);
    }

    /// Throws for an index outside [0, count): a wrong index would change another field.
    static std::size_t checkedIndex(std::size_t index, std::size_t count) {
        if (index >= count)
            throw std::out_of_range("index outside its table");
        return index;
    }

private:
    B* data_;
};

} // namespace orvel
