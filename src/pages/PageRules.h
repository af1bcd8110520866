#pragma once
// What every notebook page of the configuration shares, without windows: when a page is busy
// (its image is being transferred), the snapshot that tells a page whether it must rebuild its
// controls, the digit filter of its entry fields, the radio-group repair and the flag letters of
// the subscriber lists. The Qt page base applies these to its controls.

#include "data/DataSet.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace orvel {

struct AppContext;

/// The image a page shows.
enum class PageImage : std::uint8_t { None, Configuration, SpeedDial, Subscribers };

/// The data set behind a page's image; nullptr for PageImage::None.
DataSet* PageDataSet(AppContext& context, PageImage image);
const DataSet* PageDataSet(const AppContext& context, PageImage image);

/// The busy rule: a page is disabled while its image is read from or written to the exchange.
/// Pages whose fields the subscriber data depend on (operating mode, ports, number assignment)
/// are also busy while the subscriber data are transferred.
bool PageImageBusy(const AppContext& context, PageImage image, bool dependsOnSubscribers);

/// A copy of exactly the image bytes a page shows. Until the first copy it differs from every
/// image, so that the first refresh after a page is made always fills its controls.
class PageSnapshot {
public:
    void take(std::span<const std::uint8_t> shown) { bytes_.emplace(shown.begin(), shown.end()); }
    bool differs(std::span<const std::uint8_t> shown) const {
        return !bytes_ || !std::equal(shown.begin(), shown.end(), bytes_->begin(), bytes_->end());
    }
    /// Back to the state of a new page.
    void forget() { bytes_.reset(); }

private:
    std::optional<std::vector<std::uint8_t>> bytes_;
};

/// The size FilterDigits works with when the caller gives no buffer.
inline constexpr std::size_t kDigitScratchSize = 25;

/// One step of the digit filter on an entry field's text.
struct DigitFilterStep {
    /// What goes into the image field: at most bufferSize - 1 characters.
    std::string stored;
    /// The text to set back into the control when it held a character that is not a digit:
    /// the text without the first such character. The control's change notification filters
    /// again, so every such character goes, one per step.
    std::optional<std::string> controlText;
};

/// Filters text for a field of bufferSize bytes (the terminating zero included; 0 means the
/// scratch size). With hex set the hexadecimal digits are kept, else the decimal ones.
DigitFilterStep FilterDigitText(std::string_view text, std::size_t bufferSize, bool hex);

/// The button of a radio group to check when the checked one (checked, -1 for none) was
/// disabled: the first enabled one in id order. Returns checked when nothing is to change: it
/// is enabled, none is checked, or no button is enabled.
int FixRadioChoice(int checked, const std::vector<bool>& enabled);

/// Whether a text field of an image may hold the character: code page 850 has it and it is no
/// control character. Anything else is refused where it is typed, never stored as a replacement.
bool Cp850TextAccepted(char32_t character);

/// The flag character of a subscriber list item: letter when bit index of mask is set (indices
/// of 32 and above count as not set), else '.'.
char MaskFlagChar(std::uint32_t mask, unsigned index, char letter);

} // namespace orvel
