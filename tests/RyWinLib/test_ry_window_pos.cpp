#include "RyWinLib/RyWindowPos.h"

#include <gtest/gtest.h>

namespace orvel {
namespace {

constexpr RyScreenSize kScreen{800, 600};
constexpr std::int32_t kTitle = 20;

TEST(RyWindowPos, RecordLayoutIsPinnedAndRoundTrips) {
    RyWindowPosRecord record;
    record.swpFlags = SWP_SHOW | SWP_MAXIMIZE;
    record.rect = {-4, 120, 640, 480};
    record.borderCx = 4;
    record.borderCy = 5;
    record.windowWords = {10, 20, 300, 200, 0xFFFE, 7};
    record.presParams = {8, 0, 0, 0, 0xAA, 0xBB, 0xCC, 0xDD};

    const auto bytes = RyEncodeWindowPos(record);
    ASSERT_EQ(bytes.size(), kWindowPosHeadSize + 8);
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "RyWn");
    EXPECT_EQ(bytes[4], 0x08);
    EXPECT_EQ(bytes[5], 0x08);
    EXPECT_EQ(bytes[8], 0xFC) << "x = -4, little-endian";
    EXPECT_EQ(bytes[11], 0xFF);
    EXPECT_EQ(bytes[12], 120);
    EXPECT_EQ(bytes[16], 0x80);
    EXPECT_EQ(bytes[17], 0x02) << "cx = 640";
    EXPECT_EQ(bytes[24], 4);
    EXPECT_EQ(bytes[28], 5);
    EXPECT_EQ(bytes[32], 10);
    EXPECT_EQ(bytes[40], 0xFE);
    EXPECT_EQ(bytes[41], 0xFF);
    EXPECT_EQ(bytes[44], 8);
    EXPECT_EQ(RyDecodeWindowPos(bytes), record);

    auto foreign = bytes;
    foreign[0] = 'X';
    EXPECT_FALSE(RyDecodeWindowPos(foreign));
    EXPECT_FALSE(RyDecodeWindowPos(std::span(bytes).first(kWindowPosHeadSize - 1)));
    EXPECT_EQ(RyFramePositionKey("Main"), "Main.Frame");
    EXPECT_EQ(RyEmptyPresParams(), (std::vector<std::uint8_t>{4, 0, 0, 0}));
}

TEST(RyWindowPos, FrameFitsOnAnAxis) {
    struct Case {
        std::int32_t pos, size, screen;
        bool split;
        std::int32_t expected;
        bool pushed;
    };
    const Case cases[] = {
        {100, 300, 800, false, 100, false}, // fits
        {600, 300, 800, false, 500, false}, // past the far edge: moved back
        {-50, 300, 800, false, 0, false},   // before the origin only: to the origin
        {0, 1000, 800, false, -200, false}, // larger than the screen: the far edge stays
        {0, 1000, 800, true, -100, true},   // split: half the overhang on each side
        {0, 805, 800, true, -3, true},      // the origin edge takes the odd pixel
    };
    for (const Case& c : cases) {
        const RyAxisFit fit = RyFitFrameAxis(c.pos, c.size, c.screen, c.split);
        EXPECT_EQ(fit.pos, c.expected) << c.pos << " " << c.size << " " << c.split;
        EXPECT_EQ(fit.pushed, c.pushed) << c.pos << " " << c.size << " " << c.split;
    }
    const RyRect size = RyFrameSizeForClient(400, 300, {4, 5, 22, 18});
    EXPECT_EQ(size.cx, 408);
    EXPECT_EQ(size.cy, 300 + 10 + 22 + 18);
}

TEST(RyWindowPos, RestoredFrameMovesOffAnotherTitleBar) {
    const RyRect other{100, 200, 400, 300};
    // Same place, border 0: down and right by one title bar; with a border by that much more.
    EXPECT_EQ(RyPlaceRestoredFrame({100, 200, 400, 300}, {&other, 1}, kTitle, 0, 0, kScreen, {}),
              (RyRect{120, 180, 400, 300}));
    EXPECT_EQ(RyPlaceRestoredFrame({100, 200, 400, 300}, {&other, 1}, kTitle, 4, 4, kScreen, {}),
              (RyRect{124, 176, 400, 300}));
    // A frame whose right edge lines up with the other's collides too; one far away does not.
    EXPECT_EQ(RyPlaceRestoredFrame({150, 190, 350, 300}, {&other, 1}, kTitle, 0, 0, kScreen, {}),
              (RyRect{120, 180, 350, 300}));
    EXPECT_EQ(RyPlaceRestoredFrame({300, 0, 400, 300}, {&other, 1}, kTitle, 0, 0, kScreen, {}),
              (RyRect{300, 0, 400, 300}));

    // A stack of cascaded windows: the frame ends below the last one.
    const RyRect stack[] = {{0, 300, 400, 300}, {20, 280, 400, 300}, {40, 260, 400, 300}};
    EXPECT_EQ(RyPlaceRestoredFrame({0, 300, 400, 300}, stack, kTitle, 0, 0, kScreen, {}),
              (RyRect{60, 240, 400, 300}));
}

TEST(RyWindowPos, FrameThatKeepsMovingGoesToTheDefaultPosition) {
    // Wider than the screen allows to shift and so tall that the second step wraps to the top:
    // every walk moves it round the same two windows.
    const RyRect others[] = {{0, 30, 790, 570}, {0, 10, 790, 570}};
    EXPECT_EQ(RyPlaceRestoredFrame({0, 30, 790, 570}, others, kTitle, 0, 0, kScreen, {5, 10, 0, 0}),
              (RyRect{5, 10, 790, 570}));
}

TEST(RyWindowPos, KeepOnScreen) {
    EXPECT_EQ(RyKeepOnScreen({-30, -5, 200, 100}, kScreen), (RyRect{0, 0, 200, 100}));
    EXPECT_EQ(RyKeepOnScreen({700, 550, 200, 100}, kScreen), (RyRect{600, 500, 200, 100}));
    // Too large: the top right corner wins, so the title bar stays reachable.
    EXPECT_EQ(RyKeepOnScreen({0, 0, 900, 700}, kScreen), (RyRect{-100, -100, 900, 700}));
}

} // namespace
} // namespace orvel
