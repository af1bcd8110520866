#pragma once
// Menu operations of the framework: items of a frame's system menu and the program's window
// list.

#include <QString>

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

} // namespace orvel
