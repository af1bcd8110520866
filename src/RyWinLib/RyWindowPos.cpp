/*
 * Stores a window's position record as bytes, reads it back, and works out where a frame goes so
 * that it fits the screen and keeps off other title bars. The record is a signed head with fixed
 * offsets, followed by the presentation parameters as an open-ended tail. A restored frame is
 * cascaded past the other windows and then pulled onto the screen. The arithmetic counts y
 * upwards, so a rectangle's y is its lower edge.
 */
#include "RyWinLib/RyWindowPos.h"

#include <algorithm>
#include <cstring>

namespace orvel {
namespace {

void putU32(std::vector<std::uint8_t>& out, std::size_t at, std::uint32_t value) {
    for (std::size_t i = 0; i < 4; ++i)
        out[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

void putU16(std::vector<std::uint8_t>& out, std::size_t at, std::uint16_t value) {
    out[at] = static_cast<std::uint8_t>(value);
    out[at + 1] = static_cast<std::uint8_t>(value >> 8);
}

std::uint32_t getU32(std::span<const std::uint8_t> in, std::size_t at) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < 4; ++i)
        value |= static_cast<std::uint32_t>(in[at + i]) << (8 * i);
    return value;
}

std::uint16_t getU16(std::span<const std::uint8_t> in, std::size_t at) {
    return static_cast<std::uint16_t>(in[at] | in[at + 1] << 8);
}

/// Whether this frame's title bar lies on the other window's title bar.
bool collides(const RyRect& frame, const RyRect& other, std::int32_t t) {
    // One-sided: with t = 20 and the other top at 300, a frame top from 280 to 300 counts, a
    // higher one does not.
    const bool topNear = frame.top() >= other.top() - t && frame.top() <= other.top();
    const bool leftNear = other.x >= frame.x && other.x <= frame.x + 2 * t;
    const bool rightNear = other.right() >= frame.right() - 2 * t && other.right() <= frame.right();
    return topNear && (leftNear || rightNear);
}

/// One walk over the other windows; true when any step of it moved the frame.
bool cascadeWalk(RyRect& frame, std::span<const RyRect> others, std::int32_t t,
                 std::int32_t borderCx, std::int32_t borderCy, RyScreenSize screen) {
    bool moved = false;
    for (const RyRect& other : others) {
        // Later windows are tested against the frame as earlier steps left it, so their order
        // affects the result.
        if (!collides(frame, other, t))
            continue;
        const RyRect before = frame;
        // With the other top at 300, t 20, border 4 and a frame 200 high, y becomes 300 - 20 - 4 -
        // 200 = 76. A frame that would drop below the screen starts again at its top, one past the
        // right edge at the left.
        frame.y = other.top() - t - borderCy - frame.cy;
        frame.x = other.x + t + borderCx;
        if (frame.y < 0)
            frame.y = screen.cy - frame.cy;
        if (frame.right() > screen.cx)
            frame.x = 0;
        // Landing where it already was (a title bar right below the other one) is no move.
        moved = moved || frame != before;
    }
    return moved;
}

} // namespace

std::string RyFramePositionKey(const std::string& windowName) {
    return windowName + "." + kFramePositionKey;
}

// The length counts its own 4 bytes, so this is a blob without blocks.
std::vector<std::uint8_t> RyEmptyPresParams() {
    std::vector<std::uint8_t> blob(4);
    putU32(blob, 0, 4);
    return blob;
}

std::vector<std::uint8_t> RyEncodeWindowPos(const RyWindowPosRecord& record) {
    std::vector<std::uint8_t> out(kWindowPosHeadSize);
    std::memcpy(out.data(), kWindowPosSignature.data(), kWindowPosSignature.size());
    putU32(out, kWindowPosFlagsOffset, record.swpFlags);
    const std::int32_t rect[4] = {record.rect.x, record.rect.y, record.rect.cx, record.rect.cy};
    // The cast keeps the bit pattern, so negative coordinates survive the round trip.
    for (std::size_t i = 0; i < 4; ++i)
        putU32(out, kWindowPosRectOffset + 4 * i, static_cast<std::uint32_t>(rect[i]));
    putU32(out, kWindowPosBorderOffset, static_cast<std::uint32_t>(record.borderCx));
    putU32(out, kWindowPosBorderOffset + 4, static_cast<std::uint32_t>(record.borderCy));
    for (std::size_t i = 0; i < record.windowWords.size(); ++i)
        putU16(out, kWindowPosWordsOffset + 2 * i, record.windowWords[i]);
    // The tail carries no length in the head; decoding takes everything behind the head.
    out.insert(out.end(), record.presParams.begin(), record.presParams.end());
    return out;
}

std::optional<RyWindowPosRecord> RyDecodeWindowPos(std::span<const std::uint8_t> bytes) {
    if (bytes.size() < kWindowPosHeadSize ||
        std::memcmp(bytes.data(), kWindowPosSignature.data(), kWindowPosSignature.size()) != 0)
        return std::nullopt;
    RyWindowPosRecord record;
    record.swpFlags = getU32(bytes, kWindowPosFlagsOffset);
    const auto at = [&](std::size_t i) {
        return static_cast<std::int32_t>(getU32(bytes, kWindowPosRectOffset + 4 * i));
    };
    record.rect = {at(0), at(1), at(2), at(3)};
    record.borderCx = static_cast<std::int32_t>(getU32(bytes, kWindowPosBorderOffset));
    record.borderCy = static_cast<std::int32_t>(getU32(bytes, kWindowPosBorderOffset + 4));
    for (std::size_t i = 0; i < record.windowWords.size(); ++i)
        record.windowWords[i] = getU16(bytes, kWindowPosWordsOffset + 2 * i);
    record.presParams.assign(bytes.begin() + kWindowPosHeadSize, bytes.end());
    return record;
}

RyAxisFit RyFitFrameAxis(std::int32_t pos, std::int32_t size, std::int32_t screen, bool split) {
    RyAxisFit fit{pos, false};
    if (fit.pos + size > screen) {
        // On a screen of 1024, a size of 300 at 900 moves to 724. A size of 1200 gives -176; with
        // split, half of that is taken back, and at -88 the frame overhangs both sides equally.
        fit.pos = screen - size;
        if (fit.pos < 0 && split) {
            fit.pos -= fit.pos / 2;
            fit.pushed = true;
        }
    } else if (fit.pos < 0) {
        fit.pos = 0;
    }
    return fit;
}

RyRect RyFrameSizeForClient(std::int32_t clientCx, std::int32_t clientCy,
                            const RyFrameMetrics& metrics) {
    RyRect size;
    size.cx = clientCx + 2 * metrics.borderCx;
    size.cy = clientCy + 2 * metrics.borderCy + metrics.titleCy + metrics.menuCy;
    return size;
}

RyRect RyPlaceRestoredFrame(RyRect frame, std::span<const RyRect> others, std::int32_t titleBarCy,
                            std::int32_t borderCx, std::int32_t borderCy, RyScreenSize screen,
                            RyRect defaultPos) {
    // Wrapping at the screen edges can send the frame round in circles, so the walks are capped.
    // If the last one still moved it, the default position is used, with the frame's own size.
    const std::size_t maxWalks = others.size() + 1;
    bool moved = false;
    std::size_t walks = 0;
    do {
        moved = cascadeWalk(frame, others, titleBarCy, borderCx, borderCy, screen);
        ++walks;
    } while (moved && walks < maxWalks);
    if (moved) {
        frame.x = defaultPos.x;
        frame.y = defaultPos.y;
    }
    return RyKeepOnScreen(frame, screen);
}

RyRect RyKeepOnScreen(RyRect frame, RyScreenSize screen) {
    frame.x = std::max(frame.x, 0);
    frame.y = std::max(frame.y, 0);
    // Comes after the lift to 0, so a frame wider than the screen ends with a negative x and its
    // right edge in view.
    if (frame.right() > screen.cx)
        frame.x = screen.cx - frame.cx;
    // Likewise the top edge wins: a frame that is too high runs off the bottom.
    if (frame.top() > screen.cy)
        frame.y = screen.cy - frame.cy;
    return frame;
}

} // namespace orvel
