#pragma once
// Menu operations of the framework: items of a frame's system menu, the program's window list,
// menus built in code and registered by id, popup menus and their commands, conditional
// cascades and check marks. An item's id is kept with its action (submenus: with the submenu's
// menu action). Texts are Qt texts: "&" marks the mnemonic.

#include <QContextMenuEvent>
#include <QPoint>
#include <QString>

#include <functional>
#include <vector>

class QAction;
class QMenu;
class QWidget;

namespace orvel {

/// The system menu item of that id: a new item goes before Close (behind a separator), an
/// existing one only gets the new text. nullptr when the window has no framework frame.
QAction* RyAddSysMenuItem(QWidget* window, int id, const QString& text);
/// The system menu item of that id, or nullptr.
QAction* RySysMenuItem(QWidget* window, int id);

/// Adds the window list as a submenu of menu (before the given item, else at the end): when it
/// opens it lists the program's visible windows by title, the active one checked; choosing one
/// brings it to the front.
QMenu* RyAddWindowListMenu(QMenu* menu, const QString& text, QAction* before = nullptr);

/// A window that hears the commands of the popup menus it owns.
class RyMenuOwner {
public:
    virtual ~RyMenuOwner() = default;
    /// An item of the menu was chosen.
    virtual void menuCommand(int id) = 0;
    /// The popup menu has closed (after its command, if one was chosen).
    virtual void menuEnd(QMenu* /*menu*/) {}
};

/// The id of a menu item, 0 for none.
int RyMenuItemId(const QAction* action);
/// The item of that id in menu or, when deep, in its submenus; nullptr when there is none.
QAction* RyMenuItem(QMenu* menu, int id, bool deep = true);

/// One item of a menu built in code: a null text makes a separator, entries make a submenu.
struct RyMenuEntry {
    int id = 0;
    QString text;
    std::vector<RyMenuEntry> submenu;
};
/// Appends the entries to menu, their submenus owned by it.
void RyAppendMenuEntries(QMenu* menu, const std::vector<RyMenuEntry>& entries);

/// Fills an empty menu.
using RyMenuBuilder = std::function<void(QMenu& menu)>;
/// Registers the menu of that id (a later registration replaces it). Window thread only.
void RyRegisterMenu(int menuId, RyMenuBuilder builder);
void RyRegisterMenu(int menuId, std::vector<RyMenuEntry> entries);
/// A new menu of that id owned by parent; nullptr when no menu of that id is registered.
QMenu* RyLoadMenu(int menuId, QWidget* parent);

/// Where RySetMenuItem puts a new item, next to the reference item.
inline constexpr int RY_MENU_BEFORE = 1;
inline constexpr int RY_MENU_AFTER = 2;
/// Results of RySetMenuItem.
inline constexpr int RY_MENU_FAILED = 0;
inline constexpr int RY_MENU_INSERTED = 1;
inline constexpr int RY_MENU_RENAMED = 2;

/// An item id that exists in menu (submenus included) only gets the new text: RY_MENU_RENAMED.
/// Otherwise a new item goes before or after the reference item, in the menu that holds it: a
/// submenu item when submenu is given, a separator when text is null, else a plain item
/// (RY_MENU_INSERTED). RY_MENU_FAILED without menu, reference item or a valid where.
int RySetMenuItem(QMenu* menu, QMenu* submenu, int referenceId, int where, int id,
                  const QString& text);

/// Builds the menu of that id as the popup menu of window's frame, in place of an earlier one,
/// and puts the frame's system menu as submenu behind its item cascadeId (if it has one). Its
/// commands go to the frame's client. nullptr without a frame or without that menu.
QMenu* RyLoadPopupMenu(QWidget* window, int menuId, int cascadeId);
/// The popup menu loaded for window's frame, or nullptr.
QMenu* RyFramePopupMenu(QWidget* window);

/// Where a context menu of parent opens: at the mouse pointer, or, asked from the keyboard, at
/// the current item (an item view's current row, a text field's cursor), else in the middle of
/// parent. In parent's coordinates.
QPoint RyContextMenuPoint(QWidget* parent, QContextMenuEvent::Reason reason);
/// Shows menu at the point of parent (parent's coordinates) and returns at once. Its chosen
/// items go to owner when owner is a RyMenuOwner, and so does the end of the menu. false
/// without parent or menu.
bool RyPopupMenuAt(QWidget* parent, QWidget* owner, QMenu* menu, const QPoint& at);
/// RyPopupMenuAt at RyContextMenuPoint. Without menu the popup menu of parent's frame is shown
/// and its commands go to the frame's client; a menu without owner sends its commands there as
/// well (the items of the frame's system menu act by themselves).
bool RyPopupMenuAtPointer(QWidget* owner, QWidget* parent, QMenu* menu,
                          QContextMenuEvent::Reason reason = QContextMenuEvent::Mouse);

/// Makes the submenu of item itemId a conditional cascade with item defaultId as its default:
/// a click on the cascade item (or Enter on it) runs the default and closes the menu, hovering
/// or Right opens the submenu. The default carries the check mark, the previous one loses it.
/// false when menu holds no such submenu item or the submenu no such default.
bool RySetConditionalCascade(QMenu* menu, int itemId, int defaultId);

/// Sets (on != invert) or clears the check mark of item id, submenus included; returns the
/// state meant, whether or not the item exists.
bool RyCheckMenuItem(QMenu* menu, int id, bool on, bool invert);

} // namespace orvel
