#pragma once
// Speed-dial numbers with their digits reversed, sorted, so that numbers ending alike are
// neighbours; each entry names the slot it belongs to. The call lists look dialled numbers up
// here to show a name in their place.

#include "data/KwzImage.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace orvel {

struct DataSet;

inline constexpr std::size_t kSpeedDialSlots = kSpeedDialCount;
inline constexpr std::size_t kSpeedDialNumberSize = KwzImage::kNumberSize;

struct SpeedDialIndexEntry {
    /// NUL-terminated; the digits reversed (or as they are, for an index built unreversed).
    std::array<char, kSpeedDialNumberSize> reversedNumber{};
    std::uint32_t slot = 0;

    std::string_view key() const { return reversedNumber.data(); }
};

/// The names-changed flags of the speed-dial data set (DataSet::namesChangedFlags): one bit per
/// call list that must look its names up again. Whoever changes speed-dial data sets all three;
/// each list clears its own bit.
inline constexpr std::uint8_t kNamesChangedCallsLog = 0x01;
inline constexpr std::uint8_t kNamesChangedCharges = 0x02;
inline constexpr std::uint8_t kNamesChangedIncoming = 0x04;
inline constexpr std::uint8_t kNamesChangedAll =
    kNamesChangedCallsLog | kNamesChangedCharges | kNamesChangedIncoming;

struct SpeedDialIndex {
    std::array<SpeedDialIndexEntry, kSpeedDialSlots> entries{};
    std::uint32_t count = 0;
};

/// How IndexInsertNumber stores a number: the lookup by dialled number needs the digits
/// reversed; matching numbers as they are (re-attaching names after a read) takes them unchanged.
enum class IndexOrder : std::uint8_t { Reversed, AsIs };

void ResetSpeedDialIndex(SpeedDialIndex& index);
/// Ignored when the index is full or the number empty; a number longer than a slot is cut to it.
void IndexInsertNumber(SpeedDialIndex& index, std::string_view number, std::uint32_t slot,
                       IndexOrder order = IndexOrder::Reversed);
/// The position of an entry equal to key, or the position before which key would be inserted
/// (byte order, as strcmp).
std::size_t IndexFind(const SpeedDialIndex& index, std::string_view key);
/// Normalises every number and name slot of the image and indexes its non-empty numbers.
void RebuildSpeedDialIndex(SpeedDialIndex& index, const KwzImage& kwz,
                           IndexOrder order = IndexOrder::Reversed);

/// The same over a data set: its reference copy is normalised like its content, so that bytes
/// behind a text's end (a file from elsewhere) do not make the data look changed.
void RebuildSpeedDialIndex(SpeedDialIndex& index, DataSet& speedDial);

/// The text a call list shows for a dialled number: the number itself without speed-dial data,
/// "- unbekannt -" for an empty number, the name of an exactly matching entry (even when that name
/// is empty), else the name of a neighbouring entry whose number ends with the dialled one or the
/// other way round (the number itself when that name is empty), else the number.
std::string LookupSpeedDialName(std::string_view number, const DataSet& speedDial,
                                const SpeedDialIndex& index);
/// The same over an explicit image and index; kwz is nullptr when there is no speed-dial data.
std::string LookupSpeedDialName(std::string_view number, const ConstKwzImage* kwz,
                                const SpeedDialIndex& index);

/// After numbers were read from the exchange: gives each old name to the slot that now holds
/// exactly the number its old slot held. Names of numbers no longer present are dropped. The
/// new image's names must have been cleared; oldNumbers and oldNames are the 5000 and 7800
/// bytes the image held before the read.
void ReattachSpeedDialNames(const KwzImage& kwz, std::span<const std::uint8_t> oldNumbers,
                            std::span<const std::uint8_t> oldNames);

} // namespace orvel
