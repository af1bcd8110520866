#pragma once
// Colours and fonts per window. What a widget has set for itself (palette roles that differ from
// what it would inherit, a font of its own) maps onto the presentation parameters the profile
// keeps: foreground = WindowText/Text, background = Window/Base, the highlight pair, the
// disabled foreground and the font as "<points>.<face>". Every framework frame offers
// "Standardlayout", "Schriftart..." and "Farben..." in its system menu and takes colours dropped
// on it; what the user sets comes back at the next start.

#include "RyWinLib/RyPresParamsBlob.h"

#include <QColor>
#include <QFont>

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

class QPainter;
class QWidget;

namespace orvel {

class Profile;

// System menu items of every framework frame ("Standardgröße" 1286 belongs to dialog windows).
inline constexpr int RY_ID_STDLAYOUT = 1287;
inline constexpr int RY_ID_FONT = 1288;
inline constexpr int RY_ID_COLOURS = 1289;

/// The windows a blob of window describes, in its order: the frame's menu bar and its system
/// menu (nullptr where window has none), window itself, then its descendants depth-first in
/// stacking order. Child frames, popups and dialogs that keep their own blob are left out.
std::vector<QWidget*> RyPresParamWindows(QWidget* window);

/// The parameters window has set for itself.
RyPresBlock RyQueryPresParams(const QWidget* window);
/// Sets one parameter (colour value or font value); false for an id or value not understood.
bool RySetPresParam(QWidget* window, std::uint32_t id, std::span<const std::uint8_t> value);
/// Removes every parameter window has set for itself.
void RyRemovePresParams(QWidget* window);

/// The blob of window and its descendants.
std::vector<std::uint8_t> RySavePresParams(QWidget* window);
/// Applies a blob to window and its descendants; without a blob, or with a malformed one, every
/// parameter is removed and the inherited look comes back.
void RyApplyPresParams(QWidget* window, std::optional<std::span<const std::uint8_t>> blob);

/// Applies the blob kept under "<windowName>.<name>"; false when none (or a malformed one) is
/// kept, and then nothing changes.
bool RyRestoreNamedPresParams(QWidget* window, Profile& profile, const std::string& appName,
                              const std::string& windowName, const std::string& name);
/// Keeps window's blob under "<windowName>.<name>"; a blob without any parameter deletes the key.
void RySaveNamedPresParams(QWidget* window, Profile& profile, const std::string& appName,
                           const std::string& windowName, const std::string& name);

/// Adds "Standardlayout", "Schriftart..." and "Farben..." to the frame's system menu.
void RyAddLayoutMenuItems(QWidget* frame);
/// When a frame is made (its children exist): keeps its creation-time look as the standard
/// layout where none is kept yet, applies the look saved with its position and lets it take
/// dropped colours.
void RyRestoreLayout(QWidget* frame, const std::string& windowName);
/// When a dialog kept under secKey is made in a frame (RyCreateSecWin does this): keeps its
/// creation-time look where none is kept yet, applies its saved look and lets it take dropped
/// colours.
void RyRestoreDialogLayout(QWidget* dialog, const std::string& secKey);
/// When a frame's position is saved: keeps the looks of the dialogs in it (the frame's own look
/// goes into the position record).
void RySaveLayout(QWidget* frame, const std::string& windowName);
/// "Standardlayout": the creation-time look of the frame and its dialogs, or none where none is
/// kept.
void RyStandardLayout(QWidget* frame, const std::string& windowName);
/// "Standardlayout" of one dialog kept under secKey in its frame's profile.
void RyDialogStandardLayout(QWidget* dialog, const std::string& secKey);

/// A colour the user picked in "Farben...": for the background or for the text.
struct RyColourChoice {
    bool text = false;
    QColor colour;
};

/// How "Schriftart..." and "Farben..." ask the user; tests put in scripted answers.
struct RyLayoutChoosers {
    std::function<std::optional<QFont>(QWidget* parent, const QFont& current)> font;
    std::function<std::optional<RyColourChoice>(QWidget* parent, const QColor& background,
                                                const QColor& text)>
        colour;
};
/// Installs choosers; empty functions put the Qt dialogs back.
void RySetLayoutChoosers(RyLayoutChoosers choosers);
/// The widget "Schriftart..." and "Farben..." act on: the control with the focus, or the frame.
QWidget* RyLayoutTarget(QWidget* frame);

/// The background colour window paints with: its own or inherited background parameter, else
/// the system colour; scaled with RY_COLOUR_SCALE. Selected into painter as its background.
QColor RySetBackColour(const QWidget* window, QPainter* painter, std::uint32_t percent,
                       std::uint32_t flags);
/// The same for the foreground (the painter's pen).
QColor RySetForeColour(const QWidget* window, QPainter* painter, std::uint32_t percent,
                       std::uint32_t flags);
/// With an RGB colour (RY_COLOUR_RGB implied).
QColor RySetBackColour(QRgb rgb, QPainter* painter, std::uint32_t percent, std::uint32_t flags);
QColor RySetForeColour(QRgb rgb, QPainter* painter, std::uint32_t percent, std::uint32_t flags);

} // namespace orvel
