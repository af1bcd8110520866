/*
 * Drives the menu helpers with a small fixture menu, from editing items by id to real clicks,
 * hovering and keys on shown popups. The fixture is registered once for the whole run, while the
 * context, profile and temporary directory are made anew for each test. Popups report a chosen id
 * and their closing to an owner, or to the client of the frame when no owner is given; a recording
 * client stores these reports for comparison. Popup calls return while the menu is still open, so
 * tests wait for exposure before sending input.
 */
#include "RyWinLib/RyFrame.h"
#include "RyWinLib/ui/RyFrameWindow.h"
#include "RyWinLib/ui/RyMenus.h"
#include "RyWinLib/ui/RyWindow.h"
#include "platform/Profile.h"
#include "support/TempDir.h"

#include <QAction>
#include <QDir>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>

#include <memory>
#include <vector>

using namespace orvel;

namespace {

/// A window that records what its popup menus tell it; a chosen item of the cascade 40 becomes
/// its default, as the pages keep their last choice.
class MenuClient : public QWidget, public RyMenuOwner {
public:
    // Moving the default from inside the report is what lets the next click on the cascade item
    // repeat the last choice. Ids other than 41 and 42 are recorded only.
    void menuCommand(int id) override {
        commands.push_back(id);
        if (cascadeMenu && (id == 41 || id == 42))
            RySetConditionalCascade(cascadeMenu, 40, id);
    }
    // Tests wait for this record instead of comparing at once, since the end of a menu may be
    // reported after the click has returned.
    void menuEnd(QMenu* menu) override { ended.push_back(menu); }

    // Borrowed, not owned. Null means that choices are recorded without moving a default.
    QMenu* cascadeMenu = nullptr;
    std::vector<int> commands;
    std::vector<QMenu*> ended;
};

constexpr int kPopupId = 4096;
constexpr int kSystemCascadeId = 0x100;

/// 10 "Eins", 20 "Zwei", separator 25, 30 "Mehr" > 31 "Drei", 40 "Auswahl" > 41 "Alle",
/// 42 "Keine", then the system menu's place 0x100.
std::vector<RyMenuEntry> fixtureEntries() {
    // A null text makes a separator, and a non-empty child list makes a submenu. The last entry
    // has no children here; the frame's system menu is put behind it when a popup is loaded for a
    // frame.
    return {{10, QStringLiteral("&Eins"), {}},
            {20, QStringLiteral("&Zwei"), {}},
            {25, QString(), {}},
            {30, QStringLiteral("&Mehr"), {{31, QStringLiteral("&Drei"), {}}}},
            {40,
             QStringLiteral("&auswählen"),
             {{41, QStringLiteral("&alle"), {}}, {42, QStringLiteral("&keine"), {}}}},
            {kSystemCascadeId, QStringLiteral("&Fenster"), {}}};
}

// Lists the direct items only, separators included, so a change inside a submenu shows up only
// when that submenu is passed in.
std::vector<int> ids(QMenu* menu) {
    std::vector<int> result;
    for (QAction* action : menu->actions())
        result.push_back(RyMenuItemId(action));
    return result;
}

QString screenshotDir() {
    const QString dir = QCoreApplication::applicationDirPath() + QStringLiteral("/screenshots");
    QDir().mkpath(dir);
    return dir;
}

// The position is in the menu's own coordinates. Show the menu first, so that it is laid out and
// receives the click as a user's would arrive.
void clickItem(QMenu* menu, QAction* item) {
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(item).center());
}

} // namespace

class RyMenusTest : public QObject {
    Q_OBJECT

private:
    // Lives for the whole run, unlike the members below, which are renewed or cleared around each
    // test.
    std::unique_ptr<RyQtWindowSystem> windows_;
    std::unique_ptr<test::TempDir> dir_;
    std::unique_ptr<RyContext> names_;
    // Set by openFrame and deleted in cleanup. Tests that open no frame leave it null, and
    // deleting null does nothing.
    RyFrameWindow* frame_ = nullptr;
    MenuClient* client_ = nullptr;
    // Built on the first showing and kept until cleanup, so a default chosen in one showing is
    // still there in the next.
    std::unique_ptr<QMenu> menu_;

    void openFrame() {
        names_->windowName = "Main";
        RyMainFrameParams params;
        params.title = "Menüs";
        params.context = RyCreateContext(*names_);
        // Creating the frame calls this factory, which is how client_ gets its value; use it only
        // after openFrame.
        params.client = [this](RyFrameWindow&) -> QWidget* {
            client_ = new MenuClient;
            return client_;
        };
        frame_ = RyCreateMainFrame(std::move(params));
        QVERIFY(frame_);
    }

    /// The fixture menu with the cascade 40 made conditional (default 41), shown for client_.
    QMenu* showCascadeMenu(MenuClient& owner) {
        // Runs once per test. Later showings skip it, as resetting the default to 41 would wipe
        // out the choice whose repetition is tested. The owner is linked here too, so a test
        // should keep to one owner.
        if (!menu_) {
            menu_ = std::make_unique<QMenu>();
            RyAppendMenuEntries(menu_.get(), fixtureEntries());
            owner.cascadeMenu = menu_.get();
            if (!RySetConditionalCascade(menu_.get(), 40, 41))
                return nullptr;
        }
        // The same object serves as the receiver of the reports and as the window the position
        // refers to.
        RyPopupMenuAt(&owner, &owner, menu_.get(), QPoint(5, 5));
        if (!QTest::qWaitForWindowExposed(menu_.get()))
            return nullptr;
        return menu_.get();
    }

private slots:
    // The registry is filled once, as the fixture does not change. Tests that edit a menu work on
    // their own copy built from the entries.
    void initTestCase() {
        windows_ = std::make_unique<RyQtWindowSystem>();
        RyRegisterMenu(kPopupId, fixtureEntries());
    }

    void init() {
        dir_ = std::make_unique<test::TempDir>("menus");
        names_ = std::make_unique<RyContext>();
        names_->applicationName = "OrvelPM";
        names_->profile = std::make_unique<Profile>(dir_->file("Orvel.ini"));
    }

    // Order matters: the menu goes before the frame, and the frame before the names its context
    // was created from. The directory is last because the profile held by the names refers to a
    // file in it.
    void cleanup() {
        menu_.reset();
        delete frame_;
        frame_ = nullptr;
        client_ = nullptr;
        names_.reset();
        dir_.reset();
    }

    // The id is looked up first. If it exists anywhere in the menu the item is renamed and the
    // reference and position play no part; otherwise a new item goes next to the reference.
    void setMenuItemRenamesInsertsOrFails_data() {
        QTest::addColumn<int>("referenceId");
        QTest::addColumn<int>("where");
        QTest::addColumn<int>("id");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("withSubmenu");
        QTest::addColumn<int>("result");
        // The ids of the menu that holds item id afterwards (or of the top menu on failure).
        QTest::addColumn<std::vector<int>>("order");

        const std::vector<int> unchanged{10, 20, 25, 30, 40, kSystemCascadeId};
        const QString text = QStringLiteral("Neu");
        // Neither 999 nor 7 would be accepted for an insertion, so success shows that they are not
        // looked at for an existing id.
        QTest::newRow("existing id renamed, reference ignored")
            << 999 << 7 << 20 << text << false << RY_MENU_RENAMED << unchanged;
        QTest::newRow("existing id in a submenu renamed")
            << 999 << 1 << 31 << text << false << RY_MENU_RENAMED << std::vector<int>{31};
        QTest::newRow("before the reference")
            << 20 << RY_MENU_BEFORE << 15 << text << false << RY_MENU_INSERTED
            << std::vector<int>{10, 15, 20, 25, 30, 40, kSystemCascadeId};
        // Gives the same order as the row above, since after 10 and before 20 are the same gap.
        QTest::newRow("after the reference")
            << 10 << RY_MENU_AFTER << 15 << text << false << RY_MENU_INSERTED
            << std::vector<int>{10, 15, 20, 25, 30, 40, kSystemCascadeId};
        QTest::newRow("after the last item")
            << kSystemCascadeId << RY_MENU_AFTER << 99 << text << false << RY_MENU_INSERTED
            << std::vector<int>{10, 20, 25, 30, 40, kSystemCascadeId, 99};
        // The new item joins the menu that holds its reference, here the submenu of 30, and not
        // the top level.
        QTest::newRow("next to a reference in a submenu")
            << 31 << RY_MENU_BEFORE << 32 << text << false << RY_MENU_INSERTED
            << std::vector<int>{32, 31};
        // A null text inserts a separator, which still carries its id and can stand right beside
        // separator 25.
        QTest::newRow("separator without text")
            << 20 << RY_MENU_AFTER << 21 << QString() << false << RY_MENU_INSERTED
            << std::vector<int>{10, 20, 21, 25, 30, 40, kSystemCascadeId};
        QTest::newRow("submenu") << 10 << RY_MENU_BEFORE << 5 << text << true << RY_MENU_INSERTED
                                 << std::vector<int>{5, 10, 20, 25, 30, 40, kSystemCascadeId};
        QTest::newRow("missing reference")
            << 77 << RY_MENU_BEFORE << 15 << text << false << RY_MENU_FAILED << unchanged;
        // The reference 10 exists, so the failure comes from the position 3 alone.
        QTest::newRow("neither before nor after")
            << 10 << 3 << 15 << text << false << RY_MENU_FAILED << unchanged;
    }

    void setMenuItemRenamesInsertsOrFails() {
        QFETCH(int, referenceId);
        QFETCH(int, where);
        QFETCH(int, id);
        QFETCH(QString, text);
        QFETCH(bool, withSubmenu);
        QFETCH(int, result);
        QFETCH(std::vector<int>, order);

        QMenu menu;
        RyAppendMenuEntries(&menu, fixtureEntries());
        // Owned by the menu on the stack, so it is released with it.
        auto* submenu = withSubmenu ? new QMenu(&menu) : nullptr;
        QCOMPARE(RySetMenuItem(&menu, submenu, referenceId, where, id, text), result);

        QAction* item = RyMenuItem(&menu, id);
        // A failed call must leave no trace: no item with the new id, and the same order as
        // before.
        if (result == RY_MENU_FAILED) {
            QVERIFY(!item);
            QCOMPARE(ids(&menu), order);
            return;
        }
        QVERIFY(item);
        QCOMPARE(item->isSeparator(), text.isNull());
        if (!text.isNull())
            QCOMPARE(item->text(), text);
        // Also covers the rows without a submenu, where both sides are null.
        QCOMPARE(item->menu(), submenu);
        // The ids 31 and 32 belong in the submenu of 30; every other row is checked at the top
        // level.
        QMenu* holder = id == 31 || id == 32 ? RyMenuItem(&menu, 30)->menu() : &menu;
        QCOMPARE(ids(holder), order);
    }

    void setMenuItemWithoutMenuFails() {
        QCOMPARE(RySetMenuItem(nullptr, nullptr, 10, RY_MENU_BEFORE, 15, QStringLiteral("x")),
                 RY_MENU_FAILED);
    }

    void menusAreBuiltFromTheRegistry() {
        QWidget parent;
        // An id that was not registered yields null, not an empty menu.
        QVERIFY(!RyLoadMenu(0x7777, &parent));
        QMenu* menu = RyLoadMenu(kPopupId, &parent);
        QVERIFY(menu);
        QCOMPARE(menu->parent(), &parent);
        QCOMPARE(ids(menu), (std::vector<int>{10, 20, 25, 30, 40, kSystemCascadeId}));
        QVERIFY(RyMenuItem(menu, 25)->isSeparator());
        QCOMPARE(RyMenuItem(menu, 31)->text(), QStringLiteral("&Drei"));
        // Passing false limits the search to the top level, so 31, found inside the submenu a
        // moment ago, is no longer found.
        QVERIFY(!RyMenuItem(menu, 31, false));
        // Every load is a menu of its own.
        QMenu* again = RyLoadMenu(kPopupId, &parent);
        QVERIFY(again && again != menu);
    }

    // The state meant is on, flipped when invert is set: on with invert gives false, off with
    // invert gives true. The row for id 77 expects false with no item to check.
    void checkMenuItemSetsTheStateMeant_data() {
        QTest::addColumn<int>("id");
        QTest::addColumn<bool>("on");
        QTest::addColumn<bool>("invert");
        QTest::addColumn<bool>("state");
        QTest::newRow("on") << 10 << true << false << true;
        QTest::newRow("off") << 10 << false << false << false;
        QTest::newRow("on inverted") << 10 << true << true << false;
        QTest::newRow("off inverted") << 10 << false << true << true;
        QTest::newRow("in a submenu") << 31 << true << false << true;
        QTest::newRow("missing item") << 77 << true << true << false;
    }

    void checkMenuItemSetsTheStateMeant() {
        QFETCH(int, id);
        QFETCH(bool, on);
        QFETCH(bool, invert);
        QFETCH(bool, state);
        QMenu menu;
        RyAppendMenuEntries(&menu, fixtureEntries());
        // The opposite first, so that a state left alone shows.
        RyCheckMenuItem(&menu, id, !state, false);
        // The call returns the state it has set, so callers need not look the item up again. For
        // the missing item this return value is all there is to compare.
        QCOMPARE(RyCheckMenuItem(&menu, id, on, invert), state);
        if (QAction* item = RyMenuItem(&menu, id))
            QCOMPARE(item->isChecked(), state);
    }

    void conditionalCascadeNeedsASubmenuAndItsDefault() {
        QMenu menu;
        RyAppendMenuEntries(&menu, fixtureEntries());
        // Three reasons for refusal: item 10 has no submenu, 31 exists but lies in the submenu of
        // 30 and not of 40, and 77 is not in the menu. None of them may leave a default behind, as
        // the next check confirms.
        QVERIFY(!RySetConditionalCascade(&menu, 10, 41));
        QVERIFY(!RySetConditionalCascade(&menu, 40, 31));
        QVERIFY(!RySetConditionalCascade(&menu, 77, 41));
        QVERIFY(RyMenuItem(&menu, 40)->menu()->defaultAction() == nullptr);

        // The default is also shown as a check mark, and only one item carries it: moving the
        // default from 41 to 42 clears the mark on 41.
        QVERIFY(RySetConditionalCascade(&menu, 40, 41));
        QVERIFY(RyMenuItem(&menu, 41)->isChecked());
        QVERIFY(RySetConditionalCascade(&menu, 40, 42));
        QVERIFY(!RyMenuItem(&menu, 41)->isChecked());
        QVERIFY(RyMenuItem(&menu, 42)->isChecked());
        QCOMPARE(RyMenuItem(&menu, 40)->menu()->defaultAction(), RyMenuItem(&menu, 42));

        // Choosing the default, which nobody moves, leaves its mark in place.
        RyMenuItem(&menu, 42)->trigger();
        // Triggering a checkable action normally toggles it, which would clear the mark on 42. No
        // owner is attached here to set the default again, so the cascade itself has to keep the
        // mark.
        QVERIFY(RyMenuItem(&menu, 42)->isChecked());
    }

    void conditionalCascadeRepeatsItsDefault() {
        MenuClient owner;
        owner.resize(300, 200);
        owner.show();
        QMenu* menu = showCascadeMenu(owner);
        QVERIFY(menu);
        QAction* cascade = RyMenuItem(menu, 40);
        QMenu* submenu = cascade->menu();

        // A click on the cascade item runs its default and closes the menu.
        clickItem(menu, cascade);
        QVERIFY(!menu->isVisible());
        QVERIFY(!submenu->isVisible());
        // The owner sees the id of the default, 41, and not that of the cascade item, 40.
        QCOMPARE(owner.commands, std::vector<int>{41});
        QTRY_COMPARE(owner.ended, std::vector<QMenu*>{menu});

        // Hovering opens the submenu; the item chosen there becomes the default and its mark.
        menu = showCascadeMenu(owner);
        QVERIFY(menu);
        // Submenus open after a short hover delay, hence the waiting check before the click.
        QTest::mouseMove(menu, menu->actionGeometry(cascade).center());
        QTRY_VERIFY(submenu->isVisible());
        clickItem(submenu, RyMenuItem(submenu, 42));
        // The owner's handler has already run by now and made 42 the default, so the mark has
        // moved as well.
        QCOMPARE(owner.commands, (std::vector<int>{41, 42}));
        QVERIFY(RyMenuItem(submenu, 42)->isChecked());
        QVERIFY(!RyMenuItem(submenu, 41)->isChecked());

        // The next click on the cascade item repeats that choice, and its mark stays.
        menu = showCascadeMenu(owner);
        QVERIFY(menu);
        clickItem(menu, cascade);
        QCOMPARE(owner.commands, (std::vector<int>{41, 42, 42}));
        QVERIFY(RyMenuItem(submenu, 42)->isChecked());

        // From the keyboard: Right opens the submenu, Enter on the item runs the default.
        menu = showCascadeMenu(owner);
        QVERIFY(menu);
        // Keys act on the active item, so the cascade item is activated before each of the two key
        // presses.
        menu->setActiveAction(cascade);
        QTest::keyClick(menu, Qt::Key_Right);
        QTRY_VERIFY(submenu->isVisible());
        // Escape closes the submenu alone. The parent menu must stay open for Enter to reach the
        // cascade item.
        QTest::keyClick(submenu, Qt::Key_Escape);
        QTRY_VERIFY(!submenu->isVisible());
        QVERIFY(menu->isVisible());
        menu->setActiveAction(cascade);
        QTest::keyClick(menu, Qt::Key_Return);
        QVERIFY(!menu->isVisible());
        // Opening and leaving the submenu added no command; the single new 42 comes from Enter.
        QCOMPARE(owner.commands, (std::vector<int>{41, 42, 42, 42}));
    }

    void framePopupMenuCommandsGoToTheClient() {
        openFrame();
        QVERIFY(!RyLoadPopupMenu(client_, 0x7777, kSystemCascadeId));
        QMenu* first = RyLoadPopupMenu(client_, kPopupId, kSystemCascadeId);
        QVERIFY(first);
        // Becomes null once the first popup is deleted. A frame keeps one popup, so loading
        // another replaces it; the deletion may need the event loop, hence the waiting check.
        QPointer<QMenu> replaced(first);
        QMenu* popup = RyLoadPopupMenu(client_, kPopupId, kSystemCascadeId);
        QVERIFY(popup && popup != first);
        QCOMPARE(RyFramePopupMenu(client_), popup);
        QTRY_VERIFY(!replaced);

        // The frame's system menu sits behind the cascade item, items added later included.
        QAction* standard = RyAddSysMenuItem(frame_, 1286, QStringLiteral("Standardgröße"));
        // Watches the system item directly, because its choice is not reported to the client.
        QSignalSpy standardChosen(standard, &QAction::triggered);
        QMenu* system = RyMenuItem(popup, kSystemCascadeId)->menu();
        QVERIFY(system);
        QVERIFY(system->actions().contains(frame_->closeAction()));

        // A null menu selects the popup loaded for the client's frame, and a null owner sends the
        // reports to the client.
        QVERIFY(RyPopupMenuAtPointer(nullptr, client_, nullptr));
        QVERIFY(QTest::qWaitForWindowExposed(popup));
        clickItem(popup, RyMenuItem(popup, 20));
        QCOMPARE(client_->commands, std::vector<int>{20});
        QTRY_COMPARE(client_->ended, std::vector<QMenu*>{popup});

        // A system menu item acts by itself and is not the client's command.
        QVERIFY(RyPopupMenuAtPointer(nullptr, client_, nullptr, QContextMenuEvent::Keyboard));
        QVERIFY(QTest::qWaitForWindowExposed(popup));
        QTest::mouseMove(popup,
                         popup->actionGeometry(RyMenuItem(popup, kSystemCascadeId)).center());
        QTRY_VERIFY(system->isVisible());
        // This item was added after the popup had been loaded, so the submenu cannot be a snapshot
        // taken at loading.
        QVERIFY(system->actions().contains(standard));
        clickItem(system, standard);
        QCOMPARE(standardChosen.count(), 1);
        // Still just the earlier 20: the system item fired its own signal and nothing reached the
        // client.
        QCOMPARE(client_->commands, std::vector<int>{20});

        // A menu of its own without owner reports to the client as well.
        QMenu own;
        // Not loaded for the frame and passed in explicitly, so the frame's popup is not involved.
        RyAppendMenuEntries(&own, {{77, QStringLiteral("Sieben"), {}}});
        QVERIFY(RyPopupMenuAtPointer(nullptr, client_, &own));
        QVERIFY(QTest::qWaitForWindowExposed(&own));
        // Either mouse button chooses.
        QTest::mouseClick(&own, Qt::RightButton, {},
                          own.actionGeometry(RyMenuItem(&own, 77)).center());
        QCOMPARE(client_->commands, (std::vector<int>{20, 77}));
    }

    void popupWithoutParentOrMenuFails() {
        QMenu menu;
        QWidget alone;
        // A valid menu is not enough: without a parent both popup calls fail.
        QVERIFY(!RyPopupMenuAt(nullptr, nullptr, &menu, {}));
        QVERIFY(!RyPopupMenuAtPointer(nullptr, nullptr, &menu));
        // No frame, so no popup menu of its own.
        QVERIFY(!RyPopupMenuAtPointer(nullptr, &alone, nullptr));
        // The entries are registered, but a popup can only be kept by a frame and this widget has
        // none.
        QVERIFY(!RyLoadPopupMenu(&alone, kPopupId, kSystemCascadeId));
    }

    void keyboardContextMenuOpensAtTheCurrentItem() {
        QWidget window;
        window.resize(300, 400);
        auto* list = new QListWidget(&window);
        list->setGeometry(0, 0, 300, 300);
        for (int row = 0; row < 10; ++row)
            list->addItem(QStringLiteral("Zeile %1").arg(row));
        auto* field = new QLineEdit(QStringLiteral("Ein langer Text"), &window);
        field->setGeometry(0, 310, 300, 30);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        list->setCurrentRow(6);
        const QRect row = list->visualItemRect(list->item(6));
        // Keyboard focus may be reported for the list or for its viewport. The point comes back in
        // the coordinates of whichever was passed, so it goes through the window to the viewport
        // before it is compared with the row.
        for (QWidget* parent : {static_cast<QWidget*>(list), list->viewport()}) {
            const QPoint at = RyContextMenuPoint(parent, QContextMenuEvent::Keyboard);
            const QPoint inViewport =
                list->viewport()->mapFrom(&window, parent->mapTo(&window, at));
            QVERIFY2(row.contains(inViewport), parent->metaObject()->className());
        }

        // In a text field the menu follows the cursor.
        field->setFocus();
        field->setCursorPosition(1);
        // Positions 1 and 12 lie on the same line of text, so only x may grow, here by more than
        // 20 pixels.
        const QPoint nearStart = RyContextMenuPoint(field, QContextMenuEvent::Keyboard);
        field->setCursorPosition(12);
        const QPoint further = RyContextMenuPoint(field, QContextMenuEvent::Keyboard);
        // The rectangle is one pixel taller, so a point directly below the field's bottom row is
        // accepted too.
        QVERIFY(field->rect().adjusted(0, 0, 0, 1).contains(nearStart));
        QVERIFY(further.x() > nearStart.x() + 20);
        QCOMPARE(further.y(), nearStart.y());

        QWidget plain;
        plain.resize(80, 40);
        // A widget with neither items nor a cursor gets its centre. Coordinates run from 0 to 79
        // and 0 to 39, and halving rounds down to 39 and 19.
        QCOMPARE(RyContextMenuPoint(&plain, QContextMenuEvent::Keyboard), QPoint(39, 19));

        // When the mouse asks, the pointer decides, although row 6 is still current. The result is
        // relative to the widget, not to the screen.
        QCursor::setPos(list->mapToGlobal(QPoint(12, 34)));
        QCOMPARE(RyContextMenuPoint(list, QContextMenuEvent::Mouse), QPoint(12, 34));
    }

    void screenshotOfAPopupMenu() {
        MenuClient owner;
        owner.resize(300, 200);
        owner.show();
        QMenu* menu = showCascadeMenu(owner);
        QVERIFY(menu);
        QAction* cascade = RyMenuItem(menu, 40);
        menu->setActiveAction(cascade);
        QTest::mouseMove(menu, menu->actionGeometry(cascade).center());
        QTRY_VERIFY(cascade->menu()->isVisible());

        // Both menus where they stand on the screen, on one picture.
        QMenu* submenu = cascade->menu();
        // The smallest rectangle holding both menus, in screen coordinates. Subtracting its top
        // left corner places each grab: with menus at (100, 100) and (250, 180) the offsets are
        // (0, 0) and (150, 80).
        const QRect area = menu->geometry().united(submenu->geometry());
        QImage image(area.size(), QImage::Format_ARGB32);
        // A new image has undefined contents, and the two menus do not cover the whole rectangle.
        image.fill(Qt::white);
        QPainter painter(&image);
        painter.drawPixmap(menu->geometry().topLeft() - area.topLeft(), menu->grab());
        painter.drawPixmap(submenu->geometry().topLeft() - area.topLeft(), submenu->grab());
        // Drawing has to be finished before the image is saved.
        painter.end();
        QVERIFY(image.save(screenshotDir() + QStringLiteral("/popup_menu.png"), "PNG"));
    }
};

QTEST_MAIN(RyMenusTest)
#include "tst_ry_menus.moc"
