/*
 * Pins the byte form of presentation parameter blocks, the text and colour values inside them, the
 * layout key names and the rules for choosing and scaling a colour. Expected blobs are put
 * together by hand from u32 and join and compared with what the encoder writes, so a change that
 * encoder and decoder share would still show up. Decoding gives an optional, which tells a
 * malformed blob from one with no blocks. One test also carries a blob through a window position
 * record.
 */
#include "RyWinLib/RyPresParamsBlob.h"
#include "RyWinLib/RyWindowPos.h"

#include <gtest/gtest.h>

namespace orvel {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Writes the low byte first whatever the host's byte order, so 0x102030 becomes 30 20 10 00 in
// hex.
Bytes u32(std::uint32_t v) {
    return {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8),
            static_cast<std::uint8_t>(v >> 16), static_cast<std::uint8_t>(v >> 24)};
}

Bytes join(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& part : parts)
        out.insert(out.end(), part.begin(), part.end());
    return out;
}

TEST(RyPresParamsBlob, LayoutIsPinnedAndRoundTrips) {
    const std::vector<RyPresBlock> blocks = {
        {},
        {{PP_BACKGROUNDCOLOR, RyColourValue(0x102030)}},
        {{PP_FONTNAMESIZE, RyFontValue(10, "Helv")}, {PP_FOREGROUNDCOLOR, RyColourValue(0xFF)}},
    };
    const Bytes blob = RyEncodePresParams(blocks);
    // Each length counts its own four bytes. The empty block is 4, the second 4 + 12 = 16, the
    // third 4 + 16 + 12 = 32, and with the leading total that makes 56. A value's length leaves
    // out its key and length words: "10.Helv" and its closing zero give 8.
    const Bytes expected = join({
        u32(4 + 4 + 16 + 4 + 16 + 12),
        u32(4),
        u32(16),
        u32(PP_BACKGROUNDCOLOR),
        u32(4),
        u32(0x102030),
        u32(4 + 16 + 12),
        u32(PP_FONTNAMESIZE),
        u32(8),
        {'1', '0', '.', 'H', 'e', 'l', 'v', 0},
        u32(PP_FOREGROUNDCOLOR),
        u32(4),
        u32(0xFF),
    });
    EXPECT_EQ(blob, expected);
    EXPECT_EQ(RyDecodePresParams(blob), blocks);
    // No blocks still give a blob: the total alone, which counts itself.
    EXPECT_EQ(RyEncodePresParams({}), u32(4));
}

// The font handle, the colour index and the reserved entry are dropped without a trace, while the
// RGB colour beside them survives in the same block.
TEST(RyPresParamsBlob, HandlesAndIndexVariantsAreNotKept) {
    const Bytes blob = RyEncodePresParams({{{PP_FONTHANDLE, u32(7)},
                                            {PP_BACKGROUNDCOLORINDEX, u32(2)},
                                            {PP_RESERVED, u32(1)},
                                            {PP_HILITEBACKGROUNDCOLOR, RyColourValue(0xABCDEF)}}});
    const auto blocks = RyDecodePresParams(blob);
    ASSERT_TRUE(blocks);
    ASSERT_EQ(blocks->size(), 1u);
    EXPECT_EQ((*blocks)[0], RyPresBlock({{PP_HILITEBACKGROUNDCOLOR, RyColourValue(0xABCDEF)}}));
}

TEST(RyPresParamsBlob, LongBlobIsWrittenWholeWithRightLengths) {
    // Far more than fits the 4080 bytes of a position record's first buffer.
    std::vector<RyPresBlock> blocks(400, {{PP_FONTNAMESIZE, RyFontValue(12, "Tms Rmn Bold")}});
    // A block takes 4 + 8 + 16 = 28 bytes, as "12.Tms Rmn Bold" with its zero is 16 long, so 400
    // of them and the total come to 11204.
    const Bytes blob = RyEncodePresParams(blocks);
    ASSERT_GT(blob.size(), 8000u);
    EXPECT_EQ(RyDecodePresParams(blob), blocks);

    RyWindowPosRecord record;
    record.presParams = blob;
    const auto decoded = RyDecodeWindowPos(RyEncodeWindowPos(record));
    ASSERT_TRUE(decoded);
    EXPECT_EQ(RyDecodePresParams(decoded->presParams), blocks);
}

TEST(RyPresParamsBlob, MalformedBlobsCountAsNone) {
    const Bytes entry = join({u32(PP_FOREGROUNDCOLOR), u32(4), u32(0x112233)});
    // Each case breaks one bound. In the last, the value starts at offset 16, and 16 + 0xFFFFFFF0
    // wraps to 0 in 32 bits, so an end worked out that way would seem to lie inside the block.
    const struct {
        const char* what;
        Bytes bytes;
    } cases[] = {
        {"empty", {}},
        {"shorter than its length", {4, 0, 0}},
        {"total below 4", u32(3)},
        {"total past the bytes", join({u32(12), u32(4)})},
        {"block length below 4", join({u32(8), u32(2)})},
        {"block past the total", join({u32(8), u32(20), entry})},
        {"block head cut by the total", join({u32(6), u32(4)})},
        {"entry past its block",
         join({u32(4 + 4 + 8), u32(4 + 8), u32(PP_FOREGROUNDCOLOR), u32(4)})},
        {"entry head cut", join({u32(4 + 4 + 4), u32(4 + 4), u32(PP_FOREGROUNDCOLOR)})},
        {"huge value length", join({u32(4 + 4 + 8 + 4), u32(4 + 8 + 4), u32(PP_FOREGROUNDCOLOR),
                                    u32(0xFFFFFFF0), u32(0)})},
    };
    for (const auto& c : cases)
        EXPECT_FALSE(RyDecodePresParams(c.bytes)) << c.what;

    // What follows the blob in its enclosing bytes is not part of it.
    const Bytes followed = join({u32(4 + 4 + 12), u32(4 + 12), entry, {0xEE, 0xEE}});
    const auto blocks = RyDecodePresParams(followed);
    ASSERT_TRUE(blocks);
    EXPECT_EQ(blocks->size(), 1u);
}

TEST(RyPresParamsBlob, ValuesAndKeys) {
    // The top byte does not come back, and a value of three bytes is no colour.
    EXPECT_EQ(RyColourFromValue(RyColourValue(0xFF123456)), 0x123456u);
    EXPECT_FALSE(RyColourFromValue(Bytes{1, 2, 3}));

    const auto font = RyFontFromValue(RyFontValue(8, "Tms Rmn Italic"));
    ASSERT_TRUE(font);
    EXPECT_EQ(font->points, 8);
    EXPECT_EQ(font->face, "Tms Rmn Italic");
    // A font value needs a plain number, a dot and a face name. A sign or a letter in the number
    // rejects it, as does an empty part on either side of the dot.
    for (const char* bad : {"", "Helv", ".Helv", "10.", "x.Helv", "-2.Helv", "1x.Helv"})
        EXPECT_FALSE(RyFontFromValue(Bytes(bad, bad + std::char_traits<char>::length(bad)))) << bad;

    EXPECT_EQ(RyOriginalLayoutKey("Orvel"), "Orvel.Ori");
    EXPECT_EQ(RyOriginalLayoutKey("Orvel", "Client.0100"), "Orvel.Ori.Client.0100");
    EXPECT_EQ(RyNamedLayoutKey("Orvel", "Client.0100"), "Orvel.Client.0100");
}

TEST(RyColours, BrightnessScaling) {
    // Components are scaled one by one and fractions cut off: in 0x090A0B at 150 %, 9 becomes (9 +
    // 20) * 1.5 = 43, 10 becomes 15 and 11 becomes 16.
    const struct {
        std::uint32_t rgb;
        std::uint32_t percent;
        std::uint32_t expected;
    } cases[] = {
        {0x808080, 50, 0x404040},  {0x102030, 100, 0x102030},
        {0x000000, 500, 0x646464},                            // black lightens: (0 + 20) * 5
        {0x090A0B, 150, 0x2B0F10},                            // only components below 10 get the 20
        {0x050505, 100, 0x050505},                            // and only above 100 %
        {0x050505, 50, 0x020202},  {0xC0FF20, 500, 0xFFFFA0}, // capped at 255
        {0x123456, 0, 0x000000},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RyScaleColour(c.rgb, c.percent), c.expected)
            << std::hex << c.rgb << " at " << std::dec << c.percent;
}

// Without the RGB flag the first colour present wins, in argument order, with the system colour
// last; with the flag the third argument beats them.
TEST(RyColours, ChoicePrecedence) {
    const std::uint32_t system = 0xCCCCCC;
    EXPECT_EQ(RyChooseColour(0, 100, 0, 0x111111, 0x222222, system), 0x111111u);
    EXPECT_EQ(RyChooseColour(0, 100, 0, std::nullopt, 0x222222, system), 0x222222u);
    EXPECT_EQ(RyChooseColour(0, 100, 0, std::nullopt, std::nullopt, system), system);
    EXPECT_EQ(RyChooseColour(RY_COLOUR_RGB, 100, 0x333333, 0x111111, 0x222222, system), 0x333333u);
    // The percent only counts with the scale flag.
    EXPECT_EQ(RyChooseColour(0, 50, 0, 0x808080, std::nullopt, system), 0x808080u);
    EXPECT_EQ(RyChooseColour(RY_COLOUR_SCALE, 50, 0, 0x808080, std::nullopt, system), 0x404040u);
    // Scaling comes after the choice: the black picked by the RGB flag lightens to 0x646464, and
    // 0x808080 plays no part.
    EXPECT_EQ(RyChooseColour(RY_COLOUR_SCALE | RY_COLOUR_RGB, 500, 0x000000, 0x808080, std::nullopt,
                             system),
              0x646464u);
}

} // namespace
} // namespace orvel
