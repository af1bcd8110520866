/*
 * Builds notebooks with small dialogs as pages and checks their tabs, sizes, page handling, keys
 * and notices to the owner. The dialogs come from templates registered in module_ during
 * initTestCase, and bookWithPages turns the kPages table into a shown notebook that several tests
 * start from. A notebook lays itself out later than the call that asks for it, so tests that
 * measure tabs first wait until relayoutWaiting() is false. Owner records what the notebook
 * reports, for comparison afterwards. The last test covers the window that scrolls or stretches a
 * single dialog.
 */
#include "RyWinLib/RyFrame.h"
#include "RyWinLib/ui/RyFrameWindow.h"
#include "RyWinLib/ui/RyNotebook.h"
#include "RyWinLib/ui/RySecWindow.h"
#include "RyWinLib/ui/RyWindow.h"
#include "support/ScriptedDialogs.h"

#include <QDir>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QScrollBar>
#include <QTest>

#include <memory>

using namespace orvel;

namespace {

/// A window that owns a notebook and records what the notebook tells it.
class Owner : public QWidget, public RyNotebookOwner {
public:
    void notebookPageSelectionPending(RyNotebook&, std::uint32_t oldPage,
                                      std::uint32_t newPage) override {
        pending.emplace_back(oldPage, newPage);
    }
    void notebookPageSelected(RyNotebook&, std::uint32_t oldPage, std::uint32_t newPage) override {
        selected.emplace_back(oldPage, newPage);
    }
    void notebookPageIds(RyNotebook&, const std::vector<std::uint32_t>& newIds) override {
        // Replaces the earlier list, so ids holds the latest report alone; the recreation test
        // compares it with the ids of the new notebook.
        ids = newIds;
    }

    std::vector<std::pair<std::uint32_t, std::uint32_t>> pending;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> selected;
    std::vector<std::uint32_t> ids;
};

/// A dialog template: a plain widget of that size with an entry field.
RyDialogTemplate sized(int width, int height) {
    // The sizes are captured by value because the template is kept in the module and runs long
    // after sized() has returned. The widget is made without a parent, so the caller of the
    // template has to take it over.
    return [width, height](void*) -> QWidget* {
        auto* dialog = new QWidget;
        dialog->resize(width, height);
        // The entry field gives the page something that can take the focus, which the key test
        // needs when it moves from the notebook into the page.
        auto* edit = new QLineEdit(dialog);
        edit->setGeometry(10, 10, 120, 24);
        return dialog;
    };
}

// Pages may share a dialog: bookWithPages uses the small one for every entry of kPages. The large
// one is used for a single page, so a search by its id has one right result.
constexpr int kSmallDialog = 10;
constexpr int kLargeDialog = 11;

struct TestPage {
    const char* tab;
    const char* status;
    std::uint32_t kind;
};

// The tests count on this order. Pages 0, 1 and 4 are major; 2 and 3 are minor pages of 1, and 5
// is a minor page of 4. A new row changes the expected counts, and a longer text can change which
// tab is the widest.
const TestPage kPages[] = {
    {"~Datei", "Dateinamen", BKA_MAJOR},
    {"~Anlage", "Anlage auslesen/schreiben", BKA_MAJOR},
    {"~Service", "Service", BKA_MINOR},
    {"Erw. Service", "Erweiterter Service", BKA_MINOR},
    {"Gebühren", "Globale Gebühreneinstellung", BKA_MAJOR},
    {"~Teilnehmer", "Teilnehmer Gebühreneinstellung", BKA_MINOR},
};

std::vector<std::string> tabTexts(RyNotebook* notebook) {
    std::vector<std::string> texts;
    for (const std::uint32_t page : notebook->pageIds())
        texts.push_back(notebook->tabText(page));
    return texts;
}

/// The program's tab texts, the widest of each kind among them.
const TestPage kProgramTabs[] = {
    {"~Datei", "Dateinamen", BKA_MAJOR},
    {"~Gespräche", "Gespräche", BKA_MAJOR},
    {"Gespräche kommend", "Gespräche kommend", BKA_MINOR},
    {"Teilnehmerdaten", "Teilnehmerdatensätze", BKA_MAJOR},
    {"Kurzwahl", "Kurzwahlziele", BKA_MAJOR},
    {"Nahbereichsn.", "Nahbereichsnummern", BKA_MINOR},
    {"Sperrnummern", "Spernummern", BKA_MINOR},
    {"Ein~stellungen", "Notizbuch - Einstellungen", BKA_MAJOR},
    {"Sch~nittstelle", "serielle Schnittstelle", BKA_MINOR},
};

/// The width a tab text takes on the screen in a font: as far as its characters advance, or as
/// far as their ink reaches where it reaches beyond that.
int shownWidth(const QFont& font, QPaintDevice* device, const std::string& tabText) {
    const QFontMetrics metrics(font, device);
    const QString text = RyTabDisplayText(tabText);
    // The ink may start left of the origin or end beyond the advance. With an advance of 50 and
    // ink from -2 to 50, the width is max(50, 51) + 2 = 53; right() is the last pixel inside,
    // hence the + 1.
    const QRect ink = metrics.boundingRect(text);
    return std::max(metrics.horizontalAdvance(text), ink.right() + 1) - std::min(0, ink.left());
}

QString screenshotDir() {
    const QString dir = QCoreApplication::applicationDirPath() + QStringLiteral("/screenshots");
    QDir().mkpath(dir);
    return dir;
}

} // namespace

class RyNotebookTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<RyQtWindowSystem> windows_;
    RyResourceModule module_;

    /// A notebook in a shown owner with the pages above.
    std::pair<std::unique_ptr<Owner>, RyNotebook*> bookWithPages(std::uint32_t style,
                                                                 QSize size = {700, 460}) {
        // Returns two null pointers as soon as an insertion fails. Otherwise the owner comes as a
        // unique_ptr and the notebook as a plain pointer, so a test must keep the owner for as
        // long as it uses the notebook.
        auto owner = std::make_unique<Owner>();
        owner->resize(size);
        RyNotebook* notebook = RyCreateNotebook(owner.get(), style | WS_VISIBLE, 1);
        for (const TestPage& page : kPages) {
            if (!RyInsertPage(owner.get(), notebook, &module_, kSmallDialog, page.tab, page.status,
                              0, page.kind, nullptr))
                return {nullptr, nullptr};
        }
        owner->show();
        return {std::move(owner), notebook};
    }

private slots:
    void initTestCase() {
        windows_ = std::make_unique<RyQtWindowSystem>();
        // This size comes back in tabSizesFollowTheFont: no page of kPages is larger, so 320 x 200
        // is what the largest page needs.
        module_.addDialog(kSmallDialog, sized(320, 200));
        module_.addDialog(kLargeDialog, sized(400, 300));
    }

    void tabSizesFollowTheFont() {
        for (const std::uint32_t shape : {BKS_ROUNDEDTABS, BKS_POLYGONTABS}) {
            auto [owner, notebook] = bookWithPages(BKS_BACKPAGESBR | BKS_MAJORTABRIGHT | shape);
            QVERIFY(notebook);
            QFont font(QStringLiteral("DejaVu Sans"));
            font.setPixelSize(15);
            notebook->setFont(font);
            QTRY_VERIFY_WITH_TIMEOUT(!notebook->relayoutWaiting(), 2000);

            const QFontMetrics metrics(font);
            // The widest texts as they are shown, their ink included.
            const int m = shownWidth(font, notebook, "Gebühren");
            const int minorWidest = shownWidth(font, notebook, "Erw. Service");
            const int e = metrics.averageCharWidth() + 1;
            // With e = 9 and m = 70 a rounded tab is 13.5 + 70, cut to 83, and a polygon tab is
            // 10500 / 121 + 9 = 86 + 9 = 95. The multiplication must come first, as 150 / 121 in
            // whole numbers is 1.
            const int h = RyTabHeight(font);
            const int majorWidth =
                shape == BKS_ROUNDEDTABS ? static_cast<int>(e * 1.5 + m) : m * 150 / 121 + e;
            QCOMPARE(notebook->dimensions(BKA_MAJORTAB), QSize(majorWidth, h));
            QCOMPARE(notebook->dimensions(BKA_MINORTAB), QSize(minorWidest + e, h));
            // The fraction is cut off: a tab height of 24 gives 19.2 and so a button of 19.
            const int button = static_cast<int>(h * 0.8);
            QCOMPARE(notebook->dimensions(BKA_PAGEBUTTON), QSize(button, button));
            QCOMPARE(notebook->previousButtonRect().size(), QSize(button, button));
            // The largest page's notebook size shows a 320 x 200 dialog whole.
            QCOMPARE(notebook->calcPageRect(notebook->largestPageSize(), true), QSize(320, 200));
        }
    }

    void tabsAreAsWideAsTheirTextsInEveryStyle_data() {
        QTest::addColumn<std::uint32_t>("style");
        const std::pair<const char*, std::uint32_t> positions[] = {
            {"right", BKS_BACKPAGESBR | BKS_MAJORTABRIGHT},
            {"left", BKS_BACKPAGESBL | BKS_MAJORTABLEFT},
            {"top", BKS_BACKPAGESTR | BKS_MAJORTABTOP},
            {"bottom", BKS_BACKPAGESBR | BKS_MAJORTABBOTTOM}};
        const std::pair<const char*, std::uint32_t> shapes[] = {
            {"square", BKS_SQUARETABS}, {"rounded", BKS_ROUNDEDTABS}, {"polygon", BKS_POLYGONTABS}};
        for (const auto& [position, positionBits] : positions) {
            for (const auto& [shape, shapeBits] : shapes) {
                QTest::addRow("%s %s", position, shape)
                    << (positionBits | shapeBits | BKS_SPIRALBIND | BKS_TABTEXTCENTER);
            }
        }
        // Names no tab shape and no text position, so this row tests what the notebook takes when
        // those flags are not given.
        QTest::newRow("right square, text left") << (BKS_BACKPAGESBR | BKS_MAJORTABRIGHT);
        QTest::newRow("top polygon, text right")
            << (BKS_BACKPAGESTL | BKS_MAJORTABTOP | BKS_POLYGONTABS | BKS_TABTEXTRIGHT);
        QTest::newRow("warp 4") << std::uint32_t{0x9511 | BKS_TABBEDDIALOG};
    }

    void tabsAreAsWideAsTheirTextsInEveryStyle() {
        QFETCH(std::uint32_t, style);
        // 0 stands for leaving the font alone, so the default font is tested too.
        for (const int points : {0, 10, 12}) {
            auto owner = std::make_unique<Owner>();
            owner->resize(1000, 700);
            if (points != 0) {
                QFont font(QStringLiteral("DejaVu Sans"));
                font.setPointSize(points);
                // Set on the owner before the notebook exists; the notebook takes the font over as
                // a child widget.
                owner->setFont(font);
            }
            RyNotebook* notebook = RyCreateNotebook(owner.get(), style | WS_VISIBLE, 1);
            std::vector<std::uint32_t> pages;
            for (const TestPage& page : kProgramTabs)
                pages.push_back(RyInsertPage(owner.get(), notebook, &module_, kSmallDialog,
                                             page.tab, page.status, 0, page.kind, nullptr));
            owner->show();
            QTRY_VERIFY_WITH_TIMEOUT(!notebook->relayoutWaiting(), 2000);
            // Every major tab and, page by page, the minor tabs of each chapter.
            for (std::size_t i = 0; i < pages.size(); ++i) {
                // A minor tab is shown only while its own chapter is open, so each page is turned
                // to before its tab is measured; otherwise the rectangle could be empty.
                QVERIFY(notebook->turnToPage(pages[i]));
                const QRect tab = notebook->tabRect(pages[i]);
                const QRect text = notebook->tabTextRect(pages[i]);
                QVERIFY2(!tab.isEmpty(), kProgramTabs[i].tab);
                QVERIFY2(tab.contains(text), kProgramTabs[i].tab);
                const int needed = shownWidth(notebook->font(), notebook, kProgramTabs[i].tab);
                QVERIFY2(text.width() >= needed,
                         qPrintable(QStringLiteral("%1 at %2 pt: %3 < %4")
                                        .arg(QString::fromUtf8(kProgramTabs[i].tab))
                                        .arg(notebook->font().pointSize())
                                        .arg(text.width())
                                        .arg(needed)));
            }
        }
    }

    void insertingReportsFailuresAndFillsMinorTabs() {
        test::ScriptedDialogs dialogs;
        Owner owner;
        RyNotebook* notebook = RyCreateNotebook(&owner, BKS_MAJORTABRIGHT, 1);
        // Creating the notebook may already have counted a layout, so the test compares with this
        // starting value. Two insertions may add only one.
        const int relayouts = notebook->relayoutCount();
        const std::uint32_t file = RyInsertPage(&owner, notebook, &module_, kSmallDialog, "~Datei",
                                                "Dateinamen", 0, BKA_MAJOR, nullptr);
        // A minor page with a status text but no tab text shows the major page's tab text.
        const std::uint32_t names = RyInsertPage(&owner, notebook, &module_, kSmallDialog, "",
                                                 "Dateinamen 2", 0, BKA_MINOR, nullptr);
        QVERIFY(file && names);
        // Each insertion asks for the tab sizes again; the requests waiting are merged.
        QVERIFY(notebook->relayoutWaiting());
        QTRY_VERIFY_WITH_TIMEOUT(!notebook->relayoutWaiting(), 2000);
        QCOMPARE(notebook->relayoutCount(), relayouts + 1);
        QCOMPARE(notebook->tabText(names), std::string("~Datei"));
        QCOMPARE(notebook->statusText(names), std::string("Dateinamen 2"));
        // Only the kind was passed in; RyInsertPage adds the automatic page size and the status
        // text flag itself.
        QCOMPARE(notebook->pageStyle(names), BKA_MINOR | BKA_AUTOPAGESIZE | BKA_STATUSTEXTON);
        QVERIFY(dialogs.boxes().empty());

        // No dialog 4711 is registered in module_, so the page fails at its template and the
        // result is page id 0.
        QCOMPARE(
            RyInsertPage(&owner, notebook, &module_, 4711, "Fehlt", "x", 0, BKA_MAJOR, nullptr),
            0u);
        // The template exists here, but 999 is no page of the notebook. The kind argument carries
        // two values: the order in the upper 16 bits and the kind in the lower ones; the shift
        // binds before the | operator.
        QCOMPARE(RyInsertPage(&owner, notebook, &module_, kSmallDialog, "Daneben", "x", 999,
                              BKA_NEXT << 16 | BKA_MAJOR, nullptr),
                 0u);
        const auto boxes = dialogs.boxes();
        QCOMPARE(boxes.size(), std::size_t{2});
        QVERIFY(boxes[0].text.find("DosGetResource") != std::string::npos);
        QVERIFY(boxes[0].text.find("4711") != std::string::npos);
        QCOMPARE(boxes[0].title, std::string("Fehlt"));
        QCOMPARE(boxes[1].text, std::string("Die Notebook-Seite konnte nicht erstellt werden\n"
                                            "Fehlercode = 00001003"));
        QCOMPARE(boxes[1].title, std::string("Daneben"));
        // Both failed insertions must leave nothing behind, so only file and names are counted.
        QCOMPARE(notebook->pageCount(), std::size_t{2});

        // The notebook itself answers a refused page with the reason.
        const RyPageInsert refused = notebook->insertPage(999, BKA_MAJOR, BKA_PREV);
        QCOMPARE(refused.page, 0u);
        QCOMPARE(refused.error, PMERR_PARAMETER_OUT_OF_RANGE);
        const RyPageInsert before = notebook->insertPage(file, BKA_MAJOR, BKA_PREV);
        QCOMPARE(before.error, 0u);
        QCOMPARE(notebook->pageIds().front(), before.page);
    }

    void pagesAreFoundByDialogAndDeleted() {
        auto [owner, notebook] = bookWithPages(BKS_MAJORTABRIGHT);
        const std::uint32_t large = RyInsertPage(owner.get(), notebook, &module_, kLargeDialog,
                                                 "Groß", "Großer Dialog", 0, BKA_MAJOR, nullptr);
        QCOMPARE(RyFindPageId(notebook, kLargeDialog), large);
        QCOMPARE(RyWindowId(RyFindPageDialog(notebook, kLargeDialog)), kLargeDialog);
        QCOMPARE(RySendToPage(notebook, kSmallDialog, [](QWidget*) -> std::intptr_t { return 7; }),
                 std::intptr_t{7});
        int calls = 0;
        // Six pages of kPages and the large one make seven, both as the count returned and as the
        // number of callback runs.
        QCOMPARE(
            RySendToAllPages(notebook, [&calls](QWidget*) -> std::intptr_t { return ++calls; }),
            std::size_t{7});
        QCOMPARE(calls, 7);

        QVERIFY(RyTurnToDialog(notebook, kLargeDialog));
        QCOMPARE(notebook->topPage(), large);
        // A QPointer turns null when its widget is destroyed. The test runs no events between the
        // deletion and the check, so RyDeletePage has to destroy the page window at once and not
        // through deleteLater.
        const QPointer<QWidget> window = notebook->pageWindow(large);
        RyDeletePage(notebook, kLargeDialog);
        QVERIFY(!window);
        QCOMPARE(RyFindPageId(notebook, kLargeDialog), 0u);
        // The top page went: the notebook shows the one before it and tells the owner.
        QCOMPARE(notebook->topPage(), notebook->queryPageId(0, BKA_LAST));
        QCOMPARE(owner->selected.back().second, notebook->topPage());

        RyDeleteAllPages(notebook);
        QCOMPARE(notebook->pageCount(), std::size_t{0});
        QCOMPARE(notebook->topPage(), 0u);
    }

    void recreatingKeepsPagesTextsWindowsAndTopPage() {
        auto [owner, notebook] = bookWithPages(BKS_BACKPAGESBR | BKS_MAJORTABRIGHT);
        // Ids, windows and texts are read before the notebook is recreated; afterwards the test
        // works with renewed alone.
        const std::vector<std::uint32_t> oldIds = notebook->pageIds();
        std::vector<QPointer<QWidget>> windows;
        for (const std::uint32_t page : oldIds)
            windows.emplace_back(notebook->pageWindow(page));
        // A page other than the first is put on top, so that the check on topPage() cannot succeed
        // by a plain start at the first page.
        QVERIFY(notebook->turnToPage(oldIds[3]));
        const std::vector<std::string> texts = tabTexts(notebook);

        const std::uint32_t style = BKS_BACKPAGESTL | BKS_MAJORTABTOP | BKS_POLYGONTABS;
        RyNotebook* renewed = RyRecreateNotebook(notebook, owner.get(), style, 1);
        QCOMPARE(RyFindNotebook(owner.get()), renewed);
        QCOMPARE(renewed->notebookStyle(), style);
        QCOMPARE(tabTexts(renewed), texts);
        const std::vector<std::uint32_t> newIds = renewed->pageIds();
        QCOMPARE(owner->ids, newIds);
        QCOMPARE(newIds.size(), oldIds.size());
        for (std::size_t i = 0; i < newIds.size(); ++i) {
            // Old ids must not come back, so an id kept from before the change cannot pass for a
            // new page.
            QVERIFY(std::find(oldIds.begin(), oldIds.end(), newIds[i]) == oldIds.end());
            QVERIFY(windows[i]);
            // The same pointer means the dialog was moved over with its contents and not built
            // anew from the template.
            QCOMPARE(renewed->pageWindow(newIds[i]), windows[i].data());
            QCOMPARE(renewed->statusText(newIds[i]), std::string(kPages[i].status));
            QCOMPARE(renewed->pageStyle(newIds[i]) & (BKA_MAJOR | BKA_MINOR), kPages[i].kind);
        }
        QCOMPARE(renewed->topPage(), newIds[3]);
        QVERIFY(windows[3]->isVisible());
        QVERIFY(!windows[2]->isVisible());
    }

    void stylesKeepTabsAndButtonsOffThePage_data() {
        QTest::addColumn<std::uint32_t>("style");
        QTest::addColumn<QString>("name");
        // Qt Test accepts only a value of exactly the column's type, and the bare literal would be
        // an int.
        QTest::newRow("standard") << std::uint32_t{0x9511} << QStringLiteral("standard");
        QTest::newRow("left") << (BKS_BACKPAGESTL | BKS_MAJORTABLEFT | BKS_SQUARETABS |
                                  BKS_SPIRALBIND | BKS_STATUSTEXTLEFT | BKS_TABTEXTLEFT)
                              << QStringLiteral("left_square");
        QTest::newRow("top") << (BKS_BACKPAGESTR | BKS_MAJORTABTOP | BKS_ROUNDEDTABS |
                                 BKS_SOLIDBIND | BKS_STATUSTEXTCENTER | BKS_TABTEXTRIGHT)
                             << QStringLiteral("top_rounded_solid");
        QTest::newRow("bottom") << (BKS_BACKPAGESBL | BKS_MAJORTABBOTTOM | BKS_POLYGONTABS |
                                    BKS_SPIRALBIND | BKS_TABTEXTCENTER)
                                << QStringLiteral("bottom_polygon");
        // No side is given for the major tabs, so the notebook has to choose one; tabs and buttons
        // must stay off the page all the same.
        QTest::newRow("no tab bits")
            << std::uint32_t{BKS_BACKPAGESBL} << QStringLiteral("default_tabs");
        QTest::newRow("warp 4") << std::uint32_t{0x9511 | BKS_TABBEDDIALOG}
                                << QStringLiteral("warp4");
    }

    void stylesKeepTabsAndButtonsOffThePage() {
        QFETCH(std::uint32_t, style);
        QFETCH(QString, name);
        auto [owner, notebook] = bookWithPages(style, {640, 400});
        // Page 2 is a minor page of page 1. That shows the three major tabs and the minor tabs 2
        // and 3, five in all, while minor tab 5 belongs to page 4 and stays hidden.
        QVERIFY(notebook->turnToPage(notebook->pageIds()[2]));
        QTRY_VERIFY_WITH_TIMEOUT(!notebook->relayoutWaiting(), 2000);

        const QRect page = notebook->pageRect();
        QVERIFY(page.width() > 300 && page.height() > 150);
        QVERIFY(notebook->rect().contains(page));
        // Every major tab and the minor tabs of the top page's major page are shown.
        int shown = 0;
        for (const std::uint32_t id : notebook->pageIds()) {
            const QRect tab = notebook->tabRect(id);
            if (tab.isEmpty())
                continue;
            ++shown;
            QVERIFY2(notebook->rect().contains(tab), qPrintable(name));
            QVERIFY2(!tab.intersects(page), qPrintable(name));
        }
        QCOMPARE(shown, 5);
        QVERIFY(notebook->tabRect(notebook->pageIds()[5]).isEmpty());
        for (const QRect& button : {notebook->previousButtonRect(), notebook->nextButtonRect()}) {
            QVERIFY(notebook->rect().contains(button));
            QVERIFY(!button.intersects(page));
        }
        QCOMPARE(notebook->pageWindow(notebook->topPage())->geometry(), page);

        // The picture is for people to look at; the test itself checks just that it could be
        // written.
        const QImage image = owner->grab().toImage();
        QVERIFY(image.save(screenshotDir() + QStringLiteral("/notebook_%1.png").arg(name), "PNG"));
    }

    void hiddenTabsAreReachedByTheirButtons() {
        Owner owner;
        // Too narrow for ten tabs along the bottom, so some are left out and the scroll buttons
        // appear.
        owner.resize(420, 300);
        RyNotebook* notebook =
            RyCreateNotebook(&owner, BKS_BACKPAGESBR | BKS_MAJORTABBOTTOM | WS_VISIBLE, 1);
        std::vector<std::uint32_t> pages;
        for (int n = 1; n <= 10; ++n)
            pages.push_back(RyInsertPage(&owner, notebook, &module_, kSmallDialog,
                                         "Seite " + std::to_string(n), "Status", 0, BKA_MAJOR,
                                         nullptr));
        owner.show();
        QTRY_VERIFY_WITH_TIMEOUT(!notebook->relayoutWaiting(), 2000);

        // Each entry pairs a button's rectangle with the page it leads to. The first leads back
        // and has page 0 while nothing lies hidden before the first tab.
        auto buttons = notebook->tabScrollButtons();
        QCOMPARE(buttons.size(), std::size_t{2});
        QCOMPARE(buttons[0].second, 0u);
        // Finds the first page without a tab on show. It must be neither the first page nor
        // missing, which proves that some tabs fit and some do not.
        const auto hidden = std::find_if(pages.begin(), pages.end(), [&](std::uint32_t page) {
            return notebook->tabRect(page).isEmpty();
        });
        QVERIFY(hidden != pages.begin() && hidden != pages.end());
        QCOMPARE(buttons[1].second, *hidden);
        for (const auto& button : buttons)
            QVERIFY(!button.first.intersects(notebook->tabRect(pages.front())));

        QTest::mouseClick(notebook, Qt::LeftButton, {}, buttons[1].first.center());
        QCOMPARE(notebook->topPage(), *hidden);
        QVERIFY(!notebook->tabRect(*hidden).isEmpty());
        QVERIFY(notebook->tabScrollButtons()[0].second != 0);
    }

    void keysTurnPagesAndMoveTheFocus() {
        RyContext names;
        names.applicationName = "Test";
        auto* frame = new RyFrameWindow(RyCreateContext(names), FCF_TITLEBAR);
        std::unique_ptr<RyFrameWindow> guard(frame);
        auto* owner = new Owner;
        // Has to be made before the notebook: a later child lies above earlier ones, and the test
        // expects this field as the notebook's next sibling.
        auto* before = new QLineEdit(owner);
        frame->setCentralWidget(owner);
        RyNotebook* notebook = RyCreateNotebook(owner, 0x9511 | WS_VISIBLE, 1);
        for (const TestPage& page : kPages)
            RyInsertPage(owner, notebook, &module_, kSmallDialog, page.tab, page.status, 0,
                         page.kind, nullptr);
        frame->resize(720, 480);
        frame->show();
        frame->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(frame));
        const std::vector<std::uint32_t> ids = notebook->pageIds();

        // The keys go to the frame and not to the notebook, so the frame has to pass them on to
        // the notebook it contains.
        QTest::keyClick(frame, Qt::Key_End, Qt::AltModifier);
        QCOMPARE(notebook->topPage(), ids.back());
        QTest::keyClick(frame, Qt::Key_Home, Qt::AltModifier);
        QCOMPARE(notebook->topPage(), ids.front());
        QTest::keyClick(frame, Qt::Key_PageDown, Qt::AltModifier);
        QCOMPARE(notebook->topPage(), ids[1]);
        QTest::keyClick(frame, Qt::Key_PageUp, Qt::AltModifier);
        QCOMPARE(notebook->topPage(), ids[0]);

        QTest::keyClick(frame, Qt::Key_Down, Qt::AltModifier);
        QWidget* dialog = RyPageWindow(notebook, ids[0]);
        // isAncestorOf leaves out the dialog itself, so the focus must be on a control inside it;
        // here that is the entry field.
        QTRY_VERIFY(dialog->isAncestorOf(QApplication::focusWidget()));
        QTest::keyClick(frame, Qt::Key_Up, Qt::AltModifier);
        QTRY_COMPARE(QApplication::focusWidget(), notebook);

        // Tab leaves the notebook for the window that lay below it when it was made.
        QCOMPARE(notebook->nextSibling(), before);
        QTest::keyClick(notebook, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), before);

        // The system menu offers the standard size: the frame then shows the largest page.
        QAction* standardSize = nullptr;
        for (QAction* action : frame->systemMenu()->actions()) {
            if (action->text() == QStringLiteral("Standardgröße"))
                standardSize = action;
        }
        QVERIFY(standardSize);
        standardSize->trigger();
        QTRY_COMPARE(notebook->size(), notebook->largestPageSize());
    }

    void holderScrollsASmallPageAndLaysOutALargeOne() {
        constexpr int kListId = 1;
        constexpr int kButtonId = 2;
        constexpr int kFieldId = 3;
        const RyDialogTemplate dialogTemplate = [](void*) -> QWidget* {
            auto* dialog = new QWidget;
            dialog->resize(400, 300);
            auto* list = new QWidget(dialog);
            list->setGeometry(10, 40, 200, 200);
            RySetWindowId(list, kListId);
            auto* button = new QWidget(dialog);
            button->setGeometry(300, 260, 80, 24);
            RySetWindowId(button, kButtonId);
            auto* field = new QWidget(dialog);
            field->setGeometry(10, 10, 150, 24);
            RySetWindowId(field, kFieldId);
            const std::uint32_t layout[] = {
                RyLayoutId(kListId, RY_ANCHOR_LEFT | RY_ANCHOR_BOTTOM | RY_SIZE_X | RY_SIZE_Y),
                RyLayoutId(kButtonId, RY_ANCHOR_RIGHT | RY_ANCHOR_BOTTOM),
                RyLayoutId(kFieldId, RY_ANCHOR_LEFT | RY_ANCHOR_TOP | RY_SIZE_X)};
            // Comes last, after the controls have their ids and places, which the layout refers to
            // and later sizes are worked out from.
            RyRecordControlLayout(dialog, layout);
            return dialog;
        };
        std::unique_ptr<RySecWindow> holder(
            RyCreateSecWin(nullptr, 0, dialogTemplate, 42, "Test", nullptr));
        // The key joins the name with the dialog id as four hex digits: 42 is 002A.
        QCOMPARE(holder->profileKey(), std::string("Test.002A"));
        QCOMPARE(RyWindowId(holder->dialog()), 42);
        holder->resize(200, 150);
        holder->show();
        QVERIFY(QTest::qWaitForWindowExposed(holder.get()));

        const int thickness = holder->verticalBar()->width();
        QVERIFY(holder->horizontalBar()->isVisible() && holder->verticalBar()->isVisible());
        // Each bar takes its thickness from the other direction, so the horizontal one is expected
        // to be as thick as the vertical.
        QCOMPARE(holder->client()->size(), QSize(200 - thickness, 150 - thickness));
        // Shown first lower than its dialog, it shows the dialog's bottom part.
        const int verticalEnd = 300 - holder->client()->height();
        QCOMPARE(holder->scrollPosition().y(), verticalEnd);
        QCOMPARE(holder->dialogOffset(), QPoint(0, -verticalEnd));
        // A page is one scroll bar's thickness, a line one pixel.
        holder->verticalBar()->triggerAction(QAbstractSlider::SliderPageStepSub);
        QCOMPARE(holder->dialogOffset().y(), -(verticalEnd - thickness));
        holder->horizontalBar()->triggerAction(QAbstractSlider::SliderPageStepAdd);
        QCOMPARE(holder->dialogOffset().x(), -thickness);
        holder->horizontalBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
        QCOMPARE(holder->dialogOffset().x(), -thickness - 1);

        // Now the window is larger than the 400 x 300 dialog both ways, so bars and offset go and
        // the dialog grows by 200 and 150.
        holder->resize(600, 450);
        QTRY_VERIFY(!holder->verticalBar()->isVisible());
        QVERIFY(!holder->horizontalBar()->isVisible());
        QCOMPARE(holder->dialogOffset(), QPoint(0, 0));
        QWidget* dialog = holder->dialog();
        QCOMPARE(dialog->size(), QSize(600, 450));
        // Both sizes follow the growth: 200 + 200 = 400 wide and 200 + 150 = 350 high.
        QCOMPARE(RyWindowFromId(dialog, kListId)->geometry(), QRect(10, 40, 400, 350));
        // Anchored right and bottom without a size flag, the button moves by 200 and 150, from
        // (300, 260) to (500, 410), and keeps its size.
        QCOMPARE(RyWindowFromId(dialog, kButtonId)->geometry(), QRect(500, 410, 80, 24));
        QCOMPARE(RyWindowFromId(dialog, kFieldId)->geometry(), QRect(10, 10, 350, 24));
    }
};

QTEST_MAIN(RyNotebookTest)
#include "tst_ry_notebook.moc"
