/*
 * Translates in both directions between a notebook's style word and the button choices of the
 * settings page, with no state kept between calls. A button's place in its group is the index of
 * its bit in that group's table, so the tables must stay in button order. Reading a style picks
 * one button per group and adds a back-pages or major-tab bit where the style has none; composing
 * ORs the chosen bits together again. Composing and enabling take the allowed major tabs from the
 * same rule, so they agree on what fits the back pages.
 */
#include "pages/SettingsPageRules.h"

#include "RyWinLib/RyNotebookLayout.h"
#include "pages/PageRules.h"

#include <span>
#include <vector>

namespace orvel {
namespace {

constexpr std::uint32_t kBinding[] = {BKS_SPIRALBIND, BKS_SOLIDBIND};
constexpr std::uint32_t kBackPages[] = {BKS_BACKPAGESBR, BKS_BACKPAGESBL, BKS_BACKPAGESTR,
                                        BKS_BACKPAGESTL};
constexpr std::uint32_t kMajorTabs[] = {BKS_MAJORTABRIGHT, BKS_MAJORTABLEFT, BKS_MAJORTABTOP,
                                        BKS_MAJORTABBOTTOM};
constexpr std::uint32_t kTabShapes[] = {BKS_SQUARETABS, BKS_ROUNDEDTABS, BKS_POLYGONTABS};
constexpr std::uint32_t kStatusLines[] = {BKS_STATUSTEXTLEFT, BKS_STATUSTEXTRIGHT,
                                          BKS_STATUSTEXTCENTER};
constexpr std::uint32_t kTabTexts[] = {BKS_TABTEXTCENTER, BKS_TABTEXTLEFT, BKS_TABTEXTRIGHT};

// Places in kBackPages and kMajorTabs, to be changed together with those tables. Place 2 of the
// major tabs, top, has no name here because no default picks it.
constexpr int kBR = 0;
constexpr int kBL = 1;
constexpr int kTR = 2;
constexpr int kTL = 3;
constexpr int kRight = 0;
constexpr int kLeft = 1;
constexpr int kBottom = 3;

/// The first button of a group whose (non-zero) bit the style has, else the button whose bit is
/// 0, else -1.
int buttonOf(std::uint32_t style, std::span<const std::uint32_t> bits) {
    // A bit of 0 cannot be found with &, so its button is only remembered and wins when no other
    // bit matches. With several bits of a group set, the lowest place wins.
    int zero = -1;
    for (std::size_t i = 0; i < bits.size(); ++i) {
        if (bits[i] == 0)
            zero = static_cast<int>(i);
        else if ((style & bits[i]) != 0)
            return static_cast<int>(i);
    }
    return zero;
}

bool hasTabbedLook(unsigned systemMinorVersion) {
    return systemMinorVersion > kLastMinorVersionWithoutTabbedLook;
}

} // namespace

NotebookStyleFill FillNotebookStyle(std::uint32_t style) {
    NotebookStyleFill fill;
    NotebookStyleButtons& b = fill.buttons;
    b.binding = (style & BKS_SPIRALBIND) != 0 ? 0 : 1;
    b.backPages = buttonOf(style, kBackPages);
    if (b.backPages < 0) {
        b.backPages = kBR;
        style |= BKS_BACKPAGESBR;
    }
    b.majorTab = buttonOf(style, kMajorTabs);
    if (b.majorTab < 0) {
        // Needs the back pages settled above. Each default is a tab that MajorTabsFitting allows
        // for them, so a style with neither kind of bit ends as bottom right with right tabs.
        b.majorTab = b.backPages == kTL ? kLeft : b.backPages == kBL ? kBottom : kRight;
        style |= kMajorTabs[b.majorTab];
    }
    b.tabShape = buttonOf(style, kTabShapes);
    b.statusLine = buttonOf(style, kStatusLines);
    b.tabText = buttonOf(style, kTabTexts);
    b.warp4 = (style & BKS_TABBEDDIALOG) != 0;
    fill.style = style;
    return fill;
}

std::array<bool, kMajorTabButtons> MajorTabsFitting(int backPages) {
    const bool br = backPages == kBR;
    const bool bl = backPages == kBL;
    const bool tr = backPages == kTR;
    const bool tl = backPages == kTL;
    // In the order of kMajorTabs: back pages top left (3) give {false, true, true, false}, and -1
    // gives four times false.
    return {br || tr, bl || tl, tl || tr, br || bl};
}

NotebookStyleCompose ComposeNotebookStyle(const NotebookStyleButtons& buttons,
                                          unsigned systemMinorVersion) {
    NotebookStyleCompose compose;
    compose.style = WS_VISIBLE;
    auto add = [&compose](std::span<const std::uint32_t> bits, int index) {
        if (index < 0 || static_cast<std::size_t>(index) >= bits.size()) {
            compose.beep = true;
            return;
        }
        compose.style |= bits[static_cast<std::size_t>(index)];
    };
    add(kBinding, buttons.binding);
    add(kBackPages, buttons.backPages);
    const std::array<bool, kMajorTabButtons> fitting = MajorTabsFitting(buttons.backPages);
    // Must run before the major-tab bit is added: with back pages top left and the right tab
    // checked, the choice moves to left (1).
    compose.majorTab =
        FixRadioChoice(buttons.majorTab, std::vector<bool>(fitting.begin(), fitting.end()));
    add(kMajorTabs, compose.majorTab);
    add(kTabShapes, buttons.tabShape);
    add(kStatusLines, buttons.statusLine);
    add(kTabTexts, buttons.tabText);
    if (buttons.warp4 && hasTabbedLook(systemMinorVersion))
        compose.style |= BKS_TABBEDDIALOG;
    return compose;
}

NotebookStyleEnabling NotebookStyleEnablingFor(int backPages, bool warp4Checked,
                                               unsigned systemMinorVersion) {
    NotebookStyleEnabling enabling;
    const bool styles = !warp4Checked;
    const std::array<bool, kMajorTabButtons> fitting = MajorTabsFitting(backPages);
    for (std::size_t i = 0; i < fitting.size(); ++i)
        enabling.majorTabs[i] = fitting[i] && styles;
    enabling.otherStyles = styles;
    // Depends on the version alone, so the button stays usable while it is checked and can be
    // switched off again.
    enabling.warp4 = hasTabbedLook(systemMinorVersion);
    return enabling;
}

} // namespace orvel
