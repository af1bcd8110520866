#pragma once
// One data set of the exchange (configuration, speed dial, subscriber data) in memory: its
// content, the reference copy it is compared with to notice changes, its file names and flags.

#include "data/ImageFields.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace orvel {

enum class ExchangeFamily : std::uint8_t { Unknown = 0, Vizivuv = 1, Devuzi = 2 };

/// The three data sets of an exchange.
enum class DataSetKind : std::uint8_t { Configuration, SpeedDial, Subscribers };

/// File names hold at most this many characters (260 with the terminating zero).
inline constexpr std::size_t kMaxFileNameLength = 259;
/// Header texts hold at most this many characters (40 with the terminating zero).
inline constexpr std::size_t kMaxHeaderTextLength = 39;

struct DataSet {
    // flags
    static constexpr std::uint8_t kSourceMask = 0x03;
    static constexpr std::uint8_t kSourceNone = 0;
    static constexpr std::uint8_t kSourceNew = 1;
    static constexpr std::uint8_t kSourceFile = 2;
    static constexpr std::uint8_t kSourceExchange = 3;
    static constexpr std::uint8_t kWriteRunning = 0x20;
    static constexpr std::uint8_t kReadRunning = 0x40;
    static constexpr std::uint8_t kWriteMarker = 0x80;

    std::string headerText;
    std::string fileName;
    std::string lastFileName;
    std::string pattern;
    std::uint8_t flags = 0;
    /// Speed dial only: which call lists must look their names up again.
    std::uint8_t namesChangedFlags = 0;
    std::uint32_t size = 0;
    std::vector<std::uint8_t> content;
    std::vector<std::uint8_t> reference;
    /// Counts the times the content was replaced as a whole (a read, a load, a new data set, a
    /// clear), each of which sets the source: a page fills its controls anew after such a
    /// replacement even when the bytes it shows equal those it had when it was last left.
    std::uint32_t generation = 0;

    DataSet(std::uint32_t contentSize, std::string_view filePattern);

    std::uint8_t source() const { return flags & kSourceMask; }
    void setSource(std::uint8_t source) {
        flags = static_cast<std::uint8_t>((flags & ~kSourceMask) | (source & kSourceMask));
        ++generation;
    }
    bool changed() const { return content != reference; }
};

/// The header texts that the files of a family start with (unknown counts as VIZIVUV).
std::string_view configurationHeaderText(ExchangeFamily family);
std::string_view speedDialHeaderText(ExchangeFamily family);

} // namespace orvel
