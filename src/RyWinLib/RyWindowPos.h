#pragma once
// Where a frame window lies: the position record kept in the settings profile under
// "<window name>.Frame", the rules that place a restored window (away from the title bars of the
// program's other windows and on the screen) and the rules that size a frame around its client.
//
// The placing rules work in screen coordinates with the origin at the bottom left corner of the
// screen and y growing upwards, so that "the far edge" is the right and the top edge and the title
// bar is kept on the screen before the bottom edge is. The ui converts from and to its own
// top-down coordinates at the edge.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace orvel {

// Flags of a window position as the record stores them.
inline constexpr std::uint32_t SWP_SIZE = 0x0001;
inline constexpr std::uint32_t SWP_MOVE = 0x0002;
inline constexpr std::uint32_t SWP_ZORDER = 0x0004;
inline constexpr std::uint32_t SWP_SHOW = 0x0008;
inline constexpr std::uint32_t SWP_HIDE = 0x0010;
inline constexpr std::uint32_t SWP_ACTIVATE = 0x0080;
inline constexpr std::uint32_t SWP_MINIMIZE = 0x0400;
inline constexpr std::uint32_t SWP_MAXIMIZE = 0x0800;
inline constexpr std::uint32_t SWP_RESTORE = 0x1000;

/// Suffix of the profile key that holds a frame's position record.
inline constexpr const char* kFramePositionKey = "Frame";

// Byte layout of the position record (little-endian).
inline constexpr std::array<char, 4> kWindowPosSignature = {'R', 'y', 'W', 'n'};
inline constexpr std::size_t kWindowPosFlagsOffset = 4;
inline constexpr std::size_t kWindowPosRectOffset = 8;
inline constexpr std::size_t kWindowPosBorderOffset = 24;
inline constexpr std::size_t kWindowPosWordsOffset = 32;
inline constexpr std::size_t kWindowPosHeadSize = 44;

// The six window words behind the border size.
inline constexpr std::size_t kRestoreX = 0;
inline constexpr std::size_t kRestoreY = 1;
inline constexpr std::size_t kRestoreCx = 2;
inline constexpr std::size_t kRestoreCy = 3;
inline constexpr std::size_t kMinimizeX = 4;
inline constexpr std::size_t kMinimizeY = 5;

struct RyRect {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t cx = 0;
    std::int32_t cy = 0;

    std::int32_t right() const { return x + cx; }
    std::int32_t top() const { return y + cy; }
    friend bool operator==(const RyRect&, const RyRect&) = default;
};

struct RyWindowPosRecord {
    std::uint32_t swpFlags = 0;
    RyRect rect;
    std::int32_t borderCx = 0;
    std::int32_t borderCy = 0;
    /// Restore position and size and the minimized position, as 16-bit words.
    std::array<std::uint16_t, 6> windowWords{};
    /// The presentation-parameter blob of the frame (its first 4 bytes are its length).
    std::vector<std::uint8_t> presParams;

    friend bool operator==(const RyWindowPosRecord&, const RyWindowPosRecord&) = default;
};

/// "<window name>.Frame".
std::string RyFramePositionKey(const std::string& windowName);
std::vector<std::uint8_t> RyEncodeWindowPos(const RyWindowPosRecord& record);
/// The record, or nothing when the bytes are too short or carry another signature.
std::optional<RyWindowPosRecord> RyDecodeWindowPos(std::span<const std::uint8_t> bytes);
/// An empty presentation-parameter blob: only its length.
std::vector<std::uint8_t> RyEmptyPresParams();

struct RyScreenSize {
    std::int32_t cx = 0;
    std::int32_t cy = 0;
};

/// One axis of a frame being fitted to the screen.
struct RyAxisFit {
    std::int32_t pos = 0;
    /// The frame is larger than the screen and was pushed past the origin edge by half.
    bool pushed = false;
};

/// Fits a frame of size at pos on an axis of screen length: a frame reaching past the far edge
/// moves back so that it ends there; a frame that then starts before the origin keeps that
/// (the far edge, with the title bar, stays visible) or, with split, shares the overhang between
/// both edges. A frame that does not reach past the far edge but starts before the origin moves
/// to the origin.
RyAxisFit RyFitFrameAxis(std::int32_t pos, std::int32_t size, std::int32_t screen, bool split);

/// The parts of a frame around its client.
struct RyFrameMetrics {
    std::int32_t borderCx = 0;
    std::int32_t borderCy = 0;
    /// The tallest of system menu, title bar and window buttons.
    std::int32_t titleCy = 0;
    std::int32_t menuCy = 0;
};

/// The frame size for a client size.
RyRect RyFrameSizeForClient(std::int32_t clientCx, std::int32_t clientCy,
                            const RyFrameMetrics& metrics);

/// Places a restored frame: it moves down and right past the title bar of every other window
/// whose title bar it would cover, walking the windows again while it moves (at most once more
/// than there are windows; a frame still moving then goes to defaultPos), and is then kept on
/// the screen.
RyRect RyPlaceRestoredFrame(RyRect frame, std::span<const RyRect> others, std::int32_t titleBarCy,
                            std::int32_t borderCx, std::int32_t borderCy, RyScreenSize screen,
                            RyRect defaultPos);

/// Keeps a frame on the screen: a negative x or y becomes 0, then a frame reaching past the
/// right or top edge moves back so that it ends there.
RyRect RyKeepOnScreen(RyRect frame, RyScreenSize screen);

} // namespace orvel
