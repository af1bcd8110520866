/*
 * Settles the small decisions that notebook pages share: which data set feeds a page, whether a
 * transfer blocks it, what a digit field keeps, and which radio button or flag letter is shown.
 * PageImageBusy finds its data set through PageDataSet; the filter, radio and flag functions work
 * from their arguments alone.
 */
#include "pages/PageRules.h"

#include "context/AppContext.h"
#include "platform/Cp850.h"

#include <algorithm>

namespace orvel {
namespace {

constexpr std::uint8_t kTransferRunning = DataSet::kReadRunning | DataSet::kWriteRunning;
constexpr unsigned kMaskBits = 32;

bool transferRunning(const DataSet& dataSet) {
    return (dataSet.flags & kTransferRunning) != 0;
}

bool keptDigit(char c, bool hex) {
    if (c >= '0' && c <= '9')
        return true;
    return hex && ((c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'));
}

} // namespace

DataSet* PageDataSet(AppContext& context, PageImage image) {
    switch (image) {
    case PageImage::Configuration:
        return &context.configuration;
    case PageImage::SpeedDial:
        return &context.speedDial;
    case PageImage::Subscribers:
        return &context.subscribers;
    case PageImage::None:
        break;
    }
    return nullptr;
}

const DataSet* PageDataSet(const AppContext& context, PageImage image) {
    // The cast does no harm, because the other overload only takes addresses and the result
    // becomes const again.
    return PageDataSet(const_cast<AppContext&>(context), image);
}

bool PageImageBusy(const AppContext& context, PageImage image, bool dependsOnSubscribers) {
    const DataSet* dataSet = PageDataSet(context, image);
    // A page without an image gets a null pointer here and can be busy only through the subscriber
    // data.
    if (dataSet && transferRunning(*dataSet))
        return true;
    return dependsOnSubscribers && transferRunning(context.subscribers);
}

DigitFilterStep FilterDigitText(std::string_view text, std::size_t bufferSize, bool hex) {
    const std::size_t size = bufferSize == 0 ? kDigitScratchSize : bufferSize;
    DigitFilterStep step;
    std::string filtered(text);
    const auto bad = std::find_if(filtered.begin(), filtered.end(),
                                  [hex](char c) { return !keptDigit(c, hex); });
    // Only the first bad character goes in each step: "12a4b" becomes "124b", and the next call
    // makes it "124". With a bufferSize of 4 the first step already stores "124".
    if (bad != filtered.end()) {
        filtered.erase(bad);
        step.controlText = filtered;
    }
    // The image gets the text as it is after this step: when the control does not report the
    // shortened text back (it is being filled), no stray character may stay in the image.
    step.stored = filtered.substr(0, size - 1);
    return step;
}

int FixRadioChoice(int checked, const std::vector<bool>& enabled) {
    // The sign is tested before the cast, as -1 would turn into a huge index. With {false, false,
    // true} and checked 0 the result is 2.
    if (checked < 0 || static_cast<std::size_t>(checked) >= enabled.size() ||
        enabled[static_cast<std::size_t>(checked)])
        return checked;
    const auto first = std::find(enabled.begin(), enabled.end(), true);
    return first == enabled.end() ? checked : static_cast<int>(first - enabled.begin());
}

char MaskFlagChar(std::uint32_t mask, unsigned index, char letter) {
    // The range test must come first, since shifting a 32-bit value by 32 or more is undefined.
    return index < kMaskBits && (mask >> index & 1u) != 0 ? letter : '.';
}

bool Cp850TextAccepted(char32_t character) {
    return character >= U' ' && unicodeToCp850(character).has_value();
}

} // namespace orvel
