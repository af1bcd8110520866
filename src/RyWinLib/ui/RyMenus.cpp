/*
 * Builds menus from registered builders, finds and changes their items by number, and shows them
 * as popups whose commands go to an owner widget. An item's number is a dynamic property of its
 * QAction, and helper objects hang as named children on the menus they serve, so both go when the
 * Qt object goes. A popup is loaded under its frame's system menu, given a PopupRoute when shown,
 * and reports the choice and then its end to the owner. Conditional cascades add an event filter
 * that runs a submenu's default item on a click.
 */
#include "RyWinLib/ui/RyMenus.h"

#include "RyWinLib/ui/RyFrameWindow.h"
#include "RyWinLib/ui/RyWindow.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>

#include <algorithm>
#include <map>
#include <set>
#include <utility>

namespace orvel {
namespace {

// The first two name dynamic properties, the rest object names. The lookups below recognise their
// objects by these strings alone, so no other child of the same menu may use one of them.
constexpr const char* kMenuIdProperty = "ryMenuId";
constexpr const char* kConditionalProperty = "ryConditionalCascade";
constexpr const char* kFramePopupName = "ryFramePopup";
constexpr const char* kPopupRouteName = "ryPopupRoute";
constexpr const char* kCascadeClickName = "ryCascadeClick";
constexpr const char* kDefaultCheckName = "ryDefaultCheck";

/// The windows the list names: shown top-level windows with a title, menus and tips left out.
bool listed(const QWidget* widget) {
    // windowType() gives the bare type without the hint flags, so the two comparisons also leave
    // out tool windows that have a title.
    const Qt::WindowType type = widget->windowType();
    return widget->isVisible() && !widget->windowTitle().isEmpty() &&
           (type == Qt::Window || type == Qt::Dialog);
}

void fillWindowList(QMenu* list) {
    list->clear();
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (!listed(widget))
            continue;
        QAction* action = list->addAction(widget->windowTitle());
        action->setCheckable(true);
        action->setChecked(widget == QApplication::activeWindow());
        // The window may be closed while the list is open; the weak pointer turns a late choice
        // into nothing.
        const QPointer<QWidget> target(widget);
        QObject::connect(action, &QAction::triggered, list, [target] {
            if (!target)
                return;
            // raise() and activateWindow() don't restore a minimized window, so that comes first.
            if (target->isMinimized())
                target->showNormal();
            target->raise();
            target->activateWindow();
        });
    }
}

// The map is made on first use, so a registration from another file's static initialiser works
// whatever the order of initialisation.
std::map<int, RyMenuBuilder>& menuRegistry() {
    static std::map<int, RyMenuBuilder> registry;
    return registry;
}

// Looks through the menu's own items before going into submenus, so when an id occurs on both
// levels the outer item wins. The seen set ends the search where menus contain each other, and the
// null test takes care of items without a submenu.
QAction* findItem(QMenu* menu, int id, bool deep, std::set<QMenu*>& seen) {
    if (!menu || !seen.insert(menu).second)
        return nullptr;
    for (QAction* action : menu->actions()) {
        if (RyMenuItemId(action) == id)
            return action;
    }
    if (!deep)
        return nullptr;
    for (QAction* action : menu->actions()) {
        if (QAction* found = findItem(action->menu(), id, deep, seen))
            return found;
    }
    return nullptr;
}

/// The menu whose own list holds the action, searched from menu down.
QMenu* holderOf(QMenu* menu, const QAction* item, std::set<QMenu*>& seen) {
    if (!menu || !seen.insert(menu).second)
        return nullptr;
    const QList<QAction*> actions = menu->actions();
    if (actions.contains(item))
        return menu;
    for (QAction* action : actions) {
        if (QMenu* found = holderOf(action->menu(), item, seen))
            return found;
    }
    return nullptr;
}

/// The widget that hears the commands of a menu shown without an owner: the client of the
/// frame the menu was asked for in.
QWidget* frameClient(QWidget* window) {
    RyFrameWindow* frame = RyFindFrameParent(window);
    if (!frame)
        return nullptr;
    if (QWidget* client = RyWidget(frame->context()->client()); client && RyIsWindow(RyRef(client)))
        return client;
    return frame->centralWidget();
}

/// Carries the commands of a shown popup menu to its owner. One per menu, told the owner of
/// each showing.
class PopupRoute : public QObject {
public:
    explicit PopupRoute(QMenu* menu)
        : QObject(menu)
        , menu_(menu) {
        setObjectName(QLatin1String(kPopupRouteName));
        connect(menu, &QMenu::triggered, this, [this](QAction* action) { command(action); });
        // Qt hides the menu before it runs the chosen item: the owner hears the end afterwards.
        connect(menu, &QMenu::aboutToHide, this, [this] {
            QMetaObject::invokeMethod(
                this, [this] { end(); }, Qt::QueuedConnection);
        });
    }

    // Finds the route of an earlier showing, or makes one. The class has no Q_OBJECT macro, so the
    // object name is what identifies the child and what the static_cast rests on.
    static PopupRoute* of(QMenu* menu) {
        for (QObject* child : menu->children()) {
            if (child->objectName() == QLatin1String(kPopupRouteName))
                return static_cast<PopupRoute*>(child);
        }
        return new PopupRoute(menu);
    }

    // Must run before the menu is shown: the route keeps a single owner and frame, and a later
    // showing replaces those of the one before.
    void showFor(QWidget* owner, QWidget* frame) {
        owner_ = owner;
        frame_ = frame;
    }

private:
    // Null when the owner has been destroyed or doesn't implement RyMenuOwner; the command or the
    // end is then dropped.
    RyMenuOwner* target() const { return dynamic_cast<RyMenuOwner*>(owner_.data()); }

    void command(QAction* action) {
        // The frame's own items act by themselves wherever they are shown.
        if (RyFrameWindow* frame = RyFindFrameParent(frame_.data());
            frame && frame->systemMenu()->actions().contains(action))
            return;
        if (RyMenuOwner* owner = target())
            owner->menuCommand(RyMenuItemId(action));
    }

    // Runs queued, so the menu may have been shown again in the meantime. The owner then hears
    // nothing yet, and the end of the new showing reports instead.
    void end() {
        if (menu_->isVisible())
            return;
        if (RyMenuOwner* owner = target())
            owner->menuEnd(menu_);
    }

    QMenu* menu_;
    QPointer<QWidget> owner_;
    QPointer<QWidget> frame_;
};

// Gives the action a click on this item should run, or nullptr when the click is to be left to Qt:
// the item is disabled or has no submenu, the submenu isn't marked conditional, or its default is
// missing or disabled.
QAction* conditionalCascade(QAction* action) {
    if (!action || !action->isEnabled() || !action->menu())
        return nullptr;
    QMenu* submenu = action->menu();
    if (!submenu->property(kConditionalProperty).toBool() || !submenu->defaultAction() ||
        !submenu->defaultAction()->isEnabled())
        return nullptr;
    return submenu->defaultAction();
}

/// The shown menu that has menu as the submenu of one of its items, or nullptr.
QMenu* shownParentMenu(QMenu* menu) {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        auto* candidate = qobject_cast<QMenu*>(widget);
        // The same action can sit in several menus, as mirrorSystemMenu makes it do, so just a
        // visible menu counts as the parent.
        if (!candidate || candidate == menu || !candidate->isVisible())
            continue;
        for (QAction* action : candidate->actions()) {
            if (action->menu() == menu)
                return candidate;
        }
    }
    return nullptr;
}

/// Runs the default of the conditional cascade item of menu as if it had been chosen from the
/// submenu: every menu up to the one first shown closes and hears it as chosen.
void runDefault(QMenu* menu, QAction* item) {
    QMenu* submenu = item->menu();
    QAction* chosen = submenu->defaultAction();
    // The chain runs from the inside out. For a menu A with a submenu B that holds the cascade
    // item, it becomes the item's submenu, B, A.
    std::vector<QMenu*> chain{submenu, menu};
    while (QMenu* parent = shownParentMenu(chain.back())) {
        if (std::find(chain.begin(), chain.end(), parent) != chain.end())
            break;
        chain.push_back(parent);
    }
    // Closing a menu or running the command can set off code that deletes one of the menus; both
    // loops over these weak pointers skip such a menu.
    std::vector<QPointer<QMenu>> alive(chain.begin(), chain.end());
    for (const QPointer<QMenu>& shown : alive) {
        if (shown)
            shown->hide();
    }
    // Qt tells the menus it knows to have caused the submenu itself; the rest hear it here.
    std::set<QMenu*> told;
    std::vector<QMetaObject::Connection> listening;
    for (QMenu* shown : chain) {
        // The listeners note which menus emit triggered during the activation. They hold a
        // reference to the local set, so they must be disconnected before this function returns.
        listening.push_back(QObject::connect(shown, &QMenu::triggered, shown,
                                             [&told, shown] { told.insert(shown); }));
    }
    const QPointer<QAction> guard(chosen);
    chosen->activate(QAction::Trigger);
    for (const QMetaObject::Connection& connection : listening)
        QObject::disconnect(connection);
    // Menus that stayed silent get the signal by hand, which is how a PopupRoute on the outermost
    // menu learns of the choice. The told set keeps a menu from hearing it twice, and the guard
    // covers a command that deleted its own action.
    for (const QPointer<QMenu>& shown : alive) {
        if (shown && guard && !told.contains(shown.data()))
            emit shown->triggered(chosen);
    }
}

/// A click on a conditional cascade item of the menu runs the submenu's default; the press is
/// kept from Qt as well, which would open the submenu.
class CascadeClick : public QObject {
public:
    explicit CascadeClick(QMenu* menu)
        : QObject(menu) {
        setObjectName(QLatin1String(kCascadeClickName));
        menu->installEventFilter(this);
    }

    // One filter per menu is enough, since it looks up the item under the pointer at each event
    // and so serves cascades added later.
    static void install(QMenu* menu) {
        if (!menu->findChild<QObject*>(QLatin1String(kCascadeClickName),
                                       Qt::FindDirectChildrenOnly))
            new CascadeClick(menu);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // The constructor installs the filter on a QMenu and nowhere else, which the cast relies
        // on.
        auto* menu = static_cast<QMenu*>(watched);
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseButtonRelease: {
            const auto* mouse = static_cast<QMouseEvent*>(event);
            QAction* item = menu->actionAt(mouse->position().toPoint());
            if (!conditionalCascade(item))
                return false;
            // Press and double click are swallowed without effect; the default runs on release,
            // and on the item under the pointer at that moment.
            if (event->type() == QEvent::MouseButtonRelease)
                runDefault(menu, item);
            return true;
        }
        case QEvent::KeyPress: {
            const int key = static_cast<QKeyEvent*>(event)->key();
            // Return and Enter act like a click on the highlighted item. Other keys stay with Qt,
            // so the submenu can still be opened from the keyboard.
            if (key != Qt::Key_Return && key != Qt::Key_Enter)
                return false;
            QAction* item = menu->activeAction();
            if (!conditionalCascade(item))
                return false;
            runDefault(menu, item);
            return true;
        }
        default:
            return false;
        }
    }
};

/// Fills the frame's system menu into menu: the same actions, so they act as they do there.
void mirrorSystemMenu(QMenu* menu, RyFrameWindow* frame) {
    // clear() deletes just the actions the menu itself owns; those borrowed from the system menu
    // are merely taken out.
    menu->clear();
    menu->addActions(frame->systemMenu()->actions());
}

} // namespace

// An action without an id reads as 0, the same as a null action, so 0 can't tell items apart.
int RyMenuItemId(const QAction* action) {
    return action ? action->property(kMenuIdProperty).toInt() : 0;
}

QAction* RyMenuItem(QMenu* menu, int id, bool deep) {
    std::set<QMenu*> seen;
    return findItem(menu, id, deep, seen);
}

void RyAppendMenuEntries(QMenu* menu, const std::vector<RyMenuEntry>& entries) {
    for (const RyMenuEntry& entry : entries) {
        QAction* action = nullptr;
        // The submenu is tested first, so an entry with both a submenu and a null text becomes a
        // cascade, not a separator. A text that is empty but not null makes an ordinary item.
        if (!entry.submenu.empty()) {
            auto* submenu = new QMenu(entry.text, menu);
            RyAppendMenuEntries(submenu, entry.submenu);
            action = menu->addMenu(submenu);
        } else if (entry.text.isNull()) {
            action = menu->addSeparator();
        } else {
            action = menu->addAction(entry.text);
        }
        // For a cascade this is the submenu's own menu action, so its id is found in the parent
        // menu like that of a plain item.
        action->setProperty(kMenuIdProperty, entry.id);
    }
}

// Registering an id again replaces its builder; menus already loaded stay as they are.
void RyRegisterMenu(int menuId, RyMenuBuilder builder) {
    menuRegistry()[menuId] = std::move(builder);
}

void RyRegisterMenu(int menuId, std::vector<RyMenuEntry> entries) {
    // The lambda keeps the entries, so each load builds a fresh menu from the same list.
    RyRegisterMenu(menuId, [entries = std::move(entries)](QMenu& menu) {
        RyAppendMenuEntries(&menu, entries);
    });
}

QMenu* RyLoadMenu(int menuId, QWidget* parent) {
    const auto found = menuRegistry().find(menuId);
    if (found == menuRegistry().end() || !found->second)
        return nullptr;
    // The new menu belongs to parent; with a null parent the caller has to delete it.
    auto* menu = new QMenu(parent);
    found->second(*menu);
    return menu;
}

int RySetMenuItem(QMenu* menu, QMenu* submenu, int referenceId, int where, int id,
                  const QString& text) {
    if (!menu)
        return RY_MENU_FAILED;
    // An id already present is just renamed, before where and the reference are looked at, so
    // repeating a call doesn't insert the item twice.
    if (QAction* existing = RyMenuItem(menu, id)) {
        existing->setText(text);
        return RY_MENU_RENAMED;
    }
    if (where != RY_MENU_BEFORE && where != RY_MENU_AFTER)
        return RY_MENU_FAILED;
    QAction* reference = RyMenuItem(menu, referenceId);
    std::set<QMenu*> seen;
    QMenu* holder = reference ? holderOf(menu, reference, seen) : nullptr;
    if (!holder)
        return RY_MENU_FAILED;
    QAction* before = reference;
    if (where == RY_MENU_AFTER) {
        const QList<QAction*> actions = holder->actions();
        // With items 10, 20, 30, inserting after 20 gives index 2 and so goes before 30. After 30
        // the index is 3, past the end, and the null pointer makes insertAction append.
        const qsizetype at = actions.indexOf(reference) + 1;
        before = at < actions.size() ? actions[at] : nullptr;
    }
    QAction* action = nullptr;
    // The submenu's own menu action is inserted, so setting the text also changes the submenu's
    // title. Inserting it doesn't pass ownership of the submenu to the holder.
    if (submenu) {
        action = submenu->menuAction();
        action->setText(text);
        holder->insertAction(before, action);
    } else if (text.isNull()) {
        action = new QAction(holder);
        action->setSeparator(true);
        holder->insertAction(before, action);
    } else {
        action = new QAction(text, holder);
        holder->insertAction(before, action);
    }
    action->setProperty(kMenuIdProperty, id);
    return RY_MENU_INSERTED;
}

QMenu* RyFramePopupMenu(QWidget* window) {
    RyFrameWindow* frame = RyFindFrameParent(window);
    if (!frame)
        return nullptr;
    // The frame's popup is kept as a named direct child of its system menu, with no pointer stored
    // elsewhere.
    return frame->systemMenu()->findChild<QMenu*>(QLatin1String(kFramePopupName),
                                                  Qt::FindDirectChildrenOnly);
}

QMenu* RyLoadPopupMenu(QWidget* window, int menuId, int cascadeId) {
    RyFrameWindow* frame = RyFindFrameParent(window);
    if (!frame)
        return nullptr;
    // The new menu is loaded before the previous one is given up, so an unknown id leaves the
    // frame's present popup in place.
    QMenu* menu = RyLoadMenu(menuId, frame->systemMenu());
    if (!menu)
        return nullptr;
    if (QMenu* previous = RyFramePopupMenu(frame)) {
        // Deletion waits for the event loop, as the old menu may still be in use. Taking its name
        // away now keeps RyFramePopupMenu from finding it until then.
        previous->setObjectName(QString());
        previous->deleteLater();
    }
    menu->setObjectName(QLatin1String(kFramePopupName));
    if (QAction* cascade = RyMenuItem(menu, cascadeId)) {
        QMenu* system = cascade->menu();
        // A submenu the builder already gave the item is reused, but mirroring replaces its
        // contents.
        if (!system) {
            system = new QMenu(cascade->text(), menu);
            cascade->setMenu(system);
        }
        mirrorSystemMenu(system, frame);
        // Items the frame gets later show up as well.
        const QPointer<RyFrameWindow> guard(frame);
        QObject::connect(system, &QMenu::aboutToShow, system, [system, guard] {
            if (guard)
                mirrorSystemMenu(system, guard);
        });
    }
    return menu;
}

QPoint RyContextMenuPoint(QWidget* parent, QContextMenuEvent::Reason reason) {
    if (!parent)
        return {};
    // For a menu asked for with the mouse, the pointer decides. From the keyboard the place is
    // sought in turn at the current item of an item view, at the text cursor of the focused
    // widget, and in the middle of parent.
    if (reason != QContextMenuEvent::Keyboard)
        return parent->mapFromGlobal(QCursor::pos());
    auto* view = qobject_cast<QAbstractItemView*>(parent);
    // Context menu events of an item view reach its viewport, so parent may be that viewport;
    // another child of the view doesn't count.
    if (!view && parent->parentWidget()) {
        view = qobject_cast<QAbstractItemView*>(parent->parentWidget());
        if (view && view->viewport() != parent)
            view = nullptr;
    }
    if (view && view->currentIndex().isValid()) {
        QWidget* viewport = view->viewport();
        // Cutting the item to the visible part leaves an empty rectangle when it is scrolled out
        // of sight, and the next place is tried.
        const QRect item = view->visualRect(view->currentIndex()) & viewport->rect();
        if (!item.isEmpty())
            return parent->mapFromGlobal(
                viewport->mapToGlobal(QPoint(item.left(), item.center().y())));
    }
    QWidget* focus = parent->focusWidget();
    if (!focus || (focus != parent && !parent->isAncestorOf(focus)))
        focus = parent;
    if (focus->testAttribute(Qt::WA_InputMethodEnabled)) {
        const QRect cursor = focus->inputMethodQuery(Qt::ImCursorRectangle).toRect();
        // The bottom of the cursor rectangle is used so that the menu opens below the line being
        // typed.
        if (cursor.isValid())
            return parent->mapFromGlobal(focus->mapToGlobal(cursor.bottomLeft()));
    }
    return parent->rect().center();
}

bool RyPopupMenuAt(QWidget* parent, QWidget* owner, QMenu* menu, const QPoint& at) {
    if (!parent || !menu)
        return false;
    // The route gets its owner before popup(), which returns at once; the choice arrives later
    // through the menu's signals.
    PopupRoute::of(menu)->showFor(owner ? owner : frameClient(parent), parent);
    menu->popup(parent->mapToGlobal(at));
    return true;
}

bool RyPopupMenuAtPointer(QWidget* owner, QWidget* parent, QMenu* menu,
                          QContextMenuEvent::Reason reason) {
    if (!parent)
        return false;
    // Without a menu the frame's loaded popup is shown, and the owner is dropped so that the
    // frame's client hears it. If the frame has none, RyPopupMenuAt returns false.
    if (!menu) {
        menu = RyFramePopupMenu(parent);
        owner = nullptr;
    }
    return RyPopupMenuAt(parent, owner, menu, RyContextMenuPoint(parent, reason));
}

bool RySetConditionalCascade(QMenu* menu, int itemId, int defaultId) {
    QAction* item = RyMenuItem(menu, itemId);
    QMenu* submenu = item ? item->menu() : nullptr;
    // The default must be a direct item of the submenu. If any of the three lookups fails, nothing
    // has been changed yet.
    QAction* chosen = submenu ? RyMenuItem(submenu, defaultId, false) : nullptr;
    if (!chosen)
        return false;
    std::set<QMenu*> seen;
    // Mouse and key events for the item arrive at the menu that shows it, which may lie deeper
    // than menu, so the filter goes there.
    if (QMenu* holder = holderOf(menu, item, seen))
        CascadeClick::install(holder);
    if (QAction* previous = submenu->defaultAction(); previous && previous != chosen)
        previous->setChecked(false);
    submenu->setProperty(kConditionalProperty, true);
    submenu->setDefaultAction(chosen);
    chosen->setCheckable(true);
    chosen->setChecked(true);
    if (!submenu->findChild<QObject*>(QLatin1String(kDefaultCheckName),
                                      Qt::FindDirectChildrenOnly)) {
        // Choosing the checked default would take its check mark away.
        auto* keeper = new QObject(submenu);
        keeper->setObjectName(QLatin1String(kDefaultCheckName));
        // The default is read at the time of the choice, so one keeper serves the submenu even
        // after a later call picks another default.
        QObject::connect(submenu, &QMenu::triggered, keeper, [submenu] {
            if (QAction* current = submenu->defaultAction())
                current->setChecked(true);
        });
    }
    return true;
}

bool RyCheckMenuItem(QMenu* menu, int id, bool on, bool invert) {
    // invert flips the request: on with invert gives false, off with invert gives true. The state
    // is returned even if no such item exists.
    const bool state = on != invert;
    if (QAction* item = RyMenuItem(menu, id)) {
        item->setCheckable(true);
        item->setChecked(state);
    }
    return state;
}

QAction* RySysMenuItem(QWidget* window, int id) {
    RyFrameWindow* frame = RyFindFrameParent(window);
    if (!frame)
        return nullptr;
    // Just the system menu's own items are searched, not its submenus.
    for (QAction* action : frame->systemMenu()->actions()) {
        if (action->property(kMenuIdProperty).toInt() == id)
            return action;
    }
    return nullptr;
}

QAction* RyAddSysMenuItem(QWidget* window, int id, const QString& text) {
    if (QAction* existing = RySysMenuItem(window, id)) {
        existing->setText(text);
        return existing;
    }
    RyFrameWindow* frame = RyFindFrameParent(window);
    if (!frame)
        return nullptr;
    QMenu* menu = frame->systemMenu();
    QAction* close = frame->closeAction();
    const QList<QAction*> actions = menu->actions();
    const qsizetype closeAt = actions.indexOf(close);
    QAction* before = close;
    // New items go above the separator over the close item. With Move, separator, Close the close
    // item is at 2 and the insertion point is the separator at 1. Without a separator one is
    // added, and later calls find it, so added items line up in call order.
    if (closeAt > 0 && actions[closeAt - 1]->isSeparator())
        before = actions[closeAt - 1];
    else
        before = menu->insertSeparator(close);
    auto* action = new QAction(text, menu);
    action->setProperty(kMenuIdProperty, id);
    menu->insertAction(before, action);
    return action;
}

QMenu* RyAddWindowListMenu(QMenu* menu, const QString& text, QAction* before) {
    auto* list = new QMenu(text, menu);
    if (before)
        menu->insertMenu(before, list);
    else
        menu->addMenu(list);
    // The list is filled anew at each opening, so titles, the active window's check mark and
    // closed windows are up to date.
    QObject::connect(list, &QMenu::aboutToShow, list, [list] { fillWindowList(list); });
    return list;
}

} // namespace orvel
