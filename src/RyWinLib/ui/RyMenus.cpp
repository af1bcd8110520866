#include "RyWinLib/ui/RyMenus.h"

#include "RyWinLib/ui/RyFrameWindow.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QPointer>

namespace orvel {
namespace {

constexpr const char* kMenuIdProperty = "ryMenuId";

/// The windows the list names: shown top-level windows with a title, menus and tips left out.
bool listed(const QWidget* widget) {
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
        const QPointer<QWidget> target(widget);
        QObject::connect(action, &QAction::triggered, list, [target] {
            if (!target)
                return;
            if (target->isMinimized())
                target->showNormal();
            target->raise();
            target->activateWindow();
        });
    }
}

} // namespace

QAction* RySysMenuItem(QWidget* window, int id) {
    RyFrameWindow* frame = RyFindFrameParent(window);
    if (!frame)
        return nullptr;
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
    QObject::connect(list, &QMenu::aboutToShow, list, [list] { fillWindowList(list); });
    return list;
}

} // namespace orvel
