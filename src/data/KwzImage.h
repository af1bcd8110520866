/*
 * Lays typed accessors over one flat byte block: each slot function turns an index into a
 * fixed-size span inside the block, and the text getters and setters work through those spans. The
 * template parameter decides whether the bytes are writable; the setters require Base::kMutable,
 * so the alias over const bytes offers reading alone. The areas lie back to back, so an offset or
 * size changed on its own would make them overlap or leave a gap.
 */
#pragma once
// The speed-dial image: 13060 bytes, the content of a .kwz file. The exchange holds the 200
// numbers and the two short lists; the names exist only in the program's file.

#include "data/ImageFields.h"

#include <cstdint>
#include <string>

namespace orvel {

inline constexpr std::size_t kSpeedDialCount = 200;
inline constexpr std::size_t kShortListCount = 20;

template <typename B>
class BasicKwzImage : public ByteView<B, kKwzImageSize> {
    using Base = ByteView<B, kKwzImageSize>;

public:
    using Base::Base;

    static constexpr std::size_t kHeader = 0;
    static constexpr std::size_t kHeaderSize = 20;
    static constexpr std::size_t kNumbers = 20;
    static constexpr std::size_t kNumberSize = 25; ///< at most 24 digits
    // 20 + 200 * 25 = 5020: the names begin where the last number slot ends.
    static constexpr std::size_t kNames = 5020;
    static constexpr std::size_t kNameSize = 39; ///< at most 38 characters
    // 5020 + 200 * 39 = 12820, the end of the last name slot.
    static constexpr std::size_t kLocalAreaNumbers = 12820;
    // 12820 + 20 * 6 = 12940; this list takes another 120 bytes and so ends at 13060, the size of
    // the image.
    static constexpr std::size_t kBarredNumbers = 12940;
    static constexpr std::size_t kShortNumberSize = 6; ///< at most 5 digits
    static constexpr std::size_t kShortListSize = kShortNumberSize * kShortListCount;

    std::string headerText() const { return this->text(kHeader, kHeaderSize); }

    /// The number of speed-dial code 100 + n.
    std::string number(std::size_t n) const { return SlotText(numberSlot(n)); }
    void setNumber(std::size_t n, std::string_view digits) const requires Base::kMutable {
        SetSlotText(numberSlot(n), digits);
    }
    // n counts from 0, so code 103 is n = 3, and its slot starts at 20 + 3 * 25 = 95.
    std::span<B> numberSlot(std::size_t n) const {
        return this->part(kNumbers + kNumberSize * Base::checkedIndex(n, kSpeedDialCount),
                          kNumberSize);
    }
    /// All 200 number slots (5000 bytes).
    std::span<B> numbers() const { return this->part(kNumbers, kNumberSize * kSpeedDialCount); }

    /// The name as stored (code page 850).
    std::string name(std::size_t n) const { return SlotText(nameSlot(n)); }
    std::string nameUtf8(std::size_t n) const { return SlotTextUtf8(nameSlot(n)); }
    void setName(std::size_t n, std::string_view cp850) const requires Base::kMutable {
        SetSlotText(nameSlot(n), cp850);
    }
    // Takes UTF-8, while setName expects bytes already in the stored code page; the two differ for
    // every non-ASCII letter.
    void setNameUtf8(std::size_t n, std::string_view utf8) const requires Base::kMutable {
        SetSlotTextUtf8(nameSlot(n), utf8);
    }
    std::span<B> nameSlot(std::size_t n) const {
        return this->part(kNames + kNameSize * Base::checkedIndex(n, kSpeedDialCount), kNameSize);
    }
    /// All 200 name slots (7800 bytes).
    std::span<B> names() const { return this->part(kNames, kNameSize * kSpeedDialCount); }

    /// Local-area number i + 1.
    std::string localAreaNumber(std::size_t i) const { return SlotText(localAreaSlot(i)); }
    void setLocalAreaNumber(std::size_t i, std::string_view digits) const requires Base::kMutable {
        SetSlotText(localAreaSlot(i), digits);
    }
    // i counts from 0: the last slot, i = 19, starts at 12820 + 114 = 12934 and ends where the
    // barred numbers begin.
    std::span<B> localAreaSlot(std::size_t i) const {
        return this->part(kLocalAreaNumbers +
                              kShortNumberSize * Base::checkedIndex(i, kShortListCount),
                          kShortNumberSize);
    }
    std::span<B> localAreaNumbers() const { return this->part(kLocalAreaNumbers, kShortListSize); }

    /// Barred number i + 1.
    std::string barredNumber(std::size_t i) const { return SlotText(barredSlot(i)); }
    void setBarredNumber(std::size_t i, std::string_view digits) const requires Base::kMutable {
        SetSlotText(barredSlot(i), digits);
    }
    std::span<B> barredSlot(std::size_t i) const {
        return this->part(kBarredNumbers +
                              kShortNumberSize * Base::checkedIndex(i, kShortListCount),
                          kShortNumberSize);
    }
    std::span<B> barredNumbers() const { return this->part(kBarredNumbers, kShortListSize); }
};

using KwzImage = BasicKwzImage<std::uint8_t>;
using ConstKwzImage = BasicKwzImage<const std::uint8_t>;

} // namespace orvel
