#pragma once
// What the notebook-settings page ("Ein~stellungen") decides without windows: which buttons a
// notebook style checks, the style its buttons compose, and which buttons are enabled. The
// tabbed-dialog look ("Warp 4") exists only on a system whose minor version is above 30; the
// rules take that version as a parameter.

#include <array>
#include <cstdint>

namespace orvel {

// Controls of the settings page: radio groups in button order.
inline constexpr int ID_BINDING = 201;     ///< 201, 202: spiral, solid
inline constexpr int ID_BACK_PAGES = 203;  ///< 203..206: BR, BL, TR, TL
inline constexpr int ID_MAJOR_TAB = 207;   ///< 207..210: right, left, top, bottom
inline constexpr int ID_TAB_SHAPE = 211;   ///< 211..213: square, rounded, polygon
inline constexpr int ID_STATUS_LINE = 214; ///< 214..216: left, right, centre
inline constexpr int ID_TAB_TEXT = 217;    ///< 217..219: centre, left, right
inline constexpr int ID_WARP4 = 220;
inline constexpr int ID_STANDARD_STYLE = 221;
inline constexpr int ID_APPLY_STYLE = 1;
inline constexpr int kBindingButtons = 2;
inline constexpr int kBackPagesButtons = 4;
inline constexpr int kMajorTabButtons = 4;
inline constexpr int kTabShapeButtons = 3;
inline constexpr int kStatusLineButtons = 3;
inline constexpr int kTabTextButtons = 3;

/// The lowest system minor version with the tabbed-dialog look is the one after this.
inline constexpr unsigned kLastMinorVersionWithoutTabbedLook = 30;
/// The minor version this program runs as: its notebook draws the tabbed-dialog look on every
/// system it runs on.
inline constexpr unsigned kSystemMinorVersion = 40;

/// The checked button of each group (its place in the group, -1 for none) and "Warp 4".
struct NotebookStyleButtons {
    int binding = -1;
    int backPages = -1;
    int majorTab = -1;
    int tabShape = -1;
    int statusLine = -1;
    int tabText = -1;
    bool warp4 = false;

    friend bool operator==(const NotebookStyleButtons&, const NotebookStyleButtons&) = default;
};

/// The fill of the page from the stored style.
struct NotebookStyleFill {
    NotebookStyleButtons buttons;
    /// The stored style with the back-pages and major-tab bits the fill had to choose.
    std::uint32_t style = 0;
};

/// The buttons a stored style checks. Without a back-pages bit the back pages are bottom right;
/// without a major-tab bit the tabs go left for back pages top left, to the bottom for bottom
/// left, else right. Both choices are added to the style.
NotebookStyleFill FillNotebookStyle(std::uint32_t style);

/// The style the buttons compose, starting from a visible window.
struct NotebookStyleCompose {
    std::uint32_t style = 0;
    /// The major-tab button checked after the buttons that do not fit the back pages were
    /// disabled: the first enabled one when the checked one was not.
    int majorTab = -1;
    /// A group had no button checked: the user hears a beep, the group adds nothing.
    bool beep = false;
};

/// Composes the style of buttons; "Warp 4" counts only on a system with the tabbed look.
NotebookStyleCompose ComposeNotebookStyle(const NotebookStyleButtons& buttons,
                                          unsigned systemMinorVersion);

/// Which controls are enabled.
struct NotebookStyleEnabling {
    std::array<bool, kMajorTabButtons> majorTabs{};
    /// Every other style button (binding, back pages, tab shape, status line, tab text).
    bool otherStyles = false;
    bool warp4 = false;
};

/// The major tabs that fit the back pages (right with BR or TR, left with BL or TL, top with TL
/// or TR, bottom with BR or BL); none without back pages.
std::array<bool, kMajorTabButtons> MajorTabsFitting(int backPages);

/// While "Warp 4" is checked the notebook is a tabbed dialog and the other styles do not apply.
NotebookStyleEnabling NotebookStyleEnablingFor(int backPages, bool warp4Checked,
                                               unsigned systemMinorVersion);

} // namespace orvel
