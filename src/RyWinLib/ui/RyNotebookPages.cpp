/*
 * Creates, rebuilds, fills and searches a notebook that is a direct child of its owner widget, and
 * hooks keyboard and system-menu commands for it into the surrounding frame. A page is addressed
 * either by the page id the notebook hands out or by the dialog id of the window inside it;
 * RyFindPageId turns the second into the first. A page's window is a holder around the dialog, so
 * code that wants the dialog goes through RyPageWindow, while code that moves pages handles the
 * holder itself. The commands store no notebook pointer but look it up through the owner when they
 * run.
 */
#include "RyWinLib/ui/RyNotebook.h"

#include "RyWinLib/RyApiError.h"
#include "RyWinLib/RyText.h"
#include "RyWinLib/UserDialogs.h"
#include "RyWinLib/ui/RyFrameWindow.h"
#include "RyWinLib/ui/RyMenus.h"
#include "RyWinLib/ui/RyWindow.h"

#include <QAction>

namespace orvel {
namespace {

// Prefix of the action's object name; the command id is appended, so a lookup by name shows
// whether the frame already has that key.
constexpr const char* kKeyActionName = "RyNotebookKey";
// Set on a menu action once its signal is connected, so a later pass over the same frame does not
// run the command twice per click.
constexpr const char* kCommandConnectedProperty = "ryNotebookCommand";

} // namespace

// Looks at direct children alone, so a notebook nested inside a page is not taken for the owner's
// own. Returns null for a null owner or when there is none.
RyNotebook* RyFindNotebook(QWidget* owner) {
    if (!owner)
        return nullptr;
    const QList<RyNotebook*> notebooks =
        owner->findChildren<RyNotebook*>(Qt::FindDirectChildrenOnly);
    return notebooks.isEmpty() ? nullptr : notebooks.constFirst();
}

namespace {

/// The notebook commands on the owner's frame; made once per frame, each finds the owner's
/// notebook when it runs, so a re-created notebook is served by the same keys.
void addNotebookCommands(QWidget* client) {
    QWidget* frame = client->window();
    // A client that is its own top-level window has no frame around it to carry the commands.
    if (!frame || frame == client)
        return;
    // The actions belong to the frame and can outlive the client. The guarded pointer then reads
    // as null, RyFindNotebook returns null and the command ends quietly.
    const QPointer<QWidget> owner(client);
    auto command = [owner](int id) {
        RyNotebook* notebook = RyFindNotebook(owner.data());
        if (!notebook)
            return;
        const std::uint32_t top = notebook->topPage();
        switch (id) {
        case RY_CMD_FIRSTPAGE:
            notebook->turnToPage(notebook->queryPageId(0, BKA_FIRST));
            break;
        case RY_CMD_LASTPAGE:
            notebook->turnToPage(notebook->queryPageId(0, BKA_LAST));
            break;
        case RY_CMD_PREVPAGE:
            notebook->turnToPage(notebook->queryPageId(top, BKA_PREV));
            break;
        case RY_CMD_NEXTPAGE:
            notebook->turnToPage(notebook->queryPageId(top, BKA_NEXT));
            break;
        case RY_CMD_FOCUSPAGE:
            notebook->focusPage();
            break;
        case RY_CMD_FOCUSBOOK:
            notebook->setFocus(Qt::ShortcutFocusReason);
            break;
        case RY_CMD_STDSIZE:
            RyNotebookSizeFrame(owner.data(), 0);
            break;
        case RY_CMD_STDLAYOUT:
            RySendToAllPages(notebook, [](QWidget* dialog) -> std::intptr_t {
                if (RySecWindow* holder = RySecWindowOf(dialog))
                    holder->standardLayout();
                return 0;
            });
            // Last: the owner may replace the notebook.
            if (auto* receiver = dynamic_cast<RyNotebookOwner*>(owner.data()))
                receiver->notebookStandardLayout();
            break;
        default:
            break;
        }
    };

    struct Key {
        int id;
        Qt::Key key;
    };
    const Key keys[] = {{RY_CMD_FIRSTPAGE, Qt::Key_Home},  {RY_CMD_LASTPAGE, Qt::Key_End},
                        {RY_CMD_PREVPAGE, Qt::Key_PageUp}, {RY_CMD_NEXTPAGE, Qt::Key_PageDown},
                        {RY_CMD_FOCUSPAGE, Qt::Key_Down},  {RY_CMD_FOCUSBOOK, Qt::Key_Up}};
    for (const Key& key : keys) {
        const QString name = QStringLiteral("%1%2").arg(QLatin1String(kKeyActionName)).arg(key.id);
        if (frame->findChild<QAction*>(name, Qt::FindDirectChildrenOnly))
            continue;
        auto* action = new QAction(frame);
        action->setObjectName(name);
        action->setShortcut(QKeyCombination(Qt::AltModifier, key.key));
        // The key works wherever the focus is within the frame's window, not just on the notebook.
        action->setShortcutContext(Qt::WindowShortcut);
        QObject::connect(action, &QAction::triggered, frame,
                         [command, id = key.id] { command(id); });
        // Parenthood alone does not make a shortcut live; the action must also be added to a
        // widget.
        frame->addAction(action);
    }
    const std::pair<int, const char*> items[] = {{RY_CMD_STDSIZE, "Standardgröße"},
                                                 {RY_CMD_STDLAYOUT, "Standardlayout"}};
    for (const auto& [id, text] : items) {
        // The frame may have made the item itself; the notebook connects once all the same.
        QAction* action = RyAddSysMenuItem(frame, id, QString::fromUtf8(text));
        if (action && !action->property(kCommandConnectedProperty).toBool()) {
            action->setProperty(kCommandConnectedProperty, true);
            // The frame is the context object, so the connection ends with it. The init capture
            // copies the structured binding, which a plain capture cannot name before C++20.
            QObject::connect(action, &QAction::triggered, frame,
                             [command, id = id] { command(id); });
        }
    }
}

} // namespace

// A null client is accepted: the notebook then has no parent, gets no geometry and no commands.
RyNotebook* RyCreateNotebook(QWidget* client, std::uint32_t style, int id) {
    auto* notebook = new RyNotebook(client, style);
    RySetWindowId(notebook, id);
    if (client)
        notebook->setGeometry(client->rect());
    notebook->setVisible((style & WS_VISIBLE) != 0);
    if (client)
        addNotebookCommands(client);
    return notebook;
}

// Moves the page windows into a fresh notebook, keeping order, styles, texts and the top page.
// Page ids do not survive; the owner gets the new ones through notebookPageIds, in the old page
// order. With a null oldNotebook it creates an empty notebook and shows it.
RyNotebook* RyRecreateNotebook(RyNotebook* oldNotebook, QWidget* client, std::uint32_t style,
                               int id) {
    struct Kept {
        QPointer<QWidget> window;
        std::uint32_t style;
        std::string status;
        std::string tab;
    };
    std::vector<Kept> kept;
    std::size_t topIndex = 0;
    if (oldNotebook) {
        const std::vector<std::uint32_t> ids = oldNotebook->pageIds();
        for (std::size_t i = 0; i < ids.size(); ++i) {
            std::uint32_t pageStyle = oldNotebook->pageStyle(ids[i]);
            // A page marked both major and minor is carried over as major.
            if (pageStyle & BKA_MAJOR)
                pageStyle &= ~BKA_MINOR;
            // Everything is read here, before the windows are detached and the old notebook is
            // deleted.
            kept.push_back({oldNotebook->pageWindow(ids[i]), pageStyle,
                            oldNotebook->statusText(ids[i]), oldNotebook->tabText(ids[i])});
            if (ids[i] == oldNotebook->topPage())
                topIndex = i;
        }
        // The old notebook goes quietly: its owner hears nothing of the pages moving out.
        if (client)
            client->hide();
        oldNotebook->hide();
        oldNotebook->blockSignals(true);
        for (std::size_t i = 0; i < ids.size(); ++i) {
            if (QWidget* window = kept[i].window.data()) {
                window->hide();
                oldNotebook->setPageWindow(ids[i], nullptr);
                // A widget deletes its children, so each window must belong to the client before
                // the old notebook goes.
                window->setParent(client);
            }
        }
        delete oldNotebook;
    }

    RyNotebook* notebook = RyCreateNotebook(client, style, id);
    std::vector<std::uint32_t> newIds;
    for (const Kept& page : kept) {
        // Appending keeps the pages in their old order, so an index into kept, such as topIndex,
        // also fits newIds.
        const std::uint32_t pageId = notebook->insertPage(0, page.style, BKA_LAST).page;
        notebook->setStatusText(pageId, page.status);
        notebook->setTabText(pageId, page.tab);
        notebook->setPageWindow(pageId, page.window.data());
        newIds.push_back(pageId);
    }
    // The owner learns the new ids before the turn below, so it can already match the page that
    // comes up.
    if (auto* receiver = dynamic_cast<RyNotebookOwner*>(client))
        receiver->notebookPageIds(*notebook, newIds);
    if (topIndex < newIds.size())
        notebook->turnToPage(newIds[topIndex]);
    notebook->show();
    if (client)
        client->show();
    return notebook;
}

// Adds a page and puts the dialog from the resources into it. Returns the page id, or 0 if the
// notebook is null, the dialog template is missing or the insertion fails; the last two are also
// reported to the user.
std::uint32_t RyInsertPage(QWidget* owner, RyNotebook* notebook, const RyResourceModule* module,
                           int dialogId, const std::string& tabText, const std::string& statusText,
                           std::uint32_t relativePage, std::uint32_t style, void* createParams) {
    if (!notebook)
        return 0;
    const RyResourceModule& resources = module ? *module : RyResourceModule::program();
    const RyDialogTemplate* dialogTemplate = resources.dialog(dialogId);
    if (!dialogTemplate) {
        RyApiError(RyRef(owner), ERROR_INVALID_PARAMETER, tabText, "DosGetResource",
                   RyFormat("%lu", static_cast<unsigned long>(dialogId)));
        return 0;
    }
    // The upper 16 bits of style carry the insert position, the lower 16 the page style:
    // 0x00040001 gives order 4 and style bits 1. An upper half of 0 means the end.
    std::uint32_t order = style >> 16;
    if (order == 0)
        order = BKA_LAST;
    const std::uint32_t pageStyle = (style & 0xFFFF) | BKA_AUTOPAGESIZE | BKA_STATUSTEXTON;
    const RyPageInsert inserted = notebook->insertPage(relativePage, pageStyle, order);
    if (inserted.page == 0) {
        RyMessageBox(RyRef(owner),
                     RyFormat("Die Notebook-Seite konnte nicht erstellt werden\nFehlercode = %08lX",
                              static_cast<unsigned long>(inserted.error)),
                     tabText, 0, MB_OK | MB_ERROR);
        return 0;
    }
    const std::uint32_t page = inserted.page;
    std::string title = tabText;
    if (!statusText.empty()) {
        // A minor page with a status text but no tab text borrows the tab text of the major page
        // before it, cut to kTabTextLimit bytes. The holder window gets the same title.
        if ((pageStyle & BKA_MINOR) && title.empty()) {
            if (const std::uint32_t major = notebook->queryPageId(page, BKA_PREV | BKA_MAJOR))
                title = notebook->tabText(major).substr(0, kTabTextLimit);
        }
        notebook->setStatusText(page, statusText);
    }
    if (!title.empty())
        notebook->setTabText(page, title);

    RySecWindow* holder = RyCreateSecWin(owner, 0, *dialogTemplate, dialogId, title, createParams);
    notebook->setPageWindow(page, holder);
    if (holder->dialog())
        notebook->raiseLargestPageSize(notebook->calcPageRect(holder->dialogSize(), false));
    return page;
}

QWidget* RyPageWindow(RyNotebook* notebook, std::uint32_t page) {
    if (!notebook)
        return nullptr;
    // The cast yields null for a page without a window or with one that is no RySecWindow, so the
    // searches below pass over such pages.
    auto* holder = qobject_cast<RySecWindow*>(notebook->pageWindow(page));
    return holder ? holder->dialog() : nullptr;
}

// Returns the first match in page order, so with duplicate dialog ids the later pages are not
// found this way. 0 means not found.
std::uint32_t RyFindPageId(RyNotebook* notebook, int dialogId) {
    if (!notebook)
        return 0;
    for (const std::uint32_t page : notebook->pageIds()) {
        if (QWidget* dialog = RyPageWindow(notebook, page);
            dialog && RyWindowId(dialog) == dialogId)
            return page;
    }
    return 0;
}

QWidget* RyFindPageDialog(RyNotebook* notebook, int dialogId) {
    const std::uint32_t page = RyFindPageId(notebook, dialogId);
    return page ? RyPageWindow(notebook, page) : nullptr;
}

bool RyTurnToDialog(RyNotebook* notebook, int dialogId) {
    const std::uint32_t page = RyFindPageId(notebook, dialogId);
    return page != 0 && notebook->turnToPage(page);
}

// Unlike RyFindPageId this does not stop at the first match: each page with that dialog id gets
// the call, and the last answer wins. Answers 3 and then 5 return 5; no match returns 0.
std::intptr_t RySendToPage(RyNotebook* notebook, int dialogId, const RyPageCall& call) {
    if (!notebook)
        return 0;
    std::intptr_t answer = 0;
    for (const std::uint32_t page : notebook->pageIds()) {
        QWidget* dialog = RyPageWindow(notebook, page);
        if (dialog && RyWindowId(dialog) == dialogId)
            answer = call(dialog);
    }
    return answer;
}

// Returns the number of pages, not of calls: five pages of which three hold a dialog give three
// calls and the result 5.
std::size_t RySendToAllPages(RyNotebook* notebook, const RyPageCall& call) {
    if (!notebook)
        return 0;
    // The ids are held in a local list, so a call that adds or removes pages does not disturb the
    // loop.
    const std::vector<std::uint32_t> pages = notebook->pageIds();
    for (const std::uint32_t page : pages) {
        if (QWidget* dialog = RyPageWindow(notebook, page))
            call(dialog);
    }
    return pages.size();
}

void RyDeleteAllPages(RyNotebook* notebook) {
    if (!notebook)
        return;
    for (const std::uint32_t page : notebook->pageIds())
        delete notebook->pageWindow(page);
    notebook->deletePage(0, BKA_ALL);
}

// An unknown dialog id changes nothing; with duplicates the first page goes.
void RyDeletePage(RyNotebook* notebook, int dialogId) {
    const std::uint32_t page = RyFindPageId(notebook, dialogId);
    if (page == 0)
        return;
    delete RyPageWindow(notebook, page);
    notebook->deletePage(page, BKA_TAB);
}

// Fits the frame to the largest page. Returns false and leaves the frame's size alone if there is
// no notebook, no frame or no page size yet.
bool RyNotebookSizeFrame(QWidget* owner, std::uint32_t flags) {
    RyNotebook* notebook = RyFindNotebook(owner);
    RyFrameWindow* frame = RyFindFrameParent(owner);
    if (!notebook || !frame)
        return false;
    // Tab sizes that wait to be worked out would change the page sizes.
    if (notebook->relayoutWaiting())
        notebook->sendRelayout();
    if (notebook->largestPageSize().isEmpty())
        return false;
    // The client must hold the page plus what surrounds it: a 400 by 300 page with margins 5 left,
    // 5 right, 4 top and 6 bottom asks for 410 by 310.
    const QMargins margins = notebook->ownerMargins();
    const QSize size = notebook->largestPageSize() +
                       QSize(margins.left() + margins.right(), margins.top() + margins.bottom());
    // The frame's own parts around the client (menu, status bar) are the frame's business.
    RySizeFrameToClient(frame, size.width(), size.height(), flags);
    return true;
}

} // namespace orvel
