/*
 * Reads, sets, saves and restores the colours and the font that widgets have set for themselves.
 * Saving and applying both walk the list from RyPresParamWindows, so a block of a blob belongs to
 * a widget purely by its position in that list. When a frame or a keyed dialog is made, its
 * creation-time look is kept first and the saved look applied after it; the standard layout later
 * goes back to the kept one. The menu items and dropped colours change one widget at a time
 * through RySetPresParam. The painting functions at the end choose their colour from the same
 * palettes.
 */
#include "RyWinLib/ui/RyPresParams.h"

#include "RyWinLib/RyFrame.h"
#include "RyWinLib/RyWindowPos.h"
#include "RyWinLib/ui/RyFonts.h"
#include "RyWinLib/ui/RyFrameWindow.h"
#include "RyWinLib/ui/RyMenus.h"
#include "RyWinLib/ui/RySecWindow.h"
#include "RyWinLib/ui/RyWindow.h"
#include "platform/Profile.h"

#include <QAction>
#include <QApplication>
#include <QColorDialog>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDropEvent>
#include <QFontDialog>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QVBoxLayout>

namespace orvel {
namespace {

/// The palette roles one colour parameter stands for, and the groups it is set in. The first
/// role is the one it is read from (the next ones when the first is not set).
struct RoleMap {
    std::uint32_t id;
    std::vector<QPalette::ColorRole> roles;
    std::vector<QPalette::ColorGroup> groups;
    // One group is enough for reading, since RySetPresParam writes the same colour to each group
    // listed.
    QPalette::ColorGroup readGroup;
};

const std::vector<RoleMap>& roleMaps() {
    // Foreground and disabled foreground share their roles and differ only in the groups, so
    // setting one leaves the other alone. Background covers Disabled as well: 3 roles in 3 groups
    // make nine entries, against six for the foreground.
    static const std::vector<RoleMap> maps = {
        {PP_FOREGROUNDCOLOR,
         {QPalette::WindowText, QPalette::Text, QPalette::ButtonText},
         {QPalette::Active, QPalette::Inactive},
         QPalette::Active},
        {PP_BACKGROUNDCOLOR,
         {QPalette::Window, QPalette::Base, QPalette::Button},
         {QPalette::Active, QPalette::Inactive, QPalette::Disabled},
         QPalette::Active},
        {PP_HILITEFOREGROUNDCOLOR,
         {QPalette::HighlightedText},
         {QPalette::Active, QPalette::Inactive},
         QPalette::Active},
        {PP_HILITEBACKGROUNDCOLOR,
         {QPalette::Highlight},
         {QPalette::Active, QPalette::Inactive},
         QPalette::Active},
        {PP_DISABLEDFOREGROUNDCOLOR,
         {QPalette::WindowText, QPalette::Text, QPalette::ButtonText},
         {QPalette::Disabled},
         QPalette::Disabled},
    };
    return maps;
}

// The font id has no entry and gives null, which is why RySetPresParam deals with it before asking
// here. The pointer stays valid because the table is static.
const RoleMap* roleMapOf(std::uint32_t id) {
    for (const RoleMap& map : roleMaps()) {
        if (map.id == id)
            return &map;
    }
    return nullptr;
}

/// Set on a widget whose background this code made visible, so that removing the colour can
/// take that back.
constexpr const char* kFilledProperty = "ryPresFilled";
constexpr const char* kLayoutConnectedProperty = "ryLayoutConnected";
constexpr const char* kColourDropName = "ryColourDrops";

// Drops the alpha byte, so 0xFF102030 becomes 0x102030; colourOf puts an opaque one back.
std::uint32_t rgbOf(const QColor& colour) {
    return static_cast<std::uint32_t>(colour.rgb()) & 0xFFFFFF;
}

QColor colourOf(std::uint32_t rgb) {
    return QColor::fromRgb(static_cast<QRgb>(0xFF000000u | rgb));
}

// A RySecWindow with a profile key is saved under that key, so the blob of the window around it
// must not describe it too. Without a key it counts as an ordinary descendant.
bool keepsOwnBlob(const QWidget* widget) {
    const auto* sec = qobject_cast<const RySecWindow*>(widget);
    return sec && !sec->profileKey().empty();
}

// Lists each child before its own children: A with a child A1, followed by B, gives A, A1, B. A
// child that is passed over takes its whole subtree with it. Blobs are matched by position, so a
// change to this order or to the conditions would put kept looks on the wrong widgets.
void collectDescendants(QWidget* widget, const QWidget* menuBar, std::vector<QWidget*>& out) {
    for (QObject* object : widget->children()) {
        auto* child = qobject_cast<QWidget*>(object);
        if (!child || child->isWindow() || child == menuBar || keepsOwnBlob(child))
            continue;
        out.push_back(child);
        collectDescendants(child, menuBar, out);
    }
}

/// Runs the applying of parameters with the window's painting held back, as one change.
template <class F>
void withUpdatesHeld(QWidget* window, F&& apply) {
    // The former state is put back instead of true, so a caller that already held the updates
    // keeps them held.
    const bool enabled = window->updatesEnabled();
    window->setUpdatesEnabled(false);
    apply();
    window->setUpdatesEnabled(enabled);
    window->update();
}

std::optional<std::vector<std::uint8_t>> readKept(Profile& profile, const std::string& appName,
                                                  const std::string& key) {
    auto bytes = profile.queryData(appName, key);
    // Bytes that do not decode count as not kept: keepOriginal then writes over them, and
    // RyRestoreNamedPresParams reports false.
    if (!bytes || !RyDecodePresParams(*bytes))
        return std::nullopt;
    return bytes;
}

/// Writes the window's blob under key unless a usable one is kept there.
void keepOriginal(QWidget* window, Profile& profile, const std::string& appName,
                  const std::string& key) {
    if (readKept(profile, appName, key))
        return;
    profile.writeData(appName, key, RySavePresParams(window));
}

/// Applies the blob kept under key, or removes every parameter when none is kept.
void applyKept(QWidget* window, Profile& profile, const std::string& appName,
               const std::string& key) {
    const auto blob = readKept(profile, appName, key);
    RyApplyPresParams(window,
                      blob ? std::optional<std::span<const std::uint8_t>>(*blob) : std::nullopt);
}

/// The dialogs in a frame that keep their own blob, with the frame as their nearest frame.
std::vector<RySecWindow*> keyedDialogs(QWidget* frame) {
    std::vector<RySecWindow*> dialogs;
    for (RySecWindow* sec : frame->findChildren<RySecWindow*>()) {
        // findChildren goes through all levels, including other top-level windows owned by the
        // frame; the window() test leaves out the dialogs inside those.
        if (keepsOwnBlob(sec) && sec->dialog() && sec->window() == frame)
            dialogs.push_back(sec);
    }
    return dialogs;
}

// One set of choosers for the whole process. A function in it that is empty, as both are at first,
// makes askFont or askColour open the Qt dialog.
RyLayoutChoosers& choosers() {
    static RyLayoutChoosers installed;
    return installed;
}

std::optional<QFont> askFont(QWidget* parent, const QFont& current) {
    if (choosers().font)
        return choosers().font(parent, current);
    bool ok = false;
    const QFont font = QFontDialog::getFont(&ok, current, parent, QStringLiteral("Schriftart"));
    return ok ? std::optional<QFont>(font) : std::nullopt;
}

std::optional<RyColourChoice> askColour(QWidget* parent, const QColor& background,
                                        const QColor& text) {
    if (choosers().colour)
        return choosers().colour(parent, background, text);
    QDialog dialog(parent);
    dialog.setWindowTitle(QStringLiteral("Farben"));
    auto* layout = new QVBoxLayout(&dialog);
    auto* backgroundButton = new QRadioButton(QStringLiteral("&Hintergrund"), &dialog);
    auto* textButton = new QRadioButton(QStringLiteral("&Text"), &dialog);
    backgroundButton->setChecked(true);
    auto* picker = new QColorDialog(background, &dialog);
    // The picker is embedded in this dialog. It gives up its own buttons for the box below, and
    // without the plain widget flag set next it would remain a window of its own.
    picker->setOptions(QColorDialog::NoButtons | QColorDialog::DontUseNativeDialog);
    picker->setWindowFlags(Qt::Widget);
    // The two radio buttons exclude each other, so watching one covers both directions. Each
    // switch loads the starting colour of the side now checked, in place of whatever was picked
    // before it.
    QObject::connect(backgroundButton, &QRadioButton::toggled, picker,
                     [=](bool on) { picker->setCurrentColor(on ? background : text); });
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("OK"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Abbrechen"));
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    layout->addWidget(backgroundButton);
    layout->addWidget(textButton);
    layout->addWidget(picker);
    layout->addWidget(buttons);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return RyColourChoice{textButton->isChecked(), picker->currentColor()};
}

void chooseFont(QWidget* frame) {
    QWidget* target = RyLayoutTarget(frame);
    const auto font = askFont(frame, target->font());
    if (!font)
        return;
    // Only size and face are passed on, in the value form a blob uses, so a chosen font takes the
    // same path as a restored one.
    RySetPresParam(target, PP_FONTNAMESIZE, RyFontValue(RyFontPoints(*font), RyFaceOfFont(*font)));
}

void chooseColours(QWidget* frame) {
    QWidget* target = RyLayoutTarget(frame);
    const QPalette palette = target->palette();
    const auto choice =
        askColour(frame, palette.color(QPalette::Window), palette.color(QPalette::WindowText));
    // An installed chooser may hand back a default-constructed QColor, which is invalid; that
    // counts as a cancel.
    if (!choice || !choice->colour.isValid())
        return;
    RySetPresParam(target, choice->text ? PP_FOREGROUNDCOLOR : PP_BACKGROUNDCOLOR,
                   RyColourValue(rgbOf(choice->colour)));
}

/// Takes colours dropped on a frame's widgets: the background, or with Ctrl held the text.
class ColourDropFilter : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        switch (event->type()) {
        case QEvent::DragEnter:
        case QEvent::DragMove: {
            // QDragEnterEvent derives from QDragMoveEvent, so one cast serves both cases.
            // Returning false below lets a drag without a colour go on to the widget's own
            // handling.
            auto* drag = static_cast<QDragMoveEvent*>(event);
            if (!drag->mimeData()->hasColor())
                return false;
            drag->acceptProposedAction();
            return true;
        }
        case QEvent::Drop: {
            auto* drop = static_cast<QDropEvent*>(event);
            if (!drop->mimeData()->hasColor())
                return false;
            const QColor colour = qvariant_cast<QColor>(drop->mimeData()->colorData());
            // The filter sits on each widget, so watched is the one the colour was dropped on, and
            // the colour is set there and not on the frame as a whole.
            auto* widget = qobject_cast<QWidget*>(watched);
            if (!widget || !colour.isValid())
                return false;
            const bool text = drop->modifiers().testFlag(Qt::ControlModifier);
            RySetPresParam(widget, text ? PP_FOREGROUNDCOLOR : PP_BACKGROUNDCOLOR,
                           RyColourValue(rgbOf(colour)));
            drop->acceptProposedAction();
            return true;
        }
        default:
            return false;
        }
    }
};

// May run again for the same frame: the one filter is reused, and widgets added since then are
// picked up. The filter is a child of frame and goes away with it. Keyed dialogs are passed over
// by collectDescendants and get a filter of their own through RyRestoreDialogLayout.
void acceptColourDrops(QWidget* frame) {
    // Found by name: the filter has no meta-object of its own to be found by type.
    QObject* filter =
        frame->findChild<QObject*>(QLatin1String(kColourDropName), Qt::FindDirectChildrenOnly);
    if (!filter) {
        filter = new ColourDropFilter(frame);
        filter->setObjectName(QLatin1String(kColourDropName));
    }
    std::vector<QWidget*> widgets{frame};
    collectDescendants(frame, nullptr, widgets);
    for (QWidget* widget : widgets) {
        widget->removeEventFilter(filter);
        widget->installEventFilter(filter);
        widget->setAcceptDrops(true);
    }
}

// Returns the application's colour for role, and fills own only if window or a parent up to its
// top-level window has set that role itself.
std::uint32_t ownColour(const QWidget* window, QPalette::ColorRole role,
                        std::optional<std::uint32_t>& own) {
    // Set on the window or inherited from a window around it counts as its parameter.
    for (const QWidget* widget = window; widget; widget = widget->parentWidget()) {
        if (widget->palette().isBrushSet(QPalette::Active, role)) {
            own = rgbOf(window->palette().color(QPalette::Active, role));
            break;
        }
        if (widget->isWindow())
            break;
    }
    return rgbOf(QApplication::palette(window).color(QPalette::Active, role));
}

// With RY_COLOUR_RGB or without a window, own stays empty and system stays 0, so rgb is the one
// real colour handed to RyChooseColour. Otherwise the window's palette and the application's
// supply the candidates.
QColor pickColour(const QWidget* window, QRgb rgb, QPalette::ColorRole role, std::uint32_t percent,
                  std::uint32_t flags) {
    std::optional<std::uint32_t> own;
    std::uint32_t system = 0;
    if (window && !(flags & RY_COLOUR_RGB))
        system = ownColour(window, role, own);
    return colourOf(RyChooseColour(flags, percent, rgb & 0xFFFFFF, own, std::nullopt, system));
}

} // namespace

// The first two slots are there even when they are null, so window has index 2 in every list. A
// plain dialog gives null, null, the dialog and then its descendants. window itself must not be
// null, because its children are read unchecked.
std::vector<QWidget*> RyPresParamWindows(QWidget* window) {
    std::vector<QWidget*> windows;
    QWidget* menuBar = nullptr;
    QWidget* systemMenu = nullptr;
    if (auto* frame = qobject_cast<RyFrameWindow*>(window)) {
        menuBar = frame->menuWidget();
        systemMenu = frame->systemMenu();
    }
    windows.push_back(menuBar);
    windows.push_back(systemMenu);
    windows.push_back(window);
    // The menu bar already has slot 0; passing it here keeps it from being listed a second time.
    collectDescendants(window, menuBar, windows);
    return windows;
}

// A null window gives an empty block, so the unused slots of RyPresParamWindows still take up
// their place in a blob.
RyPresBlock RyQueryPresParams(const QWidget* window) {
    RyPresBlock block;
    if (!window)
        return block;
    const QPalette& palette = window->palette();
    for (const RoleMap& map : roleMaps()) {
        for (QPalette::ColorRole role : map.roles) {
            // isBrushSet tells what was set on this widget, so colours that are merely inherited
            // stay out of the block. The first role found set wins: with only Base set,
            // PP_BACKGROUNDCOLOR is read from Base. The break keeps it to one entry per id.
            if (palette.isBrushSet(map.readGroup, role)) {
                block.push_back({map.id, RyColourValue(rgbOf(palette.color(map.readGroup, role)))});
                break;
            }
        }
    }
    // Scroll bars keep no font of their own.
    if (window->testAttribute(Qt::WA_SetFont) && !qobject_cast<const QScrollBar*>(window)) {
        const QFont& font = window->font();
        block.push_back({PP_FONTNAMESIZE, RyFontValue(RyFontPoints(font), RyFaceOfFont(font))});
    }
    return block;
}

bool RySetPresParam(QWidget* window, std::uint32_t id, std::span<const std::uint8_t> value) {
    if (!window)
        return false;
    if (id == PP_FONTNAMESIZE) {
        const auto name = RyFontFromValue(value);
        if (!name)
            return false;
        window->setFont(RyFontForFace(name->face, name->points));
        return true;
    }
    const RoleMap* map = roleMapOf(id);
    // Both the id and the value are checked before the palette is touched, so a false result
    // leaves the widget as it was.
    const auto rgb = RyColourFromValue(value);
    if (!map || !rgb)
        return false;
    // Starting from the widget's present palette keeps the roles set earlier; a fresh one would
    // lose a foreground as soon as a background is set.
    QPalette palette = window->palette();
    for (QPalette::ColorGroup group : map->groups) {
        for (QPalette::ColorRole role : map->roles)
            palette.setColor(group, role, colourOf(*rgb));
    }
    window->setPalette(palette);
    // A background only shows on a child that fills it.
    if (id == PP_BACKGROUNDCOLOR && !window->isWindow() && !window->autoFillBackground()) {
        window->setAutoFillBackground(true);
        // The mark is made only where filling was off before, so RyRemovePresParams does not
        // switch off a filling the widget had on its own account.
        window->setProperty(kFilledProperty, true);
    }
    return true;
}

void RyRemovePresParams(QWidget* window) {
    if (!window)
        return;
    // A default-constructed palette or font has nothing set, so Qt works out the look again from
    // the parents and the application. The attribute tests spare widgets without settings of their
    // own the change.
    if (window->testAttribute(Qt::WA_SetPalette))
        window->setPalette(QPalette());
    if (window->testAttribute(Qt::WA_SetFont))
        window->setFont(QFont());
    if (window->property(kFilledProperty).toBool()) {
        window->setAutoFillBackground(false);
        // An invalid variant removes the dynamic property, so a later background starts with a
        // clean mark.
        window->setProperty(kFilledProperty, QVariant());
    }
}

std::vector<std::uint8_t> RySavePresParams(QWidget* window) {
    std::vector<RyPresBlock> blocks;
    // A block is written for each slot, empty ones included. Leaving one out would shift the
    // blocks after it onto the wrong widgets.
    for (QWidget* widget : RyPresParamWindows(window))
        blocks.push_back(RyQueryPresParams(widget));
    return RyEncodePresParams(blocks);
}

void RyApplyPresParams(QWidget* window, std::optional<std::span<const std::uint8_t>> blob) {
    if (!window)
        return;
    // A blob that does not decode leaves blocks empty, and the loop then only removes. A caller
    // that wants the present look to survive bad data has to test the blob first, as readKept
    // does.
    const auto blocks = blob ? RyDecodePresParams(*blob) : std::nullopt;
    withUpdatesHeld(window, [&] {
        const std::vector<QWidget*> windows = RyPresParamWindows(window);
        for (std::size_t i = 0; i < windows.size(); ++i) {
            QWidget* widget = windows[i];
            if (!widget)
                continue;
            // Each widget is cleared before its block is applied, so that a parameter missing from
            // the block does not linger. With five widgets and four blocks, the one at index 4 is
            // cleared and gets nothing.
            RyRemovePresParams(widget);
            if (!blocks || i >= blocks->size())
                continue;
            for (const RyPresParam& param : (*blocks)[i]) {
                // RyQueryPresParams writes no font for scroll bars, but a blob made for another
                // set of widgets can have one at this position.
                if (param.id == PP_FONTNAMESIZE && qobject_cast<QScrollBar*>(widget))
                    continue;
                RySetPresParam(widget, param.id, param.value);
            }
        }
    });
}

bool RyRestoreNamedPresParams(QWidget* window, Profile& profile, const std::string& appName,
                              const std::string& windowName, const std::string& name) {
    const auto bytes = readKept(profile, appName, RyNamedLayoutKey(windowName, name));
    if (!bytes)
        return false;
    RyApplyPresParams(window, std::span<const std::uint8_t>(*bytes));
    return true;
}

void RySaveNamedPresParams(QWidget* window, Profile& profile, const std::string& appName,
                           const std::string& windowName, const std::string& name) {
    const std::vector<std::uint8_t> blob = RySavePresParams(window);
    const auto blocks = RyDecodePresParams(blob);
    const bool empty = !blocks || std::all_of(blocks->begin(), blocks->end(),
                                              [](const RyPresBlock& b) { return b.empty(); });
    const std::string key = RyNamedLayoutKey(windowName, name);
    // A blob of empty blocks still counts as kept if it decodes, and restoring it would strip what
    // the program set at creation. With the key gone, RyRestoreNamedPresParams changes nothing.
    if (empty)
        profile.deleteKey(appName, key);
    else
        profile.writeData(appName, key, blob);
}

void RyAddLayoutMenuItems(QWidget* frame) {
    QAction* standard = RyAddSysMenuItem(frame, RY_ID_STDLAYOUT, QStringLiteral("Standardlayout"));
    QAction* font = RyAddSysMenuItem(frame, RY_ID_FONT, QStringLiteral("Schriftart..."));
    QAction* colours = RyAddSysMenuItem(frame, RY_ID_COLOURS, QStringLiteral("Farben..."));
    if (!standard || !font || !colours)
        return;
    // Added again (a new text), the items keep their one connection; other rooms may connect
    // their own handlers to the same item.
    if (standard->property(kLayoutConnectedProperty).toBool())
        return;
    standard->setProperty(kLayoutConnectedProperty, true);
    // The handlers test this pointer before use; having frame as their context object also ends
    // the connections when it is destroyed.
    const QPointer<QWidget> guard(frame);
    QObject::connect(standard, &QAction::triggered, frame, [guard] {
        if (!guard)
            return;
        // The context and its window name are looked up when the item is chosen, not when it is
        // added.
        if (RyFrameContext* context = RyGetContext(RyRef(guard.data())))
            RyStandardLayout(guard, context->names().windowName);
    });
    QObject::connect(font, &QAction::triggered, frame, [guard] {
        if (guard)
            chooseFont(guard);
    });
    QObject::connect(colours, &QAction::triggered, frame, [guard] {
        if (guard)
            chooseColours(guard);
    });
}

void RyRestoreLayout(QWidget* frame, const std::string& windowName) {
    RyFrameContext* context = frame ? RyGetContext(RyRef(frame)) : nullptr;
    if (!context)
        return;
    // The order of the next steps matters: the original is recorded before any saved look is
    // applied, otherwise the user's own changes would be kept as the standard layout.
    Profile& profile = context->profile();
    const std::string& app = context->names().applicationName;

    // The dialogs in it have done the same under their own keys when they were made.
    keepOriginal(frame, profile, app, RyOriginalLayoutKey(windowName));

    // The frame's own look lies behind the head of its position record.
    const auto bytes = profile.queryData(app, RyFramePositionKey(windowName));
    const auto record = bytes ? RyDecodeWindowPos(*bytes) : std::nullopt;
    // Tested first because RyApplyPresParams answers a malformed blob by removing every parameter,
    // which would cost the frame its creation-time look.
    if (record && RyDecodePresParams(record->presParams))
        RyApplyPresParams(frame, std::span<const std::uint8_t>(record->presParams));

    acceptColourDrops(frame);
}

void RyRestoreDialogLayout(QWidget* dialog, const std::string& secKey) {
    RyFrameWindow* frame = dialog ? RyFindFrameParent(dialog) : nullptr;
    RyFrameContext* context = frame ? frame->context() : nullptr;
    if (!context || secKey.empty())
        return;
    Profile& profile = context->profile();
    const std::string& app = context->names().applicationName;
    const std::string& windowName = context->names().windowName;
    // Recorded before the saved look goes on, as for a frame. At the very first start there is no
    // saved look, so the restore below returns false and the dialog stays as it was made.
    keepOriginal(dialog, profile, app, RyOriginalLayoutKey(windowName, secKey));
    RyRestoreNamedPresParams(dialog, profile, app, windowName, secKey);
    acceptColourDrops(dialog);
}

void RySaveLayout(QWidget* frame, const std::string& windowName) {
    RyFrameContext* context = frame ? RyGetContext(RyRef(frame)) : nullptr;
    if (!context)
        return;
    // The frame's blob passes these dialogs over, so each is saved under its own profile key. One
    // without any parameter has its key deleted.
    for (RySecWindow* sec : keyedDialogs(frame))
        RySaveNamedPresParams(sec->dialog(), context->profile(), context->names().applicationName,
                              windowName, sec->profileKey());
}

void RyStandardLayout(QWidget* frame, const std::string& windowName) {
    RyFrameContext* context = frame ? RyGetContext(RyRef(frame)) : nullptr;
    if (!context)
        return;
    // With no usable original kept, applyKept removes every parameter and the frame falls back to
    // the inherited look.
    applyKept(frame, context->profile(), context->names().applicationName,
              RyOriginalLayoutKey(windowName));
    // These dialogs are not in the frame's blob, so applying it did not reach them.
    for (RySecWindow* sec : keyedDialogs(frame))
        sec->standardLayout();
}

void RyDialogStandardLayout(QWidget* dialog, const std::string& secKey) {
    RyFrameWindow* frame = dialog ? RyFindFrameParent(dialog) : nullptr;
    RyFrameContext* context = frame ? frame->context() : nullptr;
    // Without a context or a key there is nowhere to look up an original, so the inherited look
    // has to do. A null dialog also ends here, since RyApplyPresParams returns at once for it.
    if (!context || secKey.empty()) {
        RyApplyPresParams(dialog, std::nullopt);
        return;
    }
    applyKept(dialog, context->profile(), context->names().applicationName,
              RyOriginalLayoutKey(context->names().windowName, secKey));
}

void RySetLayoutChoosers(RyLayoutChoosers installed) {
    choosers() = std::move(installed);
}

QWidget* RyLayoutTarget(QWidget* frame) {
    QWidget* focus = frame->focusWidget();
    // The items are chosen from a menu, so a menu or menu bar holding the focus must not become
    // the target; the frame is taken instead.
    if (focus && focus != frame && frame->isAncestorOf(focus) && !qobject_cast<QMenuBar*>(focus) &&
        !qobject_cast<QMenu*>(focus))
        return focus;
    return frame;
}

QColor RySetBackColour(const QWidget* window, QPainter* painter, std::uint32_t percent,
                       std::uint32_t flags) {
    // The flag is cleared because the 0 passed as rgb is only a filler: with RY_COLOUR_RGB left
    // in, pickColour would skip the window's colours.
    const QColor colour = pickColour(window, 0, QPalette::Window, percent, flags & ~RY_COLOUR_RGB);
    if (painter)
        painter->setBackground(colour);
    return colour;
}

QColor RySetForeColour(const QWidget* window, QPainter* painter, std::uint32_t percent,
                       std::uint32_t flags) {
    const QColor colour =
        pickColour(window, 0, QPalette::WindowText, percent, flags & ~RY_COLOUR_RGB);
    // A null painter is allowed when only the colour is wanted. Setting a pen by colour replaces
    // the whole pen, giving a solid line of width 1.
    if (painter)
        painter->setPen(colour);
    return colour;
}

QColor RySetBackColour(QRgb rgb, QPainter* painter, std::uint32_t percent, std::uint32_t flags) {
    // The role has no effect here, because pickColour reads it only when there is a window.
    const QColor colour =
        pickColour(nullptr, rgb, QPalette::Window, percent, flags | RY_COLOUR_RGB);
    if (painter)
        painter->setBackground(colour);
    return colour;
}

QColor RySetForeColour(QRgb rgb, QPainter* painter, std::uint32_t percent, std::uint32_t flags) {
    const QColor colour =
        pickColour(nullptr, rgb, QPalette::WindowText, percent, flags | RY_COLOUR_RGB);
    if (painter)
        painter->setPen(colour);
    return colour;
}

} // namespace orvel
