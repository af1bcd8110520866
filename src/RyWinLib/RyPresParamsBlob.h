#pragma once
// The colours and fonts a user gave single windows (their presentation parameters), as the byte
// blob the settings profile keeps: a u32 total length (itself included), then one block per
// window in a fixed walk order, each a u32 block length (itself included; 4 means "nothing")
// followed by entries {u32 attribute id, u32 value length, value bytes}. All little-endian.
//
// The profile is a file users edit, so a blob read from it is checked length by length against
// its enclosing size and counts as none when anything does not add up.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace orvel {

// Attribute ids. Only the RGB colours and the font are kept; the index variants, the font handle
// and the reserved id are never stored.
inline constexpr std::uint32_t PP_FOREGROUNDCOLOR = 1;
inline constexpr std::uint32_t PP_FOREGROUNDCOLORINDEX = 2;
inline constexpr std::uint32_t PP_BACKGROUNDCOLOR = 3;
inline constexpr std::uint32_t PP_BACKGROUNDCOLORINDEX = 4;
inline constexpr std::uint32_t PP_HILITEFOREGROUNDCOLOR = 5;
inline constexpr std::uint32_t PP_HILITEBACKGROUNDCOLOR = 7;
inline constexpr std::uint32_t PP_DISABLEDFOREGROUNDCOLOR = 9;
inline constexpr std::uint32_t PP_DISABLEDBACKGROUNDCOLOR = 11;
inline constexpr std::uint32_t PP_BORDERCOLOR = 13;
inline constexpr std::uint32_t PP_FONTNAMESIZE = 15;
inline constexpr std::uint32_t PP_FONTHANDLE = 16;
inline constexpr std::uint32_t PP_RESERVED = 17;
/// Ids 0 to this are asked and removed.
inline constexpr std::uint32_t kPresParamLastId = 42;

/// Length of a blob or block header and of an entry header.
inline constexpr std::size_t kPresLengthSize = 4;
inline constexpr std::size_t kPresEntryHeadSize = 8;

struct RyPresParam {
    std::uint32_t id = 0;
    std::vector<std::uint8_t> value;
    friend bool operator==(const RyPresParam&, const RyPresParam&) = default;
};

/// The parameters of one window; empty for a window that has none.
using RyPresBlock = std::vector<RyPresParam>;

/// Whether an attribute of this id is kept in a blob.
bool RyPresParamKept(std::uint32_t id);

/// The whole blob, however long; parameters that are not kept are left out.
std::vector<std::uint8_t> RyEncodePresParams(const std::vector<RyPresBlock>& blocks);
/// The blocks of a blob that lies at the start of bytes, or nothing when it is malformed: its
/// total length must fit bytes, every block must fit the total and every entry its block, and the
/// blocks must fill the total exactly.
std::optional<std::vector<RyPresBlock>> RyDecodePresParams(std::span<const std::uint8_t> bytes);

/// An RGB colour value (0x00RRGGBB) as the 4 bytes of its attribute, and back (nothing when the
/// value is not 4 bytes long).
std::vector<std::uint8_t> RyColourValue(std::uint32_t rgb);
std::optional<std::uint32_t> RyColourFromValue(std::span<const std::uint8_t> value);
/// A font as "<points>.<face>" with its terminating zero, and back.
std::vector<std::uint8_t> RyFontValue(int points, const std::string& face);
struct RyFontName {
    int points = 0;
    std::string face;
};
std::optional<RyFontName> RyFontFromValue(std::span<const std::uint8_t> value);

// Profile keys of the blobs, under the context's application name.
/// "<window>.Ori": the frame's look when it was first made.
std::string RyOriginalLayoutKey(const std::string& windowName);
/// "<window>.Ori.<key>": a dialog's look when it was first made.
std::string RyOriginalLayoutKey(const std::string& windowName, const std::string& secKey);
/// "<window>.<name>": the blob of a named window (a dialog by its key).
std::string RyNamedLayoutKey(const std::string& windowName, const std::string& name);

// Flags of the colour operations.
/// Scale the colour's brightness by the percent given.
inline constexpr std::uint32_t RY_COLOUR_SCALE = 0x01;
/// The window argument is the RGB colour itself.
inline constexpr std::uint32_t RY_COLOUR_RGB = 0x02;

/// Each component times percent / 100, capped at 255; above 100 % a component below 10 first
/// gets 20 so that black can lighten.
std::uint32_t RyScaleColour(std::uint32_t rgb, std::uint32_t percent);

/// The colour a window's painting uses: the given RGB with RY_COLOUR_RGB, else the window's own
/// RGB parameter, else its index parameter, else the system colour; scaled with RY_COLOUR_SCALE.
std::uint32_t RyChooseColour(std::uint32_t flags, std::uint32_t percent, std::uint32_t rgbArgument,
                             std::optional<std::uint32_t> ownRgb,
                             std::optional<std::uint32_t> ownIndexRgb, std::uint32_t systemRgb);

} // namespace orvel
