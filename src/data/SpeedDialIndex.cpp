/*
 * Keeps a sorted array of speed-dial numbers and searches it by bisection. Rebuilding empties the
 * index, normalises the slots and inserts the numbers one at a time where IndexFind places them,
 * so the array stays sorted throughout. Lookups depend on that order and on the key form: the name
 * lookup needs reversed digits, while the re-attachment of names builds its own index with
 * unreversed ones. Entries hold slot numbers, not names, so a changed number calls for a rebuild,
 * whereas a changed name is read from the image at the next lookup.
 */
#include "data/SpeedDialIndex.h"

#include "data/DataSet.h"

#include <algorithm>
#include <stdexcept>

namespace orvel {
namespace {

constexpr std::string_view kUnknownNumber = "- unbekannt -";
constexpr std::size_t kMaxIndexedDigits = kSpeedDialNumberSize - 1;

std::string reversed(std::string_view number) {
    return {number.rbegin(), number.rend()};
}

// One number ends with the other: their reversed forms share a prefix the length of the shorter.
bool suffixMatch(std::string_view a, std::string_view b) {
    // substr clips both sides to the shorter length: 7654321030 and 7654321 are compared as
    // 7654321 each.
    return a.substr(0, b.size()) == b.substr(0, a.size());
}

} // namespace

void ResetSpeedDialIndex(SpeedDialIndex& index) {
    // The old entries stay in the array; only those below count are valid.
    index.count = 0;
}

std::size_t IndexFind(const SpeedDialIndex& index, std::string_view key) {
    const auto begin = index.entries.begin();
    const auto end = begin + index.count;
    return static_cast<std::size_t>(
        std::lower_bound(
            begin, end, key,
            [](const SpeedDialIndexEntry& entry, std::string_view k) { return entry.key() < k; }) -
        begin);
}

void IndexInsertNumber(SpeedDialIndex& index, std::string_view number, std::uint32_t slot,
                       IndexOrder order) {
    if (index.count >= kSpeedDialSlots || number.empty())
        return;
    // Cut before reversing, so that the first 24 digits are kept and the last byte of the entry
    // stays zero as terminator.
    number = number.substr(0, kMaxIndexedDigits);
    const std::string key = order == IndexOrder::Reversed ? reversed(number) : std::string(number);
    // An equal key goes in front of those already there. When slots 4 and 9 hold the same number
    // and are inserted in that order, a search finds slot 9.
    const std::size_t position = IndexFind(index, key);
    const auto at = index.entries.begin() + static_cast<std::ptrdiff_t>(position);
    // Moves from the end backwards so that no entry is overwritten before it has been moved; the
    // check of count above leaves room for the extra one.
    std::move_backward(at, index.entries.begin() + index.count,
                       index.entries.begin() + index.count + 1);
    SpeedDialIndexEntry entry;
    std::copy(key.begin(), key.end(), entry.reversedNumber.begin());
    entry.slot = slot;
    *at = entry;
    ++index.count;
}

void RebuildSpeedDialIndex(SpeedDialIndex& index, const KwzImage& kwz, IndexOrder order) {
    ResetSpeedDialIndex(index);
    for (std::size_t n = 0; n < kSpeedDialCount; ++n) {
        NormaliseSlot(kwz.numberSlot(n));
        NormaliseSlot(kwz.nameSlot(n));
        IndexInsertNumber(index, kwz.number(n), static_cast<std::uint32_t>(n), order);
    }
}

void RebuildSpeedDialIndex(SpeedDialIndex& index, DataSet& speedDial) {
    if (speedDial.reference.size() == kKwzImageSize) {
        const KwzImage reference(speedDial.reference);
        for (std::size_t n = 0; n < kSpeedDialCount; ++n) {
            NormaliseSlot(reference.numberSlot(n));
            NormaliseSlot(reference.nameSlot(n));
        }
    }
    if (speedDial.content.size() != kKwzImageSize) {
        ResetSpeedDialIndex(index);
        return;
    }
    RebuildSpeedDialIndex(index, KwzImage(speedDial.content));
}

std::string LookupSpeedDialName(std::string_view number, const ConstKwzImage* kwz,
                                const SpeedDialIndex& index) {
    if (kwz == nullptr)
        return std::string(number);
    if (number.empty())
        return std::string(kUnknownNumber);
    const std::string key = reversed(number);
    const std::size_t p = IndexFind(index, key);
    if (p < index.count && index.entries[p].key() == key)
        return kwz->nameUtf8(index.entries[p].slot);
    // Neighbours in reversed order are the numbers that end most like the dialled one: a call to
    // 0301234567 finds the entry 1234567, and a dialled extension finds the full number.
    const std::size_t first = p > 0 ? p - 1 : p;
    // Tries p - 1, p and p + 1 and takes the first match. The dialled 0301234567 becomes
    // 7654321030, which sorts behind 7654321, so its match is at p - 1; the dialled 567 becomes
    // 765, which sorts before it, so its match is at p.
    for (std::size_t i = first; i <= p + 1 && i < index.count; ++i) {
        if (!suffixMatch(index.entries[i].key(), key))
            continue;
        std::string name = kwz->nameUtf8(index.entries[i].slot);
        return name.empty() ? std::string(number) : name;
    }
    return std::string(number);
}

std::string LookupSpeedDialName(std::string_view number, const DataSet& speedDial,
                                const SpeedDialIndex& index) {
    if (speedDial.source() == DataSet::kSourceNone)
        return LookupSpeedDialName(number, nullptr, index);
    const ConstKwzImage kwz(std::span<const std::uint8_t>(speedDial.content));
    return LookupSpeedDialName(number, &kwz, index);
}

void ReattachSpeedDialNames(const KwzImage& kwz, std::span<const std::uint8_t> oldNumbers,
                            std::span<const std::uint8_t> oldNames) {
    if (oldNumbers.size() < kwz.numbers().size() || oldNames.size() < kwz.names().size())
        throw std::length_error("old speed-dial slots too small");
    SpeedDialIndex index;
    RebuildSpeedDialIndex(index, kwz, IndexOrder::AsIs);
    for (std::size_t j = 0; j < kSpeedDialCount; ++j) {
        const std::string oldNumber =
            SlotText(oldNumbers.subspan(j * KwzImage::kNumberSize, KwzImage::kNumberSize));
        if (oldNumber.empty())
            continue;
        // IndexFind also returns a position when the number is absent, so the key must be compared
        // before the slot is used. If the number now stands in two slots, only the higher one gets
        // the name.
        const std::size_t p = IndexFind(index, oldNumber);
        if (p >= index.count || index.entries[p].key() != oldNumber)
            continue;
        kwz.setName(index.entries[p].slot,
                    SlotText(oldNames.subspan(j * KwzImage::kNameSize, KwzImage::kNameSize)));
    }
}

} // namespace orvel
