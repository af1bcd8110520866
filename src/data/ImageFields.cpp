/*
 * Reads and writes zero-terminated texts in fixed-size slots, keeping the last byte for the
 * terminator; the UTF-8 functions only add a code page conversion around SlotText and SetSlotText.
 */
#include "data/ImageFields.h"

#include "platform/Cp850.h"

#include <algorithm>

namespace orvel {

std::string SlotText(std::span<const std::uint8_t> slot) {
    if (slot.empty())
        return {};
    const auto limit = slot.begin() + static_cast<std::ptrdiff_t>(slot.size() - 1);
    // Without an earlier zero the search stops at limit: eight bytes 'ABCDEFGH' read as 'ABCDEFG'.
    const auto end = std::find(slot.begin(), limit, std::uint8_t{0});
    return {slot.begin(), end};
}

void SetSlotText(std::span<std::uint8_t> slot, std::string_view text) {
    if (slot.empty())
        return;
    const std::size_t length = std::min(text.size(), slot.size() - 1);
    std::copy_n(text.begin(), length, slot.begin());
    std::fill(slot.begin() + static_cast<std::ptrdiff_t>(length), slot.end(), std::uint8_t{0});
}

void NormaliseSlot(std::span<std::uint8_t> slot) {
    if (slot.empty())
        return;
    // A slot without a terminator loses its last byte to one, as SlotText reads it.
    const auto limit = slot.begin() + static_cast<std::ptrdiff_t>(slot.size() - 1);
    std::fill(std::find(slot.begin(), limit, std::uint8_t{0}), slot.end(), std::uint8_t{0});
}

std::string SlotTextUtf8(std::span<const std::uint8_t> slot) {
    return cp850ToUtf8(SlotText(slot));
}

void SetSlotTextUtf8(std::span<std::uint8_t> slot, std::string_view utf8) {
    // Converting first makes the cut count code page bytes, so it cannot split a UTF-8 character.
    SetSlotText(slot, utf8ToCp850(utf8));
}

} // namespace orvel
