/*
 * Packs the parameter lists of the windows into one byte blob of nested lengths and unpacks it
 * again, and builds and reads the colour and font values that go inside. Encoding writes a zero
 * where a length belongs and patches it once the content behind it is complete. Decoding goes from
 * the total to the blocks to their entries and gives up the whole blob at the first length that
 * does not fit. The profile keys and the choice and scaling of a colour are separate helpers
 * without state.
 */
#include "RyWinLib/RyPresParamsBlob.h"

#include <algorithm>
#include <charconv>

namespace orvel {
namespace {

void appendU32(std::vector<std::uint8_t>& out, std::uint32_t value) {
    for (std::size_t i = 0; i < 4; ++i)
        out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

// Overwrites four bytes that must already be in the vector; it does not grow it.
void putU32(std::vector<std::uint8_t>& out, std::size_t at, std::uint32_t value) {
    for (std::size_t i = 0; i < 4; ++i)
        out[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

// Reads without a bounds check; callers first make sure that four bytes follow the offset.
std::uint32_t getU32(std::span<const std::uint8_t> in, std::size_t at) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < 4; ++i)
        value |= static_cast<std::uint32_t>(in[at + i]) << (8 * i);
    return value;
}

/// The entries of one block's body, or nothing when an entry runs past it.
std::optional<RyPresBlock> decodeBlock(std::span<const std::uint8_t> body) {
    RyPresBlock block;
    std::size_t at = 0;
    while (at < body.size()) {
        if (body.size() - at < kPresEntryHeadSize)
            return std::nullopt;
        RyPresParam param;
        param.id = getU32(body, at);
        const std::uint32_t length = getU32(body, at + 4);
        at += kPresEntryHeadSize;
        // Comparing with the bytes that remain, not with a sum, keeps a huge length from wrapping
        // around. A length of 0 passes and gives an empty value.
        if (length > body.size() - at)
            return std::nullopt;
        param.value.assign(body.begin() + static_cast<std::ptrdiff_t>(at),
                           body.begin() + static_cast<std::ptrdiff_t>(at + length));
        at += length;
        block.push_back(std::move(param));
    }
    return block;
}

} // namespace

bool RyPresParamKept(std::uint32_t id) {
    switch (id) {
    case PP_FOREGROUNDCOLOR:
    case PP_BACKGROUNDCOLOR:
    case PP_HILITEFOREGROUNDCOLOR:
    case PP_HILITEBACKGROUNDCOLOR:
    case PP_DISABLEDFOREGROUNDCOLOR:
    case PP_DISABLEDBACKGROUNDCOLOR:
    case PP_BORDERCOLOR:
    case PP_FONTNAMESIZE:
        return true;
    default:
        return false;
    }
}

// One window with one colour gives 20 bytes: the total 20, a block length of 16 (4 + 8 + 4), then
// the id, the value length 4 and the value. A window with nothing to keep still gets its 4-byte
// block, so the blocks after it keep their place in the walk order.
std::vector<std::uint8_t> RyEncodePresParams(const std::vector<RyPresBlock>& blocks) {
    std::vector<std::uint8_t> out;
    appendU32(out, 0);
    for (const RyPresBlock& block : blocks) {
        const std::size_t blockStart = out.size();
        appendU32(out, 0);
        for (const RyPresParam& param : block) {
            if (!RyPresParamKept(param.id))
                continue;
            appendU32(out, param.id);
            appendU32(out, static_cast<std::uint32_t>(param.value.size()));
            out.insert(out.end(), param.value.begin(), param.value.end());
        }
        putU32(out, blockStart, static_cast<std::uint32_t>(out.size() - blockStart));
    }
    putU32(out, 0, static_cast<std::uint32_t>(out.size()));
    return out;
}

std::optional<std::vector<RyPresBlock>> RyDecodePresParams(std::span<const std::uint8_t> bytes) {
    if (bytes.size() < kPresLengthSize)
        return std::nullopt;
    const std::uint32_t total = getU32(bytes, 0);
    if (total < kPresLengthSize || total > bytes.size())
        return std::nullopt;
    // Bytes behind the total are tolerated and cut off here.
    const auto blob = bytes.first(total);
    std::vector<RyPresBlock> blocks;
    std::size_t at = kPresLengthSize;
    while (at < blob.size()) {
        if (blob.size() - at < kPresLengthSize)
            return std::nullopt;
        const std::uint32_t length = getU32(blob, at);
        // A block length counts itself, so one below 4 is malformed; a 0 let through would leave
        // the offset where it is and the loop would not end.
        if (length < kPresLengthSize || length > blob.size() - at)
            return std::nullopt;
        auto block = decodeBlock(blob.subspan(at + kPresLengthSize, length - kPresLengthSize));
        if (!block)
            return std::nullopt;
        blocks.push_back(std::move(*block));
        at += length;
    }
    return blocks;
}

std::vector<std::uint8_t> RyColourValue(std::uint32_t rgb) {
    std::vector<std::uint8_t> value;
    // 0x112233 is stored as the bytes 33 22 11 00.
    appendU32(value, rgb & 0xFFFFFF);
    return value;
}

std::optional<std::uint32_t> RyColourFromValue(std::span<const std::uint8_t> value) {
    if (value.size() != 4)
        return std::nullopt;
    return getU32(value, 0) & 0xFFFFFF;
}

std::vector<std::uint8_t> RyFontValue(int points, const std::string& face) {
    const std::string text = std::to_string(points) + "." + face;
    std::vector<std::uint8_t> value(text.begin(), text.end());
    value.push_back(0);
    return value;
}

std::optional<RyFontName> RyFontFromValue(std::span<const std::uint8_t> value) {
    // The zero ends the text; a value without one is taken whole.
    const auto end = std::find(value.begin(), value.end(), std::uint8_t{0});
    const std::string text(value.begin(), end);
    // The first dot divides, so "8.Helv" gives 8 points and the face "Helv", and a face may hold
    // dots itself.
    const auto dot = text.find('.');
    if (dot == std::string::npos || dot == 0 || dot + 1 == text.size())
        return std::nullopt;
    RyFontName font;
    const auto [ptr, ec] = std::from_chars(text.data(), text.data() + dot, font.points);
    // The number must reach right up to the dot, which turns away "8x.Helv", where only the 8 is
    // read.
    if (ec != std::errc() || ptr != text.data() + dot || font.points <= 0)
        return std::nullopt;
    font.face = text.substr(dot + 1);
    return font;
}

std::string RyOriginalLayoutKey(const std::string& windowName) {
    return windowName + ".Ori";
}

std::string RyOriginalLayoutKey(const std::string& windowName, const std::string& secKey) {
    return windowName + ".Ori." + secKey;
}

std::string RyNamedLayoutKey(const std::string& windowName, const std::string& name) {
    return windowName + "." + name;
}

std::uint32_t RyScaleColour(std::uint32_t rgb, std::uint32_t percent) {
    std::uint32_t result = 0;
    for (int shift = 0; shift <= 16; shift += 8) {
        // 64 bits, because 255 times a large percent would overflow 32. Black at 150 % becomes 20
        // * 150 / 100 = 30 in each component; 0x80 at 200 % comes to 256 and is capped at 255.
        std::uint64_t component = (rgb >> shift) & 0xFF;
        if (percent > 100 && component < 10)
            component += 20;
        component = std::min<std::uint64_t>(component * percent / 100, 255);
        result |= static_cast<std::uint32_t>(component) << shift;
    }
    return result;
}

std::uint32_t RyChooseColour(std::uint32_t flags, std::uint32_t percent, std::uint32_t rgbArgument,
                             std::optional<std::uint32_t> ownRgb,
                             std::optional<std::uint32_t> ownIndexRgb, std::uint32_t systemRgb) {
    std::uint32_t rgb = systemRgb;
    if (flags & RY_COLOUR_RGB)
        rgb = rgbArgument;
    else if (ownRgb)
        rgb = *ownRgb;
    else if (ownIndexRgb)
        rgb = *ownIndexRgb;
    // Clears the top byte whichever source was taken, so an unscaled colour has 24 bits too.
    rgb &= 0xFFFFFF;
    return flags & RY_COLOUR_SCALE ? RyScaleColour(rgb, percent) : rgb;
}

} // namespace orvel
