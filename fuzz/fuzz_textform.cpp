// The data files as text: any image dumped and applied again gives back its bytes, and any
// document that applies without an error describes an image whose own document applies to the
// same bytes again.

#include "FuzzSupport.h"

#include "data/ImageFields.h"
#include "textform/TextForm.h"

#include <array>
#include <vector>

using namespace orvel;
using orvel::fuzz::FuzzInput;
using orvel::fuzz::Require;

namespace {

// Applies text; when it is accepted, the image's own document must apply to the same image.
void ApplyAndBack(std::string_view text) {
    const TextFormResult applied = ApplyDataText(text);
    if (!applied.errors.empty())
        return;
    const TextFormResult again = ApplyDataText(DumpDataText(applied.image));
    Require(again.errors.empty() && again.kind == applied.kind && again.image == applied.image);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static constexpr std::array<std::uint32_t, 3> kSizes = {kCfgImageSize, kKwzImageSize,
                                                            kTlnImageSize};
    FuzzInput input(data, size);
    const std::uint8_t mode = input.byte();
    if ((mode & 0x80) != 0) {
        // A document as someone may have edited it.
        const std::string text = input.restText();
        ApplyAndBack(text);
        return 0;
    }
    // An image of one kind, damaged as it may be: the bytes behind the input stay zero.
    std::vector<std::uint8_t> image(kSizes[mode % kSizes.size()], 0);
    const auto bytes = input.rest();
    std::copy_n(bytes.begin(), std::min(bytes.size(), image.size()), image.begin());
    const std::string text = DumpDataText(image);
    const TextFormResult applied = ApplyDataText(text);
    Require(applied.errors.empty() && applied.image == image);
    return 0;
}
