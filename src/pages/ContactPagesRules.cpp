/*
 * Translates between the bytes of a settings block and the numbers in spin buttons. SpinShownValue
 * reads a field, ShownSpinRange widens the range so that this number fits, and StoreSpinValue
 * clamps the user's value before encoding it.
 */
#include "pages/ContactPagesRules.h"

#include "data/ImageFields.h"

#include <algorithm>

namespace orvel {

int SpinShownValue(const SpinField& field, std::span<const std::uint8_t> block) {
    const std::uint8_t* bytes = block.data() + field.offset;
    switch (field.store) {
    case SpinStore::Bcd:
        return BcdToNumber(bytes[0]);
    case SpinStore::Byte:
        return bytes[0];
    case SpinStore::Le16:
        return LoadLe16(bytes);
    }
    return 0;
}

SpinRange ShownSpinRange(const SpinRange& field, int shown) {
    return {std::min(field.min, shown), std::max(field.max, shown)};
}

int SpinStoredValue(const SpinRange& field, int value) {
    return std::clamp(value, field.min, field.max);
}

// Clamping comes first because the narrowing casts would wrap a larger number. An hour field of
// 0..23 holding 0xAA shows 255; a step down to 254 stores 23, written as 0x23. The block must
// contain the field, since the offset is not checked.
int StoreSpinValue(const SpinField& field, std::span<std::uint8_t> block, int value) {
    const int stored = SpinStoredValue(field.range, value);
    std::uint8_t* bytes = block.data() + field.offset;
    switch (field.store) {
    case SpinStore::Bcd:
        bytes[0] = NumberToBcd(static_cast<unsigned>(stored));
        break;
    case SpinStore::Byte:
        bytes[0] = static_cast<std::uint8_t>(stored);
        break;
    case SpinStore::Le16:
        StoreLe16(bytes, static_cast<std::uint16_t>(stored));
        break;
    }
    return stored;
}

std::vector<std::uint8_t> ControlContactShownBytes(const ConstCfgImage& cfg, Exchange exchange) {
    const auto bytes = cfg.controlContacts(exchange).bytes();
    return {bytes.begin(), bytes.end()};
}

} // namespace orvel
